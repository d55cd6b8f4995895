/*
 * Adapts the application model's MonitorControl interface to a SessionMonitor: the constructor
 * builds the monitor from the parts of the setup, and the calls that follow are handed straight on
 * to it, with no other state kept here.
 */
#include "CorvanePro/Model/SessionMonitorControl.h"

#include <utility>

#include "CorvaneKit/Monitor/SessionMonitor.h"

namespace corvane {

SessionMonitorControl::SessionMonitorControl(MonitorSetup setup)
    : monitor_(SessionMonitor::create(std::move(setup.configuration), std::move(setup.pricing),
                                      std::move(setup.rules), std::move(setup.processProvider))) {}

// Gives up only this object's share of the monitor, which lives on while another shared_ptr holds
// it.
SessionMonitorControl::~SessionMonitorControl() = default;

void SessionMonitorControl::setOnUpdate(UpdateHandler handler) {
    monitor_->setOnUpdate(std::move(handler));
}

void SessionMonitorControl::start() { monitor_->start(); }

void SessionMonitorControl::updatePricing(PricingTable pricing) {
    monitor_->updatePricing(std::move(pricing));
}

void SessionMonitorControl::updateRules(NotificationRules rules) {
    monitor_->updateRules(std::move(rules));
}

void SessionMonitorControl::updateRoots(std::vector<WatchedRoot> roots) {
    monitor_->updateRoots(std::move(roots));
}

void SessionMonitorControl::setSummaryPath(std::string path, const std::string& sessionId) {
    monitor_->setSummaryPath(std::move(path), sessionId);
}

void SessionMonitorControl::stop() { monitor_->stop(); }

}  // namespace corvane
