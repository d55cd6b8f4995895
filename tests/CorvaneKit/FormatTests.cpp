/*
 * Pins down the text that Format makes from amounts, counts, durations, dates and paths. Nearly
 * every test walks a table of inputs and exact expected strings, with rows on both sides of each
 * point where the style changes. Special values such as NaN, infinity, negative numbers and the
 * ends of the 64-bit range have rows too. The current time and the home folder are passed in,
 * except in the last test, which reads HOME.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "CorvaneKit/Format/Format.h"

using namespace corvane;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct DoubleCase {
    double input;
    std::string expected;
};

struct IntCase {
    std::int64_t input;
    std::string expected;
};

}  // namespace

TEST(Format, CostAtEveryBoundary) {
    // The style is chosen by the amount before rounding: 999.996 is still below 1000, so it gets
    // two decimals and reads $1000.00 without a comma, while 1000 reads $1,000. Negative amounts
    // get two decimals at any size, with neither the "<$0.01" form nor grouping.
    const DoubleCase cases[] = {
        {0, "$0.00"},
        {5e-324, "<$0.01"},
        {0.004, "<$0.01"},
        {0.0099999, "<$0.01"},
        {0.01, "$0.01"},
        {12.341, "$12.34"},
        // Fixed decimals round the exact binary value, exact ties to even, as printf does.
        {0.125, "$0.12"},
        {0.375, "$0.38"},
        {2.675, "$2.67"},
        {999.99, "$999.99"},
        {999.996, "$1000.00"},
        {999.9999999, "$1000.00"},
        // From 1000 on: whole dollars, halves away from zero.
        {1000, "$1,000"},
        {1000.5, "$1,001"},
        {1234.49, "$1,234"},
        {1234.5, "$1,235"},
        {1234567.8, "$1,234,568"},
        {9223372036854775808.0, "$9,223,372,036,854,775,808"},
        {1e20, "$100,000,000,000,000,000,000"},
        {-5, "$-5.00"},
        {-0.004, "$-0.00"},
        {-1000, "$-1000.00"},
        {kNaN, "—"},
        {kInf, "—"},
        {-kInf, "—"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::cost(c.input), c.expected) << "amount " << c.input;
    }
}

TEST(Format, CostOfTheLargestDoubleGroupsAllItsDigits) {
    const std::string text = Format::cost(std::numeric_limits<double>::max());
    EXPECT_TRUE(text.starts_with("$179,769,313,486,231,570,")) << text;
    // The largest double has 309 digits before the point. That makes one dollar sign, 309 digits
    // and 308 / 3 = 102 commas.
    EXPECT_EQ(text.size(), 1u + 309u + 102u);
}

TEST(Format, GroupedAtEveryBoundary) {
    // The smallest 64-bit number has no positive counterpart in its type, so its row fails if the
    // digits are made by simply negating the input.
    const IntCase cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {-999, "-999"},
        {-1000, "-1,000"},
        {-1234, "-1,234"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {kMax, "9,223,372,036,854,775,807"},
        {kMin, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format::grouped(c.input), c.expected) << c.input;
}

TEST(Format, TokensAtEveryBand) {
    // The unit is also chosen before rounding, so 999999 reads 1000K and not 1.0M. Within a unit
    // one decimal is shown below ten and none from ten on: 9999 gives 10.0K and 10000 gives 10K.
    // Exact ties go to even, as 42.5 to 42 and 43.5 to 44. Counts below 1000, negative ones
    // included, stay plain.
    const IntCase cases[] = {
        {kMin, "-9223372036854775808"},
        {-5, "-5"},
        {0, "0"},
        {999, "999"},
        {1000, "1.0K"},
        {1050, "1.1K"},  // 1.05 lies just above the tie in binary
        {1250, "1.2K"},  // an exact tie goes to even
        {1500, "1.5K"},
        {9999, "10.0K"},
        {10000, "10K"},
        {42000, "42K"},
        {42500, "42K"},
        {43500, "44K"},
        {999499, "999K"},
        {999999, "1000K"},
        {1000000, "1.0M"},
        {2500000, "2.5M"},
        {9999999, "10.0M"},
        {10000000, "10M"},
        {25000000, "25M"},
        {999999999, "1000M"},
        {1000000000, "1.0B"},
        {1200000000, "1.2B"},
        {kMax, "9223372036.9B"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format::tokens(c.input), c.expected) << c.input;
}

TEST(Format, DurationAtEveryThreshold) {
    // Fractions of a second are cut off, not rounded. Smaller units drop out as the time grows:
    // seconds from ten minutes on, so 630 is 10m, and minutes from a day on, so 89999 is 1d
    // although 59 minutes are left over. A part that is zero is left out, as in 5m.
    const DoubleCase cases[] = {
        {kNaN, "0s"},
        {-kInf, "0s"},
        {-5, "0s"},
        {0, "0s"},
        {0.999, "0s"},
        {45, "45s"},
        {59.9, "59s"},
        {60, "1m"},
        {61, "1m 1s"},
        {90, "1m 30s"},
        {300, "5m"},
        {599, "9m 59s"},
        {599.9, "9m 59s"},
        {600, "10m"},
        {630, "10m"},
        {3599, "59m"},
        {3599.9, "59m"},
        {3600, "1h"},
        {3659, "1h"},
        {3660, "1h 1m"},
        {7200, "2h"},
        {7500, "2h 5m"},
        {86399, "23h 59m"},
        {86400, "1d"},
        {89999, "1d"},
        {90000, "1d 1h"},
        {259200, "3d"},
        // Saturates at the largest 64-bit count of seconds.
        {9223372036854775808.0, "106751991167300d 15h"},
        {1e300, "106751991167300d 15h"},
        {kInf, "106751991167300d 15h"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format::duration(c.input), c.expected) << c.input;
}

TEST(Format, ClockAtEveryThreshold) {
    // Hours never turn into days: 90061 is 25 hours, 1 minute and 1 second. Minutes get a leading
    // zero only when hours stand before them. Infinity is held at the largest 64-bit count of
    // seconds.
    const DoubleCase cases[] = {
        {kNaN, "0:00"},      {-3, "0:00"},
        {0, "0:00"},         {7, "0:07"},
        {59.99, "0:59"},     {60, "1:00"},
        {600, "10:00"},      {3599, "59:59"},
        {3599.9, "59:59"},   {3600, "1:00:00"},
        {3661, "1:01:01"},   {86400, "24:00:00"},
        {90061, "25:01:01"}, {kInf, "2562047788015215:30:07"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format::clock(c.input), c.expected) << c.input;
}

TEST(Format, AgoAtEveryThreshold) {
    const Date now(1'700'000'000.0);
    // Only the largest unit is shown, so 7500 seconds, which are 2h 5m, read "2h ago". Seconds are
    // named from 45 on.
    const DoubleCase elapsed[] = {
        {-100, "just now"},  // a date in the future
        {0, "just now"},
        {44.9, "just now"},
        {45, "45s ago"},
        {59.9, "59s ago"},
        {60, "1m ago"},
        {90, "1m ago"},
        {3599, "59m ago"},
        {3600, "1h ago"},
        {7500, "2h ago"},
        {86400, "1d ago"},
        {2 * 86400 + 3 * 3600, "2d ago"},
        {3 * 86400, "3d ago"},
    };
    for (const auto& c : elapsed) {
        // The date is now minus the input, so the row with -100 gives a date 100 seconds after
        // now.
        EXPECT_EQ(Format::ago(now.addingSeconds(-c.input), now), c.expected) << c.input;
    }
}

TEST(Format, AgoWithoutAUsableDateIsADash) {
    const Date now(1'700'000'000.0);
    EXPECT_EQ(Format::ago(std::nullopt, now), "—");
    EXPECT_EQ(Format::ago(Date(kNaN), now), "—");
    EXPECT_EQ(Format::ago(Date(kInf), now), "—");
    EXPECT_EQ(Format::ago(Date(-kInf), now), "—");
    // An unusable current time has to give the dash too, not just an unusable date.
    EXPECT_EQ(Format::ago(now, Date(kNaN)), "—");
}

TEST(Format, AbbreviatedPathAgainstAnInjectedHome) {
    struct Case {
        std::optional<std::string> path;
        std::string home;
        std::string expected;
    };
    // A trailing slash is dropped when the path lies under the home folder, but a path elsewhere
    // comes back unchanged, as /home/bob/x/ does.
    const Case cases[] = {
        {std::nullopt, "/home/alice", "—"},
        {"", "/home/alice", "—"},
        {"/home/alice", "/home/alice", "~"},
        {"/home/alice/", "/home/alice", "~"},
        {"/home/alice/src/app", "/home/alice", "~/src/app"},
        {"/home/alice/src/app/", "/home/alice", "~/src/app"},
        {"/home/alice/src/app", "/home/alice/", "~/src/app"},
        // Only a whole leading folder name counts.
        {"/home/alicex/src", "/home/alice", "/home/alicex/src"},
        {"/home/al", "/home/alice", "/home/al"},
        {"/opt/home/alice", "/home/alice", "/opt/home/alice"},
        {"/home/bob/x/", "/home/alice", "/home/bob/x/"},
        {"relative/path", "/home/alice", "relative/path"},
        // A root or missing home abbreviates nothing.
        {"/etc/hosts", "/", "/etc/hosts"},
        {"/etc/hosts", "", "/etc/hosts"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::abbreviatedPath(c.path, c.home), c.expected)
            << c.path.value_or("<none>") << " under " << c.home;
    }
}

TEST(Format, AbbreviatedPathUsesTheUsersHome) {
    const char* home = std::getenv("HOME");
    // A home that is empty or just "/" abbreviates nothing, so the expected text could not come
    // out.
    if (home == nullptr || std::string_view(home).size() < 2) GTEST_SKIP() << "no usable HOME";
    EXPECT_EQ(Format::abbreviatedPath(std::string(home) + "/projects"), "~/projects");
}
