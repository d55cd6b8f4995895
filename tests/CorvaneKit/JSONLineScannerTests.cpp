/*
 * Tests reading one top-level string from a JSON line without parsing it, parsing a whole line,
 * and the typed accessors on the parsed object. Hand-written lines fix the rules for
 * topLevelString first. Later, a seeded generator makes random lines, and referenceScan works out
 * the expected raw value of each one byte by byte. That value is compared as it is with the walk
 * built without AVX2, and after decoding with topLevelString, so a change to the scanning rules
 * has to be made in referenceScan too.
 */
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

// googletest finds this overload by argument-dependent lookup and shows the case name in place of
// a dump of the struct.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class TopLevelType : public ::testing::TestWithParam<ScanCase> {};

// The first member whose name is written plainly as the key decides, even if its value is no
// string: {"type":5,"type":"user"} yields nothing. A name spelled with escapes is passed over, so
// a later plain one can still win. Literals such as "a\xFF" "b" are split because a hex escape
// would otherwise swallow the b.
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
    // Round i adds i plain bytes, an escaped quote and an escaped backslash: i + 4 raw bytes that
    // decode to i + 2. The decoded text starts with one x more because the line below puts an x
    // before the body.
    for (std::size_t i = 0; i < 40; ++i) {
        body += std::string(i, 'x') + "\\\"" + "\\\\";
        decoded += std::string(i, 'x') + "\"\\";
    }
    // Each step moves all later bytes by one, so 130 steps cover every offset in a 64-byte block
    // at least twice.
    for (std::size_t pad = 0; pad < 130; ++pad) {
        SCOPED_TRACE(pad);
        const std::string line = "{\"p\":\"" + std::string(pad, ' ') + "\",\"text\":\"" + body +
                                 "\",\"nested\":{\"a\":[\"" + body + "\",{}]},\"type\":\"x" + body +
                                 "\"}";
        EXPECT_EQ(JSONLineScanner::topLevelString("type", line), decoded);
    }
}

TEST(JSONLineScanner, DeepNestingIsWalkedNotParsed) {
    // simdjson refuses documents nested deeper than 1024 levels by default, and recursion this
    // deep could exhaust the stack. Finding the member after 100,000 brackets therefore needs a
    // plain depth count.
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
    // The last text holds a byte that is not UTF-8. A full parse must refuse it, whereas
    // topLevelString replaces such a byte with U+FFFD.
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
    // The returned object points into the document owned by parser_, so a second call in the same
    // test invalidates the first result. Text that is malformed or not an object makes value()
    // throw, which fails the test.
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
    // Text counts only as one optional sign followed by digits that fit; anything else gives 0.
    // Numbers behave differently when out of range: 9223372036854775808 gives 0 as text but
    // int64Max as a number. Fractions are cut toward zero, so -3.9 gives -3.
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
    // 0.5 must be true, so a real number is compared with zero before any cut to an integer. The
    // text "true" is still false.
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

    // ASSERT ends the test here if the optional is empty, since the next line dereferences it.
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

// ---- The block walk against a byte-by-byte transcription of the rules, on generated lines.

#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace baselineWalk {
// Selects the variant without AVX2 for this one inclusion, and the namespace keeps its names
// apart. Standard headers are included above, outside the namespace, because one first included
// inside would declare its contents there.
#define CORVANE_SCAN_AVX2 0
#include "CorvaneKit/Logs/JSONLineScannerWalk.inl"
#undef CORVANE_SCAN_AVX2
}  // namespace baselineWalk

namespace {

// The value of the first top-level member named `key` with its quotes, found one byte at a time.
std::optional<std::string_view> referenceScan(std::string_view key, std::string_view line) {
    constexpr auto npos = std::string_view::npos;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const std::size_t n = line.size();
    // Returns the index of the closing quote, or npos if the line ends first. The byte after a
    // backslash is skipped unread, so in "a\\" the second backslash cannot escape the quote.
    const auto stringEnd = [&](std::size_t open, bool& escaped) {
        escaped = false;
        for (std::size_t j = open + 1; j < n; ++j) {
            if (line[j] == '\\') {
                escaped = true;
                ++j;
            } else if (line[j] == '"') {
                return j;
            }
        }
        return npos;
    };
    std::size_t i = 0;
    while (i < n && space(line[i])) ++i;
    if (i == n || line[i] != '{' || i + 1 == n) return std::nullopt;
    ++i;
    // Both bracket kinds share one count and are not matched against each other, so [} counts as
    // closed.
    std::size_t depth = 1;
    bool expectingKey = true;
    while (i < n) {
        const char c = line[i];
        if (c == '"') {
            bool escaped = false;
            const std::size_t close = stringEnd(i, escaped);
            if (close == npos) return std::nullopt;
            // Strings in nested values or in value position are skipped whole, which keeps the
            // brackets, commas and colons inside them from being counted.
            if (depth != 1 || !expectingKey) {
                i = close + 1;
                continue;
            }
            // Names are compared as raw bytes, so one containing a backslash never matches, not
            // even a key spelled with the same escape.
            const bool match = !escaped && line.substr(i + 1, close - i - 1) == key;
            // The next colon is taken wherever it stands, as the noise lines need: {"ab"x:"b"}
            // yields "b" for the key ab.
            const std::size_t colon = line.find(':', close + 1);
            if (colon == npos) return std::nullopt;
            std::size_t v = colon + 1;
            while (v < n && space(line[v])) ++v;
            if (v == n) return std::nullopt;
            if (match) {
                if (line[v] != '"') return std::nullopt;
                const std::size_t valueEnd = stringEnd(v, escaped);
                if (valueEnd == npos) return std::nullopt;
                return line.substr(v, valueEnd - v + 1);
            }
            expectingKey = false;
            // Goes back to the loop at the value's first byte, so an opening bracket there still
            // raises the depth and a string is skipped as a value.
            i = v;
            continue;
        }
        if (c == ',') {
            if (depth == 1) expectingKey = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // The top-level object ends here, and whatever follows it on the line is ignored.
            if (depth == 1) return std::nullopt;
            --depth;
        }
        ++i;
    }
    return std::nullopt;
}

class LineGenerator {
public:
    explicit LineGenerator(std::uint32_t seed) : random_(seed) {}

