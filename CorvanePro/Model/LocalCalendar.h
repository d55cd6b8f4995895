#pragma once
// Calendar days in the current time zone (TZ, as mktime and localtime_r see it): their starts,
// and day arithmetic that keeps local midnight across daylight-saving changes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "CorvaneKit/Support/Date.h"

namespace corvane::LocalCalendar {

// The first moment of the calendar day holding `date`; absent when the system cannot say.
std::optional<Date> startOfDay(Date date);

// The start of the day `days` calendar days after the one holding `date`.
std::optional<Date> addingDays(Date date, std::int64_t days);

// The day of the week of `date`, Sunday = 1 to Saturday = 7; absent when the system cannot say.
std::optional<int> weekday(Date date);

// The start of the day that a day key ("2025-01-31") names; absent for any other text.
std::optional<Date> startOfDay(std::string_view dayKey);

}  // namespace corvane::LocalCalendar
