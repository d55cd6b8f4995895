// Process scans and matching, the status of every session, its snapshot and its cost, and the
// queue of sessions that have just finished.

#include <algorithm>
#include <span>

#include "CorvaneKit/Monitor/MonitorCore.h"
#include "CorvaneKit/Monitor/SnapshotBuilder.h"
#include "CorvaneKit/Status/StatusEngine.h"

namespace corvane {

namespace {

// Used twice, and both uses must agree: deriveStatus compares the silence with it, and
// scheduleStatusCheck passes it on as the wait after which the status may change. With different
// values a quiet sub-agent could be checked too early and then keep its running status.
constexpr double subagentRunningWindow = 120;
constexpr const char* subagentRunningDetail = "Sub-agent running";

// An idle timeout is left out, so a session that merely went quiet is not queued as finished. An
// empty reason matches neither value and gives false.
bool announcesFinish(const std::optional<FinishReason>& reason) {
    return reason == FinishReason::processExited || reason == FinishReason::error;
}

}  // namespace

// Liveness is matched again after a failed scan and on every call while scanning is off, because
// the matcher also takes the success flag. Only a scan that is not yet due leaves everything as it
// was.
void MonitorCore::scanProcessesIfNeeded(bool force) {
    if (!configuration_.processScanningEnabled) {
        processScanSucceeded_ = false;
        updateLiveness();
        return;
    }
    const double monotonic = monotonicNow();
    if (!force && !due(lastProcessScan_, monotonic, configuration_.processScanInterval)) return;
    // Set before the scan, so a failing provider is also asked again only after the full interval,
    // unless forced.
    lastProcessScan_ = monotonic;
    if (auto scanned = processProvider_->scan()) {
        processes_ = std::move(*scanned);
        processScanSucceeded_ = true;
    } else {
        // The process list of the last good scan stays in place; only the flag tells the matcher
        // that it is not current.
        processScanSucceeded_ = false;
    }
    updateLiveness();
}

// Matches all sessions in one call and notes the ids whose liveness differs, which
// sessionsToRecompute picks up next. The two lists and the result share their positions, and the
// pointers hold because no session is added or removed here.
void MonitorCore::updateLiveness() {
    std::vector<Session*> sessions;
    std::vector<const SessionRecord*> records;
    sessions.reserve(sessions_.size());
    records.reserve(sessions_.size());
    for (Session& session : sessions_) {
        sessions.push_back(&session);
        records.push_back(&session.record);
    }
    const auto liveness =
        ProcessMatcher::match(records, processes_, processScanSucceeded_, everAlive_);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (sessions[i]->liveness == liveness[i]) continue;
        sessions[i]->liveness = liveness[i];
        livenessChanged_.push_back(sessions[i]->record.id);
    }
}

// Three rules in order: a recorded finish wins over everything, a main session goes to the status
// engine, and a sub-agent is judged by its last activity alone, whatever its liveness.
DerivedStatus MonitorCore::deriveStatus(const SessionRecord& record, Liveness liveness,
                                        Date now) const {
    // Liveness starts from nothing at every start: a session seen ending keeps how it ended.
    if (const auto& finish = record.finish) {
        const SessionStatus status =
            finish->reason == FinishReason::error ? SessionStatus::errored : SessionStatus::done;
        return {status, finish->detail, finish->reason};
    }
    if (!record.isSubagent)
        return StatusEngine::derive(record, liveness, now, configuration_.statusPolicy);
    // Without a usable activity time the distant past stands in, so the sub-agent counts as done.
    // Activity 119 seconds ago still means working; at exactly 120 it is done.
    const Date last =
        StatusEngine::usableActivityTime(record.lastActivityAt, now).value_or(Date::distantPast());
    if (now.timeIntervalSince(last) < subagentRunningWindow)
        return {SessionStatus::working, std::string(subagentRunningDetail)};
    return {SessionStatus::done, std::nullopt, FinishReason::idleTimeout};
}

// dirty_ is cleared only after the loop, since refreshSession and costBreakdown still ask it which
// records changed. The new generation number lets each changed session be priced once per pass.
void MonitorCore::recompute(Date now) {
    ++recomputeGeneration_;
    // No session is added or removed below, so the positions stay valid.
    for (std::size_t position : sessionsToRecompute(now)) {
        Session& session = sessions_.at(position);
        refreshSession(session, now);
        scheduleStatusCheck(session, now);
    }
    lastRecompute_ = now;
    dirty_.clear();
}

