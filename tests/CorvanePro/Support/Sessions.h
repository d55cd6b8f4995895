/*
 * Builds one session snapshot from a few arguments and derives the rest from them, measuring times
 * back from a constant instant rather than the real clock, so durations a view shows are the same
 * on each run.
 */
#pragma once
// Session snapshots for view tests, at a fixed reference time.

#include <string>

#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Model/SessionSnapshot.h"

namespace corvane::testing {

// 2025-03-14 10:24:00 UTC.
inline constexpr Date referenceNow{1741947840.0};

// The id joins agent and session, as in "claude:9f1c2a". By default a session starts at 10:14:00
// and its last activity, phase and turn share 10:21:55, 125 seconds before the reference.
inline SessionSnapshot makeSession(const std::string& sessionId, AgentKind agent,
                                   SessionStatus status, const std::string& projectName,
                                   const std::string& title, double cost,
                                   double startedSecondsAgo = 600, double phaseSecondsAgo = 125) {
    SessionSnapshot s;
    s.id = std::string(rawValue(agent)) + ":" + sessionId;
    s.agent = agent;
    s.sessionId = sessionId;
    s.projectName = projectName;
    s.projectPath = "/home/dev/" + projectName;
    s.title = title;
    s.status = status;
    s.liveness = isActive(status) ? Liveness::alive : Liveness::dead;
    s.startedAt = referenceNow.addingSeconds(-startedSecondsAgo);
    s.lastActivityAt = referenceNow.addingSeconds(-phaseSecondsAgo);
    s.phaseSince = referenceNow.addingSeconds(-phaseSecondsAgo);
    s.turnStartedAt = referenceNow.addingSeconds(-phaseSecondsAgo);
    if (!isActive(status)) s.finishedAt = s.lastActivityAt;
    s.cost = cost;
    s.costByDay[LogTime::dayKey(referenceNow)] = cost;
    s.sourcePath = "/home/dev/.logs/" + sessionId + ".jsonl";
    return s;
}

}  // namespace corvane::testing
