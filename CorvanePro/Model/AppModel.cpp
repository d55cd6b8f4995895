/*
 * Holds the main thread's copy of what the monitor finds and tells listeners when a part of it
 * changes. Updates start on the monitor's thread, are queued to the main thread and applied there;
 * start() must be called before they flow. Questions about costs, counts and displayed sessions
 * are answered from the held session list, with caches that are dropped when that list changes.
 * User commands run the other way: they change the settings or the pricing first and then hand the
 * result to the monitor, which works with its own setup.
 */
#include "CorvanePro/Model/AppModel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <string_view>

#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Monitor/FilePaths.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "CorvaneKit/Summary/SummaryWriter.h"
#include "CorvaneKit/Support/FileContents.h"
#include "CorvaneKit/Support/HomeFolder.h"
#include "CorvaneKit/Support/MallocTuning.h"
#include "CorvanePro/Model/SessionLists.h"
#include "CorvanePro/Model/SessionMonitorControl.h"

namespace corvane {
namespace {

// One line for people: the exception's text without the library's "filesystem error: ".
QString describe(const std::exception& error) {
    std::string_view text = error.what();
    constexpr std::string_view prefix = "filesystem error: ";
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The field is written before the signal goes out, so a slot that calls the getter sees the new
// value. An equal value causes neither a write nor a signal.
template <class T, class Signal>
void update(AppModel* model, T& field, T value, Signal changed) {
    if (field == value) return;
    field = std::move(value);
    emit(model->*changed)();
}

}  // namespace

AppModel::AppModel(std::unique_ptr<AppSettings> settings, Configuration configuration,
                   std::shared_ptr<NotificationSink> notifier, Services services, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      configuration_(std::move(configuration)),
      clock_(services.clock ? std::move(services.clock) : std::make_shared<SystemClock>()),
      notifier_(std::move(notifier)),
      jumping_(services.jumping ? std::move(services.jumping)
                                : std::make_shared<JumpServiceJumping>()) {
    // Pricing falls back in steps: the user's file, then the bundled defaults, then an empty
    // table. The text of the first failure is kept, so the user learns why the file is not in use.
    // A file that loads can still bring a notice.
    try {
        auto loaded = PricingStore::loadOrCreate(configuration_.paths.pricingFile());
        pricing_ = std::move(loaded.table);
        if (loaded.notice) pricingProblem_ = QString::fromStdString(*loaded.notice);
    } catch (const std::exception& error) {
        pricingProblem_ = describe(error);
        try {
            pricing_ = PricingStore::bundledDefaults();
        } catch (const std::exception&) {
            pricing_ = PricingTable{};
        }
    }

    // Built after the pricing is settled, because the monitor receives the table and the rules as
    // values here. Later changes reach it only through updatePricing, updateRules and updateRoots.
    // Roots given in the configuration take precedence over those in the settings.
    MonitorSetup setup{
        .configuration =
            {
                .roots = configuration_.roots.value_or(settings_->roots()),
                .indexURL = configuration_.paths.indexFile().string(),
                .statusPolicy = configuration_.statusPolicy,
                .tickInterval = configuration_.tickInterval,
                .processScanInterval = MonitorConfiguration::standardProcessScanInterval,
                .processScanningEnabled = true,
                .emitInterval = MonitorConfiguration::standardEmitInterval,
                .persistInterval = MonitorConfiguration::standardPersistInterval,
            },
        .pricing = pricing_,
        .rules = rules(),
        .processProvider = configuration_.processProvider,
    };
    monitor_ = services.makeMonitor ? services.makeMonitor(std::move(setup))
                                    : std::make_unique<SessionMonitorControl>(std::move(setup));
}

AppModel::~AppModel() = default;

void AppModel::start() {
    // A second call does nothing, so the callback is installed and the monitor started once.
    if (started_) return;
    started_ = true;
    // Only the main thread looks through the weak pointer; the monitor's thread merely copies it.
    QPointer<AppModel> self(this);
    // The update travels behind a pointer: Qt copies the functor it queues.
    monitor_->setOnUpdate([self](MonitorUpdate&& update) {
        // Queued on the application object rather than on the model, since the model may be
        // destroyed while the monitor's thread is posting. The weak pointer is then tested on the
        // main thread, and an update that arrives too late is dropped.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, update = std::make_shared<MonitorUpdate>(std::move(update))] {
                if (self) self->apply(std::move(*update));
            },
            Qt::QueuedConnection);
    });
    monitor_->start();
}

// An update without sessions still moves the progress and delivers notifications, but leaves the
// session and process lists alone. Sessions and processes are both stored before refreshHostCache,
// which matches one against the other.
void AppModel::apply(MonitorUpdate update) {
    setProgress(update.progress);
    if (update.includesSessions) {
        setSessions(std::move(update.sessions));
        setProcesses(std::move(update.processes));
        refreshHostCache();
        setIndexingProblem(update.indexingProblem);
    }
    for (const auto& intent : update.notifications) {
        notifier_->deliver(intent);
        deliveredNotifications_.push_back(intent);
        emit deliveredNotificationsChanged();
    }
    // Trims from the front, so the oldest go first: two entries over the limit remove the first
    // two. Trimming changes the list again and therefore has its own signal.
    if (deliveredNotifications_.size() > maxDeliveredNotifications) {
        const auto excess = deliveredNotifications_.size() - maxDeliveredNotifications;
        deliveredNotifications_.erase(
            deliveredNotifications_.begin(),
            deliveredNotifications_.begin() + static_cast<std::ptrdiff_t>(excess));
        emit deliveredNotificationsChanged();
    }
    if (settings_->writeSummaries()) writeFinishedSummaries(update.finished);
    if (update.includesSessions && progress_.isComplete && !returnedFreedMemory_) {
        // The monitor has handed back what its start freed; this is what receiving and showing
        // the first full list freed.
        returnedFreedMemory_ = true;
        // Destroys what is left of the update first, so that its memory is already free when
        // returnFreedMemory runs.
        update = {};
        returnFreedMemory();
    }
}

// Each snapshot has its own try block, so one failed write does not stop the rest. The monitor
// learns a path only after the file was written. When several writes fail, the last message is the
// one that stays.
void AppModel::writeFinishedSummaries(const Snapshots& finished) {
    if (finished.empty()) return;
    const SummaryWriter writer(summaryFolder(), homeFolder());
    for (const auto& snapshot : finished) {
        try {
            const auto path = writer.write(snapshot, clock_->now());
            monitor_->setSummaryPath(path.string(), snapshot.id);
        } catch (const std::exception& error) {
            setLastProblem("Could not write the summary for " +
                           QString::fromStdString(snapshot.projectName) + ": " + describe(error));
        }
    }
}

// Finds the host app of each living session that is not counted in its parent, asking once per
// process. A cache entry has three forms: no value while the answer is pending, an empty string
// when no host was found, or the identifier.
void AppModel::refreshHostCache() {
    for (const auto& snapshot : sessions_) {
        if (snapshot.countedInParent || snapshot.liveness != Liveness::alive ||
            !snapshot.processID) {
            continue;
        }
        const auto running = process(snapshot);
        // Without a matching process in the list the key falls back to the session's process ID
        // alone.
        const HostProcessKey key =
            running ? HostProcessKey::of(*running) : HostProcessKey{*snapshot.processID, {}};
        const auto cached = hostCache_.find(key);
        if (cached == hostCache_.end()) {
            // Entered before the question is asked, so the next update finds the key and does not
            // ask again while the answer is on its way.
            hostCache_.emplace(key, std::nullopt);
            QPointer<AppModel> self(this);
            jumping_->hostIdentifier(key, [self, key, session = snapshot.id](const QString& id) {
                if (!self) return;
                // Indexing creates the entry again if the cache was cleared between question and
                // answer.
                self->hostCache_[key] = id;
                if (!id.isEmpty()) self->settings_->rememberHostApp(id.toStdString(), session);
            });
        } else if (cached->second && !cached->second->isEmpty()) {
            // Sessions may share a process, so a host already known is remembered for this session
            // as well.
            settings_->rememberHostApp(cached->second->toStdString(), snapshot.id);
        }
    }
    // Clearing waits until the loop is done, as the iterators above point into the map. Living
    // processes are simply asked for again on the next refresh.
    if (hostCache_.size() > maxHostCacheEntries) hostCache_.clear();
}

void AppModel::replaceSessions(Snapshots sessions) {
    const auto n = static_cast<std::int64_t>(sessions.size());
    setSessions(std::move(sessions));
    // A replaced list counts as fully indexed: five sessions give a progress of 5 of 5, complete.
    setProgress({n, n, true});
}

void AppModel::setSessions(Snapshots sessions) {
    // Sorting comes before the comparison, so a list that arrives in another order but sorts to
    // the same one is no change. Ties keep their incoming order.
    std::stable_sort(sessions.begin(), sessions.end(), SessionLists::recencyOrder);
    if (sessions == sessions_) return;
    sessions_ = std::move(sessions);
    // Both caches are computed from sessions_ and must go before the signal, because a slot may
    // ask for them at once.
    displayed_.list.reset();
    dayCost_.reset();
    emit sessionsChanged();
}

void AppModel::setProgress(IndexingProgress progress) {
    update(this, progress_, progress, &AppModel::progressChanged);
}

void AppModel::setProcesses(Processes processes) {
    update(this, processes_, std::move(processes), &AppModel::processesChanged);
}

void AppModel::setPricing(PricingTable pricing) {
    update(this, pricing_, std::move(pricing), &AppModel::pricingChanged);
}

void AppModel::setPricingProblem(std::optional<QString> problem) {
    update(this, pricingProblem_, std::move(problem), &AppModel::pricingProblemChanged);
}

void AppModel::setLastProblem(std::optional<QString> problem) {
    update(this, lastProblem_, std::move(problem), &AppModel::lastProblemChanged);
}

void AppModel::setIndexingProblem(const std::optional<std::string>& problem) {
    update(this, indexingProblem_,
           problem ? std::optional(QString::fromStdString(*problem)) : std::nullopt,
           &AppModel::indexingProblemChanged);
}

void AppModel::setOnAccessibilityGuideNeeded(std::function<void()> callback) {
    onAccessibilityGuideNeeded_ = std::move(callback);
    emit onAccessibilityGuideNeededChanged();
}

AppModel::Snapshots AppModel::activeSessions() const { return SessionLists::active(sessions_); }

// Returns the same shared list until the sessions or the recent-minutes setting change or `now`
// leaves the span from `from` up to, but not including, `until`. A list made at 12:00 and valid
// until 12:05 is reused at 12:03 and rebuilt at 12:05. A caller may keep the pointer, since a
// rebuild makes a new list and leaves the old one untouched.
std::shared_ptr<const AppModel::Snapshots> AppModel::displayedSessions(Date now) const {
    const std::int64_t minutes = settings_->recentSessionMinutes();
    // A clock set back may bring finished sessions back into the window.
    if (!displayed_.list || displayed_.recentMinutes != minutes || now < displayed_.from ||
        !(now < displayed_.until)) {
        auto list =
            std::make_shared<const Snapshots>(SessionLists::displayed(sessions_, minutes, now));
        displayed_ = {list, minutes, now, SessionLists::displayedUntil(*list, minutes, now)};
    }
    return displayed_.list;
}

std::int64_t AppModel::workingCount() const {
    return SessionLists::count(sessions_, SessionStatus::working);
}

std::int64_t AppModel::waitingCount() const {
    return SessionLists::count(sessions_, SessionStatus::waiting);
}

// Remembers the cost of one day only. Asking for another day replaces it, so switching back and
// forth between two days computes the sum each time.
double AppModel::cost(Date date) const {
    std::string day = LogTime::dayKey(date);
    if (!dayCost_ || dayCost_->first != day)
        dayCost_.emplace(std::move(day), SessionLists::cost(sessions_, date));
    return dayCost_->second;
}

std::vector<DailyCost> AppModel::dailyCosts(std::int64_t days, Date now) const {
    return SessionLists::dailyCosts(sessions_, days, now);
}

std::vector<std::pair<std::string, double>> AppModel::costByModel(std::int64_t days,
                                                                  Date now) const {
    return SessionLists::costByModel(sessions_, days, now);
}

std::optional<AgentProcess> AppModel::process(const SessionSnapshot& snapshot) const {
    return SessionLists::process(snapshot, processes_);
}

std::optional<SessionSnapshot> AppModel::session(const std::optional<std::string>& id) const {
    if (!id) return std::nullopt;
    const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                    [&](const SessionSnapshot& s) { return s.id == *id; });
    if (found == sessions_.end()) return std::nullopt;
    // A copy, so the caller's snapshot outlives the next change of the list.
    return *found;
}

