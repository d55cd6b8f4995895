#pragma once
// Arithmetic for counters fed by outside input: results stay within [0, INT64_MAX], never overflow.

#include <cstdint>
#include <limits>

namespace corvane {

constexpr std::int64_t kCounterMax = std::numeric_limits<std::int64_t>::max();

// a + b, saturating at INT64_MAX and never below 0.
constexpr std::int64_t counterSum(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) return b > 0 ? kCounterMax : 0;
    return result < 0 ? 0 : result;
}

// a - b, clamped at 0 and saturating at INT64_MAX.
constexpr std::int64_t counterDifference(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) return b < 0 ? kCounterMax : 0;
    return result < 0 ? 0 : result;
}

}  // namespace corvane
