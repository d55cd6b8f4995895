#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "CorvaneKit/Logs/JSONAccessors.h"
#include "CorvaneKit/Logs/JSONLineScanner.h"

using namespace corvane;

namespace {

struct ScanCase {
    const char* name;
    std::string line;
    std::optional<std::string> type;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class TopLevelType : public ::testing::TestWithParam<ScanCase> {};

const ScanCase scanCases[] = {
    {"plain", R"({"type":"user"})", "user"},
    {"last member", R"({"a":1,"b":[1,2],"c":{"d":null},"type":"progress"})", "progress"},
    {"nested type first", R"({"message":{"type":"assistant","x":[{"type":"t"}]},"type":"user"})",
     "user"},
    {"brackets and escaped quote in an earlier string",
     R"({"text":"{[\"}]\\","more":"\\\"{","type":"user"})", "user"},
    {"key inside a string value", R"({"note":"\"type\":\"fake\"","type":"user"})", "user"},
    {"key as a value", R"({"a":"type","type":"real"})", "real"},
    {"key inside a nested string", R"({"m":{"s":"\",\"type\":\"fake"},"type":"user"})", "user"},
    {"longer and shorter names", R"({"types":"a","typ":"b","type":"c"})", "c"},
    {"white space around the colon", "{ \"type\" \t:\r\n \"user\" }", "user"},
    {"white space before the brace", " \t\r\n{\"type\":\"user\"}", "user"},
    {"other leading byte", "x{\"type\":\"user\"}", std::nullopt},
    {"top-level array", R"([{"type":"user"}])", std::nullopt},
    {"first duplicate decides", R"({"type":"user","type":"assistant"})", "user"},
    {"number", R"({"type":5})", std::nullopt},
    {"number before a string of the same name", R"({"type":5,"type":"user"})", std::nullopt},
    {"object", R"({"type":{"type":"user"},"type":"user"})", std::nullopt},
    {"true", R"({"type":true})", std::nullopt},
    {"null", R"({"type":null,"type":"user"})", std::nullopt},
    {"escaped name", R"({"\u0074ype":"user"})", std::nullopt},
    {"escaped name then plain", R"({"t\u0079pe":"no","type":"yes"})", "yes"},
    {"escaped quote in value", R"({"type":"a\"b"})", "a\"b"},
    {"unicode escapes", R"({"type":"caf\u00e9 \ud83d\ude00"})", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    {"escaped backslash before the closing quote", R"({"type":"a\\"})", "a\\"},
    {"invalid escape", R"({"type":"a\x"})", std::nullopt},
    {"lone surrogate", R"({"type":"\ud800"})", std::nullopt},
    {"raw multibyte kept", "{\"type\":\"\xE2\x82\xAC\"}", "\xE2\x82\xAC"},
    {"invalid byte replaced",
     "{\"type\":\"a\xFF"
     "b\"}",
     "a\xEF\xBF\xBD"
     "b"},
    {"cut sequence replaced once", "{\"type\":\"\xF0\x9F\x98x\"}", "\xEF\xBF\xBDx"},
    {"surrogate encoding replaced per byte", "{\"type\":\"\xED\xA0\x80\"}",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"cut after the value", R"({"type":"user","message":{"content":"unfinis)", "user"},
    {"cut inside the value", R"({"type":"us)", std::nullopt},
    {"cut inside the value after a backslash", R"({"type":"us\")", std::nullopt},
    {"cut before the colon", R"({"type")", std::nullopt},
    {"cut after the colon", R"({"type":  )", std::nullopt},
    {"cut inside an earlier string", R"({"a":"b)", std::nullopt},
    {"object ends first", R"({"a":1} {"type":"user"})", std::nullopt},
    {"missing", R"({"a":{"type":"user"}})", std::nullopt},
    {"empty object", "{}", std::nullopt},
    {"lone brace", "{", std::nullopt},
    {"empty", "", std::nullopt},
    {"white space only", " \r\n", std::nullopt},
    {"carriage return at the end", "{\"type\":\"user\"}\r", "user"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TopLevelType, ::testing::ValuesIn(scanCases));

TEST_P(TopLevelType, Scan) {
    const ScanCase& c = GetParam();
    EXPECT_EQ(JSONLineScanner::topLevelString("type", c.line), c.type);
}

}  // namespace

TEST(JSONLineScanner, FindsOtherKeys) {
    const std::string line = R"({"type":"user","sessionId":"abc-1","cwd":"/x"})";
    EXPECT_EQ(JSONLineScanner::topLevelString("sessionId", line), "abc-1");
    EXPECT_EQ(JSONLineScanner::topLevelString("cwd", line), "/x");
    EXPECT_EQ(JSONLineScanner::topLevelString("", R"({"":"empty name"})"), "empty name");
}

TEST(JSONLineScanner, LongStringsWithEscapesAtEveryAlignment) {
    // Quotes and backslash runs land on every position of the vector blocks.
    std::string body, decoded = "x";
    for (std::size_t i = 0; i < 40; ++i) {
        body += std::string(i, 'x') + "\\\"" + "\\\\";
        decoded += std::string(i, 'x') + "\"\\";
    }
    for (std::size_t pad = 0; pad < 130; ++pad) {
        SCOPED_TRACE(pad);
        const std::string line = "{\"p\":\"" + std::string(pad, ' ') + "\",\"text\":\"" + body +
                                 "\",\"nested\":{\"a\":[\"" + body + "\",{}]},\"type\":\"x" + body +
                                 "\"}";
        EXPECT_EQ(JSONLineScanner::topLevelString("type", line), decoded);
    }
}