// Passes on the host app remembered for this session, if there is one, along with its current
// process. `done` may be empty, and it is not called once the model has been destroyed.
void AppModel::jump(const SessionSnapshot& snapshot, std::function<void(const JumpOutcome&)> done) {
    std::optional<QString> remembered;
    const auto& hosts = settings_->rememberedHostApps();
    if (const auto found = hosts.find(snapshot.id); found != hosts.end()) {
        remembered = QString::fromStdString(found->second);
    }
    QPointer<AppModel> self(this);
    jumping_->jump(
        snapshot, process(snapshot), remembered,
        [self, done = std::move(done)](const JumpOutcome& outcome) {
            if (!self) return;
            if (outcome.needsAccessibility && !self->settings_->accessibilityGuideShown()) {
                // Recorded before the callback runs, so a further jump that needs access does not
                // open the guide again.
                self->settings_->setAccessibilityGuideShown(true);
                if (self->onAccessibilityGuideNeeded_) {
                    self->onAccessibilityGuideNeeded_();
                }
            }
            if (done) done(outcome);
        });
}

// Qualified with the namespace, as the plain name would find this member function instead of the
// free one.
bool AppModel::isMuted(Date now) const { return corvane::isMuted(settings_->mutedUntil(), now); }

void AppModel::muteForOneHour() {
    // Stored as an end time, so a mute set at 14:00 lasts until 15:00 and calling again counts the
    // hour from that moment. The monitor has to be given the new rules, as it does not read the
    // settings through this model.
    settings_->setMutedUntil(clock_->now().addingSeconds(3600));
    pushRules();
}

