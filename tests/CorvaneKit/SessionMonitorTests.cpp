// The session monitor driven step by step: first indexing, events, the update throttle, statuses
// over time, notifications, sub-agents, the index and the synchronous operations.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "CorvaneKit/Monitor/IndexStore.h"
#include "CorvaneKit/Monitor/ProjectHashIndex.h"
#include "CorvaneKit/Support/InternetDateTime.h"
#include "MonitorTestSupport.h"

namespace corvane::test {
namespace {

// Gives SessionMonitor agent logs, chats and a process list inside a temporary home, then checks
// the updates it sends, the snapshots it holds and the index it saves. A typical test writes its
// logs through the harness, starts the monitor, then moves the harness clock by hand and delivers
// file events, so a threshold can be met to the tenth of a second. The monitor works on its own
// queue, so a test calls sync() or tickNow() after an event before it reads the outcome. The
// harness collects updates in order, and a count taken before a step separates the new ones from
// the old. Whatever the first indexing or process scan should see must be in place before the
// monitor starts.
std::string sessionName(int i) { return "session-" + std::to_string(1000 + i); }

TEST(SessionMonitorIndexing, ReportsProgressEveryFortyFilesThenTheCompleteUpdate) {
    MonitorHarness h;
    const Date t = h.clock->now();
    for (int i = 0; i < 100; ++i)
        h.claudeLog("p" + std::to_string(i % 7), sessionName(i),
                    ClaudeLines::turn(sessionName(i), "/work/p", t.addingTimeInterval(-600), "m"));
    auto monitor = h.started();

    const auto updates = h.updates.all();
    // 100 files give four updates: the opening one at 0, progress at 40 and 80, and the complete
    // one at 100.
    ASSERT_EQ(updates.size(), 4u);
    // An empty list with includesSessions set means there are no sessions yet. In the
    // progress-only updates below the flag is false, so their empty list says nothing about the
    // sessions and must not replace a list already received.
    EXPECT_TRUE(updates[0].includesSessions);
    EXPECT_TRUE(updates[0].sessions.empty());
    EXPECT_EQ(updates[0].progress, (IndexingProgress{0, 100, false}));
    for (int i : {1, 2}) {
        EXPECT_FALSE(updates[i].includesSessions);
        EXPECT_TRUE(updates[i].sessions.empty());
        EXPECT_TRUE(updates[i].processes.empty());
        EXPECT_EQ(updates[i].progress, (IndexingProgress{40 * i, 100, false}));
    }
    EXPECT_TRUE(updates[3].includesSessions);
    EXPECT_EQ(updates[3].progress, (IndexingProgress{100, 100, true}));
    EXPECT_EQ(updates[3].sessions.size(), 100u);
    EXPECT_TRUE(updates[3].finished.empty());
}

TEST(SessionMonitorIndexing, FewerThanFortyFilesGiveNoProgressOnlyUpdate) {
    MonitorHarness h;
    for (int i = 0; i < 39; ++i)
        h.claudeLog("p", sessionName(i),
                    ClaudeLines::turn(sessionName(i), "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    const auto updates = h.updates.all();
    // 39 is the largest count that stays below the first progress step, so just the opening and
    // the complete update remain.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].progress, (IndexingProgress{0, 39, false}));
    EXPECT_EQ(updates[1].progress, (IndexingProgress{39, 39, true}));
}

TEST(SessionMonitorIndexing, WithoutEnabledRootsTheIndexingIsCompleteAtOnce) {
    MonitorHarness h;
    auto config = h.configuration();
    for (auto& root : config.roots) root.isEnabled = false;
    auto monitor = h.started(config);
    const auto updates = h.updates.all();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].progress, (IndexingProgress{0, 0, false}));
    EXPECT_EQ(updates[1].progress, (IndexingProgress{0, 0, true}));
    // With a total of zero the fraction has to come out as 1.0 instead of dividing 0 by 0, so that
    // an empty indexing reads as finished.
    EXPECT_EQ(updates[1].progress.fraction(), 1.0);
    // No enabled root leaves nothing to watch, so the event source is not started.
    EXPECT_FALSE(h.events.isRunning());
}

// Logs and chats parsed on worker threads during the first indexing give the same sessions as
// logs read one by one on the queue (a root added later).
TEST(SessionMonitorIndexing, ParallelFirstIndexingMatchesReadingLogByLog) {
    MonitorHarness h;
    const Date t = h.clock->now().addingTimeInterval(-300);
    for (int i = 0; i < 60; ++i) {
        const std::string s = sessionName(i);
        std::string log = ClaudeLines::turn(s, "/w/p" + std::to_string(i % 5), t, "m" + s);
        // Between zero and three edits per session: i = 7 goes into p2 with three edits, i = 8
        // into p3 with none. The message and tool ids repeat from session to session, so a mix-up
        // between logs parsed side by side would show in the comparison.
        for (int k = 0; k < i % 4; ++k)
            log += ClaudeLines::edit(t.addingTimeInterval(3 + k), "e" + std::to_string(k),
                                     "t" + std::to_string(k), "/w/f" + std::to_string(k), 10, 5);
        h.claudeLog("p" + std::to_string(i % 5), s, log);
        // Ten of the sixty sessions (0, 6, ... 54) also get a sub-agent log, so the rolling up
        // into parents is compared as well.
        if (i % 6 == 0) {
            h.home.write(
                ".claude/projects/p" + std::to_string(i % 5) + "/" + s + "/subagents/agent-1.jsonl",
                ClaudeLines::edit(t.addingTimeInterval(9), "sub", "st", "/w/sub", 7, 3));
        }
    }
    // The same session logged in two project folders.
    h.claudeLog("p0", sessionName(3), ClaudeLines::turn(sessionName(3), "/w/dup", t, "dup"));
    // Chats whose project hash names a folder of the sessions above, or no folder known.
    for (int i = 0; i < 12; ++i) {
        // i = 0, 3, 6 and 9 hash a folder that no session uses. The other eight hash one of /w/p0
        // to /w/p4, for example i = 7 gives /w/p2, and can be traced back to a path.
        const std::string hash =
            ProjectHashIndex::sha256Hex(i % 3 ? "/w/p" + std::to_string(i % 5) : "/elsewhere");
        const std::string stamp = internetDateTime(t.addingTimeInterval(i), true);
        h.home.write(
            ".gemini/tmp/" + hash + "/chats/session-c" + std::to_string(i) + ".json",
            R"({"projectHash":")" + hash + R"(","startTime":")" + stamp +
                R"(","messages":[{"type":"user","timestamp":")" + stamp + R"(","content":"chat )" +
                std::to_string(i) +
                R"("},{"type":"gemini","id":"g","model":"gemini-2.5-pro","tokens":{"input":)" +
                std::to_string(100 + i) + R"(,"output":5}}]})");
    }

    auto first = h.started();
    // Taken before the stop, and the logs are copied after it, so the second run reads the same
    // finished set of files.
    auto parallel = first->currentSnapshots();
    first->stop();

    MonitorHarness h2;
    for (const char* folder : {".claude", ".gemini"}) {
        std::filesystem::copy(h.home.path(folder), h2.home.path(folder),
                              std::filesystem::copy_options::recursive);
    }
    auto config = h2.configuration();
    auto roots = config.roots;
    // Starting without roots leaves the first indexing nothing to parse. The logs then arrive
    // through updateRoots(), which takes the log-by-log path that is compared here.
    config.roots.clear();
    auto second = h2.started(config);
    second->updateRoots(roots);
    // updateRoots() only queues the reading; sync() waits until it is done, otherwise the
    // snapshots below could be taken too early.
    second->sync();
    auto sequential = second->currentSnapshots();

    // The order of the snapshots is not part of the comparison. Sorting both lists by id lets them
    // be compared position by position.
    const auto byID = [](auto& list) {
        std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.id < b.id; });
    };
    byID(parallel);
    byID(sequential);
    // The loop below indexes both lists with one counter, so a difference in size has to end the
    // test here.
    ASSERT_EQ(parallel.size(), sequential.size());
    // Guards against both runs agreeing on a wrong answer: of the twelve chats, exactly the eight
    // whose hash belongs to a session folder must have found their project path.
    EXPECT_EQ(
        std::count_if(parallel.begin(), parallel.end(),
                      [](const auto& s) { return s.agent == AgentKind::gemini && s.projectPath; }),
        8);
    for (std::size_t i = 0; i < parallel.size(); ++i) {
        // The two runs live in different temporary folders.
        auto a = parallel[i];
        auto b = sequential[i];
        a.sourcePath = std::filesystem::path(a.sourcePath).filename();
        b.sourcePath = std::filesystem::path(b.sourcePath).filename();
        EXPECT_EQ(a, b) << a.id;
    }
}

TEST(SessionMonitorIndexing, AnIndexWithRecordsIsReportedBeforeAnyLogIsRead) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    // This first run exists to leave an index holding one record, for session a.
    h.started()->stop();

