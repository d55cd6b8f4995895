/*
 * Paints a whole menu bar in one pass, without child widgets. The left part runs forward from the
 * left padding and the right part backward from the right edge, each item moving a cursor by its
 * width plus the spacing, so the bar has to be wide enough for both. The texts of the clock and
 * the count come from static functions that need no widget.
 */
#include "CorvanePro/Screenshots/MenuBarMock.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr double spacing = 18;
constexpr double padding = 18;

struct Symbol {
    const char* name;
    QSizeF size;
};

// The system symbols at the bar's text size.
constexpr Symbol symbols[] = {
    {"wifi", {17, 13}},
    {"battery.75percent", {26, 12}},
    {"magnifyingglass", {14, 14}},
};

}  // namespace

MenuBarMock::MenuBarMock(bool dark, QString appName, Date now, bool highlightStatusItem,
                         std::int64_t activeCount, QWidget* parent)
    : QWidget(parent),
      dark_(dark),
      appName_(std::move(appName)),
      now_(now),
      highlightStatusItem_(highlightStatusItem),
      activeCount_(activeCount) {
    setFixedHeight(barHeight);
}

QString MenuBarMock::countText(std::int64_t activeCount) {
    return activeCount >= 1 ? QString::number(activeCount) : QString();
}

QString MenuBarMock::clockText(Date now) {
    // Seconds are a double, so the product is rounded to the nearest millisecond; plain truncation
    // could turn a value just below a full minute into the minute before.
    const auto moment =
        QDateTime::fromMSecsSinceEpoch(std::llround(now.secondsSince1970 * 1000), Qt::LocalTime);
    // The locale is fixed so that the weekday and AM/PM stay English whatever the machine's
    // language.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(moment, QStringLiteral("ddd h:mm AP"));
}

void MenuBarMock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor foreground = dark_ ? QColor(Qt::white) : QColor(Qt::black);
    painter.fillRect(rect(), dark_ ? Palette::withOpacity(Qt::black, 0.35) : Palette::white(0.45));

    const TextStyle text{13, QFont::Normal};
    const TextStyle bold{13, QFont::Bold};
    // Divided as a double: 37 / 2.0 is 18.5, where whole-number division would move everything
    // centred on it up by half a point.
    const double centreY = barHeight / 2.0;
    const auto line = [&](double x, double width) { return QRectF(x, 0, width, barHeight); };

    // Leading: the application and its menus.
    double x = padding;
    // The box is one point wider than the measured text, but x advances by the bare width, so the
    // slack does not add to the gaps.
    bold.draw(painter, line(x, bold.width(appName_) + 1), Qt::AlignLeft, appName_, foreground);
    x += bold.width(appName_) + spacing;
    for (const char* menu : {"File", "Edit", "View", "Window", "Help"}) {
        const QString title = QString::fromLatin1(menu);
        text.draw(painter, line(x, text.width(title) + 1), Qt::AlignLeft, title, foreground);
        x += text.width(title) + spacing;
    }

    // Trailing, from the right edge back: the clock, the symbols, the status item.
    double right = width() - padding;
    const QString clock = clockText(now_);
    const double clockWidth = text.width(clock) + 1;
    text.draw(painter, line(right - clockWidth, clockWidth), Qt::AlignRight, clock, foreground);
    right -= clockWidth + spacing;
    // The table lists the symbols from left to right while painting goes from right to left, hence
    // the reverse walk: the last entry lands next to the clock.
    for (auto symbol = std::rbegin(symbols); symbol != std::rend(symbols); ++symbol) {
        const QRectF box(right - symbol->size.width(), centreY - symbol->size.height() / 2,
                         symbol->size.width(), symbol->size.height());
        Icons::paint(painter, box, QString::fromLatin1(symbol->name), foreground);
        right -= symbol->size.width() + spacing;
    }

    const QString count = countText(activeCount_);
    const TextStyle countStyle{13, QFont::DemiBold, false, true};
    const QSizeF glyph(18, 12);
    // The 4-point gap counts only when there is a number: 18 without one, 18 + 4 + 8 = 30 with a
    // count 8 points wide.
    const double contentWidth = glyph.width() + (count.isEmpty() ? 0 : 4 + countStyle.width(count));
    const double itemHeight = std::max(glyph.height(), countStyle.lineHeight()) + 4;
    // The extra 12 points are 6 of padding on either side, which is why the glyph below starts at
    // left + 6.
    const QRectF item(right - contentWidth - 12, centreY - itemHeight / 2, contentWidth + 12,
                      itemHeight);
    if (highlightStatusItem_) {
        QPainterPath background;
        background.addRoundedRect(item, 5, 5);
        painter.fillPath(background, Palette::withOpacity(foreground, 0.12));
    }
    Icons::paint(
        painter,
        QRectF(item.left() + 6, centreY - glyph.height() / 2, glyph.width(), glyph.height()),
        Icons::productGlyph, foreground);
    if (!count.isEmpty()) {
        countStyle.draw(painter,
                        QRectF(item.left() + 6 + glyph.width() + 4, item.top(),
                               countStyle.width(count) + 1, item.height()),
                        Qt::AlignLeft, count, foreground);
    }
}

}  // namespace corvane
