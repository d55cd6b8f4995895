/*
 * Checks the folders that are watched for agent logs: the built-in list, the JSON form of one root
 * and of a whole list, tilde expansion and the test for existence. Decoding is strict in both
 * forms, but a single root reports failure by throwing, while the list functions return an empty
 * optional. Paths are compared as plain text except in the last test, which makes real files in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CorvaneKit/Monitor/WatchedRoot.h"
#include "CorvaneKit/Support/HomeFolder.h"
#include "tests/TestSupport/TemporaryFolder.h"

using namespace corvane;

TEST(WatchedRoot, DefaultsAreTheSixBuiltInRootsUnderTheHomeFolder) {
    // The home folder is passed in, so the expected paths do not depend on the account running the
    // tests. The comparison covers order as well as content.
    const auto roots = WatchedRoot::defaults("/home/a");
    const std::vector<WatchedRoot> expected{
        {"/home/a/.claude/projects", AgentKind::claude, true, true},
        {"/home/a/.config/claude/projects", AgentKind::claude, true, true},
        {"/home/a/.codex/sessions", AgentKind::codex, true, true},
        {"/home/a/.codex/archived_sessions", AgentKind::codex, true, true},
        {"/home/a/.gemini/tmp", AgentKind::gemini, true, true},
        {"/home/a/.gemini/antigravity-cli", AgentKind::gemini, true, true},
    };
    EXPECT_EQ(roots, expected);
    EXPECT_EQ(roots.front().id(), "/home/a/.claude/projects");
}

TEST(WatchedRoot, EncodesItsKeysInOrderAndLeavesAnAbsentAgentOut) {
    const WatchedRoot claude{"~/logs", AgentKind::claude, true, false};
    // Comparing the dumped text fixes the key order, which a comparison of parsed objects would
    // not notice. An absent agent drops its key instead of writing null.
    EXPECT_EQ(claude.toJSON().dump(),
              R"({"path":"~/logs","agent":"claude","isEnabled":true,"isBuiltIn":false})");
    const WatchedRoot added{"/data/x", std::nullopt, false, false};
    EXPECT_EQ(added.toJSON().dump(), R"({"path":"/data/x","isEnabled":false,"isBuiltIn":false})");
}

TEST(WatchedRoot, DecodesWhatItEncodes) {
    const std::vector<WatchedRoot> roots{{"/a", AgentKind::gemini, false, true},
                                         {"/b", std::nullopt, true, false}};
    const auto text = WatchedRoot::encodeList(roots);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(WatchedRoot::decodeList(*text), roots);
}

TEST(WatchedRoot, DecodingFailsOnMissingKeysWrongTypesAndUnknownAgents) {
    struct Case {
        const char* json;
        bool decodes;
    };
    // Only the agent may be missing or null, and unknown keys are ignored. Agent names are
    // case-sensitive, so "Claude" fails, and the number 1 is not accepted for a boolean.
    const Case cases[] = {
        {R"({"path":"/a","isEnabled":true,"isBuiltIn":false})", true},
        {R"({"path":"/a","agent":null,"isEnabled":true,"isBuiltIn":false})", true},
        {R"({"path":"/a","agent":"codex","isEnabled":true,"isBuiltIn":false,"extra":1})", true},
        {R"({"path":"/a","isEnabled":true})", false},
        {R"({"isEnabled":true,"isBuiltIn":false})", false},
        {R"({"path":"/a","isBuiltIn":false})", false},
        {R"({"path":"/a","agent":"copilot","isEnabled":true,"isBuiltIn":false})", false},
        {R"({"path":"/a","agent":"Claude","isEnabled":true,"isBuiltIn":false})", false},
        {R"({"path":"/a","agent":1,"isEnabled":true,"isBuiltIn":false})", false},
        {R"({"path":"/a","isEnabled":1,"isBuiltIn":false})", false},
        {R"({"path":7,"isEnabled":true,"isBuiltIn":false})", false},
        {R"(["/a"])", false},
    };
    for (const auto& c : cases) {
        // Adds the JSON text to a failure message, since the cases share the same two assertions.
        SCOPED_TRACE(c.json);
        const auto json = nlohmann::json::parse(c.json);
        if (c.decodes) {
            EXPECT_NO_THROW(WatchedRoot::fromJSON(json));
        } else {
            EXPECT_THROW(WatchedRoot::fromJSON(json), WatchedRootDecodeError);
        }
    }
    const auto absent = WatchedRoot::fromJSON(
        nlohmann::json::parse(R"({"path":"/a","isEnabled":true,"isBuiltIn":false})"));
    // A missing agent stays missing through decoding and encoding, so saving a root again does not
    // add the key.
    EXPECT_EQ(absent.agent, std::nullopt);
    EXPECT_EQ(absent.toJSON().dump(), R"({"path":"/a","isEnabled":true,"isBuiltIn":false})");
}

TEST(WatchedRoot, AListDecodesOnlyWhenItIsAnArrayOfRootsThatAllDecode) {
    // An empty array is a valid list of no roots and must stay distinct from a failed decode,
    // which has no value.
    EXPECT_EQ(WatchedRoot::decodeList("[]"), std::vector<WatchedRoot>{});
    EXPECT_FALSE(WatchedRoot::decodeList("not json").has_value());
    EXPECT_FALSE(WatchedRoot::decodeList(R"({"path":"/a","isEnabled":true,"isBuiltIn":false})"));
    // The second root lacks isBuiltIn, and that one failure rejects the whole list; the good first
    // root is not returned alone.
    EXPECT_FALSE(WatchedRoot::decodeList(
        R"([{"path":"/a","isEnabled":true,"isBuiltIn":false},{"path":"/b","isEnabled":true}])"));
    // The byte FF never occurs in UTF-8, so this path cannot be written as JSON text, and encoding
    // reports that by returning no value.
    EXPECT_FALSE(WatchedRoot::encodeList({{"/bad\xff", std::nullopt, true, false}}).has_value());
}

TEST(WatchedRoot, TildeExpandsToTheHomeFolder) {
    EXPECT_EQ(expandTilde("~", "/home/a"), "/home/a");
    EXPECT_EQ(expandTilde("~/.claude/projects", "/home/a"), "/home/a/.claude/projects");
    // A trailing slash on the home folder must not produce a double slash in the result.
    EXPECT_EQ(expandTilde("~/x", "/home/a/"), "/home/a/x");
    EXPECT_EQ(expandTilde("/abs/~/x", "/home/a"), "/abs/~/x");
    EXPECT_EQ(expandTilde("rel/x", "/home/a"), "rel/x");
    // A tilde followed by a name means that user's home, not the folder passed in, so this line
    // expects root's home to be /root on the machine. An unknown user leaves the text unchanged.
    EXPECT_EQ(expandTilde("~root/x", "/home/a"), "/root/x");
    EXPECT_EQ(expandTilde("~no-such-user-here/x", "/home/a"), "~no-such-user-here/x");
}

TEST(WatchedRoot, ExistsOnlyForAFolder) {
    test::TemporaryFolder folder;
    folder.makeFolder("logs");
    folder.write("file.txt");
    EXPECT_TRUE((WatchedRoot{folder.path("logs"), {}, true, false}).exists());
    // A regular file at the path does not count, since a root has to be a folder.
    EXPECT_FALSE((WatchedRoot{folder.path("file.txt"), {}, true, false}).exists());
    EXPECT_FALSE((WatchedRoot{folder.path("missing"), {}, true, false}).exists());
}
