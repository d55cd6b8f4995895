#pragma once
// Text looks of the views: the interface font at a size in pixels (points map one to one) and a
// weight, with the variant whose digits share one width, for clocks and costs that tick.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>

class QPainter;

namespace corvane {

struct TextStyle {
    double size = 13;
    QFont::Weight weight = QFont::Normal;
    // The rounded design of the system font; this desktop has no rounded face, so it keeps the
    // interface family.
    bool rounded = false;
    bool monospacedDigits = false;

    static TextStyle title2() { return {17, QFont::Normal}; }
    static TextStyle title3() { return {15, QFont::Normal}; }
    static TextStyle headline() { return {13, QFont::DemiBold}; }
    static TextStyle body() { return {13, QFont::Normal}; }
    static TextStyle subheadline() { return {11, QFont::Normal}; }
    static TextStyle callout() { return {12, QFont::Normal}; }
    static TextStyle caption() { return {10, QFont::Normal}; }

    TextStyle weighted(QFont::Weight newWeight) const {
        TextStyle style = *this;
        style.weight = newWeight;
        return style;
    }
    TextStyle withMonospacedDigits() const {
        TextStyle style = *this;
        style.monospacedDigits = true;
        return style;
    }

    QFont font() const;
    QFontMetricsF metrics() const;
    double width(const QString& text) const;
    // Ascent plus descent: the height of one line.
    double lineHeight() const;
    // Cut at its end with "…" to fit `width`.
    QString elided(const QString& text, double width) const;

    // One line, vertically centred in `rect`, placed by the horizontal part of `alignment`;
    // cut with "…" when wider than the rectangle.
    void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text,
              const QColor& color) const;
};

}  // namespace corvane
