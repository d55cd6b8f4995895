#pragma once
// A point in time: seconds since 1970-01-01 00:00 UTC, as a double.

#include <compare>
#include <cstddef>
#include <functional>

namespace corvane {

struct Date {
    double secondsSince1970 = 0;

    constexpr Date() = default;
    constexpr explicit Date(double seconds) : secondsSince1970(seconds) {}

    static constexpr Date distantPast() { return Date(-62135769600.0); }   // 0001-01-01
    static constexpr Date distantFuture() { return Date(64092211200.0); }  // 4001-01-01

    // Seconds from `other` to this date (positive when this date is later).
    constexpr double timeIntervalSince(Date other) const {
        return secondsSince1970 - other.secondsSince1970;
    }
    constexpr Date addingSeconds(double seconds) const { return Date(secondsSince1970 + seconds); }

    constexpr auto operator<=>(const Date&) const = default;
    constexpr bool operator==(const Date&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::Date> {
    std::size_t operator()(const corvane::Date& d) const noexcept {
        return std::hash<double>()(d.secondsSince1970);
    }
};
