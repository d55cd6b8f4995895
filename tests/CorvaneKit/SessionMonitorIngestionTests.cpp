// Reading each kind of log: resets, moves, the hot check, Gemini chats and the prompt history.

#include <gtest/gtest.h>

#include <filesystem>

#include "CorvaneKit/Monitor/IndexStore.h"
#include "CorvaneKit/Monitor/ProjectHashIndex.h"
#include "MonitorTestSupport.h"

namespace corvane::test {
namespace {

// Makes a chat with a single user message. The prompt is spliced in unescaped, so it must hold no
// quote or backslash. An empty projectHash leaves the key out altogether instead of writing an
// empty value.
std::string chatJSON(const std::string& prompt, const std::string& projectHash = "") {
    std::string json = R"({"startTime":"2025-06-15T14:00:00Z",)";
    if (!projectHash.empty()) json += R"("projectHash":")" + projectHash + R"(",)";
    return json + R"("messages":[{"id":"u1","timestamp":"2025-06-15T14:00:01Z","type":"user",)" +
           R"("content":")" + prompt + R"("}]})";
}

// A chat written a minute before the harness's clock: recent enough for the hot check.
std::string recentChatJSON(const std::string& prompt) {
    // The times are fixed, so the prompt alone decides the file's size: "first" and "other", both
    // five letters, give files of equal length. Tests that rewrite a chat at its size depend on
    // this.
    return R"({"startTime":"2025-06-15T15:05:40Z","messages":[{"id":"u1",)"
           R"("timestamp":"2025-06-15T15:05:41Z","type":"user","content":")" +
           prompt + R"("}]})";
}

// One complete line with its newline, so calls can be joined with + or appended to a file. The
// time is in Unix milliseconds, unlike the ISO text of the chats.
std::string historyLine(const std::string& conversation, const std::string& prompt,
                        std::int64_t millis) {
    return R"({"display":")" + prompt + R"(","timestamp":)" + std::to_string(millis) +
           R"(,"workspace":"/home/u/shop","conversationId":")" + conversation + "\"}\n";
}

// Same inode, the text written over the start, a modification time two seconds later.
bool rewriteInPlace(const std::string& path, const std::string& text) {
    // Mode r+b opens without truncating, which keeps the inode, but a text shorter than the old
    // one would leave the old tail behind. The time is moved explicitly because a quick rewrite
    // could otherwise carry nearly the same stamp, with the size giving no hint either.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) return false;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    return true;
}

TEST(SessionMonitorIngestion, ANewLogWithoutTimesOrUsageMakesNoRecordUntilItHasOne) {
    MonitorHarness h;
    auto monitor = h.started();
    const std::string path = h.claudeLog("p", "s",
                                         R"({"type":"summary","summary":"A title"})"
                                         "\n");
    // A delivered event is followed by sync() before anything is checked, here and below, so that
    // the monitor has handled it by then.
    h.events.deliver({path});
    monitor->sync();
    EXPECT_FALSE(monitor->snapshot("claude:s"));

    appendTo(h.home.path(".claude/projects/p/s.jsonl"),
             ClaudeLines::user("s", "/p", h.clock->now(), "Hello there"));
    // The summary line was consumed by the first read, before there was a record to hold its
    // title. This read starts after it, so the title comes from the prompt and not from "A title".
    h.events.deliver({path});
    monitor->sync();
    const auto s = monitor->snapshot("claude:s");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->firstPrompt, "Hello there");
    EXPECT_EQ(s->title, "Hello there") << "built from the later lines only";
}

