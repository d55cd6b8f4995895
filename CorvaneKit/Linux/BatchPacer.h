#pragma once
// When a batch of file changes is due: the first change after a quiet period at once, and no batch
// sooner than `latency` after the previous one, so that a burst of writes arrives as one batch.
// Runs on the monotonic clock, so a step of the wall clock never holds a batch back.

#include <algorithm>
#include <chrono>
#include <optional>

namespace corvane {

class BatchPacer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit BatchPacer(std::chrono::steady_clock::duration latency) : latency_(latency) {}

    TimePoint dueTime(TimePoint changeTime) const {
        return lastDelivery_ ? std::max(changeTime, *lastDelivery_ + latency_) : changeTime;
    }
    void delivered(TimePoint when) { lastDelivery_ = when; }

private:
    std::chrono::steady_clock::duration latency_;
    std::optional<TimePoint> lastDelivery_;
};

}  // namespace corvane