void AppModel::unmute() {
    settings_->setMutedUntil(std::nullopt);
    pushRules();
}

NotificationRules AppModel::rules() const {
    const NotificationRules rules = settings_->notificationRules();
    // The configuration's hook has the last word over the user's settings, both at construction
    // and on each push.
    return configuration_.adjustRules ? configuration_.adjustRules(rules) : rules;
}

void AppModel::pushRules() { monitor_->updateRules(rules()); }

// The table takes effect in the model and the monitor even when saving fails; the problem text
// then tells that the file on disk is behind.
void AppModel::savePricing(const PricingTable& table) {
    setPricing(table);
    try {
        PricingStore::save(table, configuration_.paths.pricingFile());
        setPricingProblem(std::nullopt);
    } catch (const std::exception& error) {
        setPricingProblem("Could not save pricing.json: " + describe(error));
    }
    monitor_->updatePricing(table);
}

void AppModel::reloadPricing() {
    const auto path = configuration_.paths.pricingFile();
    try {
        const auto bytes = readFileBytes(path.string());
        if (!bytes) {
            setPricingProblem("Could not read " + QString::fromStdString(path.string()));
            return;
        }
        // Decoded in full before anything is replaced, so an unreadable or malformed file leaves
        // the current pricing in force. The monitor is served last because the table is moved into
        // it.
        PricingTable table = PricingStore::decode(bytes->view());
        setPricing(table);
        setPricingProblem(std::nullopt);
        monitor_->updatePricing(std::move(table));
    } catch (const std::exception& error) {
        setPricingProblem(describe(error));
    }
}

