/*
 * Scans the patch text once, line by line, and compares each trimmed line with a table of header
 * prefixes. A match yields the rest of the line as a path together with the kind of change from
 * the table; other lines are passed over.
 */
#include "CorvaneKit/Parsers/CodexPatchReader.h"

#include <array>
#include <utility>

namespace corvane::CodexPatchReader {

namespace {

constexpr std::array<std::pair<std::string_view, FileChange::Kind>, 4> headers{{
    {"*** Add File: ", FileChange::Kind::created},
    {"*** Update File: ", FileChange::Kind::edited},
    {"*** Delete File: ", FileChange::Kind::deleted},
    {"*** Move to: ", FileChange::Kind::created},
}};

std::string_view trimming(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    // Text made of nothing but these characters ends here, so the last search below must find
    // something and the length cannot wrap around.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string unescapingLineBreaks(std::string_view patch) {
    std::string text;
    text.reserve(patch.size());
    for (std::size_t i = 0; i < patch.size(); ++i) {
        if (patch[i] == '\\' && i + 1 < patch.size() && patch[i + 1] == 'n') {
            text += '\n';
            ++i;
        } else {
            text += patch[i];
        }
    }
    return text;
}

}  // namespace

std::vector<CodexPatchChange> parse(std::string_view patch) {
    // Declared outside the branch because `patch` may become a view into it, which the loop reads
    // to its end.
    std::string unescaped;
    // A single real line feed is enough to leave escaped pairs as they are, since they may then
    // belong to a file's text.
    if (patch.find('\n') == std::string_view::npos && patch.find("\\n") != std::string_view::npos) {
        unescaped = unescapingLineBreaks(patch);
        patch = unescaped;
    }
    std::vector<CodexPatchChange> changes;
    while (!patch.empty()) {
        const auto end = patch.find('\n');
        const auto line = trimming(patch.substr(0, end), " \t");
        // A line feed at the very end leaves an empty rest, which ends the loop just as a last
        // line without one does.
        patch = end == std::string_view::npos ? std::string_view() : patch.substr(end + 1);
        for (const auto& [header, kind] : headers) {
            if (!line.starts_with(header)) continue;
            // A path of quotes alone names no file, like a header with nothing after it.
            const auto path = trimming(line.substr(header.size()), "\"' ");
            if (!path.empty()) changes.push_back({std::string(path), kind});
            break;
        }
    }
    return changes;
}

}  // namespace corvane::CodexPatchReader