    // Written while no monitor runs, so the index does not know session b and only the second
    // start can find it.
    h.claudeLog("p", "b", ClaudeLines::turn("b", "/p", h.clock->now(), "m"));
    const std::size_t before = h.updates.count();
    auto monitor = h.started();
    const auto updates = h.updates.since(before);
    ASSERT_EQ(updates.size(), 3u);
    // The stored session goes out before the files are counted, hence a total of 0. The next
    // update has the count of 2, and b joins a in the last one.
    EXPECT_EQ(updates[0].sessions.size(), 1u);
    EXPECT_EQ(updates[0].progress, (IndexingProgress{0, 0, false}));
    EXPECT_EQ(updates[1].progress, (IndexingProgress{0, 2, false}));
    EXPECT_EQ(updates[2].sessions.size(), 2u);
}

TEST(SessionMonitorIngestion, AFileEventBringsANewSnapshot) {
    MonitorHarness h;
    auto monitor = h.started();
    ASSERT_TRUE(monitor->currentSnapshots().empty());

    const Date t = h.clock->now();
    const std::string path =
        h.claudeLog("proj", "s1", ClaudeLines::turn("s1", "/home/u/shop", t, "m1"));
    // Moves past the emit interval, so that the throttle does not hold back the update expected
    // below.
    h.clock->advance(1);
    const std::size_t before = h.updates.count();
    // The same path twice in one delivery must still lead to a single update, which the count
    // below checks.
    ASSERT_TRUE(h.events.deliver({path, path}));
    monitor->sync();

    ASSERT_EQ(h.updates.count(), before + 1);
    const auto update = h.updates.last();
    ASSERT_EQ(update.sessions.size(), 1u);
    const SessionSnapshot& s = update.sessions[0];
    EXPECT_EQ(s.id, "claude:s1");
    EXPECT_EQ(s.projectName, "shop");
    EXPECT_EQ(s.title, "Fix the build");
    EXPECT_EQ(s.status, SessionStatus::waiting);
    EXPECT_EQ(s.usage.input, 100);
    EXPECT_EQ(s.sourcePath, path);
}

