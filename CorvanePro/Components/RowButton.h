#pragma once
// A clickable row around one content widget, with a rounded highlight while hovered or pressed
// (the menu row look of the popup and the overview, and the panel's row look).

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace corvane {

class RowButton : public QAbstractButton {
public:
    struct Look {
        double radius = 8;
        double hoverOpacity = 0.06;
        double pressedOpacity = 0.12;
        // None: the palette's primary text colour.
        std::optional<QColor> color;
        Qt::CursorShape cursor = Qt::ArrowCursor;

        static Look menuRow() { return {8, 0.06, 0.12, std::nullopt, Qt::ArrowCursor}; }
        static Look marletRow() {
            return {10, 0.09, 0.09, QColor(Qt::white), Qt::PointingHandCursor};
        }
    };

    // Takes ownership of `content`, which fills the button and leaves the clicks to it.
    RowButton(QWidget* content, Look look, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    // The opacity of the highlight now: pressed, else hovered, else 0.
    double highlightOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QWidget* content_;
    Look look_;
    bool hovering_ = false;
};

}  // namespace corvane
