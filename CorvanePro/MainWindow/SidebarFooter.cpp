/*
 * Turns the app model and a moment in time into a small set of display values, then sizes and
 * paints the footer from that stored copy. Model signals, settings signals and a single-shot timer
 * all lead to refresh(), which recomputes the values through the static content(), compares them
 * with those on show, repaints only on a difference and sets the timer again. sizeHint() and
 * paintEvent() read the same stored values and add up the same heights, so a change to the spacing
 * in one has to be made in the other.
 */
#include "CorvanePro/MainWindow/SidebarFooter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "CorvaneKit/Format/Format.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Model/LocalCalendar.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"
#include "CorvanePro/Support/DisplayTime.h"

namespace corvane {
namespace {

constexpr double padding = 12;
constexpr double spacing = 6;
constexpr double barHeight = 4;

double lineHeight() { return std::ceil(TextStyle::caption().lineHeight()) + 2; }

QColor grey(double level) { return QColor::fromRgbF(level, level, level); }

}  // namespace

SidebarFooter::SidebarFooter(AppModel& model, std::optional<Date> fixedNow,
                             bool renderingScreenshot, QWidget* parent)
    : QWidget(parent),
      model_(model),
      fixedNow_(fixedNow),
      renderingScreenshot_(renderingScreenshot) {
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, &SidebarFooter::refresh);
    // Both signals must have the same signature, since the braced list needs one common pointer
    // type.
    for (auto signal : {&AppModel::progressChanged, &AppModel::sessionsChanged})
        connect(&model_, signal, this, &SidebarFooter::refresh);
    connect(&model_.settings(), &AppSettings::mutedUntilChanged, this, &SidebarFooter::refresh);
    // Fills the values before the first paint and starts the timer, which nothing else in the
    // constructor does.
    refresh();
}

// Works only from its arguments and touches no widget state, so the same model and time give the
// same content.
SidebarFooter::Content SidebarFooter::content(const AppModel& model, Date now) {
    Content content;
    const IndexingProgress& progress = model.progress();
    if (!progress.isComplete) {
        // A total of zero gives 0 instead of a division by zero. Otherwise 25 of 100 files gives
        // 0.25, and the clamp holds the bar at full width if the done count passes the total.
        content.progress = progress.filesTotal != 0
                               ? std::clamp(static_cast<double>(progress.filesDone) /
                                                static_cast<double>(progress.filesTotal),
                                            0.0, 1.0)
                               : 0.0;
    }
    if (model.isMuted(now)) {
        // The dereference relies on isMuted() being true only when an end time is set; the same
        // holds in nextRefresh().
        const Date mutedUntil = *model.settings().mutedUntil();
        content.muteText =
            QStringLiteral("Muted until ") + DisplayTime::shortTime(DisplayTime::local(mutedUntil));
    }
    content.todayCost = QString::fromStdString(Format::cost(model.cost(now)));
    return content;
}

Date SidebarFooter::now() const { return fixedNow_.value_or(model_.clock().now()); }

// Takes the earlier of two moments. At 22:00 with a mute until 23:00 it returns 23:00; with a mute
// until 01:00 it returns midnight, and the refresh at midnight then picks 01:00.
std::optional<Date> SidebarFooter::nextRefresh() const {
    if (fixedNow_) return std::nullopt;
    const Date current = now();
    std::optional<Date> next;
    // If the start of the day can't be found, the mute's end alone decides, and without a mute
    // there is no next refresh.
    if (const auto today = LocalCalendar::startOfDay(current))
        next = LocalCalendar::addingDays(*today, 1);
    if (model_.isMuted(current)) {
        const Date mutedUntil = *model_.settings().mutedUntil();
        if (!next || mutedUntil < *next) next = mutedUntil;
    }
    return next;
}

void SidebarFooter::refresh() {
    Content content = SidebarFooter::content(model_, now());
    if (content != content_) {
        // Only a line that appears or disappears changes the height. A progress step from 0.25 to
        // 0.30 or a new cost needs a repaint but no new layout.
        const bool resized = content.progress.has_value() != content_.progress.has_value() ||
                             content.muteText.has_value() != content_.muteText.has_value();
        content_ = std::move(content);
        if (resized) updateGeometry();
        update();
    }
    // Runs even when nothing changed on show, because the timer fires once and the mute's end may
    // have moved.
    schedule();
}

void SidebarFooter::schedule() {
    const auto next = nextRefresh();
    if (!next) {
        refreshTimer_.stop();
        return;
    }
    const double seconds = next->timeIntervalSince(now());
    // A little late rather than early, so the new minute or day has begun when it fires.
    const double ms = std::clamp(seconds * 1000 + 50, 50.0, 24.0 * 3600 * 1000);
    refreshTimer_.start(static_cast<int>(ms));
}

QSize SidebarFooter::sizeHint() const {
    double height = 2 * padding + lineHeight();
    if (content_.progress) height += barHeight + 4 + lineHeight() + spacing;
    if (content_.muteText) height += lineHeight() + spacing;
    return QSize(190, static_cast<int>(std::ceil(height)));
}

void SidebarFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const TextStyle caption = TextStyle::caption();
    const double width = this->width() - 2 * padding;
    // Runs down the widget: each optional block draws at y and then moves it past itself, so the
    // cost row lands right below whatever is shown.
    double y = padding;
    if (content_.progress) {
        const QRectF track(padding, y, width, barHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(Palette::primary(pal), 0.1));
        painter.drawRoundedRect(track, barHeight / 2, barHeight / 2);
        painter.setBrush(Palette::accent(pal));
        // The filled part lies over the full track, so it has to be drawn second.
        painter.drawRoundedRect(
            QRectF(track.topLeft(), QSizeF(width * *content_.progress, barHeight)), barHeight / 2,
            barHeight / 2);
        y += barHeight + 4;
        caption.draw(painter, QRectF(padding, y, width, lineHeight()), Qt::AlignLeft,
                     QStringLiteral("Reading history…"), Palette::secondary(pal));
        y += lineHeight() + spacing;
    }
    if (content_.muteText) {
        const QColor waiting = *Palette::named(u"WaitingColor");
        const double icon = caption.size + 1;
        Icons::paint(painter, QRectF(padding, y + (lineHeight() - icon) / 2, icon, icon),
                     QStringLiteral("bell.slash.fill"), waiting);
        caption.draw(painter, QRectF(padding + icon + 5, y, width - icon - 5, lineHeight()),
                     Qt::AlignLeft, *content_.muteText, waiting);
        y += lineHeight() + spacing;
    }
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark. The
    // result matters only for the fixed greys used in screenshots; otherwise the colours come from
    // the palette.
    const bool dark = pal.color(QPalette::Window).lightness() < 128;
    const QColor todayColor =
        renderingScreenshot_ ? grey(dark ? 0.62 : 0.42) : Palette::secondary(pal);
    const QColor costColor =
        renderingScreenshot_ ? grey(dark ? 0.92 : 0.10) : Palette::primary(pal);
    // Both texts share one rectangle, the label at its left edge and the cost at its right.
    const QRectF row(padding, y, width, lineHeight());
    caption.draw(painter, row, Qt::AlignLeft, QStringLiteral("Today"), todayColor);
    caption.weighted(QFont::DemiBold)
        .withMonospacedDigits()
        .draw(painter, row, Qt::AlignRight, content_.todayCost, costColor);
}

}  // namespace corvane
