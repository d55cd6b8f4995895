/*
 * Wraps a callable in shared storage and hands it to a single-shot QTimer. The returned handle and
 * the timer's copy point at the same function, so emptying it through either one decides whether
 * the timer still runs anything.
 */
#include "CorvanePro/Support/Scheduler.h"

#include <QTimer>
#include <cmath>
#include <limits>
#include <utility>

namespace corvane {

ScheduledWork::ScheduledWork(std::function<void()> work)
    : work_(std::make_shared<std::function<void()>>(std::move(work))) {}

void ScheduledWork::cancel() {
    if (work_) *work_ = nullptr;
}

bool ScheduledWork::isPending() const { return work_ && *work_; }

void ScheduledWork::fire() {
    if (!isPending()) return;
    // Taken out first so that the work may cancel or reschedule its own handle.
    auto work = std::exchange(*work_, nullptr);
    work();
}

ScheduledWork QtScheduler::schedule(double delaySeconds, std::function<void()> work) {
    ScheduledWork handle(std::move(work));
    // NaN would fail both comparisons below and reach the cast, so it becomes 0 first. 0.25 gives
    // 250 ms, and 3,000,000 s stops at INT_MAX.
    const double ms = std::isnan(delaySeconds) ? 0.0 : std::round(delaySeconds * 1000.0);
    const int delay = ms <= 0                                 ? 0
                      : ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                              : static_cast<int>(ms);
    QTimer::singleShot(delay, Qt::PreciseTimer, &context_, [handle]() mutable { handle.fire(); });
    return handle;
}

}  // namespace corvane