TEST(SessionMonitorIngestion, ATruncatedOrReplacedLogIsReadAgainFromItsStart) {
    MonitorHarness h;
    const Date t = h.clock->now();
    // Every turn made by this helper adds 100 input tokens, so usage tells how many turns were
    // counted: 100 for one, 200 for two.
    const std::string path = h.claudeLog(
        "p", "s", ClaudeLines::turn("s", "/p", t, "m1") + ClaudeLines::turn("s", "/p", t, "m2"));
    auto monitor = h.started();
    ASSERT_EQ(monitor->snapshot("claude:s")->turnCount, 2);

    h.claudeLog("p", "s", ClaudeLines::turn("s", "/p", t, "m3"));  // shorter: truncated
    h.events.deliver({path});
    monitor->sync();
    // The file is now shorter than what had been read of it, so the old totals must go: one turn
    // and 100 tokens, where adding to the old ones would give 3 and 300.
    EXPECT_EQ(monitor->snapshot("claude:s")->turnCount, 1);
    EXPECT_EQ(monitor->snapshot("claude:s")->usage.input, 100);

    // Replaced by another file (another inode) that happens to be longer.
    const std::string replacement =
        h.home.write("replacement.jsonl",
                     ClaudeLines::turn("s", "/p", t, "m4") + ClaudeLines::turn("s", "/p", t, "m5"));
    // The rename puts another inode under the same path. As the new file is longer, its size alone
    // would look like an ordinary append.
    std::filesystem::rename(replacement, path);
    h.events.deliver({path});
    monitor->sync();
    EXPECT_EQ(monitor->snapshot("claude:s")->turnCount, 2);
    EXPECT_EQ(monitor->snapshot("claude:s")->usage.input, 200);
}

TEST(SessionMonitorIngestion, AVanishedLogKeepsItsSessionAndIsReadWholeWhenItReturns) {
    MonitorHarness h;
    const Date t = h.clock->now();
    const std::string path = h.claudeLog("p", "s", ClaudeLines::turn("s", "/p", t, "m1"));
    auto monitor = h.started();
    std::filesystem::remove(path);
    const std::size_t before = h.updates.count();
    h.clock->advance(1);
    h.events.deliver({path});
    monitor->sync();
    EXPECT_EQ(h.updates.count(), before) << "a batch of removals recomputes nothing";
    // Losing the file does not remove the session: what was read from it stays available.
    ASSERT_TRUE(monitor->snapshot("claude:s"));

    h.claudeLog("p", "s",
                ClaudeLines::turn("s", "/p", t, "m1") + ClaudeLines::turn("s", "/p", t, "m2"));
    h.events.deliver({path});
    monitor->sync();
    // Turn m1 is in both the old and the returned file but counts once: the whole read replaces
    // the kept totals, giving 2 and not 3.
    EXPECT_EQ(monitor->snapshot("claude:s")->turnCount, 2);
}

// Codex moves a finished rollout into archived_sessions: the session follows its file and keeps
// its read position.
TEST(SessionMonitorIngestion, AMovedLogIsFollowedByItsSession) {
    MonitorHarness h;
    const std::string id = "0199e1c2-7a31-7c40-9f1e-5b2d8c4a1e07";
    // The rollout's name ends in the same id that its session_meta line carries, and the session
    // is looked up below under that id.
    const std::string name = "rollout-2025-06-15T14-00-00-" + id + ".jsonl";
    const std::string at = ClaudeLines::time(h.clock->now());
    const std::string meta = R"({"timestamp":")" + at +
                             R"(","type":"session_meta","payload":{"id":")" + id +
                             R"(","cwd":"/home/u/widget"}})"
                             "\n";
    const std::string prompt = R"({"timestamp":")" + at +
                               R"(","type":"event_msg","payload":{"type":"user_message",)"
                               R"("message":"Fix the flaky test"}})"
                               "\n";
    const std::string before = h.home.write(".codex/sessions/2025/06/15/" + name, meta + prompt);
    auto monitor = h.started();
    const std::string key = "codex:" + id;
    ASSERT_EQ(monitor->snapshot(key)->turnCount, 1);

    const std::string after = h.archiveRoot() + "/" + name;
    std::filesystem::rename(before, after);
    // Both paths arrive in one batch: the old one no longer exists and the new one does. Seen
    // apart, they would look like a vanished log and a new one.
    h.events.deliver({before, after});
    monitor->sync();
    auto s = monitor->snapshot(key);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sourcePath, after);
    // Still 1, so the prompt was not counted a second time under the new path.
    EXPECT_EQ(s->turnCount, 1);

    // The hot check now watches the new path: a line written without an event is read.
    appendTo(after, R"({"timestamp":")" + at +
                        R"(","type":"event_msg","payload":{"type":"task_complete",)"
                        R"("last_agent_message":"Fixed."}})"
                        "\n");
    // Four seconds is the hot check's interval, and the tick is the only thing that can find the
    // line, since no event is delivered for it.
    h.clock->advance(4);
    monitor->tickNow();
    s = monitor->snapshot(key);
    EXPECT_EQ(s->lastMessage, "Fixed.");
    EXPECT_EQ(s->status, SessionStatus::waiting);
    // The completed task ends the turn that the prompt began, so it changes the status and the
    // last message but not the count.
    EXPECT_EQ(s->turnCount, 1);
}

