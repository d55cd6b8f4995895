#pragma once
// What the application model asks of the session monitor, so that the model can be built over a
// stand-in; SessionMonitorControl puts the real monitor behind it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CorvaneKit/Monitor/MonitorConfiguration.h"
#include "CorvaneKit/Monitor/MonitorUpdate.h"
#include "CorvaneKit/Monitor/ProcessProvider.h"
#include "CorvaneKit/Monitor/WatchedRoot.h"
#include "CorvaneKit/Notifications/NotificationRules.h"
#include "CorvaneKit/Pricing/PricingTable.h"

namespace corvane {

class MonitorControl {
public:
    // Called on the monitor's own thread; the update is the handler's to keep.
    using UpdateHandler = std::function<void(MonitorUpdate&&)>;

    virtual ~MonitorControl() = default;

    // Set once, before start().
    virtual void setOnUpdate(UpdateHandler handler) = 0;
    // These return at once; the monitor applies them on its own thread.
    virtual void start() = 0;
    virtual void updatePricing(PricingTable pricing) = 0;
    virtual void updateRules(NotificationRules rules) = 0;
    virtual void updateRoots(std::vector<WatchedRoot> roots) = 0;
    virtual void setSummaryPath(std::string path, const std::string& sessionId) = 0;
    // Waits until the monitor has stopped and saved its index.
    virtual void stop() = 0;
};

// Everything a monitor is created with.
struct MonitorSetup {
    MonitorConfiguration configuration;
    PricingTable pricing;
    NotificationRules rules;
    // Null: the process table is scanned.
    std::shared_ptr<ProcessProvider> processProvider;
};

using MonitorFactory = std::function<std::unique_ptr<MonitorControl>(MonitorSetup setup)>;

}  // namespace corvane
