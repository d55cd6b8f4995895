// The monitor's small parts: watched-root lookup, project hashes and the indexing progress.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "CorvaneKit/Monitor/KeyedStore.h"
#include "CorvaneKit/Monitor/MonitorUpdate.h"
#include "CorvaneKit/Monitor/ProjectHashIndex.h"
#include "CorvaneKit/Monitor/RootSet.h"
#include "tests/TestSupport/TemporaryFolder.h"

namespace corvane {
namespace {

// A match needs a path separator right after the folder: /a/bc/d.jsonl begins with /a/b, but the
// next character is c. The folder itself is not inside, and a trailing slash on the folder makes
// no difference.
TEST(RootSet, APathIsInsideAFolderOnlyBelowIt) {
    EXPECT_TRUE(RootSet::isInside("/a/b/c.jsonl", "/a/b"));
    EXPECT_TRUE(RootSet::isInside("/a/b/c.jsonl", "/a/b/"));
    EXPECT_FALSE(RootSet::isInside("/a/bc/d.jsonl", "/a/b"));
    EXPECT_FALSE(RootSet::isInside("/a/b", "/a/b"));
    EXPECT_TRUE(RootSet::isInside("/a/b.jsonl", "/"));
    EXPECT_FALSE(RootSet::isInside("/", "/"));
}

// The two lookups differ. rootMatching takes the first root in assigned order, so the disabled /
// wins over the longer, enabled /logs. coversEnabled asks whether an enabled root holds the path,
// so the same path counts as covered through /logs.
TEST(RootSet, TheFirstRootHoldingAPathOwnsItEvenWhenDisabled) {
    RootSet roots;
    roots.assign(
        {{"/", AgentKind::codex, false, false}, {"/logs", AgentKind::claude, true, false}});
    const auto match = roots.rootMatching("/logs/a.jsonl");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->agent, AgentKind::codex);
    EXPECT_FALSE(match->isEnabled);
    EXPECT_TRUE(roots.coversEnabled("/logs/a.jsonl"));
    EXPECT_FALSE(roots.coversEnabled("/other/a.jsonl"));

    roots.assign({{"/", std::nullopt, true, false}});
    EXPECT_TRUE(roots.coversEnabled("/anything/at/all.jsonl"));
    // A relative path is not below a root, not even below /.
    EXPECT_FALSE(roots.rootMatching("relative.jsonl"));
}

TEST(RootSet, WatchesTheExistingEnabledFoldersInOrder) {
    test::TemporaryFolder home;
    const std::string b = home.makeFolder("b");
    const std::string a = home.makeFolder("a");
    home.makeFolder("off");
    RootSet roots;
    roots.assign({{b, std::nullopt, true, false},
                  {home.path("missing"), std::nullopt, true, false},
                  {home.path("off"), std::nullopt, false, false},
                  {a, std::nullopt, true, false}});
    // b was assigned first, yet a leads the result. The missing and the disabled folder drop out,
    // and it is the missing one that makes allEnabledExist false, as the disabled one exists.
    EXPECT_EQ(roots.watchRootPaths(), (std::vector<std::string>{a, b}));
    EXPECT_FALSE(roots.allEnabledExist());
}

TEST(RootSet, ATildeRootAndItsFullPathResolveAlike) {
    test::TemporaryFolder home;
    home.makeFolder(".claude/projects");
    std::filesystem::create_directory_symlink(home.path(".claude"), home.path("link"));
    ::setenv("HOME", home.root().c_str(), 1);
    // HOME must point at the temporary folder by now, as the tilde is resolved against it.
    const std::string viaTilde =
        RootSet::canonicalPath({"~/.claude/projects", AgentKind::claude, true, true});
    const std::string viaLink =
        RootSet::canonicalPath({home.path("link/projects"), std::nullopt, true, false});
    EXPECT_EQ(viaTilde, home.path(".claude/projects"));
    EXPECT_EQ(viaLink, viaTilde);
    // A path that does not exist comes back unchanged instead of failing.
    EXPECT_EQ(RootSet::canonicalPath({home.path("nowhere/x"), std::nullopt, true, false}),
              home.path("nowhere/x"));
}

TEST(ProjectHashIndex, FindsTheFoldersItHashed) {
    EXPECT_EQ(ProjectHashIndex::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    ProjectHashIndex index;
    const std::string hash = ProjectHashIndex::sha256Hex("/home/u/shop");
    EXPECT_EQ(index.find(hash), std::nullopt);
    index.add("/home/u/shop");
    // Adding the same folder twice leaves the lookup as it was.
    index.add("/home/u/shop");
    EXPECT_EQ(index.find(hash), "/home/u/shop");
    // These are the first digits of the hash of "abc", which sha256Hex computed but no add() put
    // into the index.
    EXPECT_EQ(index.find("ba7816bf"), std::nullopt);
}

TEST(KeyedStore, FindsReplacesAndRemovesByKey) {
    KeyedStore<int> store;
    int& one = store.put("one", 1);
    store.put("two", 2);
    store.put("three", 3);
    store.put("two", 22);
    EXPECT_EQ(store.size(), 3u);
    EXPECT_EQ(*store.find("two"), 22);
    // Enough values to make a plain vector reallocate, which would leave the reference from the
    // first put() dangling. The store must keep its values in place while it grows.
    for (int i = 0; i < 1000; ++i) store.put("more" + std::to_string(i), i);
    EXPECT_EQ(&one, store.find("one")) << "adding keeps references";

    // From here on the reference from the first put() must not be used. The last value moves into
    // the freed place, so a reference to that one does not survive the erase either.
    store.erase("one");
    store.erase("missing");
    EXPECT_FALSE(store.contains("one"));
    EXPECT_EQ(*store.find("three"), 3);
    EXPECT_EQ(*store.find("more999"), 999) << "the last value took the freed place";
    int sum = 0;
    for (int value : store) sum += value;
    // 22 and 3 are left of the first three values, and 0 to 999 add up to 499,500.
    EXPECT_EQ(sum, 22 + 3 + 999 * 1000 / 2);
}

TEST(IndexingProgress, FractionOfTheFilesDone) {
    // With no files at all the flag decides between 0 and 1, so 0 / 0 never shows up as a
    // fraction.
    EXPECT_EQ((IndexingProgress{0, 0, false}).fraction(), 0.0);
    EXPECT_EQ((IndexingProgress{0, 0, true}).fraction(), 1.0);
    EXPECT_EQ((IndexingProgress{30, 120, false}).fraction(), 0.25);
}

}  // namespace
}  // namespace corvane
