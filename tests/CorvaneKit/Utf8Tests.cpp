/*
 * Checks that sanitizedUtf8 passes well-formed text through and replaces broken sequences piece by
 * piece.
 */
#include <gtest/gtest.h>

#include "CorvaneKit/Support/Utf8.h"

using namespace corvane;

TEST(Utf8, ReplacesEachMaximalIllFormedSubpart) {
    // U+FFFD in UTF-8. A truncated but valid prefix such as E2 82 yields one of these; in E0 80 AF
    // the second byte cannot follow E0, so each byte yields its own, three in all.
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    } cases[] = {
        {"ascii", "plain text", "plain text"},
        {"multibyte", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"embedded NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"lone continuation", "a\x80z", "a" + r + "z"},
        {"truncated at end", "a\xE2\x82", "a" + r},
        {"truncated before ascii",
         "\xF0\x9F\x98"
         "A",
         r + "A"},
        {"overlong", "\xC0\xAF", r + r},
        {"overlong three bytes", "\xE0\x80\xAF", r + r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"invalid lead", "\xFF\xFE", r + r},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizedUtf8(c.input), c.expected) << c.what;
}
