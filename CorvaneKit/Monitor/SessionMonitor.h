#pragma once
// The engine of the core: watches the agents' log folders and the process table, keeps one
// record and one snapshot per session, decides notifications, saves its index, and reports all
// of it as MonitorUpdates. Its state lives on one serial queue; every operation here may be called
// from any thread but that queue, and the synchronous ones throw std::logic_error there.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Monitor/AgentProcess.h"
#include "CorvaneKit/Monitor/FileEventSource.h"
#include "CorvaneKit/Monitor/MonitorConfiguration.h"
#include "CorvaneKit/Monitor/MonitorUpdate.h"
#include "CorvaneKit/Monitor/ProcessProvider.h"
#include "CorvaneKit/Monitor/WatchedRoot.h"
#include "CorvaneKit/Notifications/NotificationRules.h"
#include "CorvaneKit/Pricing/PricingTable.h"
#include "CorvaneKit/Support/Clock.h"

namespace corvane {

class MonitorCore;
class SerialQueue;

class SessionMonitor {
    struct Private {};

public:
    using Configuration = MonitorConfiguration;
    // The update is the handler's to keep: thousands of snapshots are not copied to hand it on.
    using UpdateHandler = std::function<void(MonitorUpdate&&)>;

    // The name of the monitor's queue (and its thread).
    static constexpr const char* queueLabel = "app.corvane.pro.monitor";

    // Creates the queue and an idle monitor: touches no file and schedules nothing. Without a
    // provider the process table is scanned; without a clock the system's is used; without an
    // event source factory the folders are watched through inotify.
    static std::shared_ptr<SessionMonitor> create(
        Configuration configuration, PricingTable pricing, NotificationRules rules,
        std::shared_ptr<ProcessProvider> processProvider = nullptr,
        std::shared_ptr<const Clock> clock = nullptr,
        FileEventSourceFactory makeEventSource = nullptr);

    SessionMonitor(Private, Configuration configuration, PricingTable pricing,
                   NotificationRules rules, std::shared_ptr<ProcessProvider> processProvider,
                   std::shared_ptr<const Clock> clock, FileEventSourceFactory makeEventSource);
    // Cuts a first indexing short, lets other queued work finish, then ends the queue; saves
    // nothing. Must not run on the monitor's queue.
    ~SessionMonitor();
    SessionMonitor(const SessionMonitor&) = delete;
    SessionMonitor& operator=(const SessionMonitor&) = delete;

    // Receives every update, on the monitor's queue; set it before start(). The receiver hops to
    // its own thread and never calls the synchronous operations from inside.
    void setOnUpdate(UpdateHandler handler);

    // Queued; they return at once.
    void start();
    void updatePricing(PricingTable pricing);
    void updateRules(NotificationRules rules);
    void updateRoots(std::vector<WatchedRoot> roots);
    void setSummaryPath(std::string path, const std::string& sessionId);

    // Stops the timer and the watcher and saves the index when anything changed. A first
    // indexing in progress gives way after the file it is reading; work queued afterwards does
    // not run, and the monitor cannot be started again.
    void stop();
    // Waits until the work queued before it has run.
    void sync();
    // Saves the index now when anything changed.
    void flush();
    // Runs one tick now.
    void tickNow();
    std::vector<SessionSnapshot> currentSnapshots();
    std::optional<SessionSnapshot> snapshot(const std::string& id);
    std::vector<AgentProcess> currentProcesses();

    // True from the moment stop() is called.
    bool stopRequested() const;

private:
    template <class F>
    auto onQueue(const char* operation, F&& work);

    std::unique_ptr<SerialQueue> queue_;
    std::shared_ptr<MonitorCore> core_;
};

}  // namespace corvane
