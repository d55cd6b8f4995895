#pragma once
// Calendar fields of a point in time in the current time zone (TZ, as localtime_r sees it).

#include <optional>
#include <string>

#include "CorvaneKit/Support/Date.h"

namespace corvane {

struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Absent when the date is not finite or the system cannot break it down.
std::optional<LocalDateTime> localDateTime(Date date);

// Zero-padded decimal of `value` with at least `width` digits, without any locale.
std::string paddedDecimal(int value, int width);

}  // namespace corvane
