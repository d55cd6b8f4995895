/*
 * Draws the collapsed bar from two cached results: the content to show and the rectangles it
 * occupies. setInputs() computes the content, layOut() measures the rectangles and places the
 * status dot, and changedArea() compares old and new to repaint as little as possible.
 * paintEvent() measures nothing and draws just the parts that meet the dirty rectangle, so
 * anything that alters the content, the size or the geometry must go through layOut() first. The
 * dot is a child widget that paints itself, and the stored fill serves only to tell it what lies
 * behind it.
 */
#include "CorvanePro/Marlet/MarletCollapsedView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "CorvaneKit/Format/Format.h"
#include "CorvanePro/Components/StatusDot.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr double dotSize = 7;
constexpr QSizeF glyphSize{16, 10};
constexpr double markSpacing = 6;
constexpr double wingPadding = 14;
constexpr double pillPadding = 12;
constexpr double waitingImageSide = 11;
constexpr double waitingSpacing = 4;

const TextStyle countStyle{12, QFont::DemiBold, true, true};
const TextStyle agentsStyle{11, QFont::Normal};
const TextStyle waitingStyle{12, QFont::DemiBold, true, true};
const TextStyle clockStyle{12, QFont::Medium, true, true};
const TextStyle costStyle{11, QFont::Medium, true, true};

struct Counts {
    std::int64_t working = 0;
    std::int64_t waiting = 0;
};

// Sessions in other states count towards neither number, so a list of finished sessions reads as
// idle.
Counts countsOf(const std::vector<SessionSnapshot>& sessions) {
    Counts counts;
    for (const auto& s : sessions) {
        if (s.status == SessionStatus::working) ++counts.working;
        if (s.status == SessionStatus::waiting) ++counts.waiting;
    }
    return counts;
}

const TextStyle& trailingStyle(MarletCollapsedView::Content::Trailing trailing) {
    switch (trailing) {
        case MarletCollapsedView::Content::Trailing::waiting:
            return waitingStyle;
        case MarletCollapsedView::Content::Trailing::clock:
            return clockStyle;
        case MarletCollapsedView::Content::Trailing::cost:
            return costStyle;
    }
    // Reached only for a value outside the enumerators; it also gives the function a return on
    // every path.
    return costStyle;
}

// The waiting form has an image before its text, so a text 60 wide takes 11 + 4 + 60 = 75.
// paintEvent() splits the rectangle with the same two constants.
double trailingWidth(const MarletCollapsedView::Content& content) {
    const double text = trailingStyle(content.trailing).width(content.trailingText);
    if (content.trailing == MarletCollapsedView::Content::Trailing::waiting)
        return waitingImageSide + waitingSpacing + text;
    return text;
}

}  // namespace

// Where the parts of the bar go, in its own coordinates.
std::optional<SessionStatus> MarletCollapsedView::dominantStatus(
    const std::vector<SessionSnapshot>& sessions) {
    if (sessions.empty()) return std::nullopt;
    const Counts counts = countsOf(sessions);
    // Waiting outranks working whatever the numbers: one waiting session among five working ones
    // gives waiting.
    if (counts.waiting > 0) return SessionStatus::waiting;
    if (counts.working > 0) return SessionStatus::working;
    // With neither state present, the first session in the given order decides. content() shows a
    // dot for it only if isActive() accepts its status.
    return sessions.front().status;
}

QString MarletCollapsedView::accessibilitySummary(const std::vector<SessionSnapshot>& sessions) {
    const Counts counts = countsOf(sessions);
    if (counts.working + counts.waiting == 0) return QStringLiteral("Corvane: no agents running");
    return QStringLiteral("Corvane: %1 working, %2 waiting")
        .arg(counts.working)
        .arg(counts.waiting);
}

