// Copies of a changed-file list share one buffer and still behave as separate values.

#include "CorvaneKit/Model/FileChangeList.h"

#include <gtest/gtest.h>

#include <functional>

#include "CorvaneKit/Support/Hashing.h"

namespace corvane {
namespace {

// Both tests share this one constant list, so a write that leaked through a copy would also spoil
// the comparisons of later loop steps and of the second test.
const FileChangeList twoFiles{{"/a.ts", FileChange::Kind::created, 1},
                              {"/b.ts", FileChange::Kind::edited, 2}};

TEST(FileChangeList, EveryChangeToACopyLeavesTheOriginalAsItWas) {
    // The changes cover different ways in: appending, the mutable index, the mutable iterator,
    // clearing and assigning. Each one must leave content that differs from twoFiles, or the
    // inequality check below would fail.
    const std::vector<std::function<void(FileChangeList&)>> changes{
        [](FileChangeList& l) {
            l.push_back({"/c.ts", FileChange::Kind::deleted, 1});
        },
        [](FileChangeList& l) { l.emplace_back(FileChange{"/c.ts"}); },
        [](FileChangeList& l) { l[0].edits = 9; },
        [](FileChangeList& l) { l.begin()->path = "/z.ts"; },
        [](FileChangeList& l) { l.clear(); },
        [](FileChangeList& l) { l = {}; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        FileChangeList copy = twoFiles;
        // Sharing is checked before the change, so the later check shows that the change itself
        // separated the buffers.
        EXPECT_TRUE(copy.sharesBufferWith(twoFiles));
        changes[i](copy);
        EXPECT_NE(copy, twoFiles) << "change " << i;
        EXPECT_FALSE(copy.sharesBufferWith(twoFiles)) << "change " << i;
        EXPECT_EQ(twoFiles.size(), 2u);
        EXPECT_EQ(twoFiles[0], (FileChange{"/a.ts", FileChange::Kind::created, 1}));
        EXPECT_EQ(twoFiles.back(), (FileChange{"/b.ts", FileChange::Kind::edited, 2}));
    }
}

TEST(FileChangeList, ListsAreEqualByContentWhateverTheirBuffers) {
    FileChangeList built;
    built.reserve(2);
    built.push_back({"/a.ts", FileChange::Kind::created, 1});
    built.push_back({"/b.ts", FileChange::Kind::edited, 2});
    EXPECT_FALSE(built.sharesBufferWith(twoFiles));
    EXPECT_EQ(built, twoFiles);
    EXPECT_EQ(hashValues(built), hashValues(twoFiles));

    // A cleared copy and a list that only reserved room both equal a default one, so capacity
    // takes no part in equality.
    FileChangeList emptied = twoFiles;
    emptied.clear();
    FileChangeList reserved;
    reserved.reserve(4);
    EXPECT_EQ(emptied, FileChangeList());
    EXPECT_EQ(reserved, FileChangeList());
    EXPECT_TRUE(reserved.empty());
}

}  // namespace
}  // namespace corvane