// The shared path for editing roots: `change` works on a copy, and returning false discards it
// without touching the settings or the monitor. Roots fixed by the configuration cannot be edited,
// so the call then does nothing.
void AppModel::changeRoots(const std::function<bool(std::vector<WatchedRoot>&)>& change) {
    if (configuration_.roots) return;
    auto roots = settings_->roots();
    if (!change(roots)) return;
    settings_->setRoots(roots);
    monitor_->updateRoots(std::move(roots));
}

void AppModel::setRoot(const std::string& path, bool enabled) {
    changeRoots([&](std::vector<WatchedRoot>& roots) {
        const auto found = std::find_if(roots.begin(), roots.end(),
                                        [&](const WatchedRoot& r) { return r.path == path; });
        if (found == roots.end()) return false;
        found->isEnabled = enabled;
        return true;
    });
}

void AppModel::addRoot(const std::string& path) {
    changeRoots([&](std::vector<WatchedRoot>& roots) {
        if (std::any_of(roots.begin(), roots.end(),
                        [&](const WatchedRoot& r) { return r.path == path; })) {
            return false;
        }
        roots.push_back({path, std::nullopt, true, false});
        return true;
    });
}

void AppModel::removeRoot(const WatchedRoot& root) {
    // Built-in roots stay in the list; setRoot can still switch them off.
    if (root.isBuiltIn) return;
    changeRoots([&](std::vector<WatchedRoot>& roots) {
        std::erase_if(roots, [&](const WatchedRoot& r) { return r.path == root.path; });
        return true;
    });
}

std::int64_t AppModel::sessionCount(const WatchedRoot& root) const {
    std::string prefix = FilePaths::resolved(root.expandedPath());
    // The closing slash keeps sibling folders apart: /data/log/ matches /data/log/a but not
    // /data/logs/a. Both sides are resolved before they are compared, and sessions counted in
    // their parent are left out.
    if (!prefix.ends_with('/')) prefix += '/';
    return std::count_if(sessions_.begin(), sessions_.end(), [&](const SessionSnapshot& s) {
        return !s.countedInParent &&
               FilePaths::resolvedKeepingName(s.sourcePath).starts_with(prefix);
    });
}

std::filesystem::path AppModel::summaryFolder() const {
    if (configuration_.summaryFolder) return *configuration_.summaryFolder;
    return expandTilde(settings_->summaryFolderPath().toStdString());
}

// Unlike writeFinishedSummaries, this lets a write error reach the caller, and the monitor is then
// not told of a path.
std::filesystem::path AppModel::writeSummary(const SessionSnapshot& snapshot) {
    const auto path = SummaryWriter(summaryFolder(), homeFolder()).write(snapshot, clock_->now());
    monitor_->setSummaryPath(path.string(), snapshot.id);
    return path;
}

}  // namespace corvane