TEST(SessionMonitorIngestion, TheHotCheckReadsRecentlyActiveLogsThatGrewWithoutAnEvent) {
    MonitorHarness h;
    const Date t = h.clock->now();
    // The two sessions differ only in age, 60 s and 900 s. User lines carry no usage, so input
    // stays 0 until the line appended below is read.
    h.claudeLog("p", "recent", ClaudeLines::user("recent", "/p", t.addingSeconds(-60), "Go"));
    h.claudeLog("p", "old", ClaudeLines::user("old", "/p", t.addingSeconds(-900), "Go"));
    auto monitor = h.started();
    monitor->tickNow();  // the first tick checks at once

    // Both logs grow and neither growth is reported, which leaves the hot check as the only way to
    // notice.
    appendTo(h.home.path(".claude/projects/p/recent.jsonl"),
             ClaudeLines::assistant(t, "m", "Done.", "end_turn", 1, 1));
    appendTo(h.home.path(".claude/projects/p/old.jsonl"),
             ClaudeLines::assistant(t, "m", "Done.", "end_turn", 1, 1));
    h.clock->advance(3.9);
    monitor->tickNow();
    EXPECT_EQ(monitor->snapshot("claude:recent")->usage.input, 0) << "not yet 4 s since the last";
    // 3.9 s plus 0.1 s makes exactly 4 s, so the check is due at its interval and not just beyond
    // it.
    h.clock->advance(0.1);
    monitor->tickNow();
    EXPECT_EQ(monitor->snapshot("claude:recent")->usage.input, 1);
    EXPECT_EQ(monitor->snapshot("claude:old")->usage.input, 0) << "900 s old: not hot";
}

// Gemini files of recent sessions that changed without an event: a chat rewritten at its size and
// the prompt history that two conversations share, grown.
TEST(SessionMonitorIngestion, TheHotCheckReadsGeminiChatsAndThePromptHistoryAgain) {
    MonitorHarness h;
    const std::string chatPath =
        h.home.write(".gemini/tmp/abc/chats/session-1.json", recentChatJSON("first"));
    // The harness's clock stands at 1'750'000'000'000 ms, so these prompts are 60 s and 50 s old
    // and both conversations are recent.
    const std::string history = h.home.write(
        ".gemini/antigravity-cli/history.jsonl",
        historyLine("c1", "one", 1'749'999'940'000) + historyLine("c2", "two", 1'749'999'950'000));
    auto monitor = h.started();
    monitor->tickNow();  // the first tick checks at once
    ASSERT_EQ(monitor->snapshot("gemini:session-1")->firstPrompt, "first");

    ASSERT_TRUE(rewriteInPlace(chatPath, recentChatJSON("other")));
    appendTo(history, historyLine("c1", "three", 1'749'999'990'000));
    h.clock->advance(4);
    monitor->tickNow();
    EXPECT_EQ(monitor->snapshot("gemini:session-1")->firstPrompt, "other");
    // The added line goes to c1 alone, from 1 to 2, while c2 keeps 1. Lines read before are not
    // counted again, though two recent sessions share the file.
    EXPECT_EQ(monitor->snapshot("gemini:c1")->turnCount, 2);
    EXPECT_EQ(monitor->snapshot("gemini:c2")->turnCount, 1);
}

