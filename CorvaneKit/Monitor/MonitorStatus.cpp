// Process scans and matching, the status of every session, its snapshot and its cost, and the
// queue of sessions that have just finished.

#include "CorvaneKit/Monitor/MonitorCore.h"
#include "CorvaneKit/Monitor/SnapshotBuilder.h"
#include "CorvaneKit/Status/StatusEngine.h"

namespace corvane {

namespace {

constexpr double subagentRunningWindow = 120;
constexpr const char* subagentRunningDetail = "Sub-agent running";

bool announcesFinish(const std::optional<FinishReason>& reason) {
    return reason == FinishReason::processExited || reason == FinishReason::error;
}

}  // namespace

void MonitorCore::scanProcessesIfNeeded(bool force) {
    if (!configuration_.processScanningEnabled) {
        processScanSucceeded_ = false;
        updateLiveness();
        return;
    }
    const double monotonic = monotonicNow();
    if (!force && !due(lastProcessScan_, monotonic, configuration_.processScanInterval)) return;
    lastProcessScan_ = monotonic;
    if (auto scanned = processProvider_->scan()) {
        processes_ = std::move(*scanned);
        processScanSucceeded_ = true;
    } else {
        processScanSucceeded_ = false;
    }
    updateLiveness();
}

void MonitorCore::updateLiveness() {
    std::vector<const SessionRecord*> records;
    records.reserve(sessions_.size());
    for (const auto& [id, session] : sessions_) records.push_back(&session.record);
    liveness_ = ProcessMatcher::match(records, processes_, processScanSucceeded_, everAlive_);
}

SessionLiveness MonitorCore::livenessOf(const std::string& id) const {
    const auto found = liveness_.find(id);
    return found != liveness_.end() ? found->second : SessionLiveness{};
}

DerivedStatus MonitorCore::deriveStatus(const SessionRecord& record, Liveness liveness,
                                        Date now) const {
    if (!record.isSubagent)
        return StatusEngine::derive(record, liveness, now, configuration_.statusPolicy);
    const Date last = record.lastActivityAt.value_or(Date::distantPast());
    if (now.timeIntervalSince(last) < subagentRunningWindow)
        return {SessionStatus::working, std::string(subagentRunningDetail)};
    return {SessionStatus::done, std::nullopt, FinishReason::idleTimeout};
}

void MonitorCore::recompute(Date now) {
    ++recomputeGeneration_;
    // No session is added or removed below, so the map is walked in place.
    for (auto& [id, session] : sessions_) {
        const SessionLiveness liveness = livenessOf(id);
        DerivedStatus derived = deriveStatus(session.record, liveness.liveness, now);
        const SessionSnapshot* current =
            session.snapshotIndex ? &snapshots_[*session.snapshotIndex] : nullptr;
        const bool rebuild = !current || !session.derived || *session.derived != derived ||
                             current->liveness != liveness.liveness ||
                             current->processID != liveness.processID ||
                             (!dirty_.empty() && dirty_.contains(id));
        if (!rebuild) continue;

        SessionRecord& record = session.record;
        const std::optional<SessionStatus> previous = record.lastKnownStatus;
        session.derived = std::move(derived);
        const SessionStatus status = session.derived->status;
        if (isFinished(status)) {
            if (!record.finishedAt || (previous && isActive(*previous)))
                record.finishedAt = record.lastActivityAt.value_or(now);
        } else {
            record.finishedAt.reset();
        }
        if (previous != status) {
            record.lastKnownStatus = status;
            needsPersist_ = true;
        }
        buildSnapshot(id, session, liveness);

        if (record.parentSessionId) {
            const std::string parentID =
                SessionRecord::recordKey(record.agent, *record.parentSessionId);
            const auto parent = sessions_.find(parentID);
            // A dirty parent is rebuilt in its own turn.
            if (parent != sessions_.end() && !dirty_.contains(parentID) && parent->second.derived)
                buildSnapshot(parentID, parent->second, livenessOf(parentID));
        }

        if (progress_.isComplete && previous && isActive(*previous) && isFinished(status) &&
            !record.isSubagent && announcesFinish(session.derived->finishReason)) {
            pendingFinished_.push_back(snapshots_[*session.snapshotIndex]);
        }
        pendingEmit_ = true;
    }
    dirty_.clear();
}

const CostBreakdown& MonitorCore::costBreakdown(const std::string& id, Session& session) {
    const bool fresh = session.cost && (session.costGeneration == recomputeGeneration_ ||
                                        dirty_.empty() || !dirty_.contains(id));
    if (!fresh) {
        session.cost = pricing_.cost(session.record.effectiveLedger());
        session.costGeneration = recomputeGeneration_;
    }
    return *session.cost;
}

void MonitorCore::buildSnapshot(const std::string& id, Session& session,
                                const SessionLiveness& liveness) {
    const CostBreakdown& cost = costBreakdown(id, session);
    std::vector<SnapshotBuilder::Child> children;
    if (const auto found = childrenByParent_.find(id); found != childrenByParent_.end()) {
        for (const std::string& childID : found->second) {
            const auto child = sessions_.find(childID);
            if (child == sessions_.end()) continue;
            children.push_back({&child->second.record, &costBreakdown(childID, child->second)});
        }
    }
    const SessionRecord* parent = nullptr;
    if (const SessionRecord& record = session.record; record.parentSessionId) {
        const auto found =
            sessions_.find(SessionRecord::recordKey(record.agent, *record.parentSessionId));
        if (found != sessions_.end()) parent = &found->second.record;
    }
    SessionSnapshot snapshot =
        SnapshotBuilder::build(session.record, *session.derived, liveness, cost, children, parent);
    if (session.snapshotIndex) {
        snapshots_[*session.snapshotIndex] = std::move(snapshot);
    } else {
        session.snapshotIndex = snapshots_.size();
        snapshots_.push_back(std::move(snapshot));
    }
}

void MonitorCore::removeSession(const std::string& id) {
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    if (const auto index = found->second.snapshotIndex) {
        // Keep the snapshots contiguous: the last one takes the freed place.
        if (*index + 1 != snapshots_.size()) {
            snapshots_[*index] = std::move(snapshots_.back());
            sessions_.at(snapshots_[*index].id).snapshotIndex = *index;
        }
        snapshots_.pop_back();
    }
    sessions_.erase(found);
    dirty_.erase(id);
    liveness_.erase(id);
}

}  // namespace corvane
