#pragma once
// The lists, counts and cost totals that the views show, derived on demand from the model's
// sessions (most recent activity first) and processes. Sub-agents whose cost and files are
// counted in their parent take part in none of them. Dates are local to the current time zone.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Monitor/AgentProcess.h"
#include "CorvaneKit/Support/Date.h"
#include "CorvanePro/Model/DailyCost.h"

namespace corvane::SessionLists {

using Snapshots = std::vector<SessionSnapshot>;

// Later last activity first; no activity counts as the distant past.
bool recencyOrder(const SessionSnapshot& a, const SessionSnapshot& b);
// Waiting, working, errored, done; then by recency.
bool activeOrder(const SessionSnapshot& a, const SessionSnapshot& b);

// Every session but the sub-agents counted in their parent.
bool isVisible(const SessionSnapshot& session);
// The visible sessions, in the given order.
Snapshots visible(const Snapshots& sessions);
// The visible working and waiting sessions in active order.
Snapshots active(const Snapshots& sessions);
// The visible active sessions and those finished (else last active) less than `recentMinutes`
// before `now`, in active order.
Snapshots displayed(const Snapshots& sessions, std::int64_t recentMinutes, Date now);
// When the first of the finished sessions in `displayed` (a result of displayed() at `now`)
// leaves the recent window; the distant future when none will.
Date displayedUntil(const Snapshots& displayed, std::int64_t recentMinutes, Date now);
std::int64_t count(const Snapshots& sessions, SessionStatus status);

// The visible sessions' cost on the local day holding `date`, US dollars.
double cost(const Snapshots& sessions, Date date);
// Per day of the `days` days up to today and per agent, the cost above 0; by day, then agent.
std::vector<DailyCost> dailyCosts(const Snapshots& sessions, std::int64_t days, Date now);
// Per model, the cost of the `days` days up to today, shared out over each session's models by
// their part of its whole cost; most expensive first.
std::vector<std::pair<std::string, double>> costByModel(const Snapshots& sessions,
                                                        std::int64_t days, Date now);

// The running process of the snapshot's process id.
std::optional<AgentProcess> process(const SessionSnapshot& snapshot,
                                    const std::vector<AgentProcess>& processes);

}  // namespace corvane::SessionLists