// Chats of one folder are checked together: one replaced by another file, and later the whole
// folder removed and made again, are both read at the next check.
TEST(SessionMonitorIngestion, TheHotCheckFindsChatsReplacedInASharedFolder) {
    namespace fs = std::filesystem;
    MonitorHarness h;
    // Relative, because the harness's home writes by relative path; the absolute form is asked for
    // separately where the file system is used directly.
    const auto relative = [](int n) {
        return ".gemini/tmp/abc/chats/session-" + std::to_string(n) + ".json";
    };
    for (int n = 1; n <= 3; ++n) h.home.write(relative(n), recentChatJSON("first"));
    auto monitor = h.started();
    monitor->tickNow();
    ASSERT_EQ(monitor->snapshot("gemini:session-2")->firstPrompt, "first");

    const std::string second = h.home.path(relative(2));
    h.home.write(relative(2) + ".tmp", recentChatJSON("replaced"));
    // Renaming over the chat swaps it for another file in one step, so the chat's path never holds
    // a half-written document.
    fs::rename(second + ".tmp", second);
    h.clock->advance(4);
    monitor->tickNow();
    EXPECT_EQ(monitor->snapshot("gemini:session-2")->firstPrompt, "replaced");
    // The neighbour was not touched and must keep its prompt when the folder is checked.
    EXPECT_EQ(monitor->snapshot("gemini:session-1")->firstPrompt, "first");

    const fs::path folder = fs::path(second).parent_path();
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Only the third chat is made again, in a directory that is new although its path is the same.
    // Anything remembered about the old directory no longer describes it.
    h.home.write(relative(3), recentChatJSON("made again"));
    h.clock->advance(4);
    monitor->tickNow();
    EXPECT_EQ(monitor->snapshot("gemini:session-3")->firstPrompt, "made again");
}

// A chat that vanished (its cursor forgotten) and came back is checked against its new cursor.
TEST(SessionMonitorIngestion, TheHotCheckFollowsAChatThatVanishedAndCameBack) {
    MonitorHarness h;
    const std::string path =
        h.home.write(".gemini/tmp/abc/chats/session-1.json", recentChatJSON("first"));
    auto monitor = h.started();
    monitor->tickNow();
    std::filesystem::remove(path);
    h.events.deliver({path});
    monitor->sync();
    h.clock->advance(4);
    // This check runs while the chat is missing, so it has to get past a recent session whose file
    // cannot be found.
    monitor->tickNow();

    h.home.write(".gemini/tmp/abc/chats/session-1.json", recentChatJSON("again"));
    h.events.deliver({path});
    monitor->sync();
    ASSERT_EQ(monitor->snapshot("gemini:session-1")->firstPrompt, "again");
    // No event follows this rewrite, and "again" and "later" are equally long, so the hot check
    // has only the modification time to go by.
    ASSERT_TRUE(rewriteInPlace(path, recentChatJSON("later")));
    h.clock->advance(4);
    monitor->tickNow();
    EXPECT_EQ(monitor->snapshot("gemini:session-1")->firstPrompt, "later");
}

// Periodic jobs run on the monotonic clock: a wall clock set back an hour does not stop them.
TEST(SessionMonitorIngestion, AWallClockSetBackDoesNotStopThePeriodicJobs) {
    MonitorHarness h;
    const Date t = h.clock->now();
    h.claudeLog("p", "s", ClaudeLines::user("s", "/p", t, "Go"));
    auto monitor = h.started();
    monitor->tickNow();
    // Counted after the first tick, which has already done its own work, so the differences below
    // belong to the single later tick.
    const int scans = h.processes->calls();
    const std::size_t updates = h.updates.count();

    h.clock->setWallClock(t.addingSeconds(-3600));
    appendTo(h.home.path(".claude/projects/p/s.jsonl"),
             ClaudeLines::assistant(t.addingSeconds(1), "m", "Done.", "end_turn", 3, 1));
    // Twenty seconds is long enough for all the jobs checked below to be due. One tick runs the
    // process scan once, without making up for the time in between, and the changes go out in one
    // update.
    h.clock->advance(20);
    monitor->tickNow();
    EXPECT_EQ(monitor->snapshot("claude:s")->usage.input, 3) << "hot check";
    EXPECT_EQ(h.processes->calls(), scans + 1) << "process scan";
    EXPECT_EQ(h.updates.count(), updates + 1) << "update";
    // Read back from disk with no flush() or stop() before it, so the periodic save must have
    // written the new total.
    EXPECT_EQ(IndexStore::load(h.indexPath())->records.at(0).ledger.total().input, 3) << "save";
}

