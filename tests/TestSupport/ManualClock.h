#pragma once
// The clock of tests and benchmarks.

#include "CorvaneKit/Support/Clock.h"

namespace corvane {

// A clock that moves only when told to; both readings advance together unless set apart.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date(1'700'000'000.0)) : now_(start) {}
    Date now() const override { return now_; }
    double monotonicSeconds() const override { return monotonic_; }

    void advance(double seconds) {
        now_ = now_.addingSeconds(seconds);
        monotonic_ += seconds;
    }
    // Steps the wall clock alone, as a user changing the time would.
    void setWallClock(Date date) { now_ = date; }

private:
    Date now_;
    double monotonic_ = 1000.0;
};

}  // namespace corvane
