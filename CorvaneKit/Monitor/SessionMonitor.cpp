/*
 * Hands each operation to a MonitorCore whose work runs on one serial queue. The setters and start
 * only queue their work, while stop, flush, tickNow and the queries wait for their turn, so a
 * query sees what its caller queued before it. The stopRequested flag bypasses the queue, which
 * lets stop and the destructor reach a first indexing that still occupies it.
 */
#include "CorvaneKit/Monitor/SessionMonitor.h"

#include <stdexcept>

#include "CorvaneKit/Linux/ProcessScanner.h"
#include "CorvaneKit/Monitor/MonitorCore.h"
#include "CorvaneKit/Support/SerialQueue.h"

namespace corvane {

// std::make_shared needs a public constructor; the Private tag, a type outsiders cannot name,
// points them to this function instead.
std::shared_ptr<SessionMonitor> SessionMonitor::create(
    Configuration configuration, PricingTable pricing, NotificationRules rules,
    std::shared_ptr<ProcessProvider> processProvider, std::shared_ptr<const Clock> clock,
    FileEventSourceFactory makeEventSource) {
    return std::make_shared<SessionMonitor>(Private{}, std::move(configuration), std::move(pricing),
                                            std::move(rules), std::move(processProvider),
                                            std::move(clock), std::move(makeEventSource));
}

// The queue is built first because the core takes a reference to it. Null arguments are replaced
// by the system's implementations here, so the core receives a provider, a clock and an event
// source factory in every case.
SessionMonitor::SessionMonitor(Private, Configuration configuration, PricingTable pricing,
                               NotificationRules rules,
                               std::shared_ptr<ProcessProvider> processProvider,
                               std::shared_ptr<const Clock> clock,
                               FileEventSourceFactory makeEventSource)
    : queue_(std::make_unique<SerialQueue>(queueLabel)),
      core_(std::make_shared<MonitorCore>(
          *queue_, std::move(configuration), std::move(pricing), std::move(rules),
          processProvider ? std::move(processProvider) : std::make_shared<ProcessScanner>(),
          clock ? std::move(clock) : std::make_shared<SystemClock>(),
          makeEventSource ? std::move(makeEventSource) : inotifyEventSources())) {}

SessionMonitor::~SessionMonitor() {
    // A first indexing still running gives way; nothing is saved, as without stop().
    core_->stopRequested.store(true);
    // The release goes behind the work already queued, and the join waits for it, so the queue is
    // not destroyed while the core still runs on it.
    queue_->async([core = core_] { core->release(); });
    queue_->join();
}

template <class F>
auto SessionMonitor::onQueue(const char* operation, F&& work) {
    // Waiting for the queue from its own thread would never end, so the call throws instead of
    // hanging. The message names the operation, as in "SessionMonitor::flush called on the
    // monitor's own queue".
    if (queue_->isCurrent()) {
        throw std::logic_error(std::string("SessionMonitor::") + operation +
                               " called on the monitor's own queue");
    }
    return queue_->sync(std::forward<F>(work));
}

void SessionMonitor::setOnUpdate(UpdateHandler handler) {
    // Queued work shares ownership of the core and does not capture the monitor, since it runs
    // after this call has returned. It is mutable so that the handler can be moved on.
    queue_->async([core = core_, handler = std::move(handler)]() mutable {
        core->setOnUpdate(std::move(handler));
    });
}

void SessionMonitor::start() {
    queue_->async([core = core_] { core->performStart(); });
}

void SessionMonitor::updatePricing(PricingTable pricing) {
    queue_->async([core = core_, pricing = std::move(pricing)]() mutable {
        core->applyPricing(std::move(pricing));
    });
}

void SessionMonitor::updateRules(NotificationRules rules) {
    queue_->async(
        [core = core_, rules = std::move(rules)]() mutable { core->applyRules(std::move(rules)); });
}

void SessionMonitor::updateRoots(std::vector<WatchedRoot> roots) {
    queue_->async(
        [core = core_, roots = std::move(roots)]() mutable { core->applyRoots(std::move(roots)); });
}

void SessionMonitor::setSummaryPath(std::string path, const std::string& sessionId) {
    // The id is copied because the caller's string may be gone by the time the work runs.
    queue_->async([core = core_, path = std::move(path), id = sessionId]() mutable {
        core->applySummaryPath(std::move(path), id);
    });
}

void SessionMonitor::stop() {
    if (queue_->isCurrent())
        throw std::logic_error("SessionMonitor::stop called on the monitor's own queue");
    // Seen by a first indexing in progress, which then gives way after its current file.
    core_->stopRequested.store(true);
    // Capturing this is enough here, as the caller waits until the work has run.
    queue_->sync([this] { core_->performStop(); });
}

void SessionMonitor::sync() {
    // The work is empty: its turn comes only after everything queued earlier, and that wait is the
    // whole effect.
    onQueue("sync", [] {});
}

void SessionMonitor::flush() {
    onQueue("flush", [this] { core_->flush(); });
}

void SessionMonitor::tickNow() {
    onQueue("tickNow", [this] { core_->tick(); });
}

std::vector<SessionSnapshot> SessionMonitor::currentSnapshots() {
    return onQueue("currentSnapshots",
                   [this]() -> std::vector<SessionSnapshot> { return core_->snapshots(); });
}

std::optional<SessionSnapshot> SessionMonitor::snapshot(const std::string& id) {
    return onQueue("snapshot", [this, &id] { return core_->snapshot(id); });
}

std::vector<AgentProcess> SessionMonitor::currentProcesses() {
    return onQueue("currentProcesses",
                   [this]() -> std::vector<AgentProcess> { return core_->processes(); });
}

// Reads the flag directly, so it answers even while the queue is busy.
bool SessionMonitor::stopRequested() const { return core_->stopRequested.load(); }

}  // namespace corvane
