/*
 * Brings texts and dates into the form property lists can carry, on writing and on reading. Dates
 * are computed in whole microseconds and shifted between the 1970 and 2001 epochs.
 */
#include "CorvaneKit/Support/PlistScalars.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CorvaneKit/Support/PlistCodec.h"
#include "CorvaneKit/Support/Utf8.h"

namespace corvane::PlistCodec {

namespace {

constexpr std::int64_t microsPerSecond = 1'000'000;
constexpr std::int64_t referenceMicros = 978'307'200 * microsPerSecond;  // 2001-01-01
constexpr std::int64_t earliestMicros = std::int64_t{INT32_MIN} * microsPerSecond;
constexpr std::int64_t latestMicros = std::int64_t{INT32_MAX} * microsPerSecond;
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

}  // namespace

bool isCleanText(std::string_view text) {
    return text.find('\0') == std::string_view::npos && isWellFormedUtf8(text);
}

// Repairs the encoding first, then turns each NUL byte into U+FFFD, which takes three bytes.
std::string cleanText(std::string_view text) {
    std::string clean = sanitizedUtf8(text);
    if (clean.find('\0') == std::string::npos) return clean;
    std::string out;
    out.reserve(clean.size() + 8);
    for (const char c : clean) {
        if (c == '\0') {
            out += replacementCharacter;
        } else {
            out += c;
        }
    }
    return out;
}

// libplist reads a date back as whole seconds and truncated microseconds, so one microsecond may
// go missing; even counts let `dateFromParts` round an odd count back up.
double writtenDateSeconds(Date date) {
    const double t = std::clamp(date.secondsSince1970, earliestDate.secondsSince1970,
                                latestDate.secondsSince1970);
    // clamp passes NaN through, so it is caught before llround. Rounding half the count and
    // doubling it gives an even number.
    std::int64_t micros = std::isnan(t)
                              ? earliestMicros
                              : 2 * std::llround(t * (microsPerSecond / 2)) - referenceMicros;
    micros = std::clamp(micros, earliestMicros, latestMicros);
    // Within the second before the reference date libplist loses the sign on reading.
    if (micros > -microsPerSecond && micros < 0) {
        // Goes to the nearer whole second: -0.7 s becomes -1 and -0.3 s becomes 0.
        micros = micros < -microsPerSecond / 2 ? -microsPerSecond : 0;
    }
    return static_cast<double>(micros) / microsPerSecond;
}

Date dateFromParts(std::int64_t seconds, std::int64_t microseconds) {
    // Works on the magnitude so that rounding moves away from zero on both sides: -1 s and
    // -499,999 µs become -1.5 s.
    std::int64_t magnitude = std::abs(seconds) * microsPerSecond + std::abs(microseconds);
    magnitude += magnitude & 1;
    const std::int64_t micros = seconds < 0 || microseconds < 0 ? -magnitude : magnitude;
    return Date(static_cast<double>(micros + referenceMicros) / microsPerSecond);
}

// Takes seconds since 2001. Truncation gives both parts the same sign, as dateFromParts expects:
// -1.25 splits into -1 s and -250,000 µs.
Date dateFromSeconds(double seconds) {
    if (std::isnan(seconds)) return earliestDate;
    const double t = std::clamp(seconds, double{INT32_MIN}, double{INT32_MAX});
    const double whole = std::trunc(t);
    return dateFromParts(static_cast<std::int64_t>(whole),
                         static_cast<std::int64_t>((t - whole) * microsPerSecond));
}

}  // namespace corvane::PlistCodec
