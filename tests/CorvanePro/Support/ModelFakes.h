#pragma once
// Stand-ins for the application model's monitor and jump service, and a snapshot maker.

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvanePro/Model/Jumping.h"
#include "CorvanePro/Model/MonitorControl.h"

namespace corvane::test {

// Records every call; the test plays the monitor's thread by calling `handler`.
class FakeMonitor final : public MonitorControl {
public:
    struct Calls {
        std::optional<MonitorSetup> setup;
        UpdateHandler handler;
        int starts = 0;
        int stops = 0;
        std::vector<PricingTable> pricing;
        std::vector<NotificationRules> rules;
        std::vector<std::vector<WatchedRoot>> roots;
        std::vector<std::pair<std::string, std::string>> summaryPaths;  // path, session id
    };

    explicit FakeMonitor(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    // A factory for AppModel::Services whose monitors record into `calls`.
    static MonitorFactory factory(std::shared_ptr<Calls> calls);

    void setOnUpdate(UpdateHandler handler) override { calls_->handler = std::move(handler); }
    void start() override { ++calls_->starts; }
    void updatePricing(PricingTable pricing) override {
        calls_->pricing.push_back(std::move(pricing));
    }
    void updateRules(NotificationRules rules) override { calls_->rules.push_back(rules); }
    void updateRoots(std::vector<WatchedRoot> roots) override {
        calls_->roots.push_back(std::move(roots));
    }
    void setSummaryPath(std::string path, const std::string& sessionId) override {
        calls_->summaryPaths.emplace_back(std::move(path), sessionId);
    }
    void stop() override { ++calls_->stops; }

private:
    std::shared_ptr<Calls> calls_;
};

// Answers jumps with a scripted outcome and host lookups from a table by process id, at once
// or, when deferred, when the test says so.
class FakeJumping final : public Jumping {
public:
    struct JumpCall {
        std::string sessionId;
        std::optional<AgentProcess> process;
        std::optional<QString> rememberedID;
    };

    void jump(const SessionSnapshot& snapshot, const std::optional<AgentProcess>& process,
              const std::optional<QString>& rememberedID,
              std::function<void(const JumpOutcome&)> done) override;
    void hostIdentifier(const HostProcessKey& key,
                        std::function<void(const QString& identifier)> done) override;
    // Runs the answers held back while `deferred`.
    void answerPending();

    JumpOutcome outcome = JumpOutcome::notFound();
    // Host identifier by (pid, start time); unknown processes have none.
    std::function<QString(const HostProcessKey&)> hosts = [](const HostProcessKey&) {
        return QString();
    };
    bool deferred = false;

    std::vector<JumpCall> jumps;
    std::vector<HostProcessKey> lookups;

private:
    std::vector<std::function<void()>> pending_;
};

// A working session of claude "claude:<sessionId>" in project "my-app" with the given last
// activity; the other fields at their defaults.
SessionSnapshot makeSnapshot(const std::string& sessionId,
                             std::optional<Date> lastActivityAt = std::nullopt,
                             SessionStatus status = SessionStatus::working);

}  // namespace corvane::test
