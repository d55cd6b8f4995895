/*
 * Splits text into blocks in one pass over its lines. parse trims each line, decides its kind from
 * its first characters and either adds a finished block or collects the line in an open paragraph,
 * quote or table. A line of another kind closes what is open before its own block is added, which
 * keeps document order. The collected lines are views into the input, and text is copied when a
 * block is built.
 */
#include "CorvaneKit/Summary/MarkdownBlocks.h"

#include <algorithm>

namespace corvane::MarkdownBlocks {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the same text, empty when there is nothing but blanks.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Every cell must be made of dashes and colons, as in "| --- | :-: |"; a single empty cell makes
// it an ordinary row.
bool isSeparatorRow(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) {
        return !cell.empty() && cell.find_first_not_of("-:") == std::string::npos;
    });
}

// Needs at least one line, and the first is taken as the header. closeTable ensures this by
// returning early on an empty list.
Block tableBlock(const std::vector<std::string_view>& lines) {
    std::vector<std::string> header = tableCells(lines.front());
    if (std::all_of(header.begin(), header.end(), [](const std::string& c) { return c.empty(); }))
        header.clear();
    std::vector<std::vector<std::string>> rows;
    // Separator rows are dropped wherever they stand after the first line, and rows may differ in
    // their number of cells.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> cells = tableCells(lines[i]);
        if (!isSeparatorRow(cells)) rows.push_back(std::move(cells));
    }
    return Block::table(std::move(header), std::move(rows));
}

// Needs at least one line, since it starts from the front.
std::string joined(const std::vector<std::string_view>& lines, char separator) {
    std::string out(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) (out += separator) += lines[i];
    return out;
}

}  // namespace

std::optional<int> headingLevel(std::string_view line) {
    std::size_t count = 0;
    while (count < line.size() && line[count] == '#') ++count;
    // "#tag", seven marks and a bare "##" are all refused. The size test must precede the index,
    // which would otherwise read past the end.
    if (count < 1 || count > 6 || count >= line.size() || line[count] != ' ') return std::nullopt;
    return static_cast<int>(count);
}

std::vector<std::string> tableCells(std::string_view line) {
    // "| a | b |" becomes " a | b " and then the cells "a" and "b". Without this step, the outer
    // pipes would add an empty cell at each end.
    if (line.starts_with('|')) line.remove_prefix(1);
    if (line.ends_with('|')) line.remove_suffix(1);
    std::vector<std::string> cells;
    for (std::size_t start = 0;;) {
        const std::size_t end = line.find('|', start);
        // At the last cell `end` is npos, and substr cuts the oversized length down to the rest of
        // the line.
        cells.emplace_back(trimmed(line.substr(start, end - start)));
        if (end == std::string_view::npos) return cells;
        start = end + 1;
    }
}

std::vector<Block> parse(std::string_view text) {
    std::vector<Block> blocks;
    // At most one of these holds lines at a time, because each kind of line closes the other two
    // before it is collected.
    std::vector<std::string_view> paragraph, quote, table;
    const auto closeParagraph = [&] {
        if (paragraph.empty()) return;
        blocks.push_back(Block::paragraph(joined(paragraph, ' ')));
        paragraph.clear();
    };
    const auto closeQuote = [&] {
        if (quote.empty()) return;
        blocks.push_back(Block::quote(joined(quote, '\n')));
        quote.clear();
    };
    const auto closeTable = [&] {
        if (table.empty()) return;
        blocks.push_back(tableBlock(table));
        table.clear();
    };

    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        // Steps over the line feed. Text that ends in one gives no extra empty line, as the loop
        // stops there.
        start = end + 1;
        // A CRLF file reads like an LF one.
        if (piece.ends_with('\r')) piece.remove_suffix(1);
        const std::string_view line = trimmed(piece);
        if (line.starts_with('|')) {
            closeParagraph();
            closeQuote();
            table.push_back(line);
            continue;
        }
        // Any line without a leading pipe ends the table, a blank one included.
        closeTable();
        if (line.empty()) {
            closeParagraph();
            closeQuote();
        } else if (line == "---" || line == "***") {
            closeParagraph();
            closeQuote();
            blocks.push_back(Block::rule());
        } else if (const auto level = headingLevel(line)) {
            closeParagraph();
            closeQuote();
            // The level equals the number of marks, so substr drops exactly those; "## Title"
            // gives level 2 and "Title".
            blocks.push_back(Block::heading(*level, std::string(trimmed(line.substr(*level)))));
        } else if (line.starts_with("- ") || line.starts_with("* ")) {
            closeParagraph();
            closeQuote();
            // One block for each line: indentation was trimmed away, and a plain line that follows
            // starts a paragraph of its own.
            blocks.push_back(Block::bullet(std::string(line.substr(2))));
        } else if (line.starts_with('>')) {
            closeParagraph();
            // A bare ">" adds an empty line, so "> a", ">", "> b" become one quote with a blank
            // line in the middle.
            quote.push_back(trimmed(line.substr(1)));
        } else {
            closeQuote();
            // Neighboring lines are later joined by a space, so "a" and "b" form the paragraph "a
            // b".
            paragraph.push_back(line);
        }
    }
    // The text may end inside an open block. The order of these calls does not matter, as no more
    // than one has lines.
    closeParagraph();
    closeQuote();
    closeTable();
    return blocks;
}

}  // namespace corvane::MarkdownBlocks
