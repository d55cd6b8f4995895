/*
 * Runs one table of patch texts through CodexPatchReader::parse and compares the returned list of
 * path and kind with the expected one, order included. The rows cover header kinds, escaped line
 * breaks, quoting and input that yields no change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvaneKit/Parsers/CodexPatchReader.h"

using namespace corvane;

namespace {

using Kind = FileChange::Kind;

struct PatchCase {
    const char* name;
    std::string patch;
    std::vector<CodexPatchChange> expected;
};

}  // namespace

TEST(CodexPatchReader, ReadsTheFileHeaders) {
    // A move gives two entries: a.c stays edited and b.c is created. The two-character escape \n
    // splits lines only if the text holds no real line feed; otherwise it stays part of the path.
    // Paths that are empty once blanks and quotes are stripped give no entry.
    const PatchCase cases[] = {
        {"every header in patch order",
         "*** Begin Patch\n*** Update File: src/x.c\n@@\n-a\n+b\n*** Delete File: old.c\n"
         "*** Add File: new.c\n+x\n*** Update File: a.c\n*** Move to: b.c\n*** End Patch\n",
         {{"src/x.c", Kind::edited},
          {"old.c", Kind::deleted},
          {"new.c", Kind::created},
          {"a.c", Kind::edited},
          {"b.c", Kind::created}}},
        {"escaped line breaks and no real one",
         R"({"input":"*** Begin Patch\n*** Update File: src/x.c\n@@\n*** Delete File: old.c\n*** End Patch"})",
         {{"src/x.c", Kind::edited}, {"old.c", Kind::deleted}}},
        {"escaped breaks stay when a real line feed exists",
         "*** Update File: a.c\\n*** Delete File: b.c\n",
         {{"a.c\\n*** Delete File: b.c", Kind::edited}}},
        {"indented headers and quoted paths",
         "  \t*** Add File: \"dir/with space.txt\" \n*** Delete File: 'q.c'\n",
         {{"dir/with space.txt", Kind::created}, {"q.c", Kind::deleted}}},
        {"headers without a path", "*** Add File: \n*** Add File:\n", {}},
        {"paths of quotes alone", "*** Update File: \"\n*** Delete File: ''\n*** Move to: \"", {}},
        {"no headers at all", "just text\n\n*** Begin Patch\n", {}},
        {"empty patch", "", {}},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets later rows run after a mismatch, so the name tells which row failed.
        EXPECT_EQ(CodexPatchReader::parse(c.patch), c.expected) << c.name;
    }
}
