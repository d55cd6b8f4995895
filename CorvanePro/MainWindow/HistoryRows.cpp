/*
 * Turns session snapshots into the filtered, searched and sorted rows of a table, and words the
 * start times and the count shown with them. rows() normalizes the search text once, tests the
 * snapshots with matches(), builds a row for those that pass and sorts the result by the list of
 * keys that sortBy() rearranges. A row is a copy taken at the given moment, so it has to be
 * rebuilt to follow its session.
 */
#include "CorvanePro/MainWindow/HistoryRows.h"

#include <algorithm>

#include "CorvaneKit/Format/Format.h"
#include "CorvanePro/Support/DisplayTime.h"

namespace corvane {
namespace {

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
           c == QChar(0x2028) || c == QChar(0x2029);
}

// A line break stops the trimming, so "\n fix" keeps both its break and its space.
bool isTrimmable(QChar c) { return c.isSpace() && !isLineBreak(c); }

// Only the field is lower-cased here: an unnormalized query "Fix" would miss the field "fix".
bool contains(const std::string& field, const QString& query) {
    return qt(field).toLower().contains(query);
}

template <typename T>
int compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compare(const HistoryRow& a, const HistoryRow& b, HistoryKey key) {
    switch (key) {
        case HistoryKey::project:
            return compare(a.project, b.project);
        case HistoryKey::status:
            return compare(a.statusRank, b.statusRank);
        case HistoryKey::started:
            return compare(a.started, b.started);
        case HistoryKey::duration:
            return compare(a.duration, b.duration);
        case HistoryKey::cost:
            return compare(a.cost, b.cost);
        case HistoryKey::lastActivity:
            return compare(a.lastActivity, b.lastActivity);
    }
    return 0;
}

}  // namespace

QString label(HistoryFilter filter) {
    switch (filter) {
        case HistoryFilter::all:
            return QStringLiteral("All");
        case HistoryFilter::active:
            return QStringLiteral("Running");
        case HistoryFilter::finished:
            return QStringLiteral("Finished");
        case HistoryFilter::errored:
            return QStringLiteral("Errors");
    }
    return {};
}

bool passes(HistoryFilter filter, SessionStatus status) {
    switch (filter) {
        case HistoryFilter::all:
            return true;
        case HistoryFilter::active:
            return isActive(status);
        case HistoryFilter::finished:
            return status == SessionStatus::done;
        case HistoryFilter::errored:
            return status == SessionStatus::errored;
    }
    return false;
}

// `started` is declared before `lastActivity` and so is initialized first, which lets the latter
// fall back on it. With neither date known both become the distant past.
HistoryRow::HistoryRow(const SessionSnapshot& session, Date now)
    : id(qt(session.id)),
      project(qt(session.projectName)),
      title(qt(session.title)),
      agent(session.agent),
      agentName(qt(displayName(session.agent))),
      status(session.status),
      statusRank(sortRank(session.status)),
      started(session.startedAt.value_or(session.lastActivityAt.value_or(Date::distantPast()))),
      lastActivity(session.lastActivityAt.value_or(started)),
      duration(session.duration(now)),
      tokens(session.usage.total()),
      cost(session.cost),
      hasSummary(session.summaryPath.has_value()) {}

// For "  Fix " the range shrinks from [0, 6) to [2, 5) and gives "fix". Blank text ends with
// `start` equal to `end` and gives an empty query, which matches() lets through.
QString HistoryQuery::normalized(const QString& searchText) {
    qsizetype start = 0, end = searchText.size();
    while (start < end && isTrimmable(searchText[start])) ++start;
    while (end > start && isTrimmable(searchText[end - 1])) --end;
    return searchText.sliced(start, end - start).toLower();
}

bool HistoryQuery::matches(const SessionSnapshot& session, const QString& query) const {
    if (!passes(filter, session.status)) return false;
    if (agent && session.agent != *agent) return false;
    if (query.isEmpty()) return true;
    return contains(session.projectName, query) || contains(session.title, query) ||
           (session.firstPrompt && contains(*session.firstPrompt, query)) ||
           (session.gitBranch && contains(*session.gitBranch, query));
}

std::vector<HistoryRow> HistoryQuery::rows(const std::vector<SessionSnapshot>& sessions,
                                           const QString& searchText, Date now) const {
    const QString query = normalized(searchText);
    std::vector<HistoryRow> rows;
    for (const SessionSnapshot& session : sessions) {
        if (!session.countedInParent && matches(session, query)) rows.emplace_back(session, now);
    }
    // The first key that tells two rows apart decides. A full tie must give false both ways round,
    // as the sort requires, and leaves the rows in the order of `sessions`.
    std::stable_sort(rows.begin(), rows.end(), [this](const HistoryRow& a, const HistoryRow& b) {
        for (const HistorySortKey& sortKey : sortOrder) {
            const int order = compare(a, b, sortKey.key);
            if (order != 0) return sortKey.ascending ? order < 0 : order > 0;
        }
        return false;
    });
    return rows;
}

void HistoryQuery::sortBy(HistoryKey key) {
    if (!sortOrder.empty() && sortOrder.front().key == key) {
        sortOrder.front().ascending = !sortOrder.front().ascending;
        return;
    }
    // Removing the key before it goes in front keeps it from standing twice. A click on Cost turns
    // {lastActivity descending} into {cost ascending, lastActivity descending}, so the earlier
    // order still breaks ties.
    std::erase_if(sortOrder, [key](const HistorySortKey& k) { return k.key == key; });
    sortOrder.insert(sortOrder.begin(), {key, true});
}

QString startedText(Date started, Date now) {
    if (started == Date::distantPast()) return QStringLiteral("—");
    const QDateTime start = DisplayTime::local(started), reference = DisplayTime::local(now);
    // Calendar days count, not elapsed hours: a start at 23:50 seen at 00:10 already shows month
    // and day, and across New Year the year too.
    if (start.date() == reference.date()) return DisplayTime::shortTime(start);
    if (start.date().year() == reference.date().year()) return DisplayTime::monthDay(started);
    return DisplayTime::monthDayYear(started);
}

QString sessionCountText(std::int64_t count) {
    return qt(Format::grouped(count)) +
           (count == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"));
}

}  // namespace corvane