// One digit of a log changed in place while the program was not running: the next start reads
// the log again rather than keeping the totals it had.
TEST(SessionMonitorIngestion, ALogRewrittenInPlaceAtTheSameSizeIsReadAgainAtTheNextStart) {
    MonitorHarness h;
    const std::string path =
        h.claudeLog("p", "s", ClaudeLines::turn("s", "/p", h.clock->now(), "m"));
    // Stopping leaves an index behind, so the second start has saved totals and a read position
    // that it could wrongly go on from.
    h.started()->stop();
    {
        // The clock has not moved, so the same call gives the text already in the file, and the
        // replacement below is its only difference.
        std::string text = ClaudeLines::turn("s", "/p", h.clock->now(), "m");
        const auto at = text.find("\"input_tokens\":100");
        ASSERT_NE(at, std::string::npos);
        // The text "input_tokens":100 is 18 characters long with its quotes and colon, and so is
        // its replacement, which keeps the length of the log.
        text.replace(at, 18, "\"input_tokens\":900");
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        // Inode and size both stay as they were, so neither marks the log as changed.
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    auto monitor = h.started();
    // 900 replaces the saved 100; a second read added to the old totals would show 1000 and two
    // turns.
    EXPECT_EQ(monitor->snapshot("claude:s")->usage.input, 900);
    EXPECT_EQ(monitor->snapshot("claude:s")->turnCount, 1);
}

TEST(SessionMonitorIngestion, AGeminiChatIsParsedWholeAndReadAgainWhenRewrittenAtTheSameSize) {
    MonitorHarness h;
    const std::string path =
        h.home.write(".gemini/tmp/abc/chats/session-1.json", chatJSON("first"));
    auto monitor = h.started();
    ASSERT_EQ(monitor->snapshot("gemini:session-1")->firstPrompt, "first");

    h.events.deliver({path});
    monitor->sync();
    EXPECT_EQ(monitor->snapshot("gemini:session-1")->turnCount, 1) << "unchanged: not read again";

    ASSERT_TRUE(rewriteInPlace(path, chatJSON("other")));
    h.events.deliver({path});
    monitor->sync();
    const auto s = monitor->snapshot("gemini:session-1");
    EXPECT_EQ(s->firstPrompt, "other");
    // The rewritten chat takes the place of the earlier one: its message is not added to the one
    // read before, which would make 2.
    EXPECT_EQ(s->turnCount, 1);
}

TEST(SessionMonitorIngestion, AGeminiChatAboveTheSizeCapIsNeverRead) {
    MonitorHarness h;
    // The cap is 48 MiB, 48 * 1024 * 1024 = 50'331'648 bytes, and belongs to the allowed sizes: a
    // chat of exactly that size is read, one byte more is not.
    const std::string atCap = h.home.write(".gemini/tmp/abc/chats/session-a.json", chatJSON("a"));
    const std::string above = h.home.write(".gemini/tmp/abc/chats/session-b.json", chatJSON("b"));
    // Padding after the document keeps it valid JSON.
    std::filesystem::resize_file(atCap, 50'331'648);
    std::filesystem::resize_file(above, 50'331'649);
    // Growing a file fills it with zero bytes, which JSON does not accept as white space, so
    // everything after the document is overwritten with spaces.
    for (const auto& path : {atCap, above}) {
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        const std::string text = chatJSON(path == atCap ? "a" : "b");
        std::fseek(file, static_cast<long>(text.size()), SEEK_SET);
        const std::string spaces(1 << 16, ' ');
        // Writes blocks of 65'536 spaces and cuts the last one to what remains. A full last block
        // would lengthen the file and push the chat at the cap over it.
        for (std::size_t at = text.size(); at < std::filesystem::file_size(path);
             at += spaces.size())
            std::fwrite(spaces.data(), 1,
                        std::min(spaces.size(), std::filesystem::file_size(path) - at), file);
        std::fclose(file);
    }
    auto monitor = h.started();
    EXPECT_TRUE(monitor->snapshot("gemini:session-a"));
    EXPECT_FALSE(monitor->snapshot("gemini:session-b"));
}

TEST(SessionMonitorIngestion, AGeminiProjectHashResolvesToARunningProcessFolder) {
    MonitorHarness h;
    const std::string folder = "/home/u/garden";
    // Set before the start, so the folder is already known from a running process when the chat
    // arrives.
    h.processes->set({{9,
                       1,
                       AgentKind::gemini,
                       "/usr/bin/gemini",
                       {"gemini"},
                       folder,
                       std::nullopt,
                       std::nullopt}});
    auto monitor = h.started();
    // The chat names its folder only by a SHA-256 hash, which cannot be turned back into a path.
    // The folder is found by matching the hash against that of a known one.
    const std::string path = h.home.write(".gemini/tmp/h/chats/session-2.json",
                                          chatJSON("plant", ProjectHashIndex::sha256Hex(folder)));
    h.events.deliver({path});
    monitor->sync();
    const auto s = monitor->snapshot("gemini:session-2");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->projectPath, folder);
    EXPECT_EQ(s->projectName, "garden");
}

