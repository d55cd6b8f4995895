/*
 * Checks the exact text produced for JSON values, in the indented and the compact form. Whole
 * strings are compared, so any change in spacing, key order, escaping or number format makes a
 * test fail.
 */
#include <gtest/gtest.h>

#include "CorvaneKit/Support/JSONWriter.h"

using namespace corvane;

TEST(JSONWriterPretty, IndentsTwoBlanksWithSpacedColonsAndNoFinalLineFeed) {
    // Keys go in as b, a, c and z before y, while the expected text has them sorted.
    const nlohmann::json value = {
        {"b", {{"path", "/tmp/x"}, {"empty", nlohmann::json::array()}}},
        {"a", nlohmann::json::array({1, {{"z", true}, {"y", nullptr}}})},
        {"c", nlohmann::json::object()},
    };
    EXPECT_EQ(JSONWriter::pretty(value),
              "{\n"
              "  \"a\" : [\n"
              "    1,\n"
              "    {\n"
              "      \"y\" : null,\n"
              "      \"z\" : true\n"
              "    }\n"
              "  ],\n"
              "  \"b\" : {\n"
              "    \"empty\" : [\n"
              "\n"
              "    ],\n"
              "    \"path\" : \"\\/tmp\\/x\"\n"
              "  },\n"
              "  \"c\" : {\n"
              "\n"
              "  }\n"
              "}");
    EXPECT_EQ(JSONWriter::pretty(nlohmann::json::array()), "[\n\n]");
    EXPECT_EQ(JSONWriter::pretty(7), "7");
}

TEST(JSONWriterNumbers, ShortestDigitsWithExponentsOnlyAtTheExtremes) {
    // 0.0001 stays plain and 0.00001 takes an exponent; 2^53 keeps its 16 digits, while 1e16 would
    // need 17.
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {3.0, "3"},
        {100000.0, "100000"},
        {-0.25, "-0.25"},
        {2.6180339887, "2.6180339887"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {9007199254740992.0, "9007199254740992"},
        {1e16, "1e+16"},
        {0.0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JSONWriter::compact(c.number), c.text) << c.number;
        EXPECT_EQ(JSONWriter::pretty(c.number), c.text) << c.number;
    }
    // JSON has no form for NaN, so even a nested one must throw.
    EXPECT_THROW(JSONWriter::pretty({{"x", std::nan("")}}), JSONWriteError);
}
