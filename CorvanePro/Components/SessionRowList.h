#pragma once
// The scrolling list of clickable session rows of the panel, the popup and the overview. While
// the sessions are the same ones in the same order its rows are updated in place; otherwise
// they are built anew. Hidden while it has no rows.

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

    const Metrics& metrics() const { return metrics_; }
    const std::vector<SessionSnapshot>& sessions() const { return sessions_; }
    // The rows in display order.
    std::vector<RowButton*> rows() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SessionRow::Props props(const SessionSnapshot& session) const;
    void rebuildRows();
    void placeRows();

    Metrics metrics_;
    std::function<void(const SessionSnapshot&)> onSelect_;
    std::vector<SessionSnapshot> sessions_;
    Date now_;
    QWidget* content_;
    std::vector<std::pair<RowButton*, SessionRow*>> rows_;
};

}  // namespace corvane
