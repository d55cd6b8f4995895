/*
 * Turns moments into local calendar days and back by way of the C library's broken-down time.
 * brokenDown() splits a moment into local fields, callers adjust the day, and midnight() turns the
 * fields into a moment again. Days are therefore counted on the calendar and not in steps of 86400
 * seconds, which would drift where a clock change makes a day 23 or 25 hours long.
 */
#include "CorvanePro/Model/LocalCalendar.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

namespace corvane::LocalCalendar {
namespace {

std::optional<std::tm> brokenDown(Date date) {
    // Rounding down keeps moments before 1970 in their own second: -0.5 becomes -1, where
    // truncation would give 0 and, in UTC, the next day. NaN fails the range test below.
    const double whole = std::floor(date.secondsSince1970);
    // Both bounds are exact doubles; time_t holds every whole number in between.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return std::nullopt;
    const auto t = static_cast<std::time_t>(whole);
    std::tm parts{};
    if (!localtime_r(&t, &parts)) return std::nullopt;
    return parts;
}

// Local midnight of the given day; mktime normalises an out-of-range day of the month, and a
// midnight that a clock change skips becomes the first moment that exists.
std::optional<Date> midnight(std::tm parts) {
    parts.tm_hour = 0;
    parts.tm_min = 0;
    parts.tm_sec = 0;
    // Lets mktime work out whether summer time holds at midnight; the flag copied from later in
    // the day can differ on the day of a change.
    parts.tm_isdst = -1;
    const std::time_t t = std::mktime(&parts);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return Date(static_cast<double>(t));
}

}  // namespace

std::optional<Date> startOfDay(Date date) {
    const auto parts = brokenDown(date);
    if (!parts) return std::nullopt;
    return midnight(*parts);
}

std::optional<Date> addingDays(Date date, std::int64_t days) {
    auto parts = brokenDown(date);
    if (!parts) return std::nullopt;
    std::int64_t day = 0;
    // The sum may leave the month, since midnight() normalises it: 31 January plus 1 is day 32,
    // which becomes 1 February. It must still fit the int of tm_mday.
    if (__builtin_add_overflow(std::int64_t{parts->tm_mday}, days, &day) ||
        day < std::numeric_limits<int>::min() || day > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    parts->tm_mday = static_cast<int>(day);
    return midnight(*parts);
}

std::optional<int> weekday(Date date) {
    const auto parts = brokenDown(date);
    if (!parts) return std::nullopt;
    return parts->tm_wday + 1;
}

std::optional<Date> startOfDay(std::string_view dayKey) {
    // "YYYY-MM-DD", the year possibly longer.
    if (dayKey.size() < 10 || dayKey[dayKey.size() - 3] != '-' ||
        dayKey[dayKey.size() - 6] != '-') {
        return std::nullopt;
    }
    const auto number = [](std::string_view text, int& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole field has to be a number, so "1a" is refused.
        return error == std::errc() && end == text.data() + text.size();
    };
    int year = 0, month = 0, day = 0;
    const std::size_t yearLength = dayKey.size() - 6;
    if (!number(dayKey.substr(0, yearLength), year) ||
        !number(dayKey.substr(yearLength + 1, 2), month) ||
        !number(dayKey.substr(yearLength + 4, 2), day)) {
        return std::nullopt;
    }
    // from_chars accepts a minus sign, so a month written "-1" gets this far and is refused here.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1) return std::nullopt;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    const auto start = midnight(parts);
    // 2025-02-30 would otherwise name 2025-03-02.
    const auto check = start ? brokenDown(*start) : std::nullopt;
    if (!check || check->tm_mday != day || check->tm_mon != month - 1) return std::nullopt;
    return start;
}

}  // namespace corvane::LocalCalendar
