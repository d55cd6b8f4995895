// The monitor's watched roots: canonical folders, rescans with the first indexing's progress,
// the watcher over the root folders and root changes at run time.

#include <algorithm>

#include "CorvaneKit/Monitor/FilePaths.h"
#include "CorvaneKit/Monitor/MonitorCore.h"

namespace corvane {

namespace {

constexpr double watcherLatency = 0.2;
constexpr std::size_t progressStep = 40;

// Session logs first, then sub-agent logs, so a parent is read before its sub-agents.
bool sourceOrder(const LogSource& a, const LogSource& b) {
    const bool aSub = a.kind == LogSource::Kind::claudeSubagent;
    const bool bSub = b.kind == LogSource::Kind::claudeSubagent;
    if (aSub != bSub) return bSub;
    return a.path < b.path;
}

template <class Map, class Predicate>
void eraseIf(Map& map, Predicate predicate) {
    for (auto it = map.begin(); it != map.end();) it = predicate(it->first) ? map.erase(it) : ++it;
}

}  // namespace

void MonitorCore::canonicalizeRoots() { roots_.assign(configuration_.roots); }

void MonitorCore::pruneOutsideRoots() {
    const auto outside = [this](const std::string& path) { return !roots_.coversEnabled(path); };
    // Every source goes, read or not, so that no later event brings its session back.
    eraseIf(cursors_, outside);
    eraseIf(knownSources_, outside);
    eraseIf(chatModificationTimes_, outside);
    ++sourcesErased_;

    std::vector<std::string> removed;
    for (const Session& session : sessions_)
        if (outside(FilePaths::resolvedKeepingName(session.record.sourcePath)))
            removed.push_back(session.record.id);
    for (const std::string& id : removed) {
        // A parent sums its sub-agents and a sub-agent tells whether it is counted in its parent:
        // both sides of a broken link are built again.
        const SessionRecord& record = sessions_.find(id)->record;
        if (record.parentSessionId)
            dirty_.insert(SessionRecord::recordKey(record.agent, *record.parentSessionId));
        markChildrenDirty(id);
        removeSession(id);
    }
    if (!removed.empty()) needsPersist_ = true;
}

void MonitorCore::rebuildChildIndex() {
    childrenByParent_.clear();
    for (const Session& session : sessions_) linkToParent(session.record.id);
}

bool MonitorCore::rescan(bool initial, const std::vector<std::string>* onlyRoots) {
    if (!onlyRoots) rescanRequested_ = false;
    std::vector<LogSource> sources;
    for (const RootSet::Entry& entry : roots_.entries()) {
        if (!entry.root.isEnabled) continue;
        if (onlyRoots && std::find(onlyRoots->begin(), onlyRoots->end(), entry.canonicalPath) ==
                             onlyRoots->end())
            continue;
        WatchedRoot root = entry.root;
        root.path = entry.canonicalPath;
        auto found = LogSource::enumerate(root);
        sources.insert(sources.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
    }
    std::sort(sources.begin(), sources.end(), sourceOrder);

    if (initial) {
        progress_ = {0, static_cast<std::int64_t>(sources.size()), false};
        emit();
        return indexFirstTime(sources);
    }
    for (std::size_t k = 0; k < sources.size(); ++k) {
        if (stopRequested.load(std::memory_order_relaxed)) return false;
        knownSources_.insert_or_assign(sources[k].path, sources[k]);
        ingest(sources[k]);
    }
    return true;
}

void MonitorCore::reportProgress(std::size_t filesDone) {
    if (filesDone % progressStep != 0) return;
    progress_.filesDone = static_cast<std::int64_t>(filesDone);
    emitProgressOnly();
}

void MonitorCore::restartWatcher() {
    if (watcher_ && watcher_->isRunning()) watcher_->stop();
    watcher_.reset();
    canonicalizeRoots();
    watchedRootPaths_ = roots_.watchRootPaths();
    watcherNeedsRestart_ = false;
    if (watchedRootPaths_.empty()) return;
    const std::weak_ptr<MonitorCore> weak = weak_from_this();
    auto source = makeEventSource_(
        watchedRootPaths_, queue_, watcherLatency,
        [weak](std::vector<std::string> paths) {
            if (const auto self = weak.lock()) self->handleEvents(std::move(paths));
        },
        [weak](const std::string&) {
            if (const auto self = weak.lock()) self->rescanRequested_ = true;
        });
    if (source && source->start()) {
        watcher_ = std::move(source);
    } else {
        watcherNeedsRestart_ = true;
    }
}

void MonitorCore::checkRoots() {
    if (roots_.watchRootPaths() != watchedRootPaths_ || watcherNeedsRestart_) {
        restartWatcher();
        rescan(false);
    } else if (rescanRequested_) {
        rescan(false);
    } else if (watcher_) {
        // Folders the watch limit left out report nothing: their roots are walked at every check
        // while any is unwatched, so new and grown logs still turn up.
        const auto unwatched = watcher_->retryRefusedWatches();
        if (!unwatched.empty()) rescan(false, &unwatched);
    }
    std::optional<std::string> problem;
    if (watcher_ && watcher_->hasRefusedWatches())
        problem = std::string(MonitorUpdate::watchLimitProblem);
    if (problem != indexingProblem_) {
        indexingProblem_ = std::move(problem);
        pendingEmit_ = true;
    }
}

void MonitorCore::applyRoots(std::vector<WatchedRoot> roots) {
    if (stopped_) return;
    configuration_.roots = std::move(roots);
    canonicalizeRoots();
    pruneOutsideRoots();
    rebuildChildIndex();
    restartWatcher();
    if (!rescan(false)) return;
    needsPersist_ = true;
    recompute(clock_->now());
    emit();
}

}  // namespace corvane