    // Arbitrary bytes of the kinds the walk reacts to, after an opening brace.
    std::string noise() {
        // Repeated characters come up more often. The end of the literal is a tab followed by the
        // letters a and b.
        static constexpr std::string_view alphabet = "{}[]\"\"\"\\\\,,:: \tab";
        std::string line = "{";
        for (std::size_t n = pick(300); n > 0; --n) {
            line += pick(6) == 0 ? std::string("\"ab\":")
                                 : std::string(1, alphabet[pick(alphabet.size())]);
        }
        return line;
    }

    // A valid object, sometimes cut short.
    std::string json() {
        std::string line;
        object(line, 0);
        // Leaves any length from zero to the whole line, so the result can be empty.
        if (pick(4) == 0) line.resize(pick(line.size() + 1));
        return line;
    }

private:
    // Gives 0 to n - 1. The standard fixes the output of mt19937 but not that of its
    // distributions, so the remainder keeps the lines the same with every library.
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : random_() % n; }

    void space(std::string& out) {
        static constexpr std::string_view spaces[] = {"", "", "", " ", "\t", "\r\n ", "  "};
        out += spaces[pick(std::size(spaces))];
    }

    void string(std::string& out) {
        static constexpr std::string_view pieces[] = {"a", "b", "ab",  "\\\"",    "\\\\",
                                                      "{", "}", "[",   "]",       ",",
                                                      ":", " ", "\\n", "\\u0041", "\"ab\":"};
        out += '"';
        const std::size_t length = pick(5) == 0 ? pick(200) : pick(8);
        for (std::size_t n = 0; n < length; ++n) {
            const std::string_view piece = pieces[pick(std::size(pieces))];
            // Escaping the quotes keeps the string valid while its content still looks like a
            // member name to a careless scan.
            out += piece == "\"ab\":" ? "\\\"ab\\\":" : piece;
        }
        out += '"';
    }

    void value(std::string& out, int depth) {
        // Values deeper than 4 are scalars only, which ends the recursion: at most six brackets
        // are open at once, counting the outermost.
        switch (depth > 4 ? pick(3) : pick(6)) {
            case 0:
                string(out);
                break;
            case 1:
                out += std::to_string(pick(100000));
                break;
            case 2:
                out += pick(2) ? "true" : "null";
                break;
            case 3:
            case 4:
                object(out, depth + 1);
                break;
            default: {
                out += '[';
                for (std::size_t n = pick(4); n > 0; --n) {
                    space(out);
                    value(out, depth + 1);
                    if (n > 1) out += ',';
                }
                out += ']';
            }
        }
    }

    void object(std::string& out, int depth) {
        // The last name spells ab with an escape and must not match ab. Names are drawn
        // independently, so duplicates occur.
        static constexpr std::string_view keys[] = {"\"ab\"", "\"a\"", "\"abc\"", "\"x\"",
                                                    "\"a\\u0062\""};
        out += '{';
        for (std::size_t n = pick(6); n > 0; --n) {
            space(out);
            out += keys[pick(std::size(keys))];
            space(out);
            out += ':';
            space(out);
            value(out, depth);
            space(out);
            if (n > 1) out += ',';
        }
        out += '}';
    }

    std::mt19937 random_;
};

// What topLevelString should answer for the raw value the reference found.
std::optional<std::string> decoded(std::optional<std::string_view> quoted) {
    if (!quoted) return std::nullopt;
    const std::string_view body = quoted->substr(1, quoted->size() - 2);
    // Text without a backslash is returned unparsed, so a raw tab survives. With a backslash the
    // parser decides, and a bad escape or raw tab gives nullopt.
    if (body.find('\\') == std::string_view::npos) return std::string(body);
    simdjson::dom::parser parser;
    std::string_view text;
    // The true argument lets simdjson copy the text into a padded buffer, since the view ends
    // inside a line that promises no padding.
    if (parser.parse(quoted->data(), quoted->size(), true).get_string().get(text))
        return std::nullopt;
    // The view points into the local parser, so the text is copied before that is destroyed.
    return std::string(text);
}

}  // namespace

TEST(JSONLineScanner, AgreesWithTheByteWalkOnGeneratedLines) {
    LineGenerator generate(7);
    for (int i = 0; i < 40000; ++i) {
        const std::string line = i % 2 ? generate.json() : generate.noise();
        // The second key contains a backslash, so nothing may ever be found for it.
        for (const std::string_view key : {"ab", "a\\u0062"}) {
            const auto expected = referenceScan(key, line);
            ASSERT_EQ(JSONLineScanner::topLevelString(key, line), decoded(expected)) << line;
            // The walk starts just after the opening brace, so the line needs that brace and at
            // least one more byte. It returns the raw value with its quotes, hence the comparison
            // with the undecoded result.
            if (line.size() > 1) {
                const char* end = line.data() + line.size();
                ASSERT_EQ(baselineWalk::findTopLevelString(key, line.data() + 1, end), expected)
                    << line;
            }
        }
    }
}
