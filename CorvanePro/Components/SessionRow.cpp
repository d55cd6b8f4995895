/*
 * Draws one session as a row of icons and texts in a single widget, without child widgets. The
 * constructor, setProps and setNow keep the props; paintEvent hands them to the static paint,
 * which gets a rectangle for each part from layout and draws into it. The helpers that build the
 * badge, branch, sub-agent and cost texts serve both measuring and drawing, so the reserved widths
 * match what is drawn. An extra whose rectangle is left unset by layout isn't painted.
 */
#include "CorvanePro/Components/SessionRow.h"

#include <QPainter>
#include <algorithm>
#include <utility>

#include "CorvaneKit/Format/Format.h"
#include "CorvanePro/Components/AgentGlyph.h"
#include "CorvanePro/Components/LiveTimerText.h"
#include "CorvanePro/Components/StatusBadge.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"
#include "CorvanePro/Style/Typography.h"

namespace corvane {
namespace {

constexpr double horizontalPadding = 10;
constexpr double verticalPadding = 6;
constexpr double spacing = 10;
constexpr double minimumGap = 8;
constexpr double nameLineSpacing = 6;
constexpr double columnSpacing = 2;
constexpr double trailingSpacing = 3;
constexpr double branchIconSide = 10;
constexpr double branchIconSpacing = 3;

const TextStyle projectStyle{13, QFont::DemiBold};
const TextStyle titleStyle{11, QFont::Normal};
const TextStyle extraStyle{10, QFont::Medium};
const TextStyle branchStyle{10, QFont::Normal};
const TextStyle costStyle{11, QFont::DemiBold, true, true};

double glyphSize(SessionRow::Style style) { return style == SessionRow::Style::marlet ? 26 : 28; }

StatusBadge::Props badgeProps(const SessionRow::Props& props) {
    return {.status = props.session.status,
            .detail = std::nullopt,
            .compact = true,
            .onDark = props.style == SessionRow::Style::marlet};
}

std::optional<QString> branchText(const SessionRow::Props& props) {
    // The first of two conditions for the branch: the style and the session have to offer one.
    // Whether it also fits is decided in layout.
    if (props.style != SessionRow::Style::standard || !props.session.gitBranch) return std::nullopt;
    return QString::fromStdString(*props.session.gitBranch);
}

double branchWidth(const QString& branch) {
    return branchIconSide + branchIconSpacing + branchStyle.width(branch);
}

}  // namespace

SessionRow::SessionRow(Props props, QWidget* parent) : QWidget(parent), props_(std::move(props)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    updateAccessibility();
}

void SessionRow::setProps(Props props) {
    // Equal props end here without a repaint. The comparison covers each field of Props, so a
    // field added there has to be added here, or a change to it alone would be dropped.
    if (props.session == props_.session && props.now == props_.now && props.style == props_.style &&
        props.subagentCount == props_.subagentCount)
        return;
    props_ = std::move(props);
    updateAccessibility();
    update();
}

void SessionRow::setNow(Date now) {
    if (now == props_.now) return;
    // Both strings are built before props_.now is overwritten, as the old one depends on it.
    // Within the same shown second or minute they are equal, and the new time is stored without a
    // repaint.
    const bool timerMoves =
        LiveTimerText::text(props_.session, now) != LiveTimerText::text(props_.session, props_.now);
    // The accessibility texts use the project, status, cost and session id but not the time, so
    // they need no refresh here.
    props_.now = now;
    if (timerMoves) update();
}

QString SessionRow::accessibilityIdentifier(const SessionSnapshot& session) {
    return QStringLiteral("session-row-") + QString::fromStdString(session.sessionId);
}

QString SessionRow::statusText(SessionStatus status) { return QString::fromUtf8(label(status)); }

QString SessionRow::costText(const SessionSnapshot& session) {
    return QString::fromStdString(Format::cost(session.cost));
}

QString SessionRow::accessibilityLabel(const SessionSnapshot& session) {
    return QStringLiteral("%1, %2, %3")
        .arg(QString::fromStdString(session.projectName), statusText(session.status),
             costText(session));
}

std::optional<QString> SessionRow::subagentText(std::int64_t count) {
    if (count < 1) return std::nullopt;
    return QStringLiteral("+%1 sub-agent%2").arg(count).arg(count == 1 ? "" : "s");
}

// Works from the edges inwards: the glyph goes to the left, the badge, timer and cost take their
// natural widths on the right, and the name line and title share what remains. Each column is
// centred on midY. A rectangle of 360 by 46 at the origin leaves an inner area of 340 by 34 with
// midY at 23, so a standard glyph of 28 sits at x 10, y 9.
SessionRow::Layout SessionRow::layout(const Props& props, const QRectF& rect) {
    Layout out;
    const QRectF inner =
        rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const double midY = inner.center().y();
    const double glyph = glyphSize(props.style);
    out.glyph = QRectF(inner.left(), midY - glyph / 2, glyph, glyph);

    // Trailing column: the badge over the timer and the cost, right-aligned.
    const auto badge = badgeProps(props);
    const double badgeWidth = StatusBadge::naturalWidth(badge);
    const double badgeHeight = StatusBadge::height();
    const QString timer = LiveTimerText::text(props.session, props.now);
    const QString cost = costText(props.session);
    const double timerWidth = LiveTimerText::style.width(timer);
    const double costWidth = costStyle.width(cost);
    const double metaHeight = std::max(LiveTimerText::style.lineHeight(), costStyle.lineHeight());
    // The column is as wide as its wider line. With a badge of 60, a timer of 30 and a cost of 40,
    // the lower line needs 30 + 6 + 40 = 76, so 76 is reserved.
    const double trailingWidth = std::max(badgeWidth, timerWidth + nameLineSpacing + costWidth);
    const double trailingHeight = badgeHeight + trailingSpacing + metaHeight;
    const double trailingTop = midY - trailingHeight / 2;
    out.badge = QRectF(inner.right() - badgeWidth, trailingTop, badgeWidth, badgeHeight);
    const double metaTop = trailingTop + badgeHeight + trailingSpacing;
    // The cost is fixed to the right edge first and the timer placed to its left, so a timer that
    // grows a digit moves only its own left edge.
    out.cost = QRectF(inner.right() - costWidth, metaTop, costWidth, metaHeight);
    out.timer =
        QRectF(out.cost.left() - nameLineSpacing - timerWidth, metaTop, timerWidth, metaHeight);

    // Middle column, between the glyph and the trailing column.
    const double left = out.glyph.right() + spacing;
    // In the 360 wide standard row with a trailing width of 76, left is 48 and this gives 350 - 76
    // - 8 - 48 = 218. In a very narrow row the difference turns negative and is held at 0, so that
    // the title never gets a negative width.
    const double available = std::max(0.0, inner.right() - trailingWidth - minimumGap - left);
    const double nameHeight = projectStyle.lineHeight();
    const double titleHeight = titleStyle.lineHeight();
    const double top = midY - (nameHeight + columnSpacing + titleHeight) / 2;

    const QString project = QString::fromStdString(props.session.projectName);
    const auto subagent = subagentText(props.subagentCount);
    const auto branch = branchText(props);
    const double subagentWidth = subagent ? extraStyle.width(*subagent) : 0;
    const double projectWidth = projectStyle.width(project);
    // The project name keeps its width first; of the extras, both side by side when they fit,
    // else the sub-agent text alone, which is never cut (the name gives way to it).
    double extrasWidth = subagent ? subagentWidth : 0;
    bool showsBranch = false;
    if (branch) {
        const double both = (subagent ? subagentWidth + nameLineSpacing : 0) + branchWidth(*branch);
        // The branch is shown only if the name and both extras fit uncut. With 218 available, a
        // name of 120, a sub-agent text of 70 and a branch of 60 need 120 + 6 + (70 + 6 + 60) =
        // 262, so the branch is left out and extrasWidth stays at 70.
        if (projectWidth + nameLineSpacing + both <= available) {
            extrasWidth = both;
            showsBranch = true;
        }
    }
    const double extrasSpace = extrasWidth > 0 ? extrasWidth + nameLineSpacing : 0;
    // Here the name gives way. A sub-agent text of 70 takes 76 with its gap and leaves 142 of the
    // 218: a name of 120 keeps its full width, one of 180 gets 142.
    const double nameWidth = std::clamp(available - extrasSpace, 0.0, projectWidth);
    out.projectName = QRectF(left, top, nameWidth, nameHeight);
    // The extras follow the name's final width, so they stand right behind a short name instead of
    // at the column's far end.
    double x = out.projectName.right() + nameLineSpacing;
    if (subagent) {
        out.subagent = QRectF(x, top, subagentWidth, nameHeight);
        x += subagentWidth + nameLineSpacing;
    }
    if (showsBranch) out.branch = QRectF(x, top, branchWidth(*branch), nameHeight);
    out.title = QRectF(left, top + nameHeight + columnSpacing, available, titleHeight);
    return out;
}

void SessionRow::paint(QPainter& painter, const QRectF& rect, const Props& props,
                       const QPalette& palette) {
    const bool marlet = props.style == Style::marlet;
    const QColor primary = marlet ? Palette::white(1) : Palette::primary(palette);
    const QColor secondary = marlet ? Palette::white(0.55) : Palette::secondary(palette);
    const Layout parts = layout(props, rect);

    // The painter is the caller's, so the render hint set below is undone by the restore at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    AgentGlyph::paint(painter, parts.glyph, props.session.agent);
    projectStyle.draw(painter, parts.projectName, Qt::AlignLeft,
                      QString::fromStdString(props.session.projectName), primary);
    // Dereferencing the text is valid because layout sets this rectangle only when subagentText
    // gave one for the same count. The branch below relies on layout and branchText in the same
    // way.
    if (parts.subagent)
        extraStyle.draw(painter, *parts.subagent, Qt::AlignLeft, *subagentText(props.subagentCount),
                        secondary);
    if (parts.branch) {
        const QRectF icon(parts.branch->left(), parts.branch->center().y() - branchIconSide / 2,
                          branchIconSide, branchIconSide);
        Icons::paint(painter, icon, QStringLiteral("arrow.triangle.branch"), secondary);
        // The text starts 13 into the rectangle, after the icon's 10 and a gap of 3, the same 13
        // that branchWidth added when the space was measured.
        branchStyle.draw(painter,
                         parts.branch->adjusted(branchIconSide + branchIconSpacing, 0, 0, 0),
                         Qt::AlignLeft, *branchText(props), secondary);
    }
    titleStyle.draw(painter, parts.title, Qt::AlignLeft,
                    QString::fromStdString(props.session.title), secondary);
    StatusBadge::paint(painter, parts.badge, badgeProps(props), palette);
    LiveTimerText::style.draw(painter, parts.timer, Qt::AlignLeft,
                              LiveTimerText::text(props.session, props.now), secondary);
    costStyle.draw(painter, parts.cost, Qt::AlignLeft, costText(props.session), primary);
    painter.restore();
}

QSize SessionRow::sizeHint() const { return {360, 46}; }
QSize SessionRow::minimumSizeHint() const { return {160, 40}; }

void SessionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), props_, palette());
}

void SessionRow::updateAccessibility() {
    // Every name set is an event for assistive technology, wanted only when the name changed.
    const QString identifier = accessibilityIdentifier(props_.session);
    const QString name = accessibilityLabel(props_.session);
    const QString description = statusText(props_.session.status);
    if (objectName() != identifier) setObjectName(identifier);
    if (accessibleName() != name) setAccessibleName(name);
    if (accessibleDescription() != description) setAccessibleDescription(description);
}

}  // namespace corvane
