#pragma once
// The card look shared by tiles, sections and panels: 16 of padding, a rounded background of
// radius 12 on the window's second background level and a hairline border.

#include <QPalette>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace corvane {

struct CardStyle {
    static constexpr double padding = 16;
    static constexpr double radius = 12;
    static constexpr double borderWidth = 0.5;
    static constexpr double borderOpacity = 0.6;

    // The background and the border, drawn inside `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QPalette& palette);
};

// A container with the card look: content laid out inside its padding.
class CardFrame : public QWidget {
public:
    explicit CardFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvane
