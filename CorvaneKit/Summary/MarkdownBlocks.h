#pragma once
// Splits the small, line-based Markdown of the session summaries into blocks: headings,
// paragraphs, bullets, quotes, tables and rules. Block texts keep their inline Markdown; unknown
// syntax is paragraph text. Works on UTF-8 bytes: every marker is ASCII, so multi-byte characters
// pass through whole.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::MarkdownBlocks {

enum class Kind { heading, paragraph, bullet, quote, table, rule };

struct Block {
    Kind kind = Kind::paragraph;
    // Headings only: 1 to 6.
    int level = 0;
    // Still in inline Markdown; empty for tables and rules.
    std::string text;
    // Tables only; the header is empty when its row had no text.
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    static Block heading(int level, std::string text) {
        return {Kind::heading, level, std::move(text), {}, {}};
    }
    static Block paragraph(std::string text) {
        return {Kind::paragraph, 0, std::move(text), {}, {}};
    }
    static Block bullet(std::string text) { return {Kind::bullet, 0, std::move(text), {}, {}}; }
    static Block quote(std::string text) { return {Kind::quote, 0, std::move(text), {}, {}}; }
    static Block table(std::vector<std::string> header,
                       std::vector<std::vector<std::string>> rows) {
        return {Kind::table, 0, {}, std::move(header), std::move(rows)};
    }
    static Block rule() { return {Kind::rule, 0, {}, {}, {}}; }

    bool operator==(const Block&) const = default;
};

// The blocks in document order; line ends may be LF or CRLF.
std::vector<Block> parse(std::string_view text);
// 1 to 6 for "#" to "######" followed by a space, else none.
std::optional<int> headingLevel(std::string_view line);
// The trimmed cells of a table line, without its outer pipes; at least one.
std::vector<std::string> tableCells(std::string_view line);

}  // namespace corvane::MarkdownBlocks
