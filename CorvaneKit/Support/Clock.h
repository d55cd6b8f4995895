#pragma once
// The one source of "now" (wall clock) and of intervals (monotonic clock), injectable.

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

}  // namespace corvane
