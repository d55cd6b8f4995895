// Watched roots at run time: added and removed roots, the watcher over them, root re-checks and
// the state that a removed root leaves behind.

#include <gtest/gtest.h>

#include <filesystem>

#include "CorvaneKit/Monitor/IndexStore.h"
#include "MonitorTestSupport.h"

namespace corvane::test {
namespace {

MonitorConfiguration withClaudeRootEnabled(const MonitorHarness& h, bool enabled) {
    auto config = h.configuration();
    config.roots[0].isEnabled = enabled;
    return config;
}

TEST(SessionMonitorRoots, AnAddedRootShowsItsSessionsInTheUpdateThatFollows) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto config = h.configuration();
    auto roots = config.roots;
    config.roots.erase(config.roots.begin());
    auto monitor = h.started(config);
    EXPECT_TRUE(monitor->currentSnapshots().empty());

    const std::size_t before = h.updates.count();
    monitor->updateRoots(roots);
    monitor->sync();
    ASSERT_EQ(h.updates.count(), before + 1);
    ASSERT_EQ(h.updates.last().sessions.size(), 1u);
    EXPECT_EQ(h.updates.last().sessions[0].id, "claude:a");
    EXPECT_EQ(h.events.created().back().front(), h.claudeRoot());
}

TEST(SessionMonitorRoots, ADisabledRootLosesItsSessionsAndIsReadAgainWhenEnabled) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    ASSERT_EQ(monitor->snapshot("claude:a")->turnCount, 1);

    monitor->updateRoots(withClaudeRootEnabled(h, false).roots);
    monitor->sync();
    EXPECT_TRUE(h.updates.last().sessions.empty());
    monitor->flush();
    const auto index = IndexStore::load(h.indexPath());
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->records.empty());
    EXPECT_TRUE(index->cursors.empty());

    monitor->updateRoots(withClaudeRootEnabled(h, true).roots);
    monitor->sync();
    const auto again = monitor->snapshot("claude:a");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->turnCount, 1) << "read from the start once, not added to";
}

TEST(SessionMonitorRoots, WithEveryRootDisabledThereIsNoWatcher) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    EXPECT_TRUE(h.events.isRunning());
    auto roots = h.defaultRoots();
    for (auto& root : roots) root.isEnabled = false;
    monitor->updateRoots(roots);
    monitor->sync();
    EXPECT_FALSE(h.events.isRunning());
    EXPECT_TRUE(h.updates.last().sessions.empty());
}

// A known log file without a cursor (here a chat too large to read) must be forgotten with its
// root, or a later event would bring its session back under a root that is gone.
TEST(SessionMonitorRoots, ARemovedRootForgetsItsSourcesWithOrWithoutCursor) {
    MonitorHarness h;
    const std::string chat = h.home.write(".gemini/tmp/abc/chats/session-big.json");
    std::filesystem::resize_file(chat, 50'331'649);
    auto monitor = h.started();
    h.events.deliver({chat});
    monitor->sync();
    EXPECT_TRUE(monitor->currentSnapshots().empty());

    auto roots = h.defaultRoots();
    roots[3].isEnabled = false;
    monitor->updateRoots(roots);
    monitor->sync();
    h.home.write(".gemini/tmp/abc/chats/session-big.json",
                 R"({"startTime":"2026-03-02T14:58:00Z","messages":[]})");
    h.events.deliver({chat});
    monitor->sync();
    EXPECT_TRUE(monitor->currentSnapshots().empty());
}

TEST(SessionMonitorRoots, RecordsOfARootRemovedBetweenRunsDoNotComeBack) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    h.started()->stop();

    const std::size_t before = h.updates.count();
    auto monitor = h.started(withClaudeRootEnabled(h, false));
    EXPECT_TRUE(monitor->currentSnapshots().empty());
    for (const auto& update : h.updates.since(before)) EXPECT_TRUE(update.sessions.empty());
    monitor->stop();
    EXPECT_TRUE(IndexStore::load(h.indexPath())->records.empty());
}

TEST(SessionMonitorRoots, RecordsOfARootRemovedAtRunTimeDoNotComeBackAfterARestart) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    monitor->updateRoots(withClaudeRootEnabled(h, false).roots);
    monitor->stop();
    monitor.reset();
    auto again = h.started(withClaudeRootEnabled(h, false));
    EXPECT_TRUE(again->currentSnapshots().empty());
}

// A log below a root that is a link to a file elsewhere belongs to the root under its link's path:
// the next start keeps it, and reading goes on from its cursor.
TEST(SessionMonitorRoots, ALogReachedThroughALinkBelowARootStaysAcrossRestarts) {
    MonitorHarness h;
    const Date t = h.clock->now();
    const std::string target =
        h.home.write("elsewhere/a.jsonl", ClaudeLines::turn("a", "/p", t, "m1"));
    const std::string link = h.home.path(".claude/projects/p/a.jsonl");
    std::filesystem::create_directories(h.home.path(".claude/projects/p"));
    std::filesystem::create_symlink(target, link);
    h.started()->stop();

    auto monitor = h.started();
    const auto kept = monitor->snapshot("claude:a");
    ASSERT_TRUE(kept) << "pruned at the second start";
    EXPECT_EQ(kept->sourcePath, link);
    EXPECT_EQ(kept->turnCount, 1);

    appendTo(target, ClaudeLines::turn("a", "/p", t.addingSeconds(5), "m2"));
    h.events.deliver({link});
    monitor->sync();
    EXPECT_EQ(monitor->snapshot("claude:a")->turnCount, 2) << "appends read from the cursor";
    monitor->stop();
    const auto index = IndexStore::load(h.indexPath());
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->cursors.contains(link));
    EXPECT_FALSE(index->cursors.contains(target));
}

