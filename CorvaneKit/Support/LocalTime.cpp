/*
 * Breaks a point in time into local calendar fields with localtime_r and pads numbers for calendar
 * texts.
 */
#include "CorvaneKit/Support/LocalTime.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

namespace corvane {

std::optional<LocalDateTime> localDateTime(Date date) {
    // Rounding down, not towards zero, puts -0.5 in second -1, the last one before 1970.
    const double seconds = std::floor(date.secondsSince1970);
    // Beyond year ±100000 no calendar text makes sense, and the cast below stays in range.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 3.2e12) return std::nullopt;
    const auto time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (localtime_r(&time, &fields) == nullptr) return std::nullopt;
    // tm counts years from 1900 and months from 0.
    return LocalDateTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                         fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

std::string paddedDecimal(int value, int width) {
    char digits[16];
    // Widened first because the lowest int has no positive counterpart in int. The sign is not
    // part of the width: -5 with width 2 gives "-05".
    const auto magnitude = static_cast<long long>(value);
    auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, magnitude < 0 ? -magnitude : magnitude);
    std::string text(digits, end);
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
    return magnitude < 0 ? "-" + text : text;
}

}  // namespace corvane