TEST(SessionMonitorIngestion, EventsUnderNoEnabledRootChangeNothing) {
    MonitorHarness h;
    auto config = h.configuration();
    // The Claude logs lie under roots[0], so the first path is in a root that is switched off and
    // the second is in no root at all. Both must be ignored even though they hold valid turns.
    config.roots[0].isEnabled = false;
    auto monitor = h.started(config);
    const std::string inDisabled =
        h.claudeLog("p", "s1", ClaudeLines::turn("s1", "/p", h.clock->now(), "m"));
    const std::string outside =
        h.home.write("elsewhere/s2.jsonl", ClaudeLines::turn("s2", "/p", h.clock->now(), "m"));
    h.events.deliver({inDisabled, outside});
    monitor->sync();
    EXPECT_TRUE(monitor->currentSnapshots().empty());
}

TEST(SessionMonitorUpdates, RoutineUpdatesWaitForTheEmitInterval) {
    MonitorHarness h;
    auto monitor = h.started();
    const std::size_t before = h.updates.count();

    const std::string path =
        h.claudeLog("p", "s1", ClaudeLines::turn("s1", "/p", h.clock->now(), "m"));
    // The clock has stood still since the start, so this puts the event 0.39 s after the last
    // update, just inside the 0.4 s emit interval.
    h.clock->advance(0.39);
    h.events.deliver({path});
    monitor->sync();
    EXPECT_EQ(h.updates.count(), before) << "0.39 s after the last update";
    // The throttle delays the report, not the reading: the session can already be queried while
    // its update is held back.
    EXPECT_EQ(monitor->currentSnapshots().size(), 1u);

    h.clock->advance(0.01);
    // No new event is needed here. The tick sends what the throttle kept waiting.
    monitor->tickNow();
    ASSERT_EQ(h.updates.count(), before + 1) << "0.40 s after the last update";
    EXPECT_EQ(h.updates.last().sessions.size(), 1u);

    // The interval has long passed, so an update sent now could only come from the tick itself. A
    // tick without changes has to stay silent.
    h.clock->advance(1);
    monitor->tickNow();
    EXPECT_EQ(h.updates.count(), before + 1) << "nothing changed";
}

// A session working with its agent alive, whose process then exits.
struct ExitingSession {
    MonitorHarness h;
    // Declared after the harness and therefore destroyed before it, so this reference to the
    // monitor is given up while the clock, process list and update recorder still exist.
    std::shared_ptr<SessionMonitor> monitor;
    Date start;

    // Log and process are set before the start, so the first scan already links them by their
    // common folder. The log ends with an unanswered prompt, which makes the session count as
    // working, and that prompt is 5 s old at the start; the idle times in the tests build on this.
    ExitingSession() {
        start = h.clock->now();
        h.claudeLog(
            "p", "s1",
            ClaudeLines::user("s1", "/home/u/shop", start.addingTimeInterval(-5), "Add a flag"));
        h.processes->set(
            {MonitorHarness::claudeProcess(42, "/home/u/shop", start.addingTimeInterval(-60))});
        monitor = h.started();
    }
};

TEST(SessionMonitorStatus, AWorkingSessionIsDoneOnceItsProcessHasBeenGoneForTheExitGrace) {
    ExitingSession e;
    auto s = *e.monitor->snapshot("claude:s1");
    EXPECT_EQ(s.status, SessionStatus::working);
    EXPECT_EQ(s.statusDetail, "Thinking");
    EXPECT_EQ(s.liveness, Liveness::alive);
    EXPECT_EQ(s.processID, 42);

    e.h.processes->set({});
    // Three seconds is also the shortest gap between two process scans, so this tick is the first
    // that can notice the missing process.
    e.h.clock->advance(3);  // idle 8 s: dead, but within the grace
    e.monitor->tickNow();
    s = *e.monitor->snapshot("claude:s1");
    EXPECT_EQ(s.liveness, Liveness::dead);
    EXPECT_EQ(s.status, SessionStatus::working);
    const std::size_t before = e.h.updates.count();

    e.h.clock->advance(2);  // idle 10 s
    e.monitor->tickNow();
    s = *e.monitor->snapshot("claude:s1");
    EXPECT_EQ(s.status, SessionStatus::done);
    EXPECT_EQ(s.statusDetail, "Agent exited");
    EXPECT_EQ(s.finishReason, FinishReason::processExited);
    // The finish is dated to the last log entry, 10 s before the tick that noticed it, not to the
    // moment of detection.
    EXPECT_EQ(s.finishedAt, e.start.addingTimeInterval(-5));

    // Finished sessions and notifications leave at once, whatever the throttle.
    ASSERT_EQ(e.h.updates.count(), before + 1);
    const auto update = e.h.updates.last();
    ASSERT_EQ(update.finished.size(), 1u);
    EXPECT_EQ(update.finished[0].id, "claude:s1");
    ASSERT_EQ(update.notifications.size(), 1u);
    EXPECT_EQ(update.notifications[0].kind, NotificationKind::sessionFinished);
    EXPECT_EQ(update.notifications[0].title, "shop finished");

    // The session is still done at this tick, but its finish and notification have been handed out
    // and must not be sent a second time.
    e.h.clock->advance(0.1);
    e.monitor->tickNow();
    EXPECT_EQ(e.h.updates.count(), before + 1);
}

