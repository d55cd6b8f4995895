/*
 * Checks how a file path is turned into a log source with a kind, a session ID and a record ID,
 * and how a folder is walked to find such files. The classification tests use paths as mere text,
 * with no files behind them. The enumeration tests build a real folder tree and check which of its
 * files come back. Both depend on the agent attached to the root: with one, more file names are
 * accepted than without.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "CorvaneKit/Monitor/LogSource.h"
#include "TemporaryFolder.h"

using namespace corvane;
using Kind = LogSource::Kind;

namespace {

constexpr const char* uuid = "0f8b6c1e-3a2d-4e5f-9a8b-7c6d5e4f3a2b";
// A std::string, because two literals or character pointers cannot be joined with +.
const std::string uuidText = uuid;

// What classification should yield apart from the path, which is compared with the input itself. A
// history file has none of the three IDs.
struct Classified {
    Kind kind;
    std::optional<std::string> sessionID;
    std::optional<std::string> recordID;
    std::optional<std::string> parentSessionID;
};

// An empty rootAgent stands for a folder that belongs to no agent; an empty expected means that
// the path must not count as a log at all.
struct ClassifyCase {
    std::string path;
    std::optional<AgentKind> rootAgent;
    std::optional<Classified> expected;
};

}  // namespace

TEST(LogSource, ClassifiesFromThePathAlone) {
    const auto claude = AgentKind::claude;
    const auto codex = AgentKind::codex;
    const auto gemini = AgentKind::gemini;
    const std::optional<AgentKind> none;
    // Ends in a UUID, and that alone becomes the session ID; the date and time in front of it are
    // dropped.
    const std::string rollout = "rollout-2025-01-31T10-20-30-" + uuidText;
    // Several rules meet here. The path can outweigh the root's agent: a rollout name gives a
    // Codex log even under a Claude root. Extensions match in either case, as X.JSONL shows, but
    // folder names such as "memory" and ".claude" must match exactly, so "Memory" is an ordinary
    // folder and ".Claude" gives an added folder no extra rights. A sub-agent's ID includes its
    // parent, as in P/agent-1, so equal file names under two sessions stay apart; without a folder
    // above "subagents" there is no parent and no source.
    const ClassifyCase cases[] = {
        // Claude Code session logs.
        {"/h/.claude/projects/-p/" + uuidText + ".jsonl", claude,
         Classified{Kind::claudeSession, uuidText, "claude:" + uuidText, {}}},
        {"/h/.claude/projects/-p/notes.jsonl", claude,
         Classified{Kind::claudeSession, "notes", "claude:notes", {}}},
        {"/h/.claude/projects/-p/X.JSONL", claude,
         Classified{Kind::claudeSession, "X", "claude:X", {}}},
        {"/h/.claude/projects/-p/memory/a.jsonl", claude, std::nullopt},
        {"/h/.claude/projects/-p/s/tool-results/a.jsonl", claude, std::nullopt},
        {"/h/.claude/projects/-p/Memory/a.jsonl", claude,
         Classified{Kind::claudeSession, "a", "claude:a", {}}},
        // Sub-agents: the session folder above "subagents" is the parent.
        {"/h/.claude/projects/-p/P/subagents/agent-1.jsonl", claude,
         Classified{Kind::claudeSubagent, "P/agent-1", "claude:P/agent-1", "P"}},
        {"/added/P/subagents/agent-1.jsonl", none,
         Classified{Kind::claudeSubagent, "P/agent-1", "claude:P/agent-1", "P"}},
        {"/subagents/agent-1.jsonl", claude, std::nullopt},
        // Folders the user added: only UUID stems, or anything inside a .claude folder.
        {"/added/notes.jsonl", none, std::nullopt},
        {"/added/" + uuidText + ".jsonl", none,
         Classified{Kind::claudeSession, uuidText, "claude:" + uuidText, {}}},
        {"/added/.claude/notes.jsonl", none,
         Classified{Kind::claudeSession, "notes", "claude:notes", {}}},
        {"/added/.Claude/notes.jsonl", none, std::nullopt},
        {"/added/.claude/memory/notes.jsonl", none, std::nullopt},
        // Codex rollouts: by name under any root, and any JSONL under a codex root.
        {"/h/.codex/sessions/2025/01/31/" + rollout + ".jsonl", codex,
         Classified{Kind::codexRollout, uuidText, "codex:" + uuidText, {}}},
        {"/h/.claude/projects/-p/" + rollout + ".jsonl", claude,
         Classified{Kind::codexRollout, uuidText, "codex:" + uuidText, {}}},
        {"/h/.codex/sessions/rollout-2025-01-31-abc.jsonl", codex,
         Classified{
             Kind::codexRollout, "rollout-2025-01-31-abc", "codex:rollout-2025-01-31-abc", {}}},
        {"/h/.codex/sessions/other.jsonl", codex,
         Classified{Kind::codexRollout, "other", "codex:other", {}}},
        {"/h/.codex/sessions/Rollout-x.jsonl", none, std::nullopt},
        // Gemini: chat files in a "chats" folder; the prompt history.
        {"/h/.gemini/tmp/hash/chats/session-abc.json", gemini,
         Classified{Kind::geminiChat, "session-abc", "gemini:session-abc", {}}},
        {"/h/.gemini/tmp/hash/chats/session-abc.JSON", none,
         Classified{Kind::geminiChat, "session-abc", "gemini:session-abc", {}}},
        {"/h/.gemini/tmp/hash/other/session-abc.json", gemini, std::nullopt},
        {"/h/.gemini/tmp/hash/chats/abc.json", gemini, std::nullopt},
        {"/h/.gemini/tmp/hash/chats/" + uuidText + ".jsonl", gemini, std::nullopt},
        {"/h/.gemini/antigravity-cli/history.jsonl", claude,
         Classified{Kind::antigravityHistory, {}, {}, {}}},
        {"/h/AntiGravity-logs/history.jsonl", none,
         Classified{Kind::antigravityHistory, {}, {}, {}}},
        {"/h/.gemini/tmp/history.jsonl", gemini, Classified{Kind::antigravityHistory, {}, {}, {}}},
        {"/h/.claude/history.jsonl", claude, std::nullopt},
        {"/h/.gemini/antigravity-cli/History.jsonl", gemini, std::nullopt},
        // Other extensions, and names whose only dot starts a hidden name.
        {"/h/.claude/projects/-p/a.txt", claude, std::nullopt},
        {"/h/.claude/projects/-p/a.jsonl.tmp", claude, std::nullopt},
        {"/h/.claude/projects/-p/.jsonl", claude, std::nullopt},
        {"/h/.claude/projects/-p/noextension", claude, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto source = LogSource::classify(c.path, c.rootAgent);
        // Both must be present or both absent before either is dereferenced below; a mismatch ends
        // the whole test, not just this case.
        ASSERT_EQ(source.has_value(), c.expected.has_value());
        if (!source) continue;
        EXPECT_EQ(source->path, c.path);
        EXPECT_EQ(source->kind, c.expected->kind);
        EXPECT_EQ(source->sessionID, c.expected->sessionID);
        EXPECT_EQ(source->recordID, c.expected->recordID);
        EXPECT_EQ(source->parentSessionID, c.expected->parentSessionID);
    }
}

TEST(LogSource, KindsNameTheirAgentsAndPersistByCaseName) {
    EXPECT_EQ(LogSource::agentOf(Kind::claudeSubagent), AgentKind::claude);
    EXPECT_EQ(LogSource::agentOf(Kind::codexRollout), AgentKind::codex);
    EXPECT_EQ(LogSource::agentOf(Kind::antigravityHistory), AgentKind::gemini);
    EXPECT_EQ(rawValue(Kind::geminiChat), "geminiChat");
    // These names are what gets stored, so renaming a kind would make older stored values
    // unreadable. The lookup is exact: a lower-case "s" in "claudesession" already finds nothing.
    EXPECT_EQ(fromRawValue<Kind>("claudeSubagent"), Kind::claudeSubagent);
    EXPECT_FALSE(fromRawValue<Kind>("claudesession").has_value());
}

TEST(LogSource, RecognisesUUIDs) {
    // The misplaced hyphens, the "g" and the braces all come in texts of exactly 36 characters, so
    // a check of the length alone would let them through.
    const std::pair<std::string, bool> cases[] = {
        {uuidText, true},
        {"0F8B6C1E-3A2D-4E5F-9A8B-7C6D5E4F3A2B", true},
        {"0f8b6c1e-3a2d-4e5f-9a8b-7c6d5e4f3a2", false},    // 35 characters
        {"0f8b6c1e-3a2d-4e5f-9a8b-7c6d5e4f3a2bb", false},  // 37
        {"0f8b6c1e3a2d-4e5f-9a8b-7c6d5e4f3a2b-", false},   // hyphens misplaced
        {"0f8b6c1e-3a2d-4e5f-9a8b-7c6d5e4f3a2g", false},   // not hexadecimal
        {"{0f8b6c1e-3a2d-4e5f-9a8b-7c6d5e4f3a}", false},
        {"0f8b6c1e3a2d4e5f9a8b7c6d5e4f3a2b", false},  // no hyphens
        {"", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(LogSource::looksLikeUUID(text), expected) << text;
    }
}

TEST(LogSource, CodexSessionIDIsTheTrailingUUIDElseTheStem) {
    // A UUID itself consists of five pieces between hyphens. "a-b-c-d" has too few, and
    // "not-a-uuid-at-all" has five that do not form a UUID, so both stems are kept whole.
    const std::pair<std::string, std::string> cases[] = {
        {"rollout-2025-01-31T10-20-30-" + uuidText, uuidText},
        {"rollout--2025--" + uuidText, uuidText},  // empty pieces are dropped
        {uuidText, uuidText},
        {"rollout-2025-01-31T10-20-30-not-a-uuid-at-all",
         "rollout-2025-01-31T10-20-30-not-a-uuid-at-all"},
        {"rollout-abc", "rollout-abc"},
        {"a-b-c-d", "a-b-c-d"},
    };
    for (const auto& [stem, expected] : cases) EXPECT_EQ(LogSource::codexSessionID(stem), expected);
    // The agent's name in front keeps equal session IDs of two agents apart.
    EXPECT_EQ(LogSource::recordIDFor(AgentKind::gemini, "c1"), "gemini:c1");
}

TEST(LogSource, SkippedFolderNamesMatchExactly) {
    EXPECT_TRUE(LogSource::isSkippedFolderName("node_modules"));
    EXPECT_TRUE(LogSource::isSkippedFolderName(".git"));
    // Only the case differs from the "cache" folder that the walk below leaves out.
    EXPECT_FALSE(LogSource::isSkippedFolderName("Cache"));
    EXPECT_FALSE(LogSource::isSkippedFolderName("libs"));
}

TEST(LogSource, EnumerateSkipsHiddenEntriesAndSkippedFoldersAndKeepsTheRootsAgent) {
    test::TemporaryFolder folder;
    // These three are the files to be found. The notes file counts only because the root has an
    // agent, as its stem is no UUID.
    const std::string a = folder.write("root/-p/" + uuidText + ".jsonl");
    const std::string b = folder.write("root/-p/S/subagents/agent-1.jsonl");
    const std::string c = folder.write("root/-p/notes.jsonl");
    folder.write("root/-p/readme.txt");
    folder.write("root/-p/.hidden.jsonl");
    folder.write("root/.hidden-folder/x.jsonl");
    folder.write("root/-p/node_modules/pkg/x.jsonl");
    folder.write("root/-p/.git/x.jsonl");
    folder.write("root/-p/cache/x.jsonl");
    folder.write("root/-p/S/tool-results/x.jsonl");
    folder.makeFolder("root/-p/empty.jsonl");  // folders are never classified
    // Points back at the folder with the logs: if the walk followed it, each log would turn up a
    // second time under "link".
    std::filesystem::create_symlink(folder.path("root/-p"), folder.path("root/link"));

    std::vector<std::string> paths;
    // The third member switches the root on; the next test sets it to false and gets nothing.
    for (const auto& source :
         LogSource::enumerate({folder.path("root"), AgentKind::claude, true, false})) {
        paths.push_back(source.path);
    }
    // A directory walk has no fixed order, so the paths are sorted before comparing. The names
    // then come as "0f8b...", "S" and "notes", since digits sort before capitals and capitals
    // before small letters.
    std::sort(paths.begin(), paths.end());
    // The link is a file to the walk; its name does not classify, and it is not followed.
    EXPECT_EQ(paths, (std::vector<std::string>{a, b, c}));

    // Without an agent only the UUID file and the sub-agent log count.
    const auto added = LogSource::enumerate({folder.path("root") + "/", std::nullopt, true, false});
    EXPECT_EQ(added.size(), 2u);
    // The root was given with a slash at its end, which must not be doubled when the paths are
    // joined; otherwise one file could appear under two different paths.
    for (const auto& source : added) EXPECT_EQ(source.path.find("//"), std::string::npos);
}

TEST(LogSource, EnumerateGivesNothingForADisabledMissingOrFileRoot) {
    test::TemporaryFolder folder;
    folder.write("root/" + uuidText + ".jsonl");
    const std::string file = folder.write("file.jsonl");
    // The count of 1 proves that the folder does hold a log, so the empty results that follow come
    // from the changed root and not from an empty tree.
    EXPECT_EQ(LogSource::enumerate({folder.path("root"), AgentKind::claude, true, false}).size(),
              1u);
    EXPECT_TRUE(
        LogSource::enumerate({folder.path("root"), AgentKind::claude, false, false}).empty());
    EXPECT_TRUE(
        LogSource::enumerate({folder.path("missing"), AgentKind::claude, true, false}).empty());
    // The file would classify by its name under this agent, but a root has to be a folder.
    EXPECT_TRUE(LogSource::enumerate({file, AgentKind::claude, true, false}).empty());
}