// Picks the sessions whose status or snapshot may have changed: changed records, changed liveness
// and status deadlines that have passed. The cost of a pass thus follows the activity, not the
// number of stored sessions.
std::vector<std::size_t> MonitorCore::sessionsToRecompute(Date now) {
    std::vector<std::size_t> positions;
    // The clock was set back, so statuses derived for a later time may no longer hold: every
    // session is taken.
    if (lastRecompute_ && now < *lastRecompute_) {
        positions.resize(sessions_.size());
        for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    } else {
        const auto add = [&](const std::string& id) {
            if (const auto position = sessions_.position(id)) positions.push_back(*position);
        };
        for (const std::string& id : dirty_) add(id);
        for (const std::string& id : livenessChanged_) add(id);
        // A deadline that moves leaves its old entry in the queue. An entry counts only if it
        // equals the session's current deadline: after a move from 100 to 160, the entry for 100
        // is dropped here and the one for 160 still fires.
        while (!statusDeadlines_.empty() && statusDeadlines_.top().at <= now.secondsSince1970) {
            const Deadline due = statusDeadlines_.top();
            statusDeadlines_.pop();
            Session* session = sessions_.find(due.id);
            if (!session || !session->statusDeadline ||
                session->statusDeadline->secondsSince1970 != due.at)
                continue;
            // The queue entry is gone, so the field must go too. Otherwise scheduleStatusCheck
            // could find the same time again, take it as queued and never push it.
            session->statusDeadline.reset();
            add(due.id);
        }
        // In the order of the store, as a walk over all of them would take them.
        std::sort(positions.begin(), positions.end());
        // A session can be both dirty and changed in liveness; it is refreshed once.
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }
    livenessChanged_.clear();
    // Outdated entries pile up while sessions are busy; past twice the live ones they go.
    if (statusDeadlines_.size() > 2 * sessions_.size() + 1024) {
        // With 500 sessions this happens above 2024 entries, and at most 500 remain, one for each
        // session with a deadline.
        std::vector<Deadline> live;
        for (const Session& session : sessions_)
            if (session.statusDeadline)
                live.push_back({session.statusDeadline->secondsSince1970, session.record.id});
        statusDeadlines_ = decltype(statusDeadlines_)(std::greater<>(), std::move(live));
    }
    return positions;
}

void MonitorCore::scheduleStatusCheck(Session& session, Date now) {
    static constexpr double subagentWaits[] = {subagentRunningWindow};
    std::optional<Date> next;
    // A recorded finish holds whatever the time.
    if (const SessionRecord& record = session.record; !record.finish) {
        next = StatusEngine::nextChange(
            record, now, configuration_.statusPolicy,
            record.isSubagent ? std::span<const double>(subagentWaits) : std::span<const double>());
    }
    // An equal deadline already has its entry. A different or empty one needs no removal from the
    // queue, as the outdated entry is skipped when it comes up.
    if (next == session.statusDeadline) return;
    session.statusDeadline = next;
    if (next) statusDeadlines_.push({next->secondsSince1970, session.record.id});
}

