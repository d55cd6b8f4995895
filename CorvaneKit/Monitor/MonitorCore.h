#pragma once
// The session monitor's state and its operations on it. Everything here runs on the monitor's
// serial queue; SessionMonitor is the thread-safe front that queues work onto it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CorvaneKit/Logs/FileCursor.h"
#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Monitor/ChatFileReader.h"
#include "CorvaneKit/Monitor/FileEventSource.h"
#include "CorvaneKit/Monitor/KeyedStore.h"
#include "CorvaneKit/Monitor/LineLogReader.h"
#include "CorvaneKit/Monitor/LogSource.h"
#include "CorvaneKit/Monitor/MonitorConfiguration.h"
#include "CorvaneKit/Monitor/MonitorUpdate.h"
#include "CorvaneKit/Monitor/ProcessMatcher.h"
#include "CorvaneKit/Monitor/ProcessProvider.h"
#include "CorvaneKit/Monitor/ProjectHashIndex.h"
#include "CorvaneKit/Monitor/RootSet.h"
#include "CorvaneKit/Monitor/SessionLogParsers.h"
#include "CorvaneKit/Notifications/NotificationEngine.h"
#include "CorvaneKit/Notifications/NotificationRules.h"
#include "CorvaneKit/Pricing/CostBreakdown.h"
#include "CorvaneKit/Pricing/PricingTable.h"
#include "CorvaneKit/Status/DerivedStatus.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/SerialQueue.h"

namespace corvane {

class MonitorCore : public std::enable_shared_from_this<MonitorCore> {
public:
    // The update is the handler's to keep: thousands of snapshots are not copied to hand it on.
    using UpdateHandler = std::function<void(MonitorUpdate&&)>;

    MonitorCore(SerialQueue& queue, MonitorConfiguration configuration, PricingTable pricing,
                NotificationRules rules, std::shared_ptr<ProcessProvider> processProvider,
                std::shared_ptr<const Clock> clock, FileEventSourceFactory makeEventSource);

    // Set from other threads once stop() has been asked for; long work gives way when it sees it.
    std::atomic<bool> stopRequested{false};

    // Bodies of the public operations.
    void setOnUpdate(UpdateHandler handler) { onUpdate_ = std::move(handler); }
    void performStart();
    void performStop();
    void applyPricing(PricingTable pricing);
    void applyRules(NotificationRules rules);
    void applyRoots(std::vector<WatchedRoot> roots);
    void applySummaryPath(std::string path, const std::string& id);
    void tick();
    // The body of flush(): a save now when anything changed, unless stopped.
    void flush();
    void persist(bool force);
    void noteSaveOutcome(int failure, double monotonic);
    // Drops the timer and the watcher when the monitor goes away.
    void release();

    const std::vector<SessionSnapshot>& snapshots() const { return snapshots_; }
    std::optional<SessionSnapshot> snapshot(const std::string& id) const;
    const std::vector<AgentProcess>& processes() const { return processes_; }

private:
    // One session: its record and what was last derived and built from it. `snapshotIndex`
    // points into `snapshots_`, which stays contiguous for the notification engine and updates.
    struct Session {
        explicit Session(SessionRecord record) : record(std::move(record)) {}

        SessionRecord record;
        // From the last process matching; unknown before the first and for sub-agents.
        SessionLiveness liveness;
        std::optional<DerivedStatus> derived;
        std::optional<std::size_t> snapshotIndex;
        // The liveness the snapshot was built with, kept here so a recompute reads one object.
        SessionLiveness builtLiveness;
        std::optional<CostBreakdown> cost;
        // The recompute in which `cost` was last computed.
        std::uint64_t costGeneration = 0;
        // When its status may next change with time alone; queued in `statusDeadlines_`.
        std::optional<Date> statusDeadline;
        // Where the hot check last found this session's cursor and chat modification time, so
        // that thousands of recent sessions are checked without a lookup each. Entries of those
        // tables stay put until erased: good while `sourcesErased_` still equals `erasedAt`.
        const FileCursor* hotCursor = nullptr;
        const Date* hotModificationTime = nullptr;
        std::uint64_t erasedAt = 0;
    };

    // A session's status deadline as queued; outdated once the session holds another.
    struct Deadline {
        double at;
        std::string id;
        bool operator>(const Deadline& other) const { return at > other.at; }
    };

    // Start, tick, stop, updates and saves (MonitorCore.cpp).
    // `began`: the monotonic time the work that led to the update began (a tick or a batch), so
    // that the emit interval does not stretch by how long that work took.
    void emit(std::optional<double> began = std::nullopt);
    void emitIfDue(double began);
    void emitProgressOnly();
    void startTimer();
    void loadIndex();
    double monotonicNow() const { return clock_->monotonicSeconds(); }
    // Intervals are measured to the microsecond, so a step that lands a hair short still counts.
    static bool due(std::optional<double> last, double now, double interval);

    // Roots and rescans (MonitorRoots.cpp, MonitorFirstIndexing.cpp).
    void canonicalizeRoots();
    void pruneOutsideRoots();
    void rebuildChildIndex();
    // False when it gave way to stop(). `onlyRoots` limits it to those canonical root paths.
    bool rescan(bool initial, const std::vector<std::string>* onlyRoots = nullptr);
    // The periodic root re-check: a new watcher when the root folders changed, and the walks of
    // roots whose changes may have gone unreported.
    void checkRoots();
    // The first indexing: fresh logs are parsed on worker threads, the results are taken in
    // order here. False when it gave way to stop().
    bool indexFirstTime(const std::vector<LogSource>& sources);
    void restartWatcher();
    void reportProgress(std::size_t filesDone);

