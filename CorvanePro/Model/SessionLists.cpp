/*
 * Derives the lists, counts and costs that the model publishes from a vector of session snapshots,
 * keeping no state between calls. The lists, counts and costs pass over sessions counted in their
 * parent, so that a sub-agent does not appear or add up twice. displayed() and displayedUntil()
 * belong together: the second takes the list made by the first, with the same minutes and moment,
 * and tells how long it holds. The cost functions read each session's costs by day key and rely on
 * the text order of the keys being date order.
 */
#include "CorvanePro/Model/SessionLists.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "CorvaneKit/Logs/LogTime.h"
#include "CorvanePro/Model/LocalCalendar.h"

namespace corvane::SessionLists {
namespace {

// A session without any activity sorts as the oldest.
Date activity(const SessionSnapshot& snapshot) {
    return snapshot.lastActivityAt.value_or(Date::distantPast());
}

// The sort is stable, so sessions that compare equal keep the order in which they came.
Snapshots sorted(Snapshots list, bool (*order)(const SessionSnapshot&, const SessionSnapshot&)) {
    std::stable_sort(list.begin(), list.end(), order);
    return list;
}

// Seconds in `recentMinutes`, saturated.
double recentWindow(std::int64_t recentMinutes) {
    std::int64_t seconds = 0;
    if (__builtin_mul_overflow(recentMinutes, std::int64_t{60}, &seconds)) {
        seconds = recentMinutes < 0 ? std::numeric_limits<std::int64_t>::min()
                                    : std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<double>(seconds);
}

// What a finished session's recency is measured from.
std::optional<Date> recentReference(const SessionSnapshot& s) {
    // The finish time wins over the last activity. With neither, a finished session has no age and
    // displayed() leaves it out.
    return s.finishedAt ? s.finishedAt : s.lastActivityAt;
}

// The day key of the first of `days` days ending today.
std::optional<std::string> firstDayKey(std::int64_t days, Date now) {
    const auto today = LocalCalendar::startOfDay(now);
    if (!today) return std::nullopt;
    std::int64_t back = 0;
    // For 7 days this gives -6: today and the six days before it. The subtraction overflows only
    // for hugely negative counts.
    if (__builtin_sub_overflow(std::int64_t{1}, days, &back)) return std::nullopt;
    const auto start = LocalCalendar::addingDays(*today, back);
    if (!start) return std::nullopt;
    return LogTime::dayKey(*start);
}

}  // namespace

bool recencyOrder(const SessionSnapshot& a, const SessionSnapshot& b) {
    return activity(a) > activity(b);
}

// The lower rank comes first whatever the times; recency decides only within a rank.
bool activeOrder(const SessionSnapshot& a, const SessionSnapshot& b) {
    const int rankA = sortRank(a.status), rankB = sortRank(b.status);
    if (rankA != rankB) return rankA < rankB;
    return recencyOrder(a, b);
}

bool isVisible(const SessionSnapshot& session) { return !session.countedInParent; }

Snapshots visible(const Snapshots& sessions) {
    Snapshots list;
    std::copy_if(sessions.begin(), sessions.end(), std::back_inserter(list), isVisible);
    return list;
}

Snapshots active(const Snapshots& sessions) {
    Snapshots list;
    std::copy_if(sessions.begin(), sessions.end(), std::back_inserter(list),
                 [](const SessionSnapshot& s) { return !s.countedInParent && isActive(s.status); });
    return sorted(std::move(list), activeOrder);
}

// Active sessions stay however old they are; finished ones stay while their age is below the
// window. With 30 minutes, one that finished 1799 seconds ago is listed and one that finished 1800
// seconds ago is not.
Snapshots displayed(const Snapshots& sessions, std::int64_t recentMinutes, Date now) {
    const double window = recentWindow(recentMinutes);
    Snapshots list;
    for (const auto& s : sessions) {
        if (s.countedInParent) continue;
        if (!isActive(s.status)) {
            const auto reference = recentReference(s);
            // A reference time after now counts as recent.
            if (!reference || !(now.timeIntervalSince(*reference) < window)) continue;
        }
        list.push_back(s);
    }
    return sorted(std::move(list), activeOrder);
}

// Finds the first moment at which a listed session ages out. One that finished at 1000 with a
// window of 30 minutes gives 2800, exactly when displayed() drops it, so the end is exclusive.
// Sessions missing from the list need no look, because their age only grows as time passes.
Date displayedUntil(const Snapshots& displayed, std::int64_t recentMinutes, Date now) {
    const double window = recentWindow(recentMinutes);
    // Stands when no finished session is listed: time alone then changes nothing.
    double until = Date::distantFuture().secondsSince1970;
    for (const auto& s : displayed) {
        if (isActive(s.status)) continue;
        if (const auto reference = recentReference(s))
            until = std::min(until, reference->secondsSince1970 + window);
    }
    // Never before now: a list that is already out of date is made again at the next call.
    return Date(std::max(until, now.secondsSince1970));
}

std::int64_t count(const Snapshots& sessions, SessionStatus status) {
    return std::count_if(sessions.begin(), sessions.end(), [&](const SessionSnapshot& s) {
        return !s.countedInParent && s.status == status;
    });
}

double cost(const Snapshots& sessions, Date date) {
    const std::string key = LogTime::dayKey(date);
    double total = 0;
    for (const auto& s : sessions) {
        if (s.countedInParent) continue;
        if (const auto found = s.costByDay.find(key); found != s.costByDay.end()) {
            total += found->second;
        }
    }
    return total;
}

std::vector<DailyCost> dailyCosts(const Snapshots& sessions, std::int64_t days, Date now) {
    if (days <= 0) return {};
    const auto startKey = firstDayKey(days, now);
    if (!startKey) return {};
    constexpr auto agents = allCases<AgentKind>();
    // Day keys sort by date, so the map walks the days in order.
    std::map<std::string, std::array<double, agents.size()>> totals;
    for (const auto& s : sessions) {
        if (s.countedInParent) continue;
        // Starts at the first key on or after the start day, so a start day without costs is no
        // obstacle.
        for (auto entry = s.costByDay.lower_bound(*startKey); entry != s.costByDay.end(); ++entry) {
            if (entry->second > 0)
                totals[entry->first][static_cast<std::size_t>(s.agent)] += entry->second;
        }
    }
    // Days after today are added up but never shown.
    const std::string todayKey = LogTime::dayKey(now);
    std::vector<DailyCost> costs;
    for (auto day = totals.begin(); day != totals.end() && day->first <= todayKey; ++day) {
        const auto start = LocalCalendar::startOfDay(day->first);
        // A key that names no real date has no place on the chart and is skipped.
        if (!start) continue;
        // Each agent with a cost gets its own segment, so the segments of a day are adjacent and
        // in the order of the agent kinds.
        for (const AgentKind agent : agents) {
            const double total = day->second[static_cast<std::size_t>(agent)];
            if (total > 0) costs.push_back({*start, agent, total});
        }
    }
    return costs;
}

std::vector<std::pair<std::string, double>> costByModel(const Snapshots& sessions,
                                                        std::int64_t days, Date now) {
    // Unlike the daily costs, a start the calendar cannot form falls back to today.
    const std::string todayKey = LogTime::dayKey(now);
    // No early return is needed for a count of 0: the start is then tomorrow, and the loop below
    // ends before adding anything.
    const auto startKey = firstDayKey(days, now).value_or(todayKey);
    std::map<std::string, double> totals;
    for (const auto& s : sessions) {
        // A cost above 0 is also what makes the division below possible.
        if (s.countedInParent || !(s.cost > 0)) continue;
        // The same days as the daily costs, so a model's share of their total stays within 100 %.
        double inRange = 0;
        for (auto entry = s.costByDay.lower_bound(startKey);
             entry != s.costByDay.end() && entry->first <= todayKey; ++entry) {
            inRange += entry->second;
        }
        if (!(inRange > 0)) continue;
        // Costs by day are not split by model, so the part in range is shared out in the
        // proportions of the whole session. If 5 of 10 dollars fall in range and the models took 6
        // and 4, they are given 3 and 2.
        for (const auto& [model, amount] : s.costByModel)
            totals[model] += inRange * amount / s.cost;
    }
    std::vector<std::pair<std::string, double>> list(totals.begin(), totals.end());
    // The map delivers the models by name and the sort is stable, so equal totals stay in name
    // order.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return list;
}

std::optional<AgentProcess> process(const SessionSnapshot& snapshot,
                                    const std::vector<AgentProcess>& processes) {
    if (!snapshot.processID) return std::nullopt;
    const auto found = std::find_if(processes.begin(), processes.end(), [&](const AgentProcess& p) {
        return p.pid == *snapshot.processID;
    });
    if (found == processes.end()) return std::nullopt;
    // Returned as a copy, which stays valid when the process list is replaced.
    return *found;
}

}  // namespace corvane::SessionLists
