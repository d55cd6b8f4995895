#pragma once
// A symbol, a title and a message in place of an empty list; fills its container and centres
// itself in it.

#include <QString>
#include <QWidget>

namespace corvane {

class EmptyStateView : public QWidget {
    Q_OBJECT

public:
    EmptyStateView(QString symbol, QString title, QString message, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    const QString& title() const { return title_; }
    const QString& message() const { return message_; }

    static constexpr double maxMessageWidth = 360;
    // The message's rectangle for a view of that size: at most 360 wide, centred.
    QRectF messageRect(QSizeF size) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double contentHeight(double width) const;

    QString symbol_;
    QString title_;
    QString message_;
};

}  // namespace corvane
