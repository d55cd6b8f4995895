#pragma once
// A mock desktop: the wallpaper of its appearance with two large, soft glows of colour.

#include <QWidget>

namespace corvane {

class DesktopBackground : public QWidget {
public:
    explicit DesktopBackground(bool dark, QWidget* parent = nullptr);

    bool dark() const { return dark_; }

    // The fixed stand-ins of the system's purple, blue, teal and pink.
    static const QColor purple;
    static const QColor blue;
    static const QColor teal;
    static const QColor pink;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool dark_;
};

}  // namespace corvane