TEST(SessionMonitorUpdates, NotificationsAndFinishedSessionsBypassTheThrottle) {
    ExitingSession e;
    e.h.processes->set({});
    e.h.clock->advance(3);
    e.monitor->tickNow();  // dead, within the grace
    // Brings s1 to 9.9 s idle, just short of the 10 s grace. The update for s2 then goes out 0.1 s
    // before s1 finishes, so the finish falls well inside the 0.4 s throttle and can only leave by
    // passing it.
    e.h.clock->advance(1.9);
    const std::string path =
        e.h.claudeLog("p", "s2", ClaudeLines::turn("s2", "/q", e.h.clock->now(), "x"));
    const std::size_t before = e.h.updates.count();
    e.h.events.deliver({path});
    e.monitor->sync();
    ASSERT_EQ(e.h.updates.count(), before + 1) << "a routine update for the new session";
    EXPECT_TRUE(e.h.updates.last().finished.empty());

    e.h.clock->advance(0.1);  // s1 is now idle for the whole grace
    e.monitor->tickNow();
    ASSERT_EQ(e.h.updates.count(), before + 2);
    EXPECT_EQ(e.h.updates.last().finished.size(), 1u);
    EXPECT_EQ(e.h.updates.last().notifications.size(), 1u);
}

TEST(SessionMonitorStatus, AFinishedSessionIsNotQueuedAgainAfterARestart) {
    ExitingSession e;
    e.h.processes->set({});
    e.h.clock->advance(3);
    e.monitor->tickNow();
    e.h.clock->advance(2);
    e.monitor->tickNow();
    ASSERT_EQ(e.h.updates.last().finished.size(), 1u);
    e.monitor->stop();

    // Long enough for a session without a known process to count as done.
    e.h.clock->advance(2000);
    const std::size_t before = e.h.updates.count();
    auto again = e.h.started();
    e.h.clock->advance(5);
    again->tickNow();
    // Covers the whole restart, from the first update out of the index to the tick after it: a
    // finish already reported by the earlier run must not reach the user again.
    for (const auto& update : e.h.updates.since(before)) {
        EXPECT_TRUE(update.finished.empty());
        EXPECT_TRUE(update.notifications.empty());
    }
    const auto s = *again->snapshot("claude:s1");
    EXPECT_EQ(s.status, SessionStatus::done);
    EXPECT_EQ(s.finishedAt, e.start.addingTimeInterval(-5));
}

TEST(SessionMonitorStatus, ASessionSeenEndingStaysFinishedAfterARestartUntilItsLogGrows) {
    ExitingSession e;
    e.h.processes->set({});
    // One step does both: the scan is due, so the process is found gone, and 5 + 5 = 10 s idle
    // fulfils the grace. The session finishes in a single tick.
    e.h.clock->advance(5);
    e.monitor->tickNow();
    ASSERT_EQ(e.h.updates.last().finished.size(), 1u);
    e.monitor->stop();

    // At once, long before the idle timeout: the same finish, reason and detail.
    const std::size_t before = e.h.updates.count();
    auto again = e.h.started();
    // The clock has not moved since the stop, so the session is idle for just 10 s. The finished
    // state can only come from what the index recorded.
    again->tickNow();
    auto s = *again->snapshot("claude:s1");
    EXPECT_EQ(s.status, SessionStatus::done);
    EXPECT_EQ(s.statusDetail, "Agent exited");
    EXPECT_EQ(s.finishReason, FinishReason::processExited);
    EXPECT_EQ(s.finishedAt, e.start.addingTimeInterval(-5));
    for (const auto& update : e.h.updates.since(before)) {
        EXPECT_TRUE(update.finished.empty());
        EXPECT_TRUE(update.notifications.empty());
    }

    // A new line: the session runs again, and the next save forgets how it ended.
    const std::string path = e.h.home.path(".claude/projects/p/s1.jsonl");
    // The process list is still empty. The new prompt alone has to lift the recorded finish and
    // set the session back to working.
    appendTo(path, ClaudeLines::user("s1", "/home/u/shop", e.h.clock->now(), "One more thing"));
    e.h.events.deliver({path});
    again->sync();
    s = *again->snapshot("claude:s1");
    EXPECT_EQ(s.status, SessionStatus::working);
    EXPECT_EQ(s.finishReason, std::nullopt);
    // Stopping saves the index at once, so the file read next shows the state after the new line.
    again->stop();
    const auto index = IndexStore::load(e.h.indexPath());
    ASSERT_TRUE(index.has_value());
    ASSERT_EQ(index->records.size(), 1u);
    EXPECT_EQ(index->records[0].finish, std::nullopt);
}

