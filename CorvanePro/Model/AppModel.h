#pragma once
// The application's one observable model, on the main thread: owns the session monitor and
// publishes what it reports (sessions, indexing progress, processes) with the pricing table, the
// problems to show and the notifications handed out; writes the summaries of finished sessions,
// remembers which application hosts each session, and carries out the users' operations.

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Monitor/AgentProcess.h"
#include "CorvaneKit/Monitor/MonitorConfiguration.h"
#include "CorvaneKit/Monitor/MonitorUpdate.h"
#include "CorvaneKit/Monitor/ProcessProvider.h"
#include "CorvaneKit/Monitor/WatchedRoot.h"
#include "CorvaneKit/Notifications/NotificationIntent.h"
#include "CorvaneKit/Notifications/NotificationRules.h"
#include "CorvaneKit/Notifications/NotificationSink.h"
#include "CorvaneKit/Pricing/PricingTable.h"
#include "CorvaneKit/Status/StatusPolicy.h"
#include "CorvaneKit/Support/Clock.h"
#include "CorvanePro/Model/AppPaths.h"
#include "CorvanePro/Model/DailyCost.h"
#include "CorvanePro/Model/Jumping.h"
#include "CorvanePro/Model/MonitorControl.h"
#include "CorvanePro/Services/Jump/HostApplication.h"
#include "CorvanePro/Services/Jump/JumpOutcome.h"
#include "CorvanePro/Settings/AppSettings.h"

