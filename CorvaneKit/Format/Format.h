#pragma once
// The short display texts shared by every view, the notification texts and the summaries: money,
// counts, time spans, relative times and paths. Fixed English ("en_US") forms built by our own
// code, never through the C or C++ locale, so they hold however the process sets its locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CorvaneKit/Support/Date.h"

namespace corvane::Format {

// "$12.34", "<$0.01" for a positive amount below a cent, "$1,235" from 1000 on; "—" when the
// amount is not finite.
std::string cost(double amount);

// Decimal with thousands separators: 1234567 -> "1,234,567", -1234 -> "-1,234".
std::string grouped(std::int64_t value);

// Compact token count: "999", "1.5K", "42K", "2.5M", "25M", "1.2B".
std::string tokens(std::int64_t count);

// One or two units: "45s", "1m 30s", "10m", "2h 5m", "1d 1h". Negative and NaN read as 0;
// beyond the range of a 64-bit count of seconds the count saturates.
std::string duration(double seconds);

// "0:07", "59:59", "1:00:00", "25:01:01"; whole seconds taken as in `duration`.
std::string clock(double seconds);

// "just now" below 45 s (future dates included), else "2h ago"; "—" for no date or a
// non-finite difference.
std::string ago(std::optional<Date> date, Date now);

// The path with a leading home folder written as "~"; "—" for no path or an empty one.
std::string abbreviatedPath(std::optional<std::string_view> path, std::string_view homeFolder);
// The same against the current user's home folder.
std::string abbreviatedPath(std::optional<std::string_view> path);

}  // namespace corvane::Format