// Derives the status and stops there if status, liveness and record are as last built. Otherwise
// it updates the finish fields of the record, rebuilds the snapshot and passes the change on to
// the parent and the queue of finished sessions.
void MonitorCore::refreshSession(Session& session, Date now) {
    const std::string& id = session.record.id;
    const SessionLiveness& liveness = session.liveness;
    DerivedStatus derived = deriveStatus(session.record, liveness.liveness, now);
    const bool rebuild = !session.snapshotIndex || !session.derived ||
                         *session.derived != derived || session.builtLiveness != liveness ||
                         (!dirty_.empty() && dirty_.contains(id));
    if (!rebuild) return;

    SessionRecord& record = session.record;
    // Read before lastKnownStatus is overwritten below: the finish time and the announcement both
    // depend on the step from active to finished.
    const std::optional<SessionStatus> previous = record.lastKnownStatus;
    session.derived = std::move(derived);
    const SessionStatus status = session.derived->status;
    if (isFinished(status)) {
        // A session that stays finished keeps its time; one that was active gets a new one, taken
        // from its last activity rather than from the moment this was noticed.
        if (!record.finishedAt || (previous && isActive(*previous)))
            record.finishedAt = record.lastActivityAt.value_or(now);
    } else {
        record.finishedAt.reset();
    }
    std::optional<RecordedFinish> finish;
    // What is recorded here is what deriveStatus returns first on later passes, so the finish
    // holds until the record's finish is reset.
    if (const auto& reason = session.derived->finishReason; isFinished(status) && reason)
        finish = RecordedFinish{*reason, session.derived->detail};
    if (record.finish != finish) {
        record.finish = std::move(finish);
        needsPersist_ = true;
    }
    if (previous != status) {
        record.lastKnownStatus = status;
        needsPersist_ = true;
    }
    buildSnapshot(id, session, liveness);

    // The parent's snapshot is built from the records and costs of its sub-agents, so it is out of
    // date as soon as one of them changes. A parent without a derived status is skipped because
    // buildSnapshot reads it.
    if (record.parentSessionId) {
        const std::string parentID =
            SessionRecord::recordKey(record.agent, *record.parentSessionId);
        Session* parent = sessions_.find(parentID);
        // A dirty parent is rebuilt in its own turn.
        if (parent && !dirty_.contains(parentID) && parent->derived)
            buildSnapshot(parentID, *parent, parent->liveness);
    }

    // Nothing is queued during the first indexing, nor for a session first met when already
    // finished. The snapshot is copied, so buildSnapshot has to run before this.
    if (progress_.isComplete && previous && isActive(*previous) && isFinished(status) &&
        !record.isSubagent && announcesFinish(session.derived->finishReason)) {
        pendingFinished_.push_back(snapshots_[*session.snapshotIndex]);
    }
    pendingEmit_ = true;
}

// Prices a ledger only when there is no cost yet or the record is dirty and not yet priced in this
// pass. If a parent and its sub-agent are both dirty, whichever is built first prices the
// sub-agent and the other reuses the result.
const CostBreakdown& MonitorCore::costBreakdown(const std::string& id, Session& session) {
    const bool fresh = session.cost && (session.costGeneration == recomputeGeneration_ ||
                                        dirty_.empty() || !dirty_.contains(id));
    if (!fresh) {
        session.cost = pricing_.cost(session.record.effectiveLedger());
        session.costGeneration = recomputeGeneration_;
    }
    return *session.cost;
}

// Needs session.derived to be set. The pointers handed to the builder lead into the session store,
// so no session may be added or removed before it returns.
void MonitorCore::buildSnapshot(const std::string& id, Session& session,
                                const SessionLiveness& liveness) {
    const CostBreakdown& cost = costBreakdown(id, session);
    std::vector<SnapshotBuilder::Child> children;
    if (const auto found = childrenByParent_.find(id); found != childrenByParent_.end()) {
        for (const std::string& childID : found->second) {
            Session* child = sessions_.find(childID);
            // The index can name a sub-agent that is no longer stored: removeSession leaves
            // childrenByParent_ alone.
            if (!child) continue;
            children.push_back({&child->record, &costBreakdown(childID, *child)});
        }
    }
    const SessionRecord* parent = nullptr;
    if (const SessionRecord& record = session.record; record.parentSessionId) {
        const Session* found =
            sessions_.find(SessionRecord::recordKey(record.agent, *record.parentSessionId));
        if (found) parent = &found->record;
    }
    SessionSnapshot snapshot =
        SnapshotBuilder::build(session.record, *session.derived, liveness, cost, children, parent);
    session.builtLiveness = liveness;
    if (session.snapshotIndex) {
        snapshots_[*session.snapshotIndex] = std::move(snapshot);
    } else {
        // evaluatedStatus_ grows along with snapshots_; both are read with the same index.
        session.snapshotIndex = snapshots_.size();
        snapshots_.push_back(std::move(snapshot));
        evaluatedStatus_.emplace_back();
    }
    if (notificationEngine_.isArmed()) rebuiltSinceEvaluation_.insert(id);
}

