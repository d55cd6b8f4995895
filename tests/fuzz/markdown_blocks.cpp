// Splitting a summary into blocks: texts stay UTF-8, heading levels stay 1 to 6, a table never has
// more cells than its lines have pipes, and a block written back as Markdown reads as itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CorvaneKit/Summary/MarkdownBlocks.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace corvane;
using MarkdownBlocks::Block;
using MarkdownBlocks::Kind;

namespace {

// Every line ends in CRLF, so a text that itself ends in a carriage return keeps it.
void appendLine(std::string& out, std::string_view line) { (out += line) += "\r\n"; }

void appendRow(std::string& out, const std::vector<std::string>& cells) {
    std::string line = "|";
    for (const std::string& cell : cells) (line += ' ') += cell + " |";
    appendLine(out, line);
}

std::string markdown(const Block& block) {
    std::string out;
    switch (block.kind) {
        case Kind::heading:
            appendLine(out,
                       std::string(static_cast<std::size_t>(block.level), '#') + ' ' + block.text);
            break;
        case Kind::paragraph:
            appendLine(out, block.text);
            break;
        case Kind::bullet:
            appendLine(out, "- " + block.text);
            break;
        case Kind::quote:
            for (std::size_t start = 0;;) {
                const std::size_t end = block.text.find('\n', start);
                appendLine(out, "> " + block.text.substr(start, end - start));
                if (end == std::string::npos) break;
                start = end + 1;
            }
            break;
        case Kind::table:
            appendRow(out, block.header.empty() ? std::vector<std::string>{""} : block.header);
            for (const auto& row : block.rows) appendRow(out, row);
            break;
        case Kind::rule:
            appendLine(out, "---");
            break;
    }
    return out;
}

// A paragraph whose first line was a bare "-", "*" or "#"… reads back as a bullet or heading once
// its lines are joined with spaces; any other block reads back as itself.
bool readsBackAsItself(const Block& block) {
    if (block.kind != Kind::paragraph) return true;
    const std::string_view text = block.text;
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return true;
    const std::string_view first = text.substr(0, space);
    return first != "-" && first != "*" && !MarkdownBlocks::headingLevel(block.text);
}

std::size_t cellCount(const Block& block) {
    std::size_t count = block.header.size();
    for (const auto& row : block.rows) {
        FUZZ_CHECK(!row.empty());
        count += row.size();
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::bytes(data, size);
    const bool wellFormed = isWellFormedUtf8(text);
    std::size_t cells = 0;
    for (const Block& block : MarkdownBlocks::parse(text)) {
        if (wellFormed) {
            fuzz::checkText(block.text);
            for (const auto& cell : block.header) fuzz::checkText(cell);
            for (const auto& row : block.rows)
                for (const auto& cell : row) fuzz::checkText(cell);
        }
        switch (block.kind) {
            case Kind::heading:
                FUZZ_CHECK(block.level >= 1 && block.level <= 6);
                [[fallthrough]];
            case Kind::paragraph:
            case Kind::bullet:
                FUZZ_CHECK(!block.text.empty() && block.text.find('\n') == std::string::npos);
                break;
            case Kind::quote:
                break;
            case Kind::table:
                FUZZ_CHECK(block.text.empty());
                cells += cellCount(block);
                break;
            case Kind::rule:
                FUZZ_CHECK(block.text.empty());
                break;
        }
        if (block.kind != Kind::heading) FUZZ_CHECK(block.level == 0);
        if (block.kind != Kind::table) FUZZ_CHECK(block.header.empty() && block.rows.empty());
        if (readsBackAsItself(block))
            FUZZ_CHECK(MarkdownBlocks::parse(markdown(block)) == std::vector<Block>{block});
    }
    FUZZ_CHECK(cells <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')));
    return 0;
}
