/*
 * Draws a still terminal window: a translucent dark fill, a title bar with three lights and a
 * centred name, then coloured lines of text from top to bottom. The lines are given at
 * construction, with a sample conversation available as a shared list, while the title is fixed in
 * the painting code.
 */
#include "CorvanePro/Screenshots/TerminalMock.h"

#include <QFontMetricsF>
#include <QPainter>

#include "CorvanePro/Screenshots/WindowChrome.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr double titleBarHeight = 30;
constexpr double lightDiameter = 11;
constexpr double titleSpacing = 7;
constexpr double titlePadding = 12;
constexpr double linePadding = 16;
constexpr double lineSpacing = 5;

QFont monospaced() {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // Where the named family is not installed, the hint asks for another fixed-width font, so the
    // indented lines keep their alignment.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    return font;
}

QColor grey(float white) { return QColor::fromRgbF(white, white, white); }

}  // namespace

const TerminalMock::Lines& TerminalMock::sampleLines() {
    // Built on the first call and kept for the life of the program, so returning a reference is
    // fine.
    static const Lines lines{
        {QStringLiteral("~/Projects/weather-app (fix/login-race) $ claude"), Qt::white},
        {QStringLiteral("Fix the flaky login test"), grey(0.8f)},
        {QString(), Qt::white},
        {QStringLiteral("\u25CF Running the login tests"), QColor::fromRgbF(0.55f, 0.75f, 1.00f)},
        {QStringLiteral("  Test Suite 'LoginTests' failed: 1 of 12"), grey(0.6f)},
        {QStringLiteral("\u25CF Editing Tests/LoginTests.swift"),
         QColor::fromRgbF(0.55f, 0.75f, 1.00f)},
        {QString(), Qt::white},
        {QStringLiteral("  Allow this edit?  1. Yes   2. No"),
         QColor::fromRgbF(1.00f, 0.78f, 0.35f)},
    };
    return lines;
}

TerminalMock::TerminalMock(Lines lines, QWidget* parent)
    : QWidget(parent), lines_(std::move(lines)) {
    setGraphicsEffect(new RoundedShadowEffect(
        {11, Palette::white(0.12), 0.5, Palette::withOpacity(Qt::black, 0.40), 26, {0, 12}}, this));
}

void TerminalMock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), QColor::fromRgbF(0.09f, 0.09f, 0.12f, 0.94f));

    TrafficLights::paint(painter, titlePadding, titleBarHeight / 2, lightDiameter, titleSpacing);
    // The title sits centred between the lights and the right edge, as two equal flexible
    // spaces place it.
    const TextStyle title{12, QFont::Medium};
    const QString name = QStringLiteral("weather-app");
    // Three lights with two gaps between them and one more after them: 12 + 33 + 14 + 7 = 66.
    const double lightsEnd = titlePadding + 3 * lightDiameter + 2 * titleSpacing + titleSpacing;
    // The room left for the two flexible spaces. At a width of 600 and a name 80 wide it is 600 -
    // 12 - 66 - 14 - 80 = 428, so the name starts at 66 + 7 + 214 = 287.
    const double free = width() - titlePadding - lightsEnd - 2 * titleSpacing - title.width(name);
    title.draw(
        painter,
        QRectF(lightsEnd + titleSpacing + free / 2, 0, title.width(name) + 1, titleBarHeight),
        Qt::AlignLeft, name, Palette::white(0.6));

    const QFont font = monospaced();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    double top = titleBarHeight + linePadding;
    for (const auto& [text, color] : lines_) {
        painter.setPen(color);
        // drawText at a point takes the baseline, so the ascent is added to the line's top. Lines
        // are not wrapped.
        painter.drawText(QPointF(linePadding, top + metrics.ascent()), text);
        // Empty lines advance as well, which is how the list makes its blank rows.
        top += metrics.height() + lineSpacing;
    }
}

}  // namespace corvane
