/*
 * Checks how time stamps from logs are read and how an instant becomes the key of a local calendar
 * day. Tables of cases feed parameterised tests for text, for JSON values of any type and for day
 * keys in several time zones. The last tests cover dates beyond the system's range, and long runs
 * of instants compared with the system's own calendar. Day keys depend on the time zone of the
 * process, so each such test sets it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "CorvaneKit/Logs/LogTime.h"
#include "tests/TestSupport/ScopedTimeZone.h"

using namespace corvane;

namespace {

constexpr double jan31at10 = 1738317600;  // 2025-01-31T10:00:00Z

// An empty seconds means that the text must be refused.
struct ParseCase {
    const char* text;
    std::optional<double> seconds;
};

class LogTimeParse : public ::testing::TestWithParam<ParseCase> {};

// The date and time up to the seconds must be complete and in range, but what follows is read
// leniently: an unusable zone or other text leaves the time as UTC, so "+2" changes nothing, and
// "+02:xx" counts as two hours. An offset is subtracted: 04:30 at -05:30 is 10:00 UTC. Second 60
// is accepted and runs into the next minute, here the first second of 2017.
const ParseCase parseCases[] = {
    {"2025-01-31T10:00:00Z", jan31at10},
    {"2025-01-31 10:00:00", jan31at10},
    {"2025-01-31T10:00:00", jan31at10},
    {"2025-01-31T10:00:00.5Z", jan31at10 + 0.5},
    {"2025-01-31T10:00:00.", jan31at10},
    {"2025-01-31T10:00:00.250", jan31at10 + 0.25},
    {"2025-01-31T12:00:00+02:00", jan31at10},
    {"2025-01-31T12:00:00+0200", jan31at10},
    {"2025-01-31T12:00:00+02", jan31at10},
    {"2025-01-31T12:00:00.5+02:00", jan31at10 + 0.5},
    {"2025-01-31T04:30:00-05:30", jan31at10},
    {"2025-01-31T12:00:00+02:xx", jan31at10},
    {"2025-01-31T10:00:00+2", jan31at10},
    {"2025-01-31T10:00:00[Europe/Paris]", jan31at10},
    {"2025-01-31T10:00:00 and more", jan31at10},
    {"2024-02-29T10:00:00Z", 1709200800},  // a leap day
    {"2016-12-31T23:59:60Z", 1483228800},  // a leap second
    {"2025-02-31T10:00:00Z", std::nullopt},
    {"2023-02-29T10:00:00Z", std::nullopt},
    {"1900-02-29T10:00:00Z", std::nullopt},
    {"2024-02-30T25:61:61Z", std::nullopt},
    {"2025-01-30T34:00:00Z", std::nullopt},
    {"2025-01-30T10:60:00Z", std::nullopt},
    {"2025-01-30T10:00:61Z", std::nullopt},
    {"0000-01-01T00:00:00Z", std::nullopt},
    {"1970-01-01T00:00:00Z", 0},
    {"2025-00-31T10:00:00Z", std::nullopt},
    {"2025-13-31T10:00:00Z", std::nullopt},
    {"2025-01-00T10:00:00Z", std::nullopt},
    {"2025-01-32T10:00:00Z", std::nullopt},
    {"2025-01-31X10:00:00Z", std::nullopt},
    {"2025-01-31T10:00:0", std::nullopt},
    {"2025/01/31T10:00:00Z", std::nullopt},
    {"2025-01-31T10-00-00Z", std::nullopt},
    {"2025-01-31T1a:00:00Z", std::nullopt},
    {"+025-01-31T10:00:00Z", std::nullopt},
    {"", std::nullopt},
    {"yesterday at noon, roughly", std::nullopt},
};

// GoogleTest finds this through the namespace of its argument, so it has to stay in the same one
// as ParseCase; failures then show the text instead of raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

INSTANTIATE_TEST_SUITE_P(Cases, LogTimeParse, ::testing::ValuesIn(parseCases));

TEST_P(LogTimeParse, Text) {
    const auto date = LogTime::parse(GetParam().text);
    ASSERT_EQ(date.has_value(), GetParam().seconds.has_value());
    if (date) {
        EXPECT_DOUBLE_EQ(date->secondsSince1970, *GetParam().seconds);
    }
}

}  // namespace

TEST(LogTime, EveryFractionDigitCounts) {
    const auto nine = LogTime::parse("1970-01-01T00:00:00.123456789Z");
    ASSERT_TRUE(nine.has_value());
    EXPECT_NEAR(nine->secondsSince1970, 0.123456789, 1e-15);
    // Taken as one whole number, 400 nines would exceed the largest double, about 1.8e308, so the
    // digits must be handled in a way that still ends near 1.
    const auto longRun = LogTime::parse("1970-01-01T00:00:00." + std::string(400, '9') + "Z");
    ASSERT_TRUE(longRun.has_value());
    EXPECT_NEAR(longRun->secondsSince1970, 1.0, 1e-12);
}

namespace {

struct AnyCase {
    const char* name;
    const char* json;  // the member "v" of this object
    std::optional<double> seconds;
};

class LogTimeParseAny : public ::testing::TestWithParam<AnyCase> {};

// Numbers up to 1e11 are seconds and larger ones milliseconds, so 100000000001 becomes
// 100000000.001. Numbers in text follow the same limit but must fill the whole text, without
// blanks or a unit. Microseconds would still be 1738317600000 seconds after the division, and are
// refused like zero and negative values.
const AnyCase anyCases[] = {
    {"iso text", R"({"v":"2025-01-31T10:00:00Z"})", jan31at10},
    {"seconds", R"({"v":1738317600})", jan31at10},
    {"fractional seconds", R"({"v":1738317600.5})", jan31at10 + 0.5},
    {"milliseconds", R"({"v":1738317600000})", jan31at10},
    {"1e11 is seconds", R"({"v":100000000000})", 100000000000.0},
    {"above 1e11 is milliseconds", R"({"v":100000000001})", 100000000.001},
    {"text of seconds", R"({"v":"100000000000"})", 100000000000.0},
    {"text of milliseconds", R"({"v":"100000000001"})", 100000000.001},
    {"text with exponent", R"({"v":"1.7383176e9"})", 1738317600},
    {"text with plus", R"({"v":"+5"})", 5},
    {"zero", R"({"v":0})", std::nullopt},
    {"negative", R"({"v":-5})", std::nullopt},
    {"negative text", R"({"v":"-5"})", std::nullopt},
    {"text with a unit", R"({"v":"17 days"})", std::nullopt},
    {"text with white space", R"({"v":" 5"})", std::nullopt},
    {"infinite text", R"({"v":"1e400"})", std::nullopt},
    {"inf text", R"({"v":"inf"})", std::nullopt},
    {"nan text", R"({"v":"nan"})", std::nullopt},
    {"absurd number", R"({"v":1e300})", std::nullopt},
    {"microseconds", R"({"v":1738317600000000})", std::nullopt},
    {"largest unsigned", R"({"v":18446744073709551615})", std::nullopt},
    {"true", R"({"v":true})", std::nullopt},
    {"null", R"({"v":null})", std::nullopt},
    {"object", R"({"v":{"t":1}})", std::nullopt},
    {"missing", R"({"w":1})", std::nullopt},
};

void PrintTo(const AnyCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, LogTimeParseAny, ::testing::ValuesIn(anyCases));

TEST_P(LogTimeParseAny, Value) {
    simdjson::dom::parser parser;
    // Copies the text with the spare bytes that simdjson needs after its input.
    const simdjson::padded_string json(std::string_view(GetParam().json));
    const simdjson::dom::object object = parser.parse(json).get_object().value();
    // For an absent key the lookup yields an error instead of an element, and parseAny must turn
    // that into an empty result too.
    const auto date = LogTime::parseAny(object["v"]);
    ASSERT_EQ(date.has_value(), GetParam().seconds.has_value());
    if (date) {
        EXPECT_DOUBLE_EQ(date->secondsSince1970, *GetParam().seconds);
    }
}

using corvane::test::ScopedTimeZone;

struct DayCase {
    const char* zone;
    const char* time;
    const char* key;
};

class LogTimeDayKey : public ::testing::TestWithParam<DayCase> {};

// POSIX zone rules, so no time-zone database is needed.
constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// M3.2.0 is the second Sunday of March and M11.1.0 the first of November; week 5 in the rule above
// means the last one. Without a time after a slash the clock changes at 02:00.
constexpr const char* newYork = "EST5EDT,M3.2.0,M11.1.0";

// The sign in a POSIX zone is reversed: XXX-1 is an hour ahead of UTC, so 23:30 is already 00:30
// of the next day. In Berlin 22:30 UTC is 23:30 on 29 March, but 00:30 of the following day on 30
// March, when summer time has begun. The year is not padded, so 0999 gives "999".
const DayCase dayCases[] = {
    {"UTC0", "2025-01-31T23:30:00Z", "2025-01-31"},
    {"XXX-1", "2025-01-31T23:30:00Z", "2025-02-01"},
    {"XXX+1", "2025-02-01T00:30:00Z", "2025-01-31"},
    {"UTC0", "0999-06-15T12:00:00Z", "999-06-15"},
    {"UTC0", "2024-02-29T00:00:00Z", "2024-02-29"},
    // Midnight falls an hour earlier in UTC once summer time has begun.
    {berlin, "2025-03-29T23:30:00Z", "2025-03-30"},
    {berlin, "2025-03-30T22:30:00Z", "2025-03-31"},
    {berlin, "2025-03-29T22:30:00Z", "2025-03-29"},
    {berlin, "2025-10-25T22:30:00Z", "2025-10-26"},
    {berlin, "2025-10-26T22:30:00Z", "2025-10-26"},
    {newYork, "2025-03-09T04:30:00Z", "2025-03-08"},
    {newYork, "2025-03-10T04:30:00Z", "2025-03-10"},
    {newYork, "2025-11-02T04:30:00Z", "2025-11-02"},
    {newYork, "2025-11-03T04:30:00Z", "2025-11-02"},
};

void PrintTo(const DayCase& c, std::ostream* os) { *os << c.zone << ' ' << c.time; }

INSTANTIATE_TEST_SUITE_P(Cases, LogTimeDayKey, ::testing::ValuesIn(dayCases));

TEST_P(LogTimeDayKey, InTheCurrentZone) {
    // A named object, so that the zone still holds when dayKey runs; a temporary would be gone at
    // the end of this line.
    const ScopedTimeZone zone(GetParam().zone);
    const auto date = LogTime::parse(GetParam().time);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(LogTime::dayKey(*date), GetParam().key);
}

}  // namespace

TEST(LogTime, DayKeyOfADateTheSystemCannotBreakDown) {
    const ScopedTimeZone zone("UTC0");
    // Half a second before 1970 must be rounded down to -1, which is still 1969; cutting off the
    // fraction would give 0 and the wrong day.
    EXPECT_EQ(LogTime::dayKey(Date(-0.5)), "1969-12-31");
    // NaN, the infinity and 1e300 in either sign fit no time_t. 9e18 fits a 64-bit one, but its
    // year is too large for the int in std::tm. All of them fall back to the first day of 1970.
    for (const double seconds : {std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), -1e300, 1e300, 9e18}) {
        EXPECT_EQ(LogTime::dayKey(Date(seconds)), "1970-01-01") << seconds;
    }
}

// Dates taken in order, as a log's lines come, fall on the days the system gives them, also on
// the days summer time begins and ends.
TEST(LogTime, DayKeysOfDatesInOrderAcrossTheChangesOfSummerTime) {
    for (const char* name : {berlin, newYork, "UTC0"}) {
        const ScopedTimeZone zone(name);
        // Four days from each start take in one change: Berlin's on 30 March and 26 October, New
        // York's on 2 November and 9 March. UTC0 has none and serves as a comparison.
        for (const char* start : {"2025-03-28T00:00:00Z", "2025-10-24T00:00:00Z",
                                  "2025-11-01T00:00:00Z", "2025-03-08T00:00:00Z"}) {
            const double from = LogTime::parse(start)->secondsSince1970;
            // Steps of 420.25 seconds give 823 instants for each start, most of them with a
            // fraction. A quarter is exact in binary, so the sum does not drift.
            for (double t = from; t < from + 4 * 86400; t += 7 * 60 + 0.25) {
                const auto whole = static_cast<std::time_t>(std::floor(t));
                std::tm parts{};
                ASSERT_NE(localtime_r(&whole, &parts), nullptr);
                char expected[16];
                std::strftime(expected, sizeof expected, "%Y-%m-%d", &parts);
                // An assertion rather than an expectation, so that one wrong day does not produce
                // thousands of failures.
                ASSERT_EQ(LogTime::dayKey(Date(t)), expected) << name << ' ' << t;
            }
        }
    }
}
