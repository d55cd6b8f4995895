#pragma once
// Reads which files a Codex apply_patch call touches from the file headers of its patch text.

#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Model/RecordParts.h"

namespace corvane {

struct CodexPatchChange {
    std::string path;
    FileChange::Kind kind = FileChange::Kind::edited;

    bool operator==(const CodexPatchChange&) const = default;
};

namespace CodexPatchReader {

// One entry per add, update, delete or move-to header, in patch order; a move's target counts as
// created. A patch whose line breaks all arrived escaped ("\n" as two characters) is read as if
// they were real. Paths lose the quotes and spaces around them.
std::vector<CodexPatchChange> parse(std::string_view patch);

}  // namespace CodexPatchReader

}  // namespace corvane
