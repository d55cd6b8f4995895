#pragma once
// Log timestamps to points in time without a calendar or locale, and the local calendar day
// under which usage and costs are bucketed ("2025-01-31").

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

#include "CorvaneKit/Support/Date.h"

namespace corvane::LogTime {

// ISO-8601 "YYYY-MM-DDThh:mm:ss" (or a space for the "T"), an optional fraction, then "Z", an
// offset (+hh:mm, +hhmm, +hh) or nothing (UTC). Absent for any other text.
std::optional<Date> parse(std::string_view text);

// A JSON value (missing or null included): an ISO text, or a number of seconds since 1970 (as a
// number or a decimal text), read as milliseconds above 100,000,000,000. Absent for anything
// else, for values at or below 0, and for values that are not finite or lie beyond the year 9999.
std::optional<Date> parseAny(simdjson::simdjson_result<simdjson::dom::element> value);

// The calendar day of `date` in the current time zone (TZ, as localtime_r sees it), such as
// "2025-01-31". A date that the system cannot break down falls on "1970-01-01".
std::string dayKey(Date date);

}  // namespace corvane::LogTime
