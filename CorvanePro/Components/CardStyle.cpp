/*
 * Fills a rounded rectangle and strokes a thin border just inside its edge. CardFrame applies this
 * to its whole area, margins included, and keeps its content off the border through those margins.
 */
#include "CorvanePro/Components/CardStyle.h"

#include <QPainter>
#include <QPainterPath>

#include "CorvanePro/Style/Palette.h"

namespace corvane {

void CardStyle::paint(QPainter& painter, const QRectF& rect, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, Palette::secondaryBackground(palette));
    // Stroked along a rectangle inset by half the line, so the border lies inside the edge.
    const double inset = borderWidth / 2;
    // With a width of 0.5 the inset is 0.25 and the radius 11.75, which keeps both corners
    // concentric.
    QPainterPath border;
    border.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset,
                          radius - inset);
    painter.setPen(
        QPen(Palette::withOpacity(Palette::separator(palette), borderOpacity), borderWidth));
    // Without this, drawPath would also fill the shape with the painter's current brush, over the
    // background.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
    painter.restore();
}

CardFrame::CardFrame(QWidget* parent) : QWidget(parent) {
    const int pad = static_cast<int>(CardStyle::padding);
    setContentsMargins(pad, pad, pad, pad);
}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    CardStyle::paint(painter, QRectF(rect()), palette());
}

}  // namespace corvane