TEST(JSONLineScanner, DeepNestingIsWalkedNotParsed) {
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    EXPECT_EQ(JSONLineScanner::topLevelString("type", "{\"a\":" + deep + ",\"type\":\"ok\"}"),
              "ok");
}

namespace {

simdjson::padded_string padded(std::string_view text) { return simdjson::padded_string(text); }

}  // namespace

TEST(JSONLineScanner, ObjectParsesWholeLinesOnly) {
    simdjson::dom::parser parser;
    auto ok = padded(R"({"type":"user","n":1})"
                     "\r");
    EXPECT_TRUE(JSONLineScanner::object(parser, ok).has_value());
    for (const char* bad :
         {"[1,2]", "\"text\"", "{\"type\":\"user\",", "{\"a\":1} x", "", "{\"a\":\"\xFF\"}"}) {
        SCOPED_TRACE(bad);
        auto line = padded(bad);
        EXPECT_FALSE(JSONLineScanner::object(parser, line).has_value());
    }
}

TEST(JSONLineScanner, ObjectCopiesALineWithoutPadding) {
    simdjson::dom::parser parser;
    const std::string text = R"({"n":7})";
    // Claims no bytes after the line: the parser must not read past it in place.
    const simdjson::padded_string_view tight(text.data(), text.size(), text.size());
    const auto object = JSONLineScanner::object(parser, tight);
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(jsonInt("n", *object), 7);
}

namespace {

class Accessors : public ::testing::Test {
protected:
    simdjson::dom::object parse(std::string_view json) {
        json_ = simdjson::padded_string(json);
        return parser_.parse(json_).get_object().value();
    }
    simdjson::dom::parser parser_;
    simdjson::padded_string json_;
};

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

}  // namespace

TEST_F(Accessors, IntReadsNumbersBooleansAndDecimalTexts) {
    const auto o = parse(R"({
        "s42": "42", "spaced": "4 2", "plus": "+7", "minus": "-7", "plusMinus": "+-7",
        "plusOnly": "+", "emptyText": "", "fraction": "1.5", "leading": " 4",
        "tooBig": "9223372036854775808", "largest": "9223372036854775807",
        "d39": 3.9, "dm39": -3.9, "t": true, "f": false, "e19": 1e19, "em19": -1e19,
        "two63": 9223372036854775808.0, "u64": 18446744073709551615, "i64": -9223372036854775808,
        "null": null, "obj": {}, "arr": [1], "n": 12})");
    const std::pair<const char*, std::int64_t> cases[] = {
        {"s42", 42},
        {"spaced", 0},
        {"plus", 7},
        {"minus", -7},
        {"plusMinus", 0},
        {"plusOnly", 0},
        {"emptyText", 0},
        {"fraction", 0},
        {"leading", 0},
        {"tooBig", 0},
        {"largest", int64Max},
        {"d39", 3},
        {"dm39", -3},
        {"t", 1},
        {"f", 0},
        {"e19", int64Max},
        {"em19", int64Min},
        {"two63", int64Max},
        {"u64", int64Max},
        {"i64", int64Min},
        {"null", 0},
        {"obj", 0},
        {"arr", 0},
        {"missing", 0},
        {"n", 12},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(jsonInt(key, o), expected) << key;
}

TEST_F(Accessors, BoolIsTrueForTrueAndNonZeroNumbers) {
    const auto o = parse(R"({"t": true, "f": false, "one": 1, "zero": 0, "neg": -1, "half": 0.5,
        "zeroReal": 0.0, "big": 18446744073709551615, "text": "true", "null": null, "obj": {}})");
    const std::pair<const char*, bool> cases[] = {
        {"t", true},     {"f", false},    {"one", true},       {"zero", false},
        {"neg", true},   {"half", true},  {"zeroReal", false}, {"big", true},
        {"text", false}, {"null", false}, {"obj", false},      {"missing", false},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(jsonBool(key, o), expected) << key;
}

TEST_F(Accessors, StringDictionaryAndArrayAcceptOnlyTheirType) {
    const auto o = parse(R"({"s": "x\ny", "n": 5, "null": null, "o": {"k": 1}, "a": [1, "two"],
        "dup": "first", "dup": "second"})");
    EXPECT_EQ(jsonString("s", o), "x\ny");
    EXPECT_EQ(jsonString("n", o), std::nullopt);
    EXPECT_EQ(jsonString("null", o), std::nullopt);
    EXPECT_EQ(jsonString("missing", o), std::nullopt);
    EXPECT_EQ(jsonString("dup", o), "first");

    ASSERT_TRUE(jsonDictionary("o", o).has_value());
    EXPECT_EQ(jsonInt("k", *jsonDictionary("o", o)), 1);
    EXPECT_FALSE(jsonDictionary("a", o).has_value());
    EXPECT_FALSE(jsonDictionary("null", o).has_value());

    ASSERT_TRUE(jsonArray("a", o).has_value());
    EXPECT_EQ(jsonArray("a", o)->size(), 2u);
    EXPECT_FALSE(jsonArray("o", o).has_value());
    EXPECT_FALSE(jsonArray("s", o).has_value());
    EXPECT_FALSE(jsonArray("missing", o).has_value());
}