TEST(SessionMonitorStatus, AnIndexWithoutTheFinishKeepsTheIdleRuleAfterARestart) {
    ExitingSession e;
    e.h.processes->set({});
    e.h.clock->advance(5);
    e.monitor->tickNow();
    e.monitor->stop();

    // As an index written before the finish was kept.
    auto index = IndexStore::load(e.h.indexPath());
    ASSERT_TRUE(index.has_value());
    ASSERT_EQ(index->records.size(), 1u);
    // Makes sure the finish was really stored; otherwise the reset below would change nothing and
    // the test would prove nothing.
    ASSERT_EQ(index->records[0].finish,
              (RecordedFinish{FinishReason::processExited, "Agent exited"}));
    index->records[0].finish.reset();
    ASSERT_TRUE(IndexStore::save(*index, e.h.indexPath()));

    auto again = e.h.started();
    // Without the recorded finish the new monitor cannot know that a process once existed and
    // exited, so the 10 s exit grace does not apply and the unanswered prompt counts as working.
    EXPECT_EQ(again->snapshot("claude:s1")->status, SessionStatus::working);
    // Now 10 + 1800 = 1810 s idle, enough for the idle timeout. The reason changes accordingly
    // from the process exit to the timeout.
    e.h.clock->advance(1800);
    again->tickNow();
    const auto s = *again->snapshot("claude:s1");
    EXPECT_EQ(s.status, SessionStatus::done);
    EXPECT_EQ(s.finishReason, FinishReason::idleTimeout);
}

TEST(SessionMonitorStatus, WaitingAfterTheTurnEndsIsRemindedAtTheThreshold) {
    MonitorHarness h;
    const Date now = h.clock->now();
    h.claudeLog(
        "p", "s1",
        ClaudeLines::user("s1", "/home/u/shop", now.addingTimeInterval(-12), "Add a flag") +
            ClaudeLines::assistant(now.addingTimeInterval(-10), "m1", "Done.", "end_turn", 10, 5));
    h.processes->set(
        {MonitorHarness::claudeProcess(42, "/home/u/shop", now.addingTimeInterval(-60))});
    auto monitor = h.started();
    auto s = *monitor->snapshot("claude:s1");
    // The reply closed its turn with end_turn 10 s ago, and the wait is counted from that reply,
    // not from the prompt or the start of the monitor.
    EXPECT_EQ(s.status, SessionStatus::waiting);
    EXPECT_EQ(s.statusDetail, std::nullopt);

    h.clock->advance(169);  // waiting 179 s
    monitor->tickNow();
    EXPECT_TRUE(h.updates.last().notifications.empty());
    const std::size_t before = h.updates.count();

    // 10 + 169 + 1 = 180 s, the first moment at which the reminder is due; the body gives the same
    // span as 3m.
    h.clock->advance(1);  // waiting 180 s
    monitor->tickNow();
    ASSERT_EQ(h.updates.count(), before + 1);
    const auto intents = h.updates.last().notifications;
    ASSERT_EQ(intents.size(), 1u);
    EXPECT_EQ(intents[0].kind, NotificationKind::waitingForInput);
    EXPECT_EQ(intents[0].sessionID, "claude:s1");
    EXPECT_EQ(intents[0].title, "shop is waiting for you");
    EXPECT_EQ(intents[0].body, "Claude Code has waited 3m.");

    // The wait goes on to 240 s, still past the threshold, so a reminder that was not remembered
    // as sent would show up again here.
    h.clock->advance(60);
    monitor->tickNow();
    EXPECT_EQ(h.updates.count(), before + 1) << "one reminder per wait";
}

TEST(SessionMonitorStatus, AWaitAlreadyPastTheThresholdAtStartIsNeverReminded) {
    MonitorHarness h;
    const Date now = h.clock->now();
    h.claudeLog(
        "p", "s1",
        ClaudeLines::user("s1", "/p", now.addingTimeInterval(-700), "Go") +
            ClaudeLines::assistant(now.addingTimeInterval(-600), "m1", "Done.", "end_turn", 1, 1));
    h.processes->set({MonitorHarness::claudeProcess(42, "/p", now.addingTimeInterval(-900))});
    auto monitor = h.started();
    const std::size_t before = h.updates.count();
    // The wait was 600 s old at the start, 420 s beyond the 180 s threshold. Later ticks must not
    // make up for the missed moment, or each start would bring reminders for old waits.
    h.clock->advance(60);
    monitor->tickNow();
    for (const auto& update : h.updates.since(before)) EXPECT_TRUE(update.notifications.empty());
}