    // Ingestion (MonitorIngestion.cpp).
    void handleEvents(std::vector<std::string> paths);
    void ingest(const LogSource& source);
    void ingestLines(const LogSource& source);
    void applyLinesOutcome(const LogSource& source, LineLogReader::Outcome outcome);
    void ingestChatFile(const LogSource& source);
    void applyChatOutcome(const LogSource& source, ChatFileReader::Outcome outcome);
    void ingestHistory(const LogSource& source);
    void storeRecord(SessionRecord record, bool linkParent);
    void linkToParent(const std::string& id);
    void markChildrenDirty(const std::string& id);
    std::optional<std::string> projectPath(std::string_view hash);
    void hotCheck(Date now);
    void findHotEntries(Session& session) const;
    void forgetSource(const std::string& path);

    // Processes, statuses and snapshots (MonitorStatus.cpp).
    void scanProcessesIfNeeded(bool force);
    void updateLiveness();
    void recompute(Date now);
    // Where the sessions stand in `sessions_` whose status or snapshot may have to change: those
    // whose input changed and those whose deadline has come; every one after a clock set back.
    std::vector<std::size_t> sessionsToRecompute(Date now);
    void refreshSession(Session& session, Date now);
    void scheduleStatusCheck(Session& session, Date now);
    void evaluateNotifications(Date now);
    // Where the snapshots stand that the notification engine has to see at this tick.
    std::vector<std::size_t> notificationCandidates(Date now);
    // Keeps `openSpells_` in step with what the engine now knows of this session.
    void noteSpell(const std::string& id);
    void findEarliestOpenSpell();
    DerivedStatus deriveStatus(const SessionRecord& record, Liveness liveness, Date now) const;
    void buildSnapshot(const std::string& id, Session& session, const SessionLiveness& liveness);
    const CostBreakdown& costBreakdown(const std::string& id, Session& session);
    void removeSession(const std::string& id);

    SerialQueue& queue_;
    UpdateHandler onUpdate_;
    MonitorConfiguration configuration_;
    PricingTable pricing_;
    NotificationRules rules_;
    std::shared_ptr<ProcessProvider> processProvider_;
    std::shared_ptr<const Clock> clock_;
    FileEventSourceFactory makeEventSource_;
    SessionLogParsers parsers_;

    // By record id.
    KeyedStore<Session> sessions_;
    std::vector<SessionSnapshot> snapshots_;
    // For each snapshot, the status the notification engine last saw it with.
    std::vector<std::optional<SessionStatus>> evaluatedStatus_;
    std::unordered_map<std::string, FileCursor> cursors_;
    std::unordered_map<std::string, LogSource> knownSources_;
    // Chat files are rewritten whole, sometimes at the same size: their last modification time.
    std::unordered_map<std::string, Date> chatModificationTimes_;
    // Counts the erasures from `cursors_` and `chatModificationTimes_`.
    std::uint64_t sourcesErased_ = 1;
    std::unordered_map<std::string, std::set<std::string>> childrenByParent_;
    RootSet roots_;
    std::unique_ptr<FileEventSource> watcher_;
    SerialQueue::Timer timer_;
    std::vector<AgentProcess> processes_;
    bool processScanSucceeded_ = false;
    std::unordered_set<std::string> everAlive_;
    std::unordered_set<std::string> dirty_;
    // Sessions whose process liveness changed since the last recompute.
    std::vector<std::string> livenessChanged_;
    std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> statusDeadlines_;
    std::optional<Date> lastRecompute_;
    // Sessions whose snapshot was built again since the notification engine last saw it.
    std::unordered_set<std::string> rebuiltSinceEvaluation_;
    // Waiting spells not yet reported, by session: when each began. Only these can produce an
    // intent without a change of their snapshot, once the threshold has passed.
    std::unordered_map<std::string, Date> openSpells_;
    std::optional<Date> earliestOpenSpell_;
    std::uint64_t recomputeGeneration_ = 0;
    NotificationEngine notificationEngine_;
    IndexingProgress progress_;
    ProjectHashIndex projectHashes_;
    std::vector<std::string> watchedRootPaths_;

    // Monotonic seconds of the periodic jobs; absent until the first run.
    std::optional<double> lastProcessScan_;
    std::optional<double> lastHotCheck_;
    std::optional<double> lastRootCheck_;
    std::optional<double> lastEmit_;
    std::optional<double> lastPersist_;

    bool pendingEmit_ = false;
    std::vector<NotificationIntent> pendingNotifications_;
    std::vector<SessionSnapshot> pendingFinished_;
    bool needsPersist_ = false;
    bool isStarted_ = false;
    bool stopped_ = false;
    // The watcher could not start: tried again, with a rescan, at the next root re-check.
    bool watcherNeedsRestart_ = false;
    // The watcher lost events: the roots are walked again at the next root re-check.
    bool rescanRequested_ = false;
    std::optional<std::string> indexingProblem_;
    // Why the last save of the index failed; cleared by the next one that succeeds.
    std::optional<std::string> saveProblem_;
    // Monotonic seconds before which no periodic save is tried: an index path held by a folder
    // fails every save, and each costs a whole write.
    std::optional<double> saveRetryAfter_;
};

}  // namespace corvane
