/*
 * Checks the text that internetDateTime gives for a Date built from seconds since 1970, with and
 * without milliseconds, including input no four-digit year can hold.
 */
#include <gtest/gtest.h>

#include <limits>

#include "CorvaneKit/Support/InternetDateTime.h"

using namespace corvane;

TEST(InternetDateTime, WritesUTCWithOrWithoutMilliseconds) {
    const struct {
        // Fractions round down, not to nearest: .2509 gives .250, and -0.5 falls in the last
        // second of 1969. Huge values stop at years 0001 and 9999; NaN gives the epoch.
        double seconds;
        const char* withFraction;
        const char* withoutFraction;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z", "1970-01-01T00:00:00Z"},
        {1'750'000'000.2509, "2025-06-15T15:06:40.250Z", "2025-06-15T15:06:40Z"},
        {-0.5, "1969-12-31T23:59:59.500Z", "1969-12-31T23:59:59Z"},
        {951'782'400, "2000-02-29T00:00:00.000Z", "2000-02-29T00:00:00Z"},
        {1e300, "9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59Z"},
        {-1e300, "0001-01-01T00:00:00.000Z", "0001-01-01T00:00:00Z"},
        {std::numeric_limits<double>::quiet_NaN(), "1970-01-01T00:00:00.000Z",
         "1970-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(internetDateTime(Date(c.seconds), true), c.withFraction) << c.seconds;
        EXPECT_EQ(internetDateTime(Date(c.seconds), false), c.withoutFraction) << c.seconds;
    }
}
