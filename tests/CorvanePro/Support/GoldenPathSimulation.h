#pragma once
// A stand-in for the application model under the self-test, in fake time: every 0.25 s it looks
// at what the runner has done (the session log it wrote, its process switch) and publishes the
// session, notifications and summary that the monitor would. Knobs make it misbehave.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "CorvanePro/TestMode/TestModeRunner.h"
#include "tests/CorvanePro/Support/FakeScheduler.h"

namespace corvane::testing {

// The runner's clocks, moved by the fake scheduler.
class SchedulerClock final : public Clock {
public:
    static constexpr double epoch = 1'750'000'000;

    explicit SchedulerClock(const FakeScheduler& scheduler) : scheduler_(scheduler) {}
    Date now() const override { return Date(epoch + scheduler_.now()); }
    double monotonicSeconds() const override { return scheduler_.now(); }

private:
    const FakeScheduler& scheduler_;
};

class GoldenPathSimulation final : public TestModeModel {
public:
    static constexpr double tick = 0.25;
    static constexpr double waitingThreshold = 3;

    // Seconds of fake time before the first indexing completes; none: it never does.
    std::optional<double> indexingTime = 0.5;
    // The end of the turn in the log leaves the session working.
    bool ignoresTurnEnd = false;
    bool writesSummaryFile = true;
    // Notifications delivered beyond the expected two, with the finish one.
    int extraNotifications = 0;
    bool isStarted = true;

    int stopCount = 0;
    // Fake time of the first stop.
    std::optional<double> stoppedAt;

    GoldenPathSimulation(TestModeRunner& runner, FakeScheduler& scheduler)
        : runner_(runner), scheduler_(scheduler), processes_(runner.simulatedProcesses()) {
        schedule();
    }

    bool indexingComplete() const override {
        return indexingTime && scheduler_.now() >= *indexingTime;
    }
    std::optional<SessionSnapshot> session(const std::string& id) const override {
        if (snapshot_ && snapshot_->id == id) return snapshot_;
        return std::nullopt;
    }
    bool started() const override { return isStarted; }
    void stopMonitor() override {
        if (stopCount++ == 0) stoppedAt = scheduler_.now();
        ticking_.cancel();
    }

private:
    void schedule() {
        ticking_ = scheduler_.schedule(tick, [this] {
            observe();
            schedule();
        });
    }

    std::size_t logLines() const {
        std::ifstream log(runner_.script().fileURL());
        std::size_t lines = 0;
        for (std::string line; std::getline(log, line);) ++lines;
        return lines;
    }

    void deliver(NotificationKind kind, const std::string& title) {
        runner_.recorder()->deliver(
            NotificationIntent{kind, runner_.script().recordID(), title, "body",
                               Date(SchedulerClock::epoch + scheduler_.now())});
    }

    void observe() {
        const std::size_t lines = logLines();
        if (lines == 0) return;
        const bool alive = !processes_->scan().value_or(std::vector<AgentProcess>{}).empty();
        if (!snapshot_) {
            snapshot_ = SessionSnapshot{};
            snapshot_->id = runner_.script().recordID();
            snapshot_->sessionId = runner_.script().sessionID;
            snapshot_->projectName = runner_.script().projectName();
        }
        SessionSnapshot& s = *snapshot_;
        const bool turnEnded = lines >= 7 && !ignoresTurnEnd;
        s.status = !turnEnded ? SessionStatus::working
                   : alive    ? SessionStatus::waiting
                              : SessionStatus::done;
        s.statusDetail =
            s.status == SessionStatus::working ? std::optional<std::string>("Bash") : std::nullopt;
        if (s.status == SessionStatus::waiting) {
            if (!waitingSince_) waitingSince_ = scheduler_.now();
            if (!reminded_ && scheduler_.now() - *waitingSince_ >= waitingThreshold) {
                reminded_ = true;
                deliver(NotificationKind::waitingForInput, "marlet-demo is waiting for you");
            }
        }
        if (s.status == SessionStatus::done && !finished_) {
            finished_ = true;
            deliver(NotificationKind::sessionFinished, "marlet-demo finished");
            for (int i = 0; i < extraNotifications; ++i)
                deliver(NotificationKind::sessionFinished, "again");
            const std::filesystem::path summary = runner_.folder() / "Summaries" / "marlet-demo.md";
            if (writesSummaryFile) {
                std::filesystem::create_directories(summary.parent_path());
                std::ofstream(summary) << "# marlet-demo\n";
            }
            s.summaryPath = summary.string();
        }
    }

    TestModeRunner& runner_;
    FakeScheduler& scheduler_;
    std::shared_ptr<ProcessProvider> processes_;
    ScheduledWork ticking_;
    std::optional<SessionSnapshot> snapshot_;
    std::optional<double> waitingSince_;
    bool reminded_ = false;
    bool finished_ = false;
};

}  // namespace corvane::testing
