#include "CorvanePro/Components/SessionRowList.h"

#include <QScrollBar>
#include <algorithm>

#include "CorvanePro/Style/ScrollAreas.h"

namespace corvane {

int SessionRowList::Metrics::contentHeight(int rows) const {
    if (rows <= 0) return 0;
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
    hide();
}

void SessionRowList::setSessions(const std::vector<SessionSnapshot>& sessions, Date now) {
    const bool sameRows =
        std::equal(sessions.begin(), sessions.end(), sessions_.begin(), sessions_.end(),
                   [](const auto& a, const auto& b) { return a.id == b.id; });
    sessions_ = sessions;
    now_ = now;
    if (sameRows) {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            auto [button, row] = rows_[i];
            row->setProps(props(sessions_[i]));
            button->setAccessibleName(row->accessibleName());
        }
        return;
    }
    rebuildRows();
    const bool scrolls = static_cast<int>(sessions_.size()) > metrics_.maxVisibleRows;
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVisible(!sessions_.empty());
    placeRows();
}

std::vector<RowButton*> SessionRowList::rows() const {
    std::vector<RowButton*> buttons;
    for (const auto& [button, row] : rows_) buttons.push_back(button);
    return buttons;
}

void SessionRowList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeRows();
}

SessionRow::Props SessionRowList::props(const SessionSnapshot& session) const {
    return {session, now_, metrics_.style, session.subagentCount};
}

void SessionRowList::rebuildRows() {
    // Out of the tree at once, deleted later: the clicked row may be the one asking.
    for (auto& [button, row] : rows_) {
        button->setParent(nullptr);
        button->deleteLater();
    }
    rows_.clear();
    for (const SessionSnapshot& session : sessions_) {
        auto* row = new SessionRow(props(session));
        auto* button = new RowButton(row, metrics_.look, content_);
        button->setToolTip(QStringLiteral("Jump to this session"));
        button->setCursor(metrics_.look.cursor);
        connect(button, &QAbstractButton::clicked, this, [this, id = session.id] {
            const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                            [&](const auto& s) { return s.id == id; });
            if (found != sessions_.end() && onSelect_) onSelect_(*found);
        });
        button->show();
        rows_.emplace_back(button, row);
    }
}

void SessionRowList::placeRows() {
    const int n = static_cast<int>(rows_.size());
    const int contentHeight = metrics_.contentHeight(n);
    const bool scrolls =
        verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && contentHeight > height();
    const int contentWidth = width() - (scrolls ? verticalScrollBar()->sizeHint().width() : 0);
    content_->resize(std::max(0, contentWidth), contentHeight);
    const int step = metrics_.rowHeight + metrics_.rowSpacing;
    for (int i = 0; i < n; ++i)
        rows_[i].first->setGeometry(metrics_.inset, metrics_.padding + i * step,
                                    std::max(0, contentWidth - 2 * metrics_.inset),
                                    metrics_.rowHeight);
}

}  // namespace corvane
