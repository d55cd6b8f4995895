#include "CorvanePro/Screenshots/DesktopBackground.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "CorvanePro/Screenshots/Wallpaper.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

constexpr double glowBlur = 120;

// A circle of `diameter` blurred by `glowBlur`, centred `offset` away from the centre of `area`:
// a radial gradient whose edge falls off smoothly over twice the blur on either side.
void paintGlow(QPainter& painter, const QRectF& area, double diameter, QPointF offset,
               const QColor& color) {
    const QPointF centre = area.center() + offset;
    const double radius = diameter / 2;
    const double outer = radius + glowBlur;
    QRadialGradient gradient(centre, outer);
    const double inner = std::max(0.0, radius - glowBlur) / outer;
    constexpr int steps = 12;
    gradient.setColorAt(0, color);
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        // Smoothstep from full colour to none.
        const double weight = 1 - t * t * (3 - 2 * t);
        gradient.setColorAt(inner + (1 - inner) * t, Palette::withOpacity(color, weight));
    }
    painter.fillRect(area, gradient);
}

}  // namespace

const QColor DesktopBackground::purple = QColor(0xaf, 0x52, 0xde);
const QColor DesktopBackground::blue = QColor(0x00, 0x7a, 0xff);
const QColor DesktopBackground::teal = QColor(0x30, 0xb0, 0xc7);
const QColor DesktopBackground::pink = QColor(0xff, 0x2d, 0x55);

DesktopBackground::DesktopBackground(bool dark, QWidget* parent) : QWidget(parent), dark_(dark) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DesktopBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = rect();
    painter.fillRect(area, wallpaperGradient(dark_ ? Wallpaper::dark : Wallpaper::light, area));
    paintGlow(painter, area, 700, {380, 260},
              dark_ ? Palette::withOpacity(purple, 0.35) : Palette::withOpacity(blue, 0.18));
    paintGlow(painter, area, 600, {-420, -160},
              dark_ ? Palette::withOpacity(teal, 0.25) : Palette::withOpacity(pink, 0.15));
}

}  // namespace corvane
