/*
 * Exercises the property list codec by encoding values to the binary format and decoding them
 * again, and by decoding hand-written XML and damaged input. Most tests go through one helper that
 * checks the header and the decode before the values are compared. Where the format cannot hold a
 * value as given, the expected result is the nearest form the codec settles on, such as a clamped
 * date or a replaced byte. Input that cannot be kept decodes to an empty optional.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "CorvaneKit/Support/PlistCodec.h"

using namespace corvane;

namespace {

// A failed decode is recorded as a test failure and then yields a default value, so the caller can
// go on comparing without touching an empty optional.
PropertyValue roundTrip(const PropertyValue& value) {
    const auto bytes = PlistCodec::encodeBinary(value);
    EXPECT_TRUE(bytes.starts_with("bplist00"));
    auto decoded = PlistCodec::decode(bytes);
    EXPECT_TRUE(decoded.has_value());
    return decoded.value_or(PropertyValue());
}

std::string xml(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" )"
           R"("http://www.apple.com/DTDs/PropertyList-1.0.dtd"><plist version="1.0">)" +
           body + "</plist>";
}

// U+FFFD, the Unicode replacement character, in UTF-8.
const std::string replacement = "\xEF\xBF\xBD";

}  // namespace

TEST(PlistCodec, RoundTripsEveryKindOfValue) {
    // The last integer is 2^53 + 1, which a double cannot hold, so it would come back changed if
    // integers passed through floating point. The date 978307200 is the start of 2001 in UTC, the
    // zero point of property list dates.
    const PropertyValue value(PropertyValue::Dictionary{
        {"flags", PropertyValue::Array{true, false}},
        {"integers", PropertyValue::Array{0, -1, -5, std::numeric_limits<std::int64_t>::min(),
                                          std::numeric_limits<std::int64_t>::max(),
                                          std::int64_t{9'007'199'254'740'993}}},
        {"reals", PropertyValue::Array{1.5, -0.25, 1e300, 0.1}},
        {"texts", PropertyValue::Array{"", "plain", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA6"}},
        {"dates", PropertyValue::Array{Date(1'700'000'000.123), Date(0), Date(978'307'200),
                                       Date(1'800'000'000.000002)}},
        {"empty", PropertyValue::Array{PropertyValue::Array{}, PropertyValue::Dictionary{}}},
        {"nested", PropertyValue::Dictionary{{"k \xC3\xA9", PropertyValue::Dictionary{{"x", 1}}}}},
    });
    EXPECT_EQ(roundTrip(value), value);
}

TEST(PlistCodec, RoundTripsEveryWidthOfIntegerLengthAndReference) {
    PropertyValue::Array integers;
    // The pairs sit on both sides of the largest value that fits in one, two and four bytes.
    for (std::int64_t v :
         {std::int64_t{255}, std::int64_t{256}, std::int64_t{65'535}, std::int64_t{65'536},
          std::int64_t{4'294'967'295}, std::int64_t{4'294'967'296}, std::int64_t{-256}}) {
        integers.emplace_back(v);
    }
    PropertyValue::Dictionary wide;
    // The lengths run from 0 to 760 in steps of 40, past both the short length that fits in an
    // object's marker byte and the 255 that fits in a one-byte length.
    for (int i = 0; i < 20; ++i) wide.emplace("key" + std::to_string(i), std::string(i * 40, 'x'));
    PropertyValue::Array many;
    // The integers must all differ, since equal ones may be written once. 70,000 distinct objects
    // exceed 65,536, so two-byte references are no longer enough.
    for (int i = 0; i < 70'000; ++i) many.emplace_back(std::int64_t{1'000 + i});
    const PropertyValue value(PropertyValue::Dictionary{
        {"integers", integers},
        {"wide", wide},
        {"many", many},
        {"astral", "\xF0\x9F\x98\x80 and \xE6\x97\xA5\xE6\x9C\xAC " + std::string(40, 'y')},
    });
    EXPECT_EQ(roundTrip(value), value);
}

TEST(PlistCodec, WritesRepeatedTextsAndSmallIntegersOnce) {
    PropertyValue::Array repeated;
    for (int i = 0; i < 1'000; ++i) {
        repeated.emplace_back(PropertyValue::Dictionary{{"model", "claude-sonnet-4-5"}, {"n", 7}});
    }
    // The model text is 17 bytes, so writing it out 1000 times would take 17,000 bytes and by
    // itself break the limit of 16,000.
    const auto bytes = PlistCodec::encodeBinary(repeated);
    // Each element costs its dictionary and references, not its texts again.
    EXPECT_LT(bytes.size(), 1'000u * 16);
    EXPECT_EQ(PlistCodec::decode(bytes), PropertyValue(repeated));
}

TEST(PlistCodec, ReplacesNulAndInvalidUtf8InTextsAndKeys) {
    // The explicit lengths keep the embedded NUL, where a plain literal would end the string. Each
    // bad byte gets its own replacement: the cut-off sequence after "bad" yields one, and the
    // three-byte encoded surrogate yields three.
    const PropertyValue value(PropertyValue::Dictionary{
        {std::string("k\0ey", 4), std::string("a\0b\xFFz", 5)},
        {"bad\xC3", "\xED\xA0\x80"},
    });
    const PropertyValue expected(PropertyValue::Dictionary{
        {"k" + replacement + "ey", "a" + replacement + "b" + replacement + "z"},
        {"bad" + replacement, replacement + replacement + replacement},
    });
    EXPECT_EQ(roundTrip(value), expected);
}

TEST(PlistCodec, ClampsDatesToWhatAPropertyListDateHolds) {
    const double reference = 978'307'200;
    // Out-of-range and infinite dates go to the nearer limit, and NaN goes to the earliest. Within
    // the last second before 2001 the result is a whole second: -0.25 becomes 0 and -0.75 becomes
    // -1 relative to the reference. Further away fractions survive, though one microsecond comes
    // back as two.
    struct Case {
        const char* what;
        double seconds;
        double expected;
    } cases[] = {
        {"distant past", Date::distantPast().secondsSince1970,
         PlistCodec::earliestDate.secondsSince1970},
        {"distant future", Date::distantFuture().secondsSince1970,
         PlistCodec::latestDate.secondsSince1970},
        {"minus infinity", -INFINITY, PlistCodec::earliestDate.secondsSince1970},
        {"infinity", INFINITY, PlistCodec::latestDate.secondsSince1970},
        {"not a number", NAN, PlistCodec::earliestDate.secondsSince1970},
        {"just before 2001", reference - 0.25, reference},
        {"second before 2001", reference - 0.75, reference - 1},
        {"before 1970", -86'400.5, -86'400.5},
        {"odd microseconds", 1'700'000'000.000001, 1'700'000'000.000002},
    };
    for (const auto& c : cases) {
        const auto decoded = roundTrip(Date(c.seconds)).asDate();
        ASSERT_TRUE(decoded.has_value()) << c.what;
        EXPECT_EQ(decoded->secondsSince1970, c.expected) << c.what;
    }
}

TEST(PlistCodec, MillisecondDatesRoundTripExactly) {
    // The fixed seed gives the same dates on each run. The range, about 1938 to 2065, covers both
    // sides of 1970 and 2001, and equality is exact, so shifting to the 2001 reference and back
    // must not disturb a single bit.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> millis(-1'000'000'000'000, 3'000'000'000'000);
    PropertyValue::Array dates;
    for (int i = 0; i < 2000; ++i) dates.emplace_back(Date(double(millis(random)) / 1000));
    EXPECT_EQ(roundTrip(dates), PropertyValue(dates));
}

TEST(PlistCodec, ReadsOtherPropertyListFormats) {
    const auto decoded =
        PlistCodec::decode(xml("<dict><key>n</key><integer>-5</integer><key>r</key><real>2.5</real>"
                               "<key>b</key><true/><key>d</key><date>2001-01-01T00:00:10Z</date>"
                               "<key>s</key><string>x</string></dict>"));
    const PropertyValue expected(PropertyValue::Dictionary{
        {"n", -5}, {"r", 2.5}, {"b", true}, {"d", Date(978'307'210)}, {"s", "x"}});
    EXPECT_EQ(decoded, expected);
}

TEST(PlistCodec, RejectsKindsWeDoNotKeepAndGarbage) {
    // Where the data element sits decides the outcome. Directly in a dictionary, its key is
    // dropped and the rest is kept; at the root or in an array, even an array inside a dictionary,
    // the whole decode fails. The truncated case keeps the eight header bytes and four more, so it
    // looks like a binary list but has no trailer.
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<PropertyValue> expected;
    } cases[] = {
        {"data at the root", xml("<data>AAEC</data>"), std::nullopt},
        {"data in an array", xml("<array><integer>1</integer><data>AAEC</data></array>"),
         std::nullopt},
        {"data in a dictionary is left out",
         xml("<dict><key>a</key><data>AAEC</data><key>b</key><integer>2</integer></dict>"),
         PropertyValue(PropertyValue::Dictionary{{"b", 2}})},
        {"data deeper down", xml("<dict><key>a</key><array><data>AAEC</data></array></dict>"),
         std::nullopt},
        {"garbage", "not a property list at all", std::nullopt},
        {"empty", "", std::nullopt},
        {"truncated binary", PlistCodec::encodeBinary(PropertyValue::Array{1, "two"}).substr(0, 12),
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PlistCodec::decode(c.bytes), c.expected) << c.what;
}
