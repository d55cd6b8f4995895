#pragma once
// Delayed work on the main thread behind a small interface, so that timed behaviour (hover
// delays, the panel's shrink, message timers) is stepped by a fake in tests instead of waited for.

#include <QObject>
#include <functional>
#include <memory>

namespace corvane {

// A handle on one piece of scheduled work; copies share it. Cancelling is harmless on an empty
// handle or on work that already ran.
class ScheduledWork {
public:
    ScheduledWork() = default;
    explicit ScheduledWork(std::function<void()> work);

    void cancel();
    bool isPending() const;
    // Runs the work unless it was cancelled or has run; for schedulers.
    void fire();

private:
    std::shared_ptr<std::function<void()>> work_;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `work` once on the main thread `delaySeconds` from now (negative counts as 0).
    virtual ScheduledWork schedule(double delaySeconds, std::function<void()> work) = 0;
};

// Single-shot QTimers; work still pending when the scheduler goes is dropped.
class QtScheduler final : public Scheduler {
public:
    ScheduledWork schedule(double delaySeconds, std::function<void()> work) override;

private:
    QObject context_;
};

}  // namespace corvane
