/*
 * Runs the monitor's life from start to stop: the saved index is loaded, the logs are indexed, and
 * a timer then drives the periodic work. Changes are marked in `dirty_`, recompute turns them into
 * snapshots, emit hands those to the update handler, and persist writes the records and cursors
 * back. `pendingEmit_` and `needsPersist_` carry work over until its interval has passed. Once
 * `stopped_` is set, ticks, flushes and setting changes do nothing.
 */
#include "CorvaneKit/Monitor/MonitorCore.h"

#include <cerrno>
#include <map>

#include "CorvaneKit/Monitor/FilePaths.h"
#include "CorvaneKit/Monitor/IndexStore.h"
#include "CorvaneKit/Support/MallocTuning.h"

namespace corvane {

namespace {

// Seconds, checked only at ticks: with a tick each second, the hot check runs on about every
// fourth.
constexpr double hotCheckInterval = 4;
constexpr double rootCheckInterval = 30;

}  // namespace

// `parsers_` is built from the members, since the parameters have been moved from by then; this
// relies on `pricing_` and `clock_` being declared before it. The queue is held by reference and
// must outlive the core.
MonitorCore::MonitorCore(SerialQueue& queue, MonitorConfiguration configuration,
                         PricingTable pricing, NotificationRules rules,
                         std::shared_ptr<ProcessProvider> processProvider,
                         std::shared_ptr<const Clock> clock, FileEventSourceFactory makeEventSource)
    : queue_(queue),
      configuration_(std::move(configuration)),
      pricing_(std::move(pricing)),
      rules_(std::move(rules)),
      processProvider_(std::move(processProvider)),
      clock_(std::move(clock)),
      makeEventSource_(std::move(makeEventSource)),
      parsers_(pricing_, clock_) {}

// A job that has not run yet is due at once. With an interval of 4 and a last run at 10,
// 13.9999995 counts as due and 13.9 does not.
bool MonitorCore::due(std::optional<double> last, double now, double interval) {
    constexpr double resolution = 1e-6;
    return !last || now - *last >= interval - resolution;
}

std::optional<SessionSnapshot> MonitorCore::snapshot(const std::string& id) const {
    const Session* session = sessions_.find(id);
    if (!session || !session->snapshotIndex) return std::nullopt;
    return snapshots_[*session->snapshotIndex];
}

// Works once: a second call, or one after a stop, does nothing.
void MonitorCore::performStart() {
    if (isStarted_ || stopped_) return;
    isStarted_ = true;
    canonicalizeRoots();
    loadIndex();
    // Records of roots removed while the program was not running go now; but only while every
    // enabled root is there, so that a folder missing for the moment keeps its sessions.
    if (roots_.allEnabledExist()) pruneOutsideRoots();
    // Sessions from the index are shown before the logs are read, which may take long.
    if (!sessions_.empty()) {
        recompute(clock_->now());
        emit();
    }
    // Watching starts before the roots are listed, so a file created during the first indexing
    // is reported rather than missed.
    restartWatcher();
    // Giving way to a stop leaves no timer running and the engine unarmed; the save is left to
    // performStop.
    if (!rescan(true)) return;
    const Date now = clock_->now();
    scanProcessesIfNeeded(true);
    recompute(now);
    // The engine starts from the statuses as they stand now, and `evaluatedStatus_` is brought
    // into step with it, index for index with `snapshots_`.
    notificationEngine_.arm(snapshots_, now, rules_);
    for (std::size_t i = 0; i < snapshots_.size(); ++i) {
        evaluatedStatus_[i] = snapshots_[i].status;
        noteSpell(snapshots_[i].id);
    }
    findEarliestOpenSpell();
    progress_.filesDone = progress_.filesTotal;
    progress_.isComplete = true;
    startTimer();
    persist(true);
    emit();
    // The first indexing frees most of what it allocated (file buffers, parse trees, the lists of
    // files).
    returnFreedMemory();
}

// Saves through persist, because flush refuses once `stopped_` is set.
void MonitorCore::performStop() {
    stopped_ = true;
    release();
    persist(true);
}

void MonitorCore::release() {
    timer_.cancel();
    timer_ = {};
    if (watcher_ && watcher_->isRunning()) watcher_->stop();
    watcher_.reset();
}

// The core owns the timer, so the callback holds it weakly; a strong pointer would let the timer
// keep its own owner alive.
void MonitorCore::startTimer() {
    timer_ = queue_.every(std::chrono::duration<double>(configuration_.tickInterval),
                          [weak = weak_from_this()] {
                              if (const auto self = weak.lock()) self->tick();
                          });
}

// The checks come first so that the recompute sees what they found, and notifications follow it to
// judge fresh snapshots. Each time is noted before its job runs, so a slow job does not stretch
// its interval.
void MonitorCore::tick() {
    if (stopped_) return;
    const Date now = clock_->now();
    const double monotonic = monotonicNow();
    if (due(lastHotCheck_, monotonic, hotCheckInterval)) {
        lastHotCheck_ = monotonic;
        hotCheck(now);
    }
    if (due(lastRootCheck_, monotonic, rootCheckInterval)) {
        lastRootCheck_ = monotonic;
        checkRoots();
    }
    scanProcessesIfNeeded(false);
    recompute(now);
    if (progress_.isComplete) evaluateNotifications(now);
    emitIfDue(monotonic);
    persist(false);
}

// Snapshots are copied because the core goes on using them; queued notifications and finished
// sessions are moved out, so each is delivered in one update.
void MonitorCore::emit(std::optional<double> began) {
    MonitorUpdate update{
        .sessions = snapshots_,
        .notifications = std::move(pendingNotifications_),
        .finished = std::move(pendingFinished_),
        .progress = progress_,
        .processes = processes_,
        .includesSessions = true,
        .indexingProblem = saveProblem_ ? saveProblem_ : indexingProblem_,
    };
    pendingNotifications_.clear();
    pendingFinished_.clear();
    pendingEmit_ = false;
    lastEmit_ = began.value_or(monotonicNow());
    if (onUpdate_) onUpdate_(std::move(update));
}

void MonitorCore::emitIfDue(double began) {
    if (!pendingNotifications_.empty() || !pendingFinished_.empty() ||
        (pendingEmit_ && due(lastEmit_, began, configuration_.emitInterval))) {
        emit(began);
    }
}

// Leaves `lastEmit_`, `pendingEmit_` and the queued notifications alone, so the next full update
// is neither delayed nor emptied.
void MonitorCore::emitProgressOnly() {
    if (!onUpdate_) return;
    MonitorUpdate update;
    update.progress = progress_;
    update.includesSessions = false;
    onUpdate_(std::move(update));
}

void MonitorCore::flush() {
    if (!stopped_) persist(true);
}

// `force` skips the interval and the retry wait, but not the check that something changed.
void MonitorCore::persist(bool force) {
    if (!configuration_.indexURL || !needsPersist_) return;
    const double monotonic = monotonicNow();
    if (!force && !due(lastPersist_, monotonic, configuration_.persistInterval)) return;
    if (!force && saveRetryAfter_ && monotonic < *saveRetryAfter_) return;

    // The records are lent to the file being written rather than copied: thousands of them
    // would double the memory a save needs.
    std::vector<Session*> lenders;
    // Until the records are handed back below, every session holds a moved-from record, so nothing
    // may read `sessions_` in between. Lender and record are paired by position.
    std::vector<SessionRecord> records;
    lenders.reserve(sessions_.size());
    records.reserve(sessions_.size());
    for (Session& session : sessions_) {
        lenders.push_back(&session);
        records.push_back(std::move(session.record));
    }
    IndexStore::IndexFile file(std::move(records),
                               std::map<std::string, FileCursor>(cursors_.begin(), cursors_.end()));
    const int failure = IndexStore::saveReporting(file, *configuration_.indexURL);
    for (std::size_t i = 0; i < lenders.size(); ++i)
        lenders[i]->record = std::move(file.records[i]);
    // Set after a failure too, so an unforced retry also waits a full interval.
    lastPersist_ = monotonic;
    noteSaveOutcome(failure, monotonic);
}

// A failed save stays due, so the next opportunity tries again; the user hears of it once.
void MonitorCore::noteSaveOutcome(int failure, double monotonic) {
    std::optional<std::string> problem;
    if (failure == 0) {
        needsPersist_ = false;
        saveRetryAfter_.reset();
    } else {
        problem = MonitorUpdate::indexSaveProblem(*configuration_.indexURL, failure);
        if (failure == EISDIR)
            saveRetryAfter_ = monotonic + MonitorUpdate::blockedIndexRetryInterval;
    }
    // The same failure again gives an equal text and no new update; a success gives none, which
    // differs from the stored problem and so clears it for the user.
    if (problem != saveProblem_) {
        saveProblem_ = std::move(problem);
        pendingEmit_ = true;
    }
}

void MonitorCore::loadIndex() {
    if (!configuration_.indexURL) return;
    IndexStore::removeStaleTemporaries(*configuration_.indexURL);
    auto file = IndexStore::load(*configuration_.indexURL);
    if (!file) return;
    for (SessionRecord& record : file->records) {
        // Copied first, because the record is moved into the session on the next line.
        std::string id = record.id;
        sessions_.put(id, Session(std::move(record)));
        // Nothing is derived or built for them yet.
        dirty_.insert(std::move(id));
    }
    // Cursors of files that are gone are dropped, so a file that later appears at that path starts
    // without an old position.
    for (const auto& [path, cursor] : file->cursors)
        if (FilePaths::exists(path)) cursors_[path] = cursor;
    rebuildChildIndex();
}

// Cached costs are dropped and every session is marked dirty, as recompute would otherwise pass
// over sessions whose logs did not change.
void MonitorCore::applyPricing(PricingTable pricing) {
    if (stopped_) return;
    pricing_ = std::move(pricing);
    parsers_.setPricing(pricing_);
    for (Session& session : sessions_) {
        session.cost.reset();
        dirty_.insert(session.record.id);
    }
    recompute(clock_->now());
    emit();
}

// Only stores the rules; nothing is recomputed or emitted here.
void MonitorCore::applyRules(NotificationRules rules) {
    if (stopped_) return;
    rules_ = std::move(rules);
}

// An unknown id is ignored. The path belongs to the saved record, so a save becomes due, while the
// update goes out at once.
void MonitorCore::applySummaryPath(std::string path, const std::string& id) {
    if (stopped_) return;
    Session* session = sessions_.find(id);
    if (!session) return;
    session->record.summaryPath = std::move(path);
    dirty_.insert(id);
    needsPersist_ = true;
    recompute(clock_->now());
    emit();
}

}  // namespace corvane
