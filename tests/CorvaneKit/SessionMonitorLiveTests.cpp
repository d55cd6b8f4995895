// The monitor over real inotify in a temporary home: changes reach it without any help.

#include <gtest/gtest.h>

#include "MonitorTestSupport.h"

namespace corvane::test {
namespace {

std::optional<SessionStatus> statusOf(SessionMonitor& monitor, const std::string& id) {
    const auto snapshot = monitor.snapshot(id);
    if (!snapshot) return std::nullopt;
    return snapshot->status;
}

TEST(SessionMonitorLive, ALogWrittenLineByLineGoesFromWorkingToWaitingToDone) {
    MonitorHarness h;
    h.liveEvents = true;
    const Date start = h.clock->now();
    h.processes->set({MonitorHarness::claudeProcess(42, "/home/u/shop", start.addingSeconds(-60))});
    auto monitor = h.started();

    const std::string path =
        h.claudeLog("shop", "s1", ClaudeLines::user("s1", "/home/u/shop", start, "Add a flag"));
    ASSERT_TRUE(
        eventually([&] { return statusOf(*monitor, "claude:s1") == SessionStatus::working; }));
    h.clock->advance(3);
    monitor->tickNow();
    EXPECT_EQ(monitor->snapshot("claude:s1")->liveness, Liveness::alive);

    appendTo(path, ClaudeLines::assistant(h.clock->now(), "m1", "Done.", "end_turn", 10, 5));
    ASSERT_TRUE(
        eventually([&] { return statusOf(*monitor, "claude:s1") == SessionStatus::waiting; }));

    h.processes->set({});
    h.clock->advance(3);
    monitor->tickNow();
    EXPECT_EQ(statusOf(*monitor, "claude:s1"), SessionStatus::waiting) << "within the exit grace";
    h.clock->advance(10);
    monitor->tickNow();
    const auto done = monitor->snapshot("claude:s1");
    EXPECT_EQ(done->status, SessionStatus::done);
    EXPECT_EQ(done->finishReason, FinishReason::processExited);
    EXPECT_EQ(h.updates.last().finished.size(), 1u);
}

// The watcher runs before the roots are listed: a log created after the listing, while the first
// indexing is still going on, is reported rather than lost.
TEST(SessionMonitorLive, ALogCreatedDuringTheFirstIndexingIsFound) {
    MonitorHarness h;
    h.liveEvents = true;
    h.claudeLog("p", "early", ClaudeLines::turn("early", "/p", h.clock->now(), "m"));
    bool created = false;
    h.updates.setCallback([&](const MonitorUpdate& update) {
        if (created || update.progress.isComplete) return;
        created = true;
        h.claudeLog("p", "late", ClaudeLines::turn("late", "/p", h.clock->now(), "m"));
    });
    auto monitor = h.started();
    ASSERT_TRUE(created);
    EXPECT_TRUE(eventually([&] { return monitor->snapshot("claude:late").has_value(); }));
}

}  // namespace
}  // namespace corvane::test
