#pragma once
// The session monitor behind the application model's MonitorControl.

#include <memory>

#include "CorvanePro/Model/MonitorControl.h"

namespace corvane {

class SessionMonitor;

class SessionMonitorControl final : public MonitorControl {
public:
    // A monitor with the system clock and inotify.
    explicit SessionMonitorControl(MonitorSetup setup);
    ~SessionMonitorControl() override;

    // For the few who need more than the model does (the self-test's waits).
    SessionMonitor& sessionMonitor() const { return *monitor_; }

    void setOnUpdate(UpdateHandler handler) override;
    void start() override;
    void updatePricing(PricingTable pricing) override;
    void updateRules(NotificationRules rules) override;
    void updateRoots(std::vector<WatchedRoot> roots) override;
    void setSummaryPath(std::string path, const std::string& sessionId) override;
    void stop() override;

private:
    std::shared_ptr<SessionMonitor> monitor_;
};

}  // namespace corvane
