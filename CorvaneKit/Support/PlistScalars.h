#pragma once
// The texts and dates of property lists as every reader and writer here converts them: texts
// well-formed without NUL bytes, dates clamped to what a property-list date holds.

#include <cstdint>
#include <string>
#include <string_view>

#include "CorvaneKit/Support/Date.h"

namespace corvane::PlistCodec {

bool isCleanText(std::string_view text);
// Well-formed UTF-8 without NUL bytes, which the format's readers take for the end of a text.
std::string cleanText(std::string_view text);

// Seconds since the reference date as written: clamped, in even microseconds.
double writtenDateSeconds(Date date);
// A date read as whole seconds and microseconds since the reference date, both of the sign of
// the date. An odd microsecond count is rounded away from zero, back to what was written.
Date dateFromParts(std::int64_t seconds, std::int64_t microseconds);
// A date read as seconds since the reference date; clamped, and the earliest date for NaN.
Date dateFromSeconds(double seconds);

}  // namespace corvane::PlistCodec