void MonitorCore::evaluateNotifications(Date now) {
    // A session that is not waiting and shows the status the engine saw last cannot produce an
    // intent or change its track, nor can a waiting one whose snapshot is as the engine saw it,
    // unless its spell is still unreported and the threshold has passed; with thousands of old
    // sessions that keeps the tick short.
    std::vector<SessionSnapshot> candidates;
    std::vector<std::size_t> indices;
    for (std::size_t i : notificationCandidates(now)) {
        const SessionSnapshot& snapshot = snapshots_[i];
        if (snapshot.isSubagent) continue;
        if (snapshot.status != SessionStatus::waiting && evaluatedStatus_[i] == snapshot.status)
            continue;
        candidates.push_back(snapshot);
        indices.push_back(i);
    }
    if (candidates.empty()) return;
    auto intents = notificationEngine_.evaluate(candidates, now, rules_);
    // Only after the engine has run: noteSpell reads the tracks as they are now, and the earliest
    // spell is then found from the updated set.
    for (std::size_t i : indices) {
        evaluatedStatus_[i] = snapshots_[i].status;
        noteSpell(snapshots_[i].id);
    }
    findEarliestOpenSpell();
    pendingNotifications_.insert(pendingNotifications_.end(),
                                 std::make_move_iterator(intents.begin()),
                                 std::make_move_iterator(intents.end()));
}

// Returns the snapshots rebuilt since the last call, which it uses up, and those whose open
// waiting spell has reached the threshold. With a threshold of 30 seconds a spell of 29.9995 is
// already taken; if the engine does not report it yet, it stays open and is offered again.
std::vector<std::size_t> MonitorCore::notificationCandidates(Date now) {
    // A little early rather than a tick late: the engine compares the same seconds itself.
    constexpr double slack = 1e-3;
    const auto reached = [&](Date since) {
        return now.timeIntervalSince(since) >= rules_.waitingThreshold - slack;
    };
    std::vector<std::size_t> indices;
    const auto add = [&](const std::string& id) {
        const Session* session = sessions_.find(id);
        if (session && session->snapshotIndex) indices.push_back(*session->snapshotIndex);
    };
    for (const std::string& id : rebuiltSinceEvaluation_) add(id);
    rebuiltSinceEvaluation_.clear();
    // If the earliest spell is too young, so are the others, and the walk is spared.
    if (earliestOpenSpell_ && reached(*earliestOpenSpell_)) {
        for (const auto& [id, since] : openSpells_)
            if (reached(since)) add(id);
    }
    // In snapshot order, as the engine reports its intents.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

// Searched anew each time, because the spell that was just closed may have been the earliest.
void MonitorCore::findEarliestOpenSpell() {
    earliestOpenSpell_.reset();
    for (const auto& [id, since] : openSpells_)
        if (!earliestOpenSpell_ || since < *earliestOpenSpell_) earliestOpenSpell_ = since;
}

// A spell is open while the engine's track is waiting, has a start time and has not been notified.
// Any other state closes it.
void MonitorCore::noteSpell(const std::string& id) {
    const auto& tracks = notificationEngine_.tracks();
    const auto track = tracks.find(id);
    if (track != tracks.end() && track->second.status == SessionStatus::waiting &&
        !track->second.waitingNotified && track->second.waitingSince) {
        openSpells_.insert_or_assign(id, *track->second.waitingSince);
    } else {
        openSpells_.erase(id);
    }
}

void MonitorCore::removeSession(const std::string& id) {
    const Session* session = sessions_.find(id);
    if (!session) return;
    if (const auto index = session->snapshotIndex) {
        // Keep the snapshots contiguous: the last one takes the freed place.
        if (*index + 1 != snapshots_.size()) {
            // With five snapshots and index 1 freed, the one at 4 moves to 1 together with its
            // evaluated status, and its session is told the new index. This relies on every
            // snapshot having a stored session.
            snapshots_[*index] = std::move(snapshots_.back());
            evaluatedStatus_[*index] = evaluatedStatus_.back();
            sessions_.find(snapshots_[*index].id)->snapshotIndex = *index;
        }
        snapshots_.pop_back();
        evaluatedStatus_.pop_back();
    }
    // The id is still needed after this, so it must not be a reference to the one inside the
    // record; pruneOutsideRoots passes copies. A deadline left in the queue is skipped later, when
    // the session is not found.
    sessions_.erase(id);
    dirty_.erase(id);
    rebuiltSinceEvaluation_.erase(id);
    openSpells_.erase(id);
}

}  // namespace corvane