TEST(SessionMonitorSubagents, ASubagentIsRolledUpIntoItsParent) {
    MonitorHarness h;
    const Date t = h.clock->now().addingTimeInterval(-30);
    h.claudeLog(
        "p", "P",
        ClaudeLines::turn("P", "/home/u/shop", t, "m1") +
            ClaudeLines::edit(t.addingTimeInterval(5), "m2", "t1", "/home/u/shop/a.ts", 50, 10));
    h.home.write(
        ".claude/projects/p/P/subagents/agent-1.jsonl",
        ClaudeLines::edit(t.addingTimeInterval(6), "s1", "st1", "/home/u/shop/a.ts", 7, 3) +
            ClaudeLines::edit(t.addingTimeInterval(7), "s2", "st2", "/home/u/shop/b.ts", 8, 4));
    auto monitor = h.started();

    const auto parent = *monitor->snapshot("claude:P");
    // The sub-agent's id joins the parent's session name and the name of its own log file.
    const auto child = *monitor->snapshot("claude:P/agent-1");
    EXPECT_EQ(parent.subagentCount, 1);
    // 100 from the parent's turn, 50 from its edit, then 7 and 8 from the sub-agent: 165. The turn
    // count below stays at 1, because the sub-agent's work adds tokens and tool calls but no turn.
    EXPECT_EQ(parent.usage.input, 100 + 50 + 7 + 8);
    EXPECT_EQ(parent.turnCount, 1);
    EXPECT_EQ(parent.toolCounts.at("Edit"), 3);
    // Three edits but two files: a.ts was edited by parent and sub-agent and is listed once, while
    // b.ts comes from the sub-agent alone.
    ASSERT_EQ(parent.filesChanged.size(), 2u);
    EXPECT_EQ(parent.filesChanged[0].path, "/home/u/shop/a.ts");
    EXPECT_EQ(parent.filesChanged[1].path, "/home/u/shop/b.ts");
    EXPECT_TRUE(child.isSubagent);
    EXPECT_TRUE(child.countedInParent);
    EXPECT_EQ(child.title, "Sub-agent of Fix the build");
    EXPECT_EQ(child.projectName, "shop");
    EXPECT_EQ(child.status, SessionStatus::working);
    EXPECT_EQ(child.statusDetail, "Sub-agent running");

    // The last sub-agent entry was 23 s old at the start, so it is now idle for 143 s and counts
    // as done.
    h.clock->advance(120);
    monitor->tickNow();
    const auto later = *monitor->snapshot("claude:P/agent-1");
    EXPECT_EQ(later.status, SessionStatus::done);
    EXPECT_EQ(later.finishReason, FinishReason::idleTimeout);
    // A sub-agent that ends changes its own status but is not queued as a finished session.
    EXPECT_TRUE(h.updates.last().finished.empty());
}

// A sub-agent stored before its parent must learn that it is now counted in the parent, or its
// cost would be counted twice.
TEST(SessionMonitorSubagents, ASubagentStoredBeforeItsParentIsMarkedCountedOnceTheParentComes) {
    MonitorHarness h;
    auto monitor = h.started();
    const Date t = h.clock->now();
    const std::string child = h.home.write(".claude/projects/p/P/subagents/agent-1.jsonl",
                                           ClaudeLines::edit(t, "s1", "st1", "/home/u/a.ts", 7, 3));
    h.events.deliver({child});
    monitor->sync();
    auto sub = *monitor->snapshot("claude:P/agent-1");
    // With no parent stored, the sub-agent's usage is in nobody's total, so it must still stand
    // for itself.
    EXPECT_FALSE(sub.countedInParent);

    const std::string parent =
        h.claudeLog("p", "P", ClaudeLines::turn("P", "/home/u/shop", t, "m"));
    h.events.deliver({parent});
    monitor->sync();
    sub = *monitor->snapshot("claude:P/agent-1");
    const auto top = *monitor->snapshot("claude:P");
    EXPECT_TRUE(sub.countedInParent);
    EXPECT_EQ(sub.title, "Sub-agent of Fix the build");
    // 100 from the parent's turn plus 7 from the sub-agent. The parent picks up usage stored
    // before it arrived, and the sub-agent is flagged in the same step.
    EXPECT_EQ(top.usage.input, 107);
    EXPECT_EQ(top.subagentCount, 1);
}

TEST(SessionMonitorIndex, ARestartFromTheIndexParsesNoUnchangedLogAgain) {
    MonitorHarness h;
    // Only the bytes just before the cursor are looked at again; a line the parser passes over
    // keeps the turn out of them.
    const std::string ignored =
        R"({"type":"file-history-snapshot","padding":")" + std::string(400, 'x') + "\"}\n";
    const std::string turn = ClaudeLines::turn("s1", "/p", h.clock->now(), "m");
    const std::string path = h.claudeLog("p", "s1", turn + ignored);
    h.started()->stop();

    {
        // Same file, same size, other bytes where the turn was: read again, it would yield no
        // prompt.
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        // One byte less than the turn keeps its final newline, so the ignored line still starts
        // where it did and the file keeps its length.
        const std::string blanks(turn.size() - 1, ' ');
        std::fwrite(blanks.data(), 1, blanks.size(), file);
        std::fclose(file);
    }
    auto monitor = h.started();
    const auto s = *monitor->snapshot("claude:s1");
    // The prompt is no longer in the file, so this value can only have come from the index.
    EXPECT_EQ(s.firstPrompt, "Fix the build");
    EXPECT_EQ(s.usage.input, 100);
}

TEST(SessionMonitorIndex, SavesAtStartAtMostEveryTwentySecondsAndAtStop) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    // Reads the file from disk each time, so it shows what has been saved and not what the monitor
    // holds in memory. A missing or unreadable index counts as 0.
    const auto recordsInIndex = [&] {
        const auto file = IndexStore::load(h.indexPath());
        return file ? file->records.size() : 0u;
    };
    EXPECT_EQ(recordsInIndex(), 1u);

    const std::string b = h.claudeLog("p", "b", ClaudeLines::turn("b", "/p", h.clock->now(), "m"));
    h.clock->advance(5);
    h.events.deliver({b});
    monitor->tickNow();
    EXPECT_EQ(recordsInIndex(), 1u) << "5 s after the last save";
    // 5 + 15 = 20 s since the save at the start. The record for b has been waiting since the
    // earlier tick and is written now, without a new event.
    h.clock->advance(15);
    monitor->tickNow();
    EXPECT_EQ(recordsInIndex(), 2u) << "20 s after the last save";

    const std::string c = h.claudeLog("p", "c", ClaudeLines::turn("c", "/p", h.clock->now(), "m"));
    h.clock->advance(1);
    h.events.deliver({c});
    monitor->tickNow();
    EXPECT_EQ(recordsInIndex(), 2u);
    monitor->stop();
    EXPECT_EQ(recordsInIndex(), 3u) << "stop saves at once";
}

