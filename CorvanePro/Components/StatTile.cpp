/*
 * Paints a statistic on a card: a symbol and title, a large value below, and a caption under that
 * when there is one. The constructor and setProps store the props and derive the accessible name
 * and description from them. paintEvent stacks the lines down from the top of the contents
 * rectangle, and sizeHint adds up the same heights and gaps, so a change to the stacking has to be
 * made in both.
 */
#include "CorvanePro/Components/StatTile.h"

#include <QPainter>
#include <cmath>
#include <utility>

#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr double spacing = 6;
constexpr double symbolSide = 11;
constexpr double symbolSpacing = 4;
const TextStyle labelStyle{11, QFont::Medium};
const TextStyle valueStyle{24, QFont::DemiBold, true, true};
const TextStyle captionStyle{11, QFont::Normal};

}  // namespace

StatTile::StatTile(Props props, QWidget* parent) : CardFrame(parent), props_(std::move(props)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(props_.title);
    setAccessibleDescription(props_.value);
}

void StatTile::setProps(Props props) {
    props_ = std::move(props);
    setAccessibleName(props_.title);
    setAccessibleDescription(props_.value);
    // A caption that comes or goes changes the height sizeHint gives, so the layout has to ask
    // again.
    updateGeometry();
    update();
}

QColor StatTile::valueColor(const QColor& tint, const QPalette& palette) {
    // Only an exact match with this palette's accent is replaced; a slightly different shade is
    // kept.
    return tint == Palette::accent(palette) ? Palette::primary(palette) : tint;
}

QSize StatTile::sizeHint() const {
    double height = labelStyle.lineHeight() + spacing + valueStyle.lineHeight();
    if (props_.caption) height += spacing + captionStyle.lineHeight();
    return {200, static_cast<int>(std::ceil(height + 2 * CardStyle::padding))};
}

void StatTile::paintEvent(QPaintEvent* event) {
    // Called before the painter below is opened, since a widget takes one active painter at a time
    // and later drawing lies on top.
    CardFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = QRectF(contentsRect());
    const QColor secondary = Palette::secondary(palette());
    double y = content.top();
    const double labelHeight = labelStyle.lineHeight();
    // The symbol is centred on the title's line: with a line height of 15 it starts (15 - 11) / 2
    // = 2 below the top.
    Icons::paint(painter,
                 QRectF(content.left(), y + (labelHeight - symbolSide) / 2, symbolSide, symbolSide),
                 props_.symbol, secondary);
    labelStyle.draw(painter,
                    QRectF(content.left() + symbolSide + symbolSpacing, y,
                           content.width() - symbolSide - symbolSpacing, labelHeight),
                    Qt::AlignLeft, props_.title, secondary);
    y += labelHeight + spacing;
    valueStyle.draw(painter, QRectF(content.left(), y, content.width(), valueStyle.lineHeight()),
                    Qt::AlignLeft, props_.value, valueColor(props_.tint, palette()));
    y += valueStyle.lineHeight() + spacing;
    if (props_.caption)
        captionStyle.draw(painter,
                          QRectF(content.left(), y, content.width(), captionStyle.lineHeight()),
                          Qt::AlignLeft, *props_.caption, secondary);
}

}  // namespace corvane
