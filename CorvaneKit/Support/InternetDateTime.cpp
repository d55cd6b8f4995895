/*
 * Converts a date to whole milliseconds since 1970, splits these into a day number and a time of
 * day, and prints both as fixed-width digits. The calendar arithmetic is left to std::chrono.
 */
#include "CorvaneKit/Support/InternetDateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace corvane {
namespace {

constexpr double firstSecond = -62135596800.0;   // 0001-01-01T00:00:00Z
constexpr double lastSecond = 253402300799.999;  // 9999-12-31T23:59:59.999Z

// Fills from the right with leading zeros. The value must not be negative and the width at most 8;
// digits beyond the width are dropped.
void appendDigits(std::string& out, std::int64_t value, int width) {
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

}  // namespace

std::string internetDateTime(Date date, bool fractionalSeconds) {
    // Clamping keeps the year within four digits and the day count within an int.
    const double seconds = std::isfinite(date.secondsSince1970)
                               ? std::clamp(date.secondsSince1970, firstSecond, lastSecond)
                               : 0.0;
    const auto millis = static_cast<std::int64_t>(std::floor(seconds * 1000.0));
    constexpr std::int64_t millisPerDay = 86'400'000;
    std::int64_t days = millis / millisPerDay;
    std::int64_t inDay = millis % millisPerDay;
    // Division truncates towards zero, so times before 1970 need a borrow: -0.25 s is -250 ms, day
    // 0, which becomes day -1 with 86,399,750 ms, or 1969-12-31T23:59:59.750Z.
    if (inDay < 0) {
        inDay += millisPerDay;
        --days;
    }
    const std::chrono::year_month_day ymd{
        std::chrono::sys_days{std::chrono::days{static_cast<int>(days)}}};

    std::string out;
    out.reserve(24);
    appendDigits(out, static_cast<int>(ymd.year()), 4);
    out += '-';
    appendDigits(out, static_cast<unsigned>(ymd.month()), 2);
    out += '-';
    appendDigits(out, static_cast<unsigned>(ymd.day()), 2);
    out += 'T';
    appendDigits(out, inDay / 3'600'000, 2);
    out += ':';
    appendDigits(out, inDay / 60'000 % 60, 2);
    out += ':';
    appendDigits(out, inDay / 1000 % 60, 2);
    if (fractionalSeconds) {
        out += '.';
        appendDigits(out, inDay % 1000, 3);
    }
    out += 'Z';
    return out;
}

}  // namespace corvane