// With one watch, for the Claude Code root itself, its project folders and the other roots go
// unwatched: a session created in one is found at the next root check, and the limit is told.
TEST(SessionMonitorRoots, FoldersBeyondTheWatchLimitAreWalkedAtEveryRootCheck) {
    MonitorHarness h;
    h.liveEvents = true;
    h.watchLimit = 1;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m1"));
    auto monitor = h.started();
    ASSERT_TRUE(monitor->snapshot("claude:a"));
    EXPECT_FALSE(h.updates.last().indexingProblem);

    h.clock->advance(1);
    monitor->tickNow();  // the first tick checks the roots
    EXPECT_EQ(h.updates.last().indexingProblem, std::string(MonitorUpdate::watchLimitProblem));

    const std::string later =
        h.claudeLog("p", "b", ClaudeLines::turn("b", "/p", h.clock->now(), "m2"));
    appendTo(h.home.path(".claude/projects/p/a.jsonl"),
             ClaudeLines::turn("a", "/p", h.clock->now(), "m3"));
    h.clock->advance(29);
    monitor->tickNow();
    EXPECT_FALSE(monitor->snapshot("claude:b")) << "an unwatched folder tells nothing";
    h.clock->advance(1);
    monitor->tickNow();
    EXPECT_TRUE(monitor->snapshot("claude:b")) << "found at the root check";
    EXPECT_EQ(monitor->snapshot("claude:a")->turnCount, 2) << "grown logs too";
    EXPECT_EQ(h.updates.last().indexingProblem, std::string(MonitorUpdate::watchLimitProblem));
}

TEST(SessionMonitorRoots, TheWatcherRunsBeforeTheRootsAreListed) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    std::vector<bool> watchingAtUpdate;
    h.updates.setCallback(
        [&](const MonitorUpdate&) { watchingAtUpdate.push_back(h.events.isRunning()); });
    auto monitor = h.started();
    // The first update comes when the files have been listed and none has been read yet.
    ASSERT_FALSE(watchingAtUpdate.empty());
    EXPECT_TRUE(watchingAtUpdate.front());
}

TEST(SessionMonitorRoots, ARootFolderCreatedLaterIsPickedUpAtTheRootRecheck) {
    MonitorHarness h;
    auto config = h.configuration();
    config.roots.push_back({h.home.path("later"), std::nullopt, true, false});
    auto monitor = h.started(config);
    monitor->tickNow();  // the first tick re-checks the roots
    const std::size_t watchers = h.events.created().size();

    // A folder the user added holds session logs named by their UUID.
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    h.home.write("later/proj/" + id + ".jsonl", ClaudeLines::turn(id, "/p", h.clock->now(), "m"));
    h.clock->advance(29);
    monitor->tickNow();
    EXPECT_FALSE(monitor->snapshot("claude:" + id));
    h.clock->advance(1);
    monitor->tickNow();
    EXPECT_TRUE(monitor->snapshot("claude:" + id));
    ASSERT_EQ(h.events.created().size(), watchers + 1);
    EXPECT_EQ(h.events.created().back().size(), 6u);
}

// A watcher that could not start is tried again at the next root re-check, and the roots are
// walked again then, so files written meanwhile are found.
TEST(SessionMonitorRoots, AWatcherThatFailedToStartIsRetriedAndTheRootsRescanned) {
    MonitorHarness h;
    h.events.failStarts(true);
    auto monitor = h.started();
    monitor->tickNow();
    EXPECT_FALSE(h.events.isRunning());

    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    h.events.failStarts(false);
    h.clock->advance(30);
    monitor->tickNow();
    EXPECT_TRUE(h.events.isRunning());
    EXPECT_TRUE(monitor->snapshot("claude:a"));
}

// Events lost to an overflow of the kernel's queue: the root is walked again at the re-check.
TEST(SessionMonitorRoots, ALostEventsReportRescansAtTheNextRootRecheck) {
    MonitorHarness h;
    auto monitor = h.started();
    monitor->tickNow();
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    h.clock->advance(30);
    monitor->tickNow();
    EXPECT_FALSE(monitor->snapshot("claude:a")) << "no event, no reason to look";

    ASSERT_TRUE(h.events.requestRescan(h.claudeRoot()));
    monitor->sync();
    h.clock->advance(29);
    monitor->tickNow();
    EXPECT_FALSE(monitor->snapshot("claude:a"));
    h.clock->advance(1);
    monitor->tickNow();
    EXPECT_TRUE(monitor->snapshot("claude:a"));
}

}  // namespace
}  // namespace corvane::test
