/*
 * Reads the standard library's system and steady clocks as seconds in a double.
 */
#include "CorvaneKit/Support/Clock.h"

#include <chrono>

namespace corvane {

Date SystemClock::now() const {
    using namespace std::chrono;
    // system_clock counts from 1970 UTC, the origin Date uses, so no offset is needed.
    return Date(duration<double>(system_clock::now().time_since_epoch()).count());
}

double SystemClock::monotonicSeconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const Clock& clockOrSystem(const Clock* clock) {
    static const SystemClock systemClock;
    return clock ? *clock : systemClock;
}

}  // namespace corvane
