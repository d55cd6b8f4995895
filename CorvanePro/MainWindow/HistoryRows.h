#pragma once
// What the History page lists: the status filter, one row per shown session, the search, the
// stable multi-key sort and the texts of the Started column. No widgets.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Model/SessionStatus.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

enum class HistoryFilter { all, active, finished, errored };

// "All", "Running", "Finished", "Errors".
QString label(HistoryFilter filter);
bool passes(HistoryFilter filter, SessionStatus status);

struct HistoryRow {
    QString id;
    QString project;
    QString title;
    AgentKind agent = AgentKind::claude;
    QString agentName;
    SessionStatus status = SessionStatus::working;
    // Waiting 0, working 1, errored 2, done 3.
    int statusRank = 0;
    // The start, else the last activity, else the distant past.
    Date started;
    // The last activity, else `started`.
    Date lastActivity;
    double duration = 0;
    // Input, output, cache writes and reads; reasoning and web searches are not counted.
    std::int64_t tokens = 0;
    double cost = 0;
    bool hasSummary = false;

    HistoryRow(const SessionSnapshot& session, Date now);
    bool operator==(const HistoryRow&) const = default;
};

// The table's columns in order; `lastActivity` is the default order, shown in no column.
enum class HistoryKey { project, status, started, duration, cost, lastActivity };

struct HistorySortKey {
    HistoryKey key = HistoryKey::lastActivity;
    bool ascending = false;
    bool operator==(const HistorySortKey&) const = default;
};

struct HistoryQuery {
    HistoryFilter filter = HistoryFilter::all;
    std::optional<AgentKind> agent;
    // Newest activity first.
    std::vector<HistorySortKey> sortOrder{{HistoryKey::lastActivity, false}};

    // The search text with spaces and tabs trimmed, lower-cased.
    static QString normalized(const QString& searchText);
    // The filters, then the query (already normalized) against the project name, title, first
    // prompt and branch, lower-cased, in that order.
    bool matches(const SessionSnapshot& session, const QString& query) const;
    // The rows of the sessions that match, sorted stably by `sortOrder`; sub-agents counted in
    // their parent are left out, so the model's own list can be passed without a copy.
    std::vector<HistoryRow> rows(const std::vector<SessionSnapshot>& sessions,
                                 const QString& searchText, Date now) const;
    // A header click: the column becomes the first key, ascending; clicked again it reverses.
    void sortBy(HistoryKey key);
};

// "—" for the distant past; the time alone on the day of `now`; "Jan 5" in its year; else
// "Jan 5, 2024".
QString startedText(Date started, Date now);
// "1 session", "1,234 sessions".
QString sessionCountText(std::int64_t count);

}  // namespace corvane
