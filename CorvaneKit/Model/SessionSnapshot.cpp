/*
 * Derives times and short display texts from a session snapshot's stored fields and hashes the
 * whole value. The current time is passed in, so the clock is not read here. The live timer hands
 * over to the duration once the status is finished, and both turn a negative span into zero.
 */
#include "CorvaneKit/Model/SessionSnapshot.h"

#include <algorithm>

#include "CorvaneKit/Model/ModelNames.h"
#include "CorvaneKit/Support/Hashing.h"
#include "CorvaneKit/Support/UnicodeText.h"

namespace corvane {

namespace {
double nonNegative(double seconds) { return seconds > 0 ? seconds : 0; }
}  // namespace

double SessionSnapshot::duration(Date now) const {
    if (!startedAt) return 0;
    Date end = now;
    if (isFinished(status)) {
        if (finishedAt) {
            // The earlier of last activity and finish is the end, so idle time before the finish
            // is not counted: start 100, activity 160, finish 400 gives 60 seconds. Without any
            // activity the finish itself is used.
            end = std::min(lastActivityAt.value_or(*finishedAt), *finishedAt);
        } else {
            end = lastActivityAt.value_or(now);
        }
    }
    return nonNegative(end.timeIntervalSince(*startedAt));
}

double SessionSnapshot::liveElapsed(Date now) const {
    if (isFinished(status)) return duration(now);
    // A wait counts from its phase, else from the last activity; work counts from the turn, else
    // the phase, else the start. With none of these set the result is 0.
    const auto since = status == SessionStatus::waiting ? (phaseSince ? phaseSince : lastActivityAt)
                                                        : (turnStartedAt ? turnStartedAt
                                                           : phaseSince  ? phaseSince
                                                                         : startedAt);
    return since ? nonNegative(now.timeIntervalSince(*since)) : 0;
}

std::string SessionSnapshot::shortSessionID() const {
    std::string compact;
    compact.reserve(sessionId.size());
    std::copy_if(sessionId.begin(), sessionId.end(), std::back_inserter(compact),
                 [](char c) { return c != '-'; });
    // The dashes are removed before the cut, so they use up none of the eight characters.
    compact.resize(graphemePrefixLength(compact, 8));
    return compact;
}

std::optional<std::string> SessionSnapshot::modelDisplayName() const {
    if (!model) return std::nullopt;
    return ModelNames::displayName(*model);
}

}  // namespace corvane

std::size_t std::hash<corvane::SessionSnapshot>::operator()(
    const corvane::SessionSnapshot& s) const noexcept {
    return corvane::hashValues(
        s.id, s.agent, s.sessionId, s.projectName, s.projectPath, s.title, s.status, s.statusDetail,
        s.finishReason, s.liveness, s.processID, s.startedAt, s.lastActivityAt, s.turnStartedAt,
        s.phaseSince, s.finishedAt, s.model, s.models, s.usage, s.cost, s.costByDay, s.costByModel,
        s.unpricedModels, s.usesEstimatedPrices, s.turnCount, s.toolCounts, s.filesChanged,
        s.firstPrompt, s.lastMessage, s.lastError, s.gitBranch, s.isSubagent, s.parentSessionId,
        s.countedInParent, s.subagentCount, s.summaryPath, s.sourcePath);
}