TEST(SessionMonitorIngestion, PromptHistoryLinesMakeOneSessionPerConversation) {
    MonitorHarness h;
    // The line that is not JSON sits between valid ones: it is skipped, and the lines after it
    // still count. The prompts of c1 are split by one of c2, so grouping goes by conversation and
    // not by neighbouring lines.
    h.home.write(".gemini/antigravity-cli/history.jsonl",
                 historyLine("c1", "refactor the cart", 1'749'999'000'000) + "not json\n" +
                     historyLine("c2", "explain the build", 1'749'999'100'000) +
                     historyLine("c1", "now the tests", 1'749'999'200'000));
    auto monitor = h.started();
    const auto c1 = monitor->snapshot("gemini:c1");
    const auto c2 = monitor->snapshot("gemini:c2");
    ASSERT_TRUE(c1 && c2);
    EXPECT_EQ(c1->turnCount, 2);
    EXPECT_EQ(c2->turnCount, 1);
    // The session's source is the shared history file, as a conversation has no file of its own
    // here.
    EXPECT_EQ(c1->sourcePath, h.home.path(".gemini/antigravity-cli/history.jsonl"));
}

// The prompt history read again from its first byte (it was replaced) must not count its turns
// twice.
TEST(SessionMonitorIngestion, APromptHistoryReadAgainFromItsStartCountsEachTurnOnce) {
    MonitorHarness h;
    const std::string first =
        historyLine("c1", "one", 1'749'999'000'000) + historyLine("c1", "two", 1'749'999'100'000);
    const std::string path = h.home.write(".gemini/antigravity-cli/history.jsonl", first);
    auto monitor = h.started();
    ASSERT_EQ(monitor->snapshot("gemini:c1")->turnCount, 2);

    // The replacement repeats the first two lines and adds a third. Read from the start, it must
    // give 3 turns; counting the repeated lines on top of the old 2 would give 5.
    const std::string replacement =
        h.home.write("history.new", first + historyLine("c1", "three", 1'749'999'200'000));
    std::filesystem::rename(replacement, path);
    h.events.deliver({path});
    monitor->sync();
    EXPECT_EQ(monitor->snapshot("gemini:c1")->turnCount, 3);
    EXPECT_EQ(monitor->snapshot("gemini:c1")->firstPrompt, "one");

    // Appended to in place, it is read from its cursor.
    appendTo(h.home.path(".gemini/antigravity-cli/history.jsonl"),
             historyLine("c1", "four", 1'749'999'300'000));
    h.events.deliver({path});
    monitor->sync();
    // Only the appended line is new, so the count goes from 3 to 4.
    EXPECT_EQ(monitor->snapshot("gemini:c1")->turnCount, 4);
}

}  // namespace
}  // namespace corvane::test
