/*
 * Builds the tray's panel as a frameless translucent window that paints its own rounded background
 * and takes its size from the content through the layout. `placement` is plain arithmetic on the
 * rectangles it is given: it returns a point and moves nothing. The dark palette set here also
 * supplies the fill of `paintEvent`.
 */
#include "CorvanePro/StatusItem/StatusPopup.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/ToolTips.h"

namespace corvane {
namespace {

constexpr int gap = 6;

}  // namespace

StatusPopup::StatusPopup(QWidget* content)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      content_(content) {
    setObjectName(QStringLiteral("corvane-status-popup"));
    setAccessibleName(QStringLiteral("Corvane"));
    // Leaves the corners outside the rounded path see-through; an opaque window would show them as
    // square.
    setAttribute(Qt::WA_TranslucentBackground);
    setPalette(Palette::dark());
    ToolTips::followWidgetPalettes();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content_);
}

QPoint StatusPopup::placement(QRect iconGeometry, QPoint pointer, QSize size, QRect available) {
    QPoint origin;
    if (iconGeometry.isValid() && !iconGeometry.isEmpty()) {
        const int x = iconGeometry.x() + iconGeometry.width() / 2 - size.width() / 2;
        const int below = iconGeometry.y() + iconGeometry.height() + gap;
        // With available rows 0 to 1079, an icon at y 1050 has its centre below the middle, so a
        // 400 high popup starts at 1050 - 6 - 400 = 644.
        const bool low = iconGeometry.center().y() > available.center().y();
        origin = {x, low ? iconGeometry.y() - gap - size.height() : below};
    } else {
        origin = {pointer.x() - size.width() / 2, pointer.y() + gap};
        if (origin.y() + size.height() > available.bottom())
            origin.setY(pointer.y() - gap - size.height());
    }
    if (available.isValid()) {
        // right() is the last pixel inside, hence the + 1. The inner max keeps the clamp bounds in
        // order when the popup is wider than the screen; the left edge then wins.
        origin.setX(std::clamp(origin.x(), available.left(),
                               std::max(available.left(), available.right() + 1 - size.width())));
        origin.setY(std::clamp(origin.y(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - size.height())));
    }
    return origin;
}

void StatusPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset centres the one pixel outline on whole pixels.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, palette().color(QPalette::Window));
    painter.setPen(QPen(Palette::white(0.12), 1));
    painter.drawPath(shape);
}

}  // namespace corvane
