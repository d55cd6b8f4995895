#pragma once
// A row of mutually exclusive segments in one rounded frame, the selected one raised; button
// ids are the segments' positions.

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace corvane {

class SegmentedControl : public QWidget {
public:
    SegmentedControl(const QStringList& labels, QWidget* parent);
    QButtonGroup* group() const { return group_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* group_;
};

}  // namespace corvane
