/*
 * Measures and draws single lines of text, with every figure taken from the same `font`, so that
 * measured widths match what is drawn. With monospaced digits each digit takes a cell as wide as
 * the widest one, a rule that `width` and `draw` must apply alike. Nothing is cached: font and
 * metrics are built anew on each call.
 */
#include "CorvanePro/Style/Typography.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

double digitAdvance(const QFontMetricsF& metrics) {
    double advance = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        advance = std::max(advance, metrics.horizontalAdvance(QChar(digit)));
    return advance;
}

}  // namespace

QFont TextStyle::font() const {
    QFont font;
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    // Qt takes whole pixel sizes above zero: 12.5 becomes 13, and 0 becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFontMetricsF TextStyle::metrics() const { return QFontMetricsF(font()); }

double TextStyle::width(const QString& text) const {
    const QFontMetricsF m = metrics();
    if (!monospacedDigits) return m.horizontalAdvance(text);
    const double digit = digitAdvance(m);
    double width = 0;
    // Adds up single characters, without kerning, because `draw` places them one by one as well.
    for (const QChar c : text) width += c.isDigit() ? digit : m.horizontalAdvance(c);
    return width;
}

double TextStyle::lineHeight() const {
    const QFontMetricsF m = metrics();
    return m.ascent() + m.descent();
}

QString TextStyle::elided(const QString& text, double width) const {
    return metrics().elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

void TextStyle::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment,
                     const QString& text, const QColor& color) const {
    const QFontMetricsF m = metrics();
    // The slack absorbs rounding, so a rectangle made exactly as wide as `width` says does not cut
    // its text.
    const QString shown = width(text) > rect.width() + 0.01 ? elided(text, rect.width()) : text;
    // Cut text is drawn as one plain string below, so it is measured without digit cells.
    const double textWidth = shown == text ? width(text) : m.horizontalAdvance(shown);
    double x = rect.left();
    if (alignment & Qt::AlignRight) x = rect.right() - textWidth;
    if (alignment & Qt::AlignHCenter) x = rect.center().x() - textWidth / 2;
    // Centres ascent plus descent: with 12 and 4 around y 10 the baseline is 14 and the line
    // covers 2 to 18.
    const double baseline = rect.center().y() + (m.ascent() - m.descent()) / 2;

    painter.save();
    painter.setFont(font());
    painter.setPen(color);
    if (monospacedDigits && shown == text) {
        const double digit = digitAdvance(m);
        for (const QChar c : text) {
            const double advance = c.isDigit() ? digit : m.horizontalAdvance(c);
            // A digit 6 wide in a cell of 8 starts 1 further in, and the next character still
            // follows after 8.
            const double inset = c.isDigit() ? (digit - m.horizontalAdvance(c)) / 2 : 0;
            painter.drawText(QPointF(x + inset, baseline), QString(c));
            x += advance;
        }
    } else {
        painter.drawText(QPointF(x, baseline), shown);
    }
    painter.restore();
}

}  // namespace corvane
