#pragma once
// The scrolling list of clickable session rows of the panel, the popup and the overview. Rows are
// kept by session: a new order moves them, a changed session repaints only its own row, and only
// sessions new to the list get new rows. Hidden while it has no rows.

#include <QScrollArea>
#include <functional>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Support/Date.h"
#include "CorvanePro/Components/RowButton.h"
#include "CorvanePro/Components/SessionRow.h"

namespace corvane {

class SessionRowList : public QScrollArea {
public:
    struct Metrics {
        SessionRow::Style style = SessionRow::Style::standard;
        RowButton::Look look;
        int rowHeight = 48;
        int rowSpacing = 2;
        // Left and right of the rows.
        int inset = 6;
        // Above the first row and below the last.
        int padding = 6;
        // More rows than this scroll.
        int maxVisibleRows = 7;

        // The height of `rows` rows with their padding; 0 for none.
        int contentHeight(int rows) const;
        // The height that shows `rows` rows, at most `maxVisibleRows` of them.
        int visibleHeight(int rows) const;
    };

    SessionRowList(Metrics metrics, std::function<void(const SessionSnapshot&)> onSelect,
                   QWidget* parent = nullptr);

    void setSessions(const std::vector<SessionSnapshot>& sessions, Date now);
    // The same sessions at a later time. Only the rows in view whose timer runs are touched;
    // the others catch up when scrolled into view.
    void setNow(Date now);

    const Metrics& metrics() const { return metrics_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The rows in display order.
    std::vector<RowButton*> rows() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        RowButton* button;
        SessionRow* content;
    };

    SessionRow::Props props(const SessionSnapshot& session, Date now) const;
    Row makeRow(const SessionSnapshot& session);
    void refreshRow(const Row& row, const SessionSnapshot& session) const;
    void updateTimersInView();
    void placeRows();

    Metrics metrics_;
    std::function<void(const SessionSnapshot&)> onSelect_;
    QWidget* content_;
    Date now_;
    std::vector<Row> rows_;
    // Where rows_ holds the sessions whose shown time moves with the clock, ascending.
    std::vector<std::size_t> ticking_;
};

}  // namespace corvane