MarletCollapsedView::Content MarletCollapsedView::content(
    const std::vector<SessionSnapshot>& sessions, Date now, double todayCost, bool hasNotch) {
    // For two working sessions and one waiting, the pill shows "3", "agents" and "1 waiting",
    // while the notch form shows "3" and "1". With two working and none waiting, the trailing part
    // becomes the longer of their two clocks; with no session running, it becomes today's cost.
    const Counts counts = countsOf(sessions);
    const std::int64_t running = counts.working + counts.waiting;
    Content c;
    const auto dominant = dominantStatus(sessions);
    if (dominant && isActive(*dominant)) c.dot = dominant;
    c.idle = running == 0;
    c.count = c.idle ? QStringLiteral("Idle") : QString::number(running);
    if (!hasNotch && running >= 1)
        c.agentsWord = running == 1 ? QStringLiteral("agent") : QStringLiteral("agents");
    if (counts.waiting >= 1) {
        c.trailing = Content::Trailing::waiting;
        c.trailingText = hasNotch ? QString::number(counts.waiting)
                                  : QStringLiteral("%1 waiting").arg(counts.waiting);
    } else if (counts.working >= 1) {
        // The first of equal clocks in display order.
        double longest = -1;
        // Starting below zero lets a session with 0 s elapsed be taken. This branch runs only with
        // at least one working session, so the loop has a candidate.
        for (const auto& s : sessions) {
            if (s.status != SessionStatus::working) continue;
            const double elapsed = s.liveElapsed(now);
            if (elapsed > longest) longest = elapsed;
        }
        c.trailing = Content::Trailing::clock;
        c.trailingText = QString::fromStdString(Format::clock(longest));
    } else {
        c.trailing = Content::Trailing::cost;
        c.trailingText = QString::fromStdString(Format::cost(todayCost));
    }
    c.accessibilitySummary = accessibilitySummary(sessions);
    return c;
}

MarletCollapsedView::MarletCollapsedView(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      geometry_(MarletGeometry::fallback()),
      dot_(new StatusDot(SessionStatus::working, dotSize, this)) {
    setObjectName(QStringLiteral("marlet-collapsed"));
    setCursor(Qt::PointingHandCursor);
    // The status given at construction is only a placeholder; the dot stays hidden until
    // setInputs() finds one to show.
    dot_->hide();
}

void MarletCollapsedView::setInputs(const MarletGeometry& geometry,
                                    const std::vector<SessionSnapshot>& sessions, Date now) {
    // Both copies must be taken before the members are overwritten, and layOut() must run before
    // changedArea(), which compares these old rectangles with the newly measured ones.
    const Content before = content_;
    const Parts placedBefore = parts_;
    geometry_ = geometry;
    content_ = content(sessions, now, model_.cost(now), geometry.hasNotch);
    setAccessibleName(content_.accessibilitySummary);
    if (content_.dot) dot_->setStatus(*content_.dot);
    dot_->setVisible(content_.dot.has_value());
    layOut();
    update(changedArea(before, placedBefore));
}

// The parts that moved or show something else, where they were and where they are: a new clock
// text each second repaints the clock alone.
QRegion MarletCollapsedView::changedArea(const Content& before, const Parts& placedBefore) const {
    // Stays empty when nothing differs, and updating an empty region schedules no paint.
    QRegion area;
    auto add = [&area](bool changed, const std::optional<QRectF>& was,
                       const std::optional<QRectF>& is) {
        // A part that kept its content may still have moved, for example the agents word when the
        // count before it grows wider. Both rectangles are then added, the old one to erase and
        // the new one to draw.
        if (!changed && was == is) return;
        // Glyphs may reach a little past their advance and line height.
        for (const auto& rect : {was, is})
            if (rect) area += rect->toAlignedRect().adjusted(-2, -2, 2, 2);
    };
    const Parts& p = parts_;
    // A change from one status to another is left out, because the dot widget received it in
    // setInputs() and this view paints only the glyph.
    add(before.dot.has_value() != content_.dot.has_value(), placedBefore.mark, p.mark);
    // The idle flag is compared as well because it selects the colour of the count.
    add(before.count != content_.count || before.idle != content_.idle, placedBefore.count,
        p.count);
    add(before.agentsWord != content_.agentsWord, placedBefore.agentsWord, p.agentsWord);
    add(before.trailing != content_.trailing || before.trailingText != content_.trailingText,
        placedBefore.trailing, p.trailing);
    return area;
}

MarletCollapsedView::Parts MarletCollapsedView::parts() const {
    const double w = width();
    const double h = height();
    const double midY = h / 2;
    // The mark's width moves everything after it. In the pill a dot spans 12 to 19 and the count
    // starts at 25; the glyph spans 12 to 28 and the count starts at 34.
    const QSizeF mark = content_.dot ? QSizeF(dotSize, dotSize) : glyphSize;
    const double countWidth = countStyle.width(content_.count);
    const double lineHeight = countStyle.lineHeight();
    const double trailing = trailingWidth(content_);

    Parts p;
    double left = pillPadding;
    double right = w - pillPadding;
    if (geometry_.hasNotch) {
        // The row is 14 wider than the bar and centred on it: each wing box starts 7 inside.
        const double rowLeft = (w - (geometry_.notchWidth + 162)) / 2;
        // With a notch 180 wide the row is 342, so a bar of 328 gives rowLeft = -7. The content
        // then runs from 7 to 321, an equal inset on both sides.
        left = rowLeft + wingPadding;
        right = w - rowLeft - wingPadding;
    }
    p.mark = QRectF(left, midY - mark.height() / 2, mark.width(), mark.height());
    p.count = QRectF(p.mark.right() + markSpacing, midY - lineHeight / 2, countWidth, lineHeight);
    if (content_.agentsWord) {
        const double wordWidth = agentsStyle.width(*content_.agentsWord);
        p.agentsWord = QRectF(p.count.right() + markSpacing, midY - agentsStyle.lineHeight() / 2,
                              wordWidth, agentsStyle.lineHeight());
    }
    // Anchored at its right end, so a longer text grows to the left. Painting can therefore align
    // it left within a rectangle of exactly its own width.
    p.trailing = QRectF(right - trailing, midY - lineHeight / 2, trailing, lineHeight);
    return p;
}

void MarletCollapsedView::setFill(const QPainterPath& shape, const QColor& color) {
    // Spares the layout when the panel reports the same shape and colour again.
    if (shape == fill_ && color == fillColor_) return;
    fill_ = shape;
    fillColor_ = color;
    // The bar may have been resized too, and a hidden bar hears of it only when shown.
    layOut();
}

void MarletCollapsedView::layOut() {
    parts_ = parts();
    const QPointF centre = parts_.mark.center();
    // The dot's widget may be larger than the mark, so it is centred on the mark instead of
    // sharing its corner. Widget positions are whole pixels, hence the rounding.
    const QSize size = dot_->size();
    dot_->move(static_cast<int>(std::lround(centre.x() - size.width() / 2.0)),
               static_cast<int>(std::lround(centre.y() - size.height() / 2.0)));
    // A dot whose square lies wholly on the flat fill paints that square itself, and its pulse
    // then repaints nothing behind it. Half a pixel's margin keeps it off the fill's soft edge.
    const bool onFill = fill_.contains(QRectF(dot_->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5));
    dot_->setBackdrop(onFill ? std::optional(fillColor_) : std::nullopt);
}

void MarletCollapsedView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The vertical middle and the trailing part's right edge depend on the size, so the cached
    // rectangles are stale after a resize.
    layOut();
}

