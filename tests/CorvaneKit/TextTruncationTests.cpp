/*
 * Checks the text helpers for shortening, counting, trimming, collapsing white space and changing
 * case, and the splitting of paths. Lengths are counted in user-perceived characters, not bytes,
 * so the samples mix joined emoji, flags, combining marks and invalid UTF-8. Fixed tables cover
 * the named edge cases; the collapsing tests generate their texts and compare them with a plain
 * model built beside them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CorvaneKit/Support/PathComponents.h"
#include "CorvaneKit/Support/TextTruncation.h"
#include "CorvaneKit/Support/UnicodeText.h"

using namespace corvane;

namespace {
// A family of four joined by zero-width joiners: one character of 25 bytes.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
// Two regional indicators make one flag of 8 bytes. Flags set side by side must be paired from the
// left, or a cut could join halves of two countries.
const std::string germany = "\U0001F1E9\U0001F1EA";
const std::string france = "\U0001F1EB\U0001F1F7";
// A letter and a combining accent: two code points and 3 bytes, but one character.
const std::string eAcute = "e\u0301";
}  // namespace

struct TruncationCase {
    std::string text;
    int n;
    std::string expected;
};

TEST(Truncated, Table) {
    // The text is trimmed first, and the limit includes the ellipsis: "abcdef" at 4 keeps three
    // characters. Spaces before the ellipsis go, but line breaks stay, so "ab cdef" gives "ab…"
    // and "ab\ncdef" keeps its break. A limit of zero or less still yields "…" unless the trimmed
    // text is empty. Invalid bytes count one each and are kept. Their literal is split because
    // "ab" would otherwise be read as more hex digits.
    const TruncationCase cases[] = {
        {"  hello \n", 10, "hello"},
        {"hello", 5, "hello"},
        {"abcdef", 4, "abc…"},
        {"ab cdef", 4, "ab…"},
        {"ab\tcdef", 4, "ab…"},
        {"ab\u00A0cdef", 4, "ab…"},
        {"ab\ncdef", 4, "ab\n…"},
        {"ab\u2028cdef", 4, "ab\u2028…"},
        {"a\r\nbcd", 3, "a\r\n…"},
        {"abcdef", 1, "…"},
        {"a", 1, "a"},
        {"abc", 0, "…"},
        {"", 0, ""},
        {" \n\t ", 0, ""},
        {"abc", -3, "…"},
        {"", -3, ""},
        {"\u00A0\u2028\u3000hello\u2029\u0085", 10, "hello"},
        {family + family + "x", 3, family + family + "x"},
        {family + family + "x", 2, family + "…"},
        {germany + france + germany, 3, germany + france + germany},
        {germany + france + germany, 2, germany + "…"},
        {germany, 1, germany},
        {eAcute + eAcute + eAcute, 3, eAcute + eAcute + eAcute},
        {eAcute + eAcute + eAcute, 2, eAcute + "…"},
        {"\xff\xfe"
         "ab",
         3, "\xff\xfe…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncated(c.text, c.n), c.expected) << "text \"" << c.text << "\" n " << c.n;
        // Written over older, longer text, nothing of it may remain.
        std::string reused = "an earlier prompt, longer than any case " + family;
        assignTruncated(reused, c.text, c.n);
        EXPECT_EQ(reused, c.expected) << "text \"" << c.text << "\" n " << c.n;
    }
}

TEST(Truncated, ResultNeverExceedsTheLimit) {
    const std::string text = "word " + family + " " + germany + eAcute + "   tail of the text";
    // Starts at 1 because a limit of 0 still gives an ellipsis, one character over.
    for (int n = 1; n < 30; ++n) {
        EXPECT_LE(graphemeCount(truncated(text, n)), static_cast<std::size_t>(n)) << n;
    }
}

// Records keep thousands of shortened texts: each holds about its own size, not twice it.
TEST(Truncated, AShortenedTextHoldsNoSpareRoom) {
    const std::string prompt(10'000, 'p');
    // One target starts empty, the other with 20,000 bytes, whose storage must not be kept. The
    // result is 1,999 letters and a 3-byte ellipsis, 2,002 bytes in all; the margin of 64 leaves
    // room for rounding by the allocator.
    for (std::string out : {std::string(), std::string(20'000, 'x')}) {
        assignTruncated(out, prompt, 2'000);
        EXPECT_EQ(graphemeCount(out), 2'000u);
        EXPECT_LT(out.capacity(), out.size() + 64);
    }
}

TEST(UnicodeText, CountsUserPerceivedCharacters) {
    EXPECT_EQ(graphemeCount(""), 0u);
    // Five characters: the family, two flags, the accented letter, and the CR LF pair, which
    // counts as one.
    EXPECT_EQ(graphemeCount(family + germany + france + eAcute + "\r\n"), 5u);
    EXPECT_EQ(graphemePrefixLength(family + "x", 1), family.size());
    EXPECT_EQ(graphemePrefixLength("abc", 10), 3u);
    // A truncated sequence at the end must not be read past.
    EXPECT_EQ(graphemeCount("a\xE2\x82"), 3u);
}

TEST(UnicodeText, TrimsOnlyTheRequestedWhiteSpace) {
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\r\n\u00A0 x y\u2028\v"), "x y");
    // A newline is not removed here and also stops the trimming, so the spaces after it go and it
    // stays.
    EXPECT_EQ(trimmingWhitespace("\t\u3000x\n \u2000"), "x\n");
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \xff "), "\xff");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\u200B"),
              "\u200B");  // zero width space: not White_Space
}

TEST(UnicodeText, CollapsingMatchesSplittingAndJoiningOnEveryShortMix) {
    struct Piece {
        std::string bytes;
        bool isSpace;
    };
    const std::vector<Piece> pieces = {{"ab", false},     {" ", true},      {"\n\t", true},
                                       {"\u00A0", true},  {"\u2028", true}, {"\u00E9", false},
                                       {"\u200B", false}, {"\xff", false},  {"\x1f", false}};
    // Every text of up to four pieces, beside the words of its pieces joined by single spaces.
    std::vector<std::pair<std::string, std::string>> mixes = {{"", ""}};
    // Runs parallel to mixes and tells whether a text ends in white space after a word. The
    // joining space is owed until another word piece follows, so leading and trailing gaps leave
    // no trace.
    std::vector<bool> endsInGap = {false};
    for (int length = 0; length < 4; ++length) {
        std::vector<std::pair<std::string, std::string>> longer;
        std::vector<bool> longerGaps;
        for (std::size_t i = 0; i < mixes.size(); ++i) {
            for (const Piece& piece : pieces) {
                // Copies the pair, since the same shorter text is extended once by each of the
                // nine pieces.
                auto [text, expected] = mixes[i];
                text += piece.bytes;
                bool gap = endsInGap[i];
                if (piece.isSpace) {
                    gap = !expected.empty();
                } else {
                    if (gap) expected += ' ';
                    expected += piece.bytes;
                    gap = false;
                }
                longer.emplace_back(text, expected);
                longerGaps.push_back(gap);
            }
        }
        for (const auto& [text, expected] : longer) {
            ASSERT_EQ(collapsingWhitespace(text), expected) << text;
            // The same inside a larger text, written over its start.
            std::string framed = "<<" + text + ">>";
            // The range runs from offset 2 to just before the closing marks. Its collapsed words
            // are moved to the start and the string is cut there, so neither pair of marks
            // survives.
            collapseWhitespace(framed, 2, framed.size() - 2);
            ASSERT_EQ(framed, expected) << text;
        }
        mixes = std::move(longer);
        endsInGap = std::move(longerGaps);
    }
}

// Text is checked for white space in blocks of bytes: one mark at each offset of a longer text,
// and marks side by side across every block boundary.
TEST(UnicodeText, CollapsingFindsWhiteSpaceAtEveryOffset) {
    // A byte-by-byte model that knows ASCII white space alone, which is enough for the marks used
    // here. The byte 0xff fails the range test whether char is signed or not.
    const auto joinedWords = [](const std::string& text) {
        std::string words;
        bool gap = false;
        for (const char c : text) {
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                gap = !words.empty();
                continue;
            }
            if (gap) words += ' ';
            gap = false;
            words += c;
        }
        return words;
    };
    const std::vector<std::string> marks = {" ", "  ", "\t", " \n", "\r", "\xff", "\x01"};
    for (std::size_t length = 1; length <= 26; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const std::string& mark : marks) {
                std::string text(length, 'w');
                text.insert(at, mark);
                // Words single-spaced around the mark too.
                if (length > 8) text[length / 2 + (at <= length / 2 ? mark.size() : 0)] = ' ';
                ASSERT_EQ(collapsingWhitespace(text), joinedWords(text)) << '"' << text << '"';
            }
        }
    }
}

TEST(UnicodeText, CaseMapping) {
    EXPECT_EQ(lowercased("Claude-OPUS-5 \u00C9T\u00C9"), "claude-opus-5 \u00E9t\u00E9");
    // The rest of the word is lowered, not just the first letter raised; the next line shows the
    // same beyond ASCII.
    EXPECT_EQ(capitalized("oPUS"), "Opus");
    EXPECT_EQ(capitalized("\u00E9t\u00C9"), "\u00C9t\u00E9");
    EXPECT_EQ(capitalized(""), "");
    EXPECT_TRUE(startsWithNumber("5x"));
    EXPECT_TRUE(startsWithNumber("\u0665"));  // Arabic-Indic five
    EXPECT_FALSE(startsWithNumber("x5"));
    EXPECT_TRUE(startsWithLetter("\u00E9"));
    EXPECT_FALSE(startsWithLetter("4o"));
    EXPECT_FALSE(startsWithLetter(""));
}

TEST(PathComponents, Table) {
    struct Case {
        const char* path;
        const char* last;
        const char* parent;
    };
    // Trailing slashes are ignored and repeated ones count as one. The root is its own last
    // component and its own parent, so a loop climbing towards the root must stop when the path no
    // longer changes. A bare name has an empty parent.
    const Case cases[] = {
        {"/a/b/c.jsonl", "c.jsonl", "/a/b"},
        {"/a/b/", "b", "/a"},
        {"/a", "a", "/"},
        {"/", "/", "/"},
        {"///", "/", "/"},
        {"b", "b", ""},
        {"", "", ""},
        {"a//b", "b", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastComponent(c.path), c.last) << c.path;
        EXPECT_EQ(withoutLastComponent(c.path), c.parent) << c.path;
    }
}
