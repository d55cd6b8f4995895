/*
 * Draws an agent's image in white on a gradient tile in the agent's colour. The widget only fixes
 * its size and names and hands its rectangle to the static paint, which other painting code can
 * call without a widget.
 */
#include "CorvanePro/Components/AgentGlyph.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {

AgentGlyph::AgentGlyph(AgentKind agent, double size, QWidget* parent)
    : QWidget(parent), agent_(agent) {
    // Rounded up so that a fractional size is not cut: 20.5 gives 21.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    const QString name = QString::fromUtf8(displayName(agent));
    setToolTip(name);
    setAccessibleName(name);
    setObjectName(QStringLiteral("agent-glyph-") + QString::fromUtf8(rawValue(agent)));
}

void AgentGlyph::paint(QPainter& painter, const QRectF& rect, AgentKind agent) {
    const double size = std::min(rect.width(), rect.height());
    // The largest centred square: a 40 by 20 rectangle gives a tile of 20 with 10 free on both
    // sides.
    const QRectF tile(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    const QColor color = Palette::agent(agent);
    // A single colour's gradient: a little lighter at the top, a little deeper at the bottom.
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, color.lighter(122));
    gradient.setColorAt(1, color.darker(108));
    QPainterPath shape;
    shape.addRoundedRect(tile, 0.28 * size, 0.28 * size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, gradient);
    // Leaves 56% of the side for the image: a tile of 50 has insets of 11 and an image of 28.
    const double inset = 0.22 * size;
    Icons::paint(painter, tile.adjusted(inset, inset, -inset, -inset), Icons::image(agent),
                 Qt::white);
    painter.restore();
}

void AgentGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), agent_);
}

}  // namespace corvane