TEST(SessionMonitorIndex, AFailedSaveIsTriedAgainAtTheNextOpportunity) {
    MonitorHarness h;
    // A file where the index's folder should be: every save fails.
    h.home.write("support", "not a folder");
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    EXPECT_FALSE(std::filesystem::exists(h.indexPath()));

    std::filesystem::remove(h.home.path("support"));
    // The obstacle is gone, but the failed attempt at the start also began the 20 s interval, so a
    // failing disk is not tried at every tick.
    h.clock->advance(5);
    monitor->tickNow();
    EXPECT_FALSE(std::filesystem::exists(h.indexPath())) << "not before the interval";
    h.clock->advance(15);
    // Nothing has changed since the start, so this save happens only if the failed one left its
    // records marked as still to be written.
    monitor->tickNow();
    const auto file = IndexStore::load(h.indexPath());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->records.size(), 1u);
}

TEST(SessionMonitorIndex, WithoutIndexURLNothingIsWritten) {
    MonitorHarness h;
    auto config = h.configuration();
    config.indexURL.reset();
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started(config);
    monitor->stop();
    // Not even the folder for the index may be created, while the sessions themselves are still
    // reported.
    EXPECT_FALSE(std::filesystem::exists(h.home.path("support")));
    EXPECT_EQ(h.updates.last().sessions.size(), 1u);
}

TEST(SessionMonitorOperations, PricingUpdatesCostsAtOnceAndRulesWaitForTheNextTick) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    const double before = monitor->snapshot("claude:a")->cost;
    EXPECT_GT(before, 0);

    PricingTable doubled = bundledPricing();
    // Only the input and output prices are doubled. The cost of this turn is made up of those two,
    // so it must double exactly.
    for (auto& model : doubled.models) {
        model.input *= 2;
        model.output *= 2;
    }
    const std::size_t count = h.updates.count();
    monitor->updatePricing(doubled);
    monitor->sync();
    // The clock has not moved since the start, so this update did not wait for the emit interval.
    ASSERT_EQ(h.updates.count(), count + 1);
    EXPECT_DOUBLE_EQ(findSession(h.updates.last().sessions, "claude:a")->cost, 2 * before);

    monitor->updateRules({false, false, 60, std::nullopt});
    monitor->sync();
    EXPECT_EQ(h.updates.count(), count + 1);
}

TEST(SessionMonitorOperations, SummaryPathReachesTheSnapshotAndTheIndex) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    const std::size_t count = h.updates.count();
    monitor->setSummaryPath("/docs/a.md", "claude:nobody");
    monitor->sync();
    // An unknown id is passed over without an error and without an update.
    EXPECT_EQ(h.updates.count(), count);
    monitor->setSummaryPath("/docs/a.md", "claude:a");
    monitor->sync();
    ASSERT_EQ(h.updates.count(), count + 1);
    EXPECT_EQ(findSession(h.updates.last().sessions, "claude:a")->summaryPath, "/docs/a.md");
    monitor->stop();
    EXPECT_EQ(IndexStore::load(h.indexPath())->records.at(0).summaryPath, "/docs/a.md");
}

TEST(SessionMonitorOperations, StartRunsOnceAndNotAfterStop) {
    MonitorHarness h;
    auto monitor = h.make();
    monitor->start();
    monitor->start();
    monitor->sync();
    // One opening and one complete update: the second start() added no further indexing.
    EXPECT_EQ(h.updates.count(), 2u);
    monitor->stop();

    MonitorHarness h2;
    auto stopped = h2.make();
    // Stopping a monitor that never ran must hold for good: the later start() reports nothing, and
    // no index file is made.
    stopped->stop();
    stopped->start();
    stopped->sync();
    EXPECT_EQ(h2.updates.count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(h2.indexPath()));
}

TEST(SessionMonitorOperations, WorkQueuedAfterStopDoesNotRun) {
    MonitorHarness h;
    h.claudeLog("p", "a", ClaudeLines::turn("a", "/p", h.clock->now(), "m"));
    auto monitor = h.started();
    monitor->stop();
    const std::size_t count = h.updates.count();
    const auto saved = std::filesystem::last_write_time(h.indexPath());

    monitor->updatePricing(bundledPricing());
    monitor->setSummaryPath("/x.md", "claude:a");
    monitor->updateRoots({});
    // Far beyond the emit, scan and save intervals, so only the stop itself can keep the tick and
    // the flush from doing anything.
    h.clock->advance(100);
    monitor->tickNow();
    monitor->flush();
    monitor->sync();
    EXPECT_EQ(h.updates.count(), count);
    // The last state can still be read after the stop, and the queued change to an empty list of
    // roots has not removed its session.
    EXPECT_EQ(monitor->currentSnapshots().size(), 1u);
    EXPECT_EQ(std::filesystem::last_write_time(h.indexPath()), saved);
    EXPECT_FALSE(h.events.isRunning());
}

