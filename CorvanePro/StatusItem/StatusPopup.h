#pragma once
// The tray item's popup window: a dark rounded panel holding the menu-bar content, placed under
// the tray icon (or at the pointer where the tray gives no geometry); closes on a click outside.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace corvane {

class StatusPopup : public QWidget {
public:
    // Takes ownership of `content`.
    explicit StatusPopup(QWidget* content);

    QWidget* content() const { return content_; }

    // Under the icon and centred on it (above it when the icon sits low on its screen); at the
    // pointer when there is no icon geometry; always kept inside `available`.
    static QPoint placement(QRect iconGeometry, QPoint pointer, QSize size, QRect available);

    static constexpr double radius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
};

}  // namespace corvane
