/*
 * Stacks session rows at a fixed step in a scroll area and reuses their widgets from one update to
 * the next. setSessions matches sessions to existing rows by id, creates or removes the others,
 * and records in ticking_ the positions whose time moves. setNow, scrolling and resizing lead to
 * updateTimersInView, which passes the current time to those rows within the viewport. ticking_
 * holds indexes into rows_, so the two have to be rebuilt together.
 */
#include "CorvanePro/Components/SessionRowList.h"

#include <QScrollBar>
#include <algorithm>
#include <string>
#include <unordered_map>

#include "CorvanePro/Style/ScrollAreas.h"

namespace corvane {
namespace {

// A finished session's duration is fixed once it has an end.
bool timerRuns(const SessionSnapshot& session) {
    return isActive(session.status) || (!session.finishedAt && !session.lastActivityAt);
}

}  // namespace

int SessionRowList::Metrics::contentHeight(int rows) const {
    if (rows <= 0) return 0;
    // Gaps lie only between rows: three rows at the default metrics take 2 * 6 + 48 * 3 + 2 * 2 =
    // 160.
    return 2 * padding + rowHeight * rows + rowSpacing * (rows - 1);
}

int SessionRowList::Metrics::visibleHeight(int rows) const {
    return contentHeight(std::min(rows, maxVisibleRows));
}

SessionRowList::SessionRowList(Metrics metrics,
                               std::function<void(const SessionSnapshot&)> onSelect,
                               QWidget* parent)
    : QScrollArea(parent),
      metrics_(std::move(metrics)),
      onSelect_(std::move(onSelect)),
      content_(new QWidget) {
    setWidgetResizable(false);
    setWidget(content_);
    styleTransparentList(*this);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateTimersInView(); });
    hide();
}

void SessionRowList::setSessions(const std::vector<SessionSnapshot>& sessions, Date now) {
    now_ = now;
    std::unordered_map<std::string_view, Row> kept;
    kept.reserve(rows_.size());
    // The keys are views of the ids inside the rows' props, not copies, so they hold only while
    // those props stay unchanged.
    for (const Row& row : rows_) kept.emplace(row.content->props().session.id, row);
    std::vector<Row> next;
    next.reserve(sessions.size());
    ticking_.clear();
    bool moved = sessions.size() != rows_.size();
    for (const SessionSnapshot& session : sessions) {
        // next.size() is the index this session's row is about to get. Adding them in this order
        // keeps ticking_ ascending, as the binary search in updateTimersInView needs.
        if (timerRuns(session)) ticking_.push_back(next.size());
        const auto found = kept.find(session.id);
        if (found == kept.end()) {
            next.push_back(makeRow(session));
            moved = true;
            continue;
        }
        const Row row = found->second;
        // Erased before refreshRow, which may replace the props that the key points into. It also
        // leaves in kept just the rows to be removed.
        kept.erase(found);
        // If the counts differ, moved is already true and rows_ isn't read, which keeps the index
        // in range.
        moved = moved || row.button != rows_[next.size()].button;
        refreshRow(row, session);
        next.push_back(row);
    }
    // Out of the tree at once, deleted later: the clicked row may be the one asking.
    for (auto& [id, row] : kept) {
        row.button->setParent(nullptr);
        row.button->deleteLater();
    }
    rows_ = std::move(next);
    if (moved) {
        const bool scrolls = static_cast<int>(rows_.size()) > metrics_.maxVisibleRows;
        // Set before placeRows, which reads the policy to decide whether to leave room for the
        // bar.
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setVisible(!rows_.empty());
        placeRows();
    }
    updateTimersInView();
}

void SessionRowList::setNow(Date now) {
    now_ = now;
    updateTimersInView();
}

void SessionRowList::updateTimersInView() {
    if (ticking_.empty()) return;
    const int step = metrics_.rowHeight + metrics_.rowSpacing;
    // With the default step of 50, a scroll value of 120 and a viewport 200 high, top is 114,
    // first is 114 / 50 = 2 and last is 314 / 50 = 6. last may lie beyond the final row; the loop
    // stays in range because it takes its indexes from ticking_.
    const int top = std::max(0, verticalScrollBar()->value() - metrics_.padding);
    const auto first = static_cast<std::size_t>(top / step);
    const auto last = static_cast<std::size_t>((top + viewport()->height()) / step);
    for (auto it = std::lower_bound(ticking_.begin(), ticking_.end(), first);
         it != ticking_.end() && *it <= last; ++it)
        rows_[*it].content->setNow(now_);
}

std::vector<RowButton*> SessionRowList::rows() const {
    std::vector<RowButton*> buttons;
    buttons.reserve(rows_.size());
    for (const Row& row : rows_) buttons.push_back(row.button);
    return buttons;
}

void SessionRowList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeRows();
    updateTimersInView();
}

SessionRow::Props SessionRowList::props(const SessionSnapshot& session, Date now) const {
    return {session, now, metrics_.style, session.subagentCount};
}

SessionRowList::Row SessionRowList::makeRow(const SessionSnapshot& session) {
    auto* content = new SessionRow(props(session, now_));
    auto* button = new RowButton(content, metrics_.look, content_);
    button->setToolTip(QStringLiteral("Jump to this session"));
    button->setCursor(metrics_.look.cursor);
    // The row's own session at the time of the click, copied: the choice may change the list.
    connect(button, &QAbstractButton::clicked, this, [this, content] {
        const SessionSnapshot session = content->props().session;
        if (onSelect_) onSelect_(session);
    });
    button->show();
    return {button, content};
}

void SessionRowList::refreshRow(const Row& row, const SessionSnapshot& session) const {
    // An unchanged session leaves the row alone even if time has passed; setSessions ends with
    // updateTimersInView, which moves the timers in view.
    if (row.content->props().session == session) return;
    // A standing timer keeps its time: the row repaints for its session alone.
    row.content->setProps(props(session, timerRuns(session) ? now_ : row.content->props().now));
    if (row.button->accessibleName() != row.content->accessibleName())
        row.button->setAccessibleName(row.content->accessibleName());
}

void SessionRowList::placeRows() {
    const int n = static_cast<int>(rows_.size());
    const int contentHeight = metrics_.contentHeight(n);
    const bool scrolls =
        verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && contentHeight > height();
    // Without a bar, a width of 360 gives rows 348 wide at x 6, and the third row starts at y 6 +
    // 2 * 50 = 106.
    const int contentWidth = width() - (scrolls ? verticalScrollBar()->sizeHint().width() : 0);
    content_->resize(std::max(0, contentWidth), contentHeight);
    const int step = metrics_.rowHeight + metrics_.rowSpacing;
    for (int i = 0; i < n; ++i)
        rows_[i].button->setGeometry(metrics_.inset, metrics_.padding + i * step,
                                     std::max(0, contentWidth - 2 * metrics_.inset),
                                     metrics_.rowHeight);
}

}  // namespace corvane