TEST(SessionMonitorOperations, StopGivesWayInTheMiddleOfALongFirstIndexing) {
    MonitorHarness h;
    for (int i = 0; i < 400; ++i)
        h.claudeLog("p", sessionName(i),
                    ClaudeLines::turn(sessionName(i), "/p", h.clock->now(), "m"));
    std::shared_ptr<SessionMonitor> monitor = h.make();
    std::thread stopper;
    h.updates.setCallback([&](const MonitorUpdate& update) {
        // Picks the single progress-only update at 40 files. The callback must act just once,
        // because assigning to a std::thread that is still joinable ends the program.
        if (update.progress.filesDone != 40 || update.includesSessions) return;
        // Asked to stop from another thread while the indexing runs; waits here until the ask
        // has been made, so the indexing sees it at its next file.
        stopper = std::thread([&] { monitor->stop(); });
        eventually([&] { return monitor->stopRequested(); });
    });
    monitor->start();
    // start() does not wait for the indexing, and joining a thread that has not been created yet
    // would throw, so wait for the callback to create it.
    eventually([&] { return stopper.joinable(); });
    stopper.join();
    for (const auto& update : h.updates.all()) {
        EXPECT_FALSE(update.progress.isComplete);
        // The next progress step after the request would be 80, so the limit allows for that one
        // and excludes any later report.
        EXPECT_LE(update.progress.filesDone, 80);
    }
    // What was read is kept for the next start.
    const auto file = IndexStore::load(h.indexPath());
    ASSERT_TRUE(file);
    // Exactly the files counted when the stop was requested; the other 360 are left for the next
    // start.
    EXPECT_EQ(file->records.size(), 40u);
    EXPECT_FALSE(h.events.isRunning());
}

TEST(SessionMonitorOperations, SynchronousOperationsRefuseToRunOnTheMonitorsQueue) {
    MonitorHarness h;
    auto monitor = h.make();
    std::vector<std::string> refused;
    // Updates are delivered on the monitor's queue. A call from here that waited for that queue
    // would wait for itself, so each one has to throw instead of hanging.
    h.updates.setCallback([&](const MonitorUpdate&) {
        // The attempts are made during the first update only; later ones would add the same names
        // again.
        if (!refused.empty()) return;
        const auto attempt = [&](const char* name, const std::function<void()>& call) {
            try {
                call();
            } catch (const std::logic_error&) {
                refused.push_back(name);
            }
        };
        attempt("stop", [&] { monitor->stop(); });
        attempt("sync", [&] { monitor->sync(); });
        attempt("flush", [&] { monitor->flush(); });
        attempt("tickNow", [&] { monitor->tickNow(); });
        attempt("currentSnapshots", [&] { monitor->currentSnapshots(); });
        attempt("snapshot", [&] { monitor->snapshot("x"); });
        attempt("currentProcesses", [&] { monitor->currentProcesses(); });
    });
    monitor->start();
    monitor->sync();
    // The names appear in the order of the attempts, so a call that did not throw would leave a
    // visible gap. As stop comes first, this also shows that a refused call leaves the others to
    // be refused in the same way.
    EXPECT_EQ(refused,
              (std::vector<std::string>{"stop", "sync", "flush", "tickNow", "currentSnapshots",
                                        "snapshot", "currentProcesses"}));
}

TEST(SessionMonitorProcesses, ScansAreThrottledAndAFailedScanKeepsTheList) {
    MonitorHarness h;
    h.processes->set({MonitorHarness::claudeProcess(7, "/p", std::nullopt)});
    auto monitor = h.started();
    EXPECT_EQ(h.processes->calls(), 1);
    h.clock->advance(2.9);
    monitor->tickNow();
    EXPECT_EQ(h.processes->calls(), 1);
    // 2.9 + 0.1 = 3 s since the scan at the start, so the next one is due, and it is made to fail.
    h.clock->advance(0.1);
    h.processes->fail();
    monitor->tickNow();
    EXPECT_EQ(h.processes->calls(), 2);
    // A failed scan says nothing about which processes run. Taking it for an empty list would make
    // live sessions look dead.
    EXPECT_EQ(monitor->currentProcesses().size(), 1u);
}

TEST(SessionMonitorProcesses, ScanningSwitchedOffNeverReadsTheProcessList) {
    MonitorHarness h;
    auto config = h.configuration();
    config.processScanningEnabled = false;
    h.claudeLog("p", "a", ClaudeLines::user("a", "/p", h.clock->now(), "Go"));
    h.processes->set({MonitorHarness::claudeProcess(7, "/p", std::nullopt)});
    auto monitor = h.started(config);
    // More than three scan intervals, so a scan that was merely delayed would have happened by
    // now.
    h.clock->advance(10);
    monitor->tickNow();
    EXPECT_EQ(h.processes->calls(), 0);
    // Without a scan the absence of a process is no evidence, so the session is unknown and not
    // dead, and the exit grace cannot end it.
    EXPECT_EQ(monitor->snapshot("claude:a")->liveness, Liveness::unknown);
}

}  // namespace
}  // namespace corvane::test
