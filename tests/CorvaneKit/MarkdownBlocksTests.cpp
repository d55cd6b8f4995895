/*
 * Runs short Markdown texts through the line-based block parser and compares the complete list of
 * blocks, then checks heading levels and table cells on their own. Each ParseCase holds a text and
 * the blocks it must yield, in order, and one loop runs them all. When a comparison fails,
 * GoogleTest prints the blocks through PrintTo.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CorvaneKit/Summary/MarkdownBlocks.h"

namespace corvane::MarkdownBlocks {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Block;
// in the unnamed namespace below it would not be found. Rows are only counted, not printed.
void PrintTo(const Block& b, std::ostream* os) {
    *os << "{kind " << static_cast<int>(b.kind) << ", level " << b.level << ", \"" << b.text
        << "\", header [";
    // The bar after each cell keeps an empty one visible: the cells "a" and "" print as a||.
    for (const std::string& cell : b.header) *os << cell << '|';
    *os << "], " << b.rows.size() << " rows}";
}

}  // namespace corvane::MarkdownBlocks

namespace {

using namespace corvane;
using MarkdownBlocks::Block;
using Blocks = std::vector<Block>;
using Cells = std::vector<std::string>;

struct ParseCase {
    const char* name;
    std::string text;
    Blocks expected;
};

TEST(MarkdownBlocks, ParsesTheBlocksLineByLine) {
    // Near misses become other blocks: ---- is a paragraph, and * * * is a bullet with the text "*
    // *". A bullet loses its mark and one space, so "-   four" keeps two spaces. The first line of
    // a table is its header even when it is made of dashes. Later lines of dashes are dropped, but
    // | --- | | stays a row because one of its cells is empty.
    const std::vector<ParseCase> cases{
        {"empty text", "", {}},
        {"heading levels",
         "# One\n###### Six\n####### Seven",
         {Block::heading(1, "One"), Block::heading(6, "Six"), Block::paragraph("####### Seven")}},
        {"no space after the marks", "#Tag\n#", {Block::paragraph("#Tag #")}},
        {"closing marks stay", "## Title ##", {Block::heading(2, "Title ##")}},
        {"rules and look-alikes",
         "---\n***\n* * *\n----",
         {Block::rule(), Block::rule(), Block::bullet("* *"), Block::paragraph("----")}},
        {"bullets",
         "- one\n* two\n-three\n-   four",
         {Block::bullet("one"), Block::bullet("two"), Block::paragraph("-three"),
          Block::bullet("  four")}},
        {"paragraph lines join",
         "first\nsecond\n\nthird",
         {Block::paragraph("first second"), Block::paragraph("third")}},
        {"quote after paragraph and back",
         "text\n> quoted\n>\n> more\nplain",
         {Block::paragraph("text"), Block::quote("quoted\n\nmore"), Block::paragraph("plain")}},
        {"a quote may open with an empty line", ">\n> x", {Block::quote("\nx")}},
        {"blank line ends a quote", "> a\n\n> b", {Block::quote("a"), Block::quote("b")}},
        {"indented lines are trimmed",
         "    code\n\t- item",
         {Block::paragraph("code"), Block::bullet("item")}},
        {"table without header, open at the end",
         "| | |\n|---|---|\n| a | b |",
         {Block::table({}, {{"a", "b"}})}},
        {"table closes paragraphs and is closed by a line",
         "intro\n| H | I |\n| x | y |\nafter",
         {Block::paragraph("intro"), Block::table({"H", "I"}, {{"x", "y"}}),
          Block::paragraph("after")}},
        {"separators dropped, one with an empty cell kept",
         "| H | I |\n| :-- | --: |\n| x | y |\n|---|---|\n| --- | |",
         {Block::table({"H", "I"}, {{"x", "y"}, {"---", ""}})}},
        {"first line never a separator", "|---|\n| a |", {Block::table({"---"}, {{"a"}})}},
        {"CRLF reads like LF",
         "# Head\r\n\r\n- item\r\n| a | b |\r\n",
         {Block::heading(1, "Head"), Block::bullet("item"), Block::table({"a", "b"}, {})}},
        {"multi-byte characters pass whole",
         "# Café ✓\n| naïve | 日本 |\n> «quoted» 🙂",
         {Block::heading(1, "Café ✓"), Block::table({"naïve", "日本"}, {}),
          Block::quote("«quoted» 🙂")}},
        {"bytes that are not UTF-8 stay as they are",
         "- \xff\xfe\n\xc3",
         {Block::bullet("\xff\xfe"), Block::paragraph("\xc3")}},
    };
    // EXPECT_EQ lets the loop go on after a failure, and the name tells which case failed.
    for (const ParseCase& c : cases) EXPECT_EQ(MarkdownBlocks::parse(c.text), c.expected) << c.name;
}

TEST(MarkdownBlocks, HeadingLevelsAndTableCells) {
    EXPECT_EQ(MarkdownBlocks::headingLevel("### x"), 3);
    // A space must follow the marks; a tab or the end of the line gives no level.
    EXPECT_EQ(MarkdownBlocks::headingLevel("#\tx"), std::nullopt);
    EXPECT_EQ(MarkdownBlocks::headingLevel("###"), std::nullopt);
    EXPECT_EQ(MarkdownBlocks::tableCells("| a | b |"), (Cells{"a", "b"}));
    // One empty cell, not an empty list; a lone bar gives the same.
    EXPECT_EQ(MarkdownBlocks::tableCells("| |"), Cells{""});
    EXPECT_EQ(MarkdownBlocks::tableCells("|"), Cells{""});
    // A backslash does not escape a bar: the middle bar still splits the row, and the backslash
    // stays in the first cell.
    EXPECT_EQ(MarkdownBlocks::tableCells("| a \\| b |"), (Cells{"a \\", "b"}));
}

}  // namespace