void MarletCollapsedView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Laid out when the inputs or the size change; a frame of the status dot's pulse repaints
    // only its ring, and the texts beside it are not drawn again.
    const Parts& p = parts_;
    const QRectF dirty(event->rect());
    // With a dot in the content, the child widget fills this place and the glyph must not be drawn
    // beneath it.
    if (!content_.dot && p.mark.intersects(dirty))
        Icons::paint(painter, p.mark, Icons::productGlyph, Palette::white(0.45));
    if (p.count.intersects(dirty))
        countStyle.draw(painter, p.count, Qt::AlignLeft, content_.count,
                        content_.idle ? Palette::white(0.45) : Palette::white(1));
    if (p.agentsWord && p.agentsWord->intersects(dirty))
        agentsStyle.draw(painter, *p.agentsWord, Qt::AlignLeft, *content_.agentsWord,
                         Palette::white(0.6));
    // Leaving here is possible because the trailing part is drawn last; a part added below would
    // be skipped too.
    if (!p.trailing.intersects(dirty)) return;
    switch (content_.trailing) {
        case Content::Trailing::waiting: {
            const QColor waiting = Palette::status(SessionStatus::waiting);
            Icons::paint(painter,
                         QRectF(p.trailing.left(), p.trailing.center().y() - waitingImageSide / 2,
                                waitingImageSide, waitingImageSide),
                         Icons::image(SessionStatus::waiting), waiting);
            // Moves the left edge by 11 + 4 = 15, past the image, which leaves exactly the text
            // width measured in trailingWidth().
            waitingStyle.draw(painter,
                              p.trailing.adjusted(waitingImageSide + waitingSpacing, 0, 0, 0),
                              Qt::AlignLeft, content_.trailingText, waiting);
            break;
        }
        case Content::Trailing::clock:
            clockStyle.draw(painter, p.trailing, Qt::AlignLeft, content_.trailingText,
                            Palette::white(0.85));
            break;
        case Content::Trailing::cost:
            costStyle.draw(painter, p.trailing, Qt::AlignLeft, content_.trailingText,
                           Palette::white(0.45));
            break;
    }
}

// A plain QWidget ignores a press and lets it pass to its parent. Accepting it makes this view
// receive the matching release, where the click is decided.
void MarletCollapsedView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void MarletCollapsedView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the bar cancels the click, and an unset callback is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
        onClick();
}

}  // namespace corvane
