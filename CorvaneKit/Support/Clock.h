#pragma once
// The one source of "now" (wall clock) and of intervals (monotonic clock), injectable for tests.

#include <memory>

#include "CorvaneKit/Support/Date.h"

namespace corvane {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time, for everything that is compared with log timestamps or shown.
    virtual Date now() const = 0;
    // Seconds on a clock that never steps backwards, for intervals between periodic jobs.
    virtual double monotonicSeconds() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    double monotonicSeconds() const override;
};

// `clock`, or the system clock when none is given; lives as long as the program.
const Clock& clockOrSystem(const Clock* clock);

// A clock that moves only when told to; both readings advance together unless set apart.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date(1'700'000'000.0)) : now_(start) {}
    Date now() const override { return now_; }
    double monotonicSeconds() const override { return monotonic_; }

    void advance(double seconds) {
        now_ = now_.addingTimeInterval(seconds);
        monotonic_ += seconds;
    }
    // Steps the wall clock alone, as a user changing the time would.
    void setWallClock(Date date) { now_ = date; }

private:
    Date now_;
    double monotonic_ = 1000.0;
};

}  // namespace corvane