namespace corvane {

class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Snapshots sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(corvane::IndexingProgress progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(Processes processes READ processes NOTIFY processesChanged)
    Q_PROPERTY(corvane::PricingTable pricing READ pricing WRITE setPricing NOTIFY pricingChanged)
    Q_PROPERTY(std::optional<QString> pricingProblem READ pricingProblem WRITE setPricingProblem
                   NOTIFY pricingProblemChanged)
    Q_PROPERTY(Intents deliveredNotifications READ deliveredNotifications NOTIFY
                   deliveredNotificationsChanged)
    Q_PROPERTY(std::optional<QString> lastProblem READ lastProblem NOTIFY lastProblemChanged)
    Q_PROPERTY(
        std::optional<QString> indexingProblem READ indexingProblem NOTIFY indexingProblemChanged)

public:
    using Snapshots = std::vector<SessionSnapshot>;
    using Processes = std::vector<AgentProcess>;
    using Intents = std::vector<NotificationIntent>;
    // Host application identifier per agent process, empty when it has none; absent while the
    // lookup is under way. Keyed by start time too, since process ids are reused.
    using HostCache = std::unordered_map<HostProcessKey, std::optional<QString>>;

    static constexpr std::size_t maxDeliveredNotifications = 50;
    static constexpr std::size_t maxHostCacheEntries = 200;

    struct Configuration {
        AppPaths paths;
        // Present: the watched folders are fixed to these and the folder operations do nothing.
        std::optional<std::vector<WatchedRoot>> roots;
        StatusPolicy statusPolicy = StatusPolicy::standard();
        // Null: the process table is scanned.
        std::shared_ptr<ProcessProvider> processProvider;
        // Applied to the rules from the settings every time they go to the monitor.
        std::function<NotificationRules(const NotificationRules&)> adjustRules;
        // Present: summaries go there instead of the settings' folder.
        std::optional<std::filesystem::path> summaryFolder;
        double tickInterval = MonitorConfiguration::standardTickInterval;
    };

    // The parts of the world the model acts on; tests replace them.
    struct Services {
        // Null: the session monitor.
        MonitorFactory makeMonitor;
        // Null: the jump service of this desktop.
        std::shared_ptr<Jumping> jumping;
        // Null: the system clock.
        std::shared_ptr<const Clock> clock;
    };

    // Loads pricing.json (problems become pricingProblem) and creates the monitor without
    // starting it. Never fails.
    AppModel(std::unique_ptr<AppSettings> settings, Configuration configuration,
             std::shared_ptr<NotificationSink> notifier, Services services = {},
             QObject* parent = nullptr);
    ~AppModel() override;

    AppSettings& settings() const { return *settings_; }
    const Configuration& configuration() const { return configuration_; }
    MonitorControl& monitor() const { return *monitor_; }
    bool started() const { return started_; }
    // The "now" of the model, shared by the views that show times.
    const Clock& clock() const { return *clock_; }
    const HostCache& hostCache() const { return hostCache_; }

    // Connects the monitor's updates to apply() on the main thread and starts the monitor;
    // only the first call does anything.
    void start();
    // Main thread only.
    void apply(MonitorUpdate update);
    // Shows these sessions without any monitor (demo scenes): progress n of n, complete.
    void replaceSessions(Snapshots sessions);

    const Snapshots& sessions() const { return sessions_; }
    const IndexingProgress& progress() const { return progress_; }
    const Processes& processes() const { return processes_; }
    const PricingTable& pricing() const { return pricing_; }
    const std::optional<QString>& pricingProblem() const { return pricingProblem_; }
    // The last 50 intents handed to the notifier, oldest first.
    const Intents& deliveredNotifications() const { return deliveredNotifications_; }
    // The problem of the last summary that could not be written.
    const std::optional<QString>& lastProblem() const { return lastProblem_; }
    // What keeps the monitor from seeing every change (the watch limit), as it last said.
    const std::optional<QString>& indexingProblem() const { return indexingProblem_; }

    // The pricing editor's own changes; they reach neither the file nor the monitor.
    void setPricing(PricingTable pricing);
    void setPricingProblem(std::optional<QString> problem);
    // Called at most once per settings store, when a jump shows that windows cannot be raised.
    void setOnAccessibilityGuideNeeded(std::function<void()> callback);

    // Lists and totals (see SessionLists).
    Snapshots activeSessions() const;
    // The same list, by pointer, until the sessions, the recent window or the passing of time
    // change what it holds: the views refresh every second, and a long list is not rebuilt for
    // that.
    std::shared_ptr<const Snapshots> displayedSessions(Date now) const;
    std::int64_t workingCount() const;
    std::int64_t waitingCount() const;
    // Kept for the day until the sessions change.
    double cost(Date date) const;
    std::vector<DailyCost> dailyCosts(std::int64_t days, Date now) const;
    std::vector<std::pair<std::string, double>> costByModel(std::int64_t days, Date now) const;
    std::optional<AgentProcess> process(const SessionSnapshot& snapshot) const;

    // Any session, sub-agents counted in their parent included.
    std::optional<SessionSnapshot> session(const std::optional<std::string>& id) const;
    // Brings forward the place where the session runs; `done` receives the outcome on the main
    // thread, unless the model is gone by then.
    void jump(const SessionSnapshot& snapshot,
              std::function<void(const JumpOutcome&)> done = nullptr);
    // Whether the settings' mute holds at `now`.
    bool isMuted(Date now) const;
    void muteForOneHour();
    void unmute();
    // Hands the rules of the settings (adjusted as configured) to the monitor.
    void pushRules();
    // Uses the table at once, saves it to pricing.json and hands it to the monitor, saved or not.
    void savePricing(const PricingTable& table);
    // Reads pricing.json again; a table that reads is used and handed to the monitor, a file
    // that does not becomes the pricing problem and the table in use stays.
    void reloadPricing();
    void setRoot(const std::string& path, bool enabled);
    void addRoot(const std::string& path);
    // Built-in folders cannot be removed.
    void removeRoot(const WatchedRoot& root);
    // The visible sessions whose log lies under the folder, symbolic links resolved.
    std::int64_t sessionCount(const WatchedRoot& root) const;
    // Writes the summary whether or not summaries are switched on and returns its path.
    // Throws the writer's std::filesystem::filesystem_error.
    std::filesystem::path writeSummary(const SessionSnapshot& snapshot);

signals:
    void sessionsChanged();
    void progressChanged();
    void processesChanged();
    void pricingChanged();
    void pricingProblemChanged();
    void deliveredNotificationsChanged();
    void lastProblemChanged();
    void indexingProblemChanged();
    void onAccessibilityGuideNeededChanged();

private:
    void setSessions(Snapshots sessions);
    void setProgress(IndexingProgress progress);
    void setProcesses(Processes processes);
    void setLastProblem(std::optional<QString> problem);
    void setIndexingProblem(const std::optional<std::string>& problem);
    void refreshHostCache();
    void writeFinishedSummaries(const Snapshots& finished);
    std::filesystem::path summaryFolder() const;
    NotificationRules rules() const;
    // Changes the roots unless they are fixed, saves them and hands them to the monitor.
    void changeRoots(const std::function<bool(std::vector<WatchedRoot>&)>& change);

    std::unique_ptr<AppSettings> settings_;
    Configuration configuration_;
    std::shared_ptr<const Clock> clock_;
    Snapshots sessions_;
    // What displayedSessions(now) answers for now in [from, until) and these recent minutes.
    struct DisplayedList {
        std::shared_ptr<const Snapshots> list;
        std::int64_t recentMinutes = 0;
        Date from;
        Date until;
    };
    mutable DisplayedList displayed_;
    // Today's cost by its day key.
    mutable std::optional<std::pair<std::string, double>> dayCost_;
    IndexingProgress progress_;
    Processes processes_;
    PricingTable pricing_;
    std::optional<QString> pricingProblem_;
    Intents deliveredNotifications_;
    std::optional<QString> lastProblem_;
    std::optional<QString> indexingProblem_;
    std::function<void()> onAccessibilityGuideNeeded_;
    std::unique_ptr<MonitorControl> monitor_;
    std::shared_ptr<NotificationSink> notifier_;
    std::shared_ptr<Jumping> jumping_;
    HostCache hostCache_;
    bool started_ = false;
    bool returnedFreedMemory_ = false;
};

}  // namespace corvane
