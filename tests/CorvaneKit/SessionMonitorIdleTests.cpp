// What the monitor does between changes: statuses that turn with time alone do so at their tick,
// a tick that changes nothing sends nothing, and a clock set back is seen.

#include <gtest/gtest.h>

#include "MonitorTestSupport.h"

namespace corvane::test {
namespace {

// A turn whose Edit call waits for the user, among sessions that have long settled.
struct PendingEdit {
    MonitorHarness h;
    std::shared_ptr<SessionMonitor> monitor;
    Date start;

    PendingEdit() {
        start = h.clock->now();
        h.claudeLog("shop", "edit",
                    ClaudeLines::user("edit", "/home/u/shop", start.addingSeconds(-2), "Rename") +
                        ClaudeLines::edit(start, "m1", "t1", "/home/u/shop/a.c", 10, 5));
        for (int i = 0; i < 30; ++i) {
            const std::string id = "old" + std::to_string(i);
            h.claudeLog("p" + std::to_string(i), id,
                        ClaudeLines::turn(id, "/home/u/p", start.addingSeconds(-4000 - i), "m"));
        }
        h.processes->set(
            {MonitorHarness::claudeProcess(42, "/home/u/shop", start.addingSeconds(-60))});
        monitor = h.started();
        monitor->tickNow();
    }
};

TEST(SessionMonitorIdle, APendingQuickToolTurnsWaitingAtTheApprovalWaitWithoutAFileChange) {
    PendingEdit e;
    EXPECT_EQ(e.monitor->snapshot("claude:edit")->statusDetail, "Running Edit");
    e.h.clock->advance(29);
    e.monitor->tickNow();
    EXPECT_EQ(e.monitor->snapshot("claude:edit")->status, SessionStatus::working);
    const std::size_t before = e.h.updates.count();

    e.h.clock->advance(1);
    e.monitor->tickNow();
    const auto s = e.monitor->snapshot("claude:edit");
    EXPECT_EQ(s->status, SessionStatus::waiting);
    EXPECT_EQ(s->statusDetail, "Needs approval: Edit");
    ASSERT_EQ(e.h.updates.count(), before + 1);
    EXPECT_EQ(e.h.updates.last().sessions.size(), 31u);
    EXPECT_EQ(e.monitor->snapshot("claude:old0")->status, SessionStatus::done);
}

TEST(SessionMonitorIdle, TicksThatChangeNothingSendNothing) {
    PendingEdit e;
    const std::size_t before = e.h.updates.count();
    for (int i = 0; i < 20; ++i) {
        e.h.clock->advance(1);
        e.monitor->tickNow();
    }
    EXPECT_EQ(e.h.updates.count(), before) << "the approval wait is 30 s away";
    e.h.clock->advance(10);
    e.monitor->tickNow();
    EXPECT_EQ(e.h.updates.count(), before + 1);
}

// A wait that has passed can be undone by the clock: the status follows the time it is.
TEST(SessionMonitorIdle, AWallClockSetBackTurnsAWaitBack) {
    PendingEdit e;
    e.h.clock->advance(40);
    e.monitor->tickNow();
    ASSERT_EQ(e.monitor->snapshot("claude:edit")->status, SessionStatus::waiting);

    e.h.clock->setWallClock(e.start.addingSeconds(5));
    e.h.clock->advance(1);
    e.monitor->tickNow();
    EXPECT_EQ(e.monitor->snapshot("claude:edit")->statusDetail, "Running Edit");
    e.h.clock->advance(24);
    e.monitor->tickNow();
    EXPECT_EQ(e.monitor->snapshot("claude:edit")->status, SessionStatus::waiting)
        << "the wait passes again at its new moment";
}

// The reminder of a wait comes at its threshold, counted from the tool call, though the snapshot
// has not changed since the session turned waiting.
TEST(SessionMonitorIdle, AWaitingSessionIsRemindedAtTheThresholdWithNoChangeOfItsSnapshot) {
    PendingEdit e;
    e.h.clock->advance(30);
    e.monitor->tickNow();  // waiting for approval from now on
    ASSERT_EQ(e.monitor->snapshot("claude:edit")->status, SessionStatus::waiting);
    const std::size_t before = e.h.updates.count();
    e.h.clock->advance(149);
    e.monitor->tickNow();
    EXPECT_EQ(e.h.updates.count(), before) << "179 s since the call";
    e.h.clock->advance(1);
    e.monitor->tickNow();
    ASSERT_EQ(e.h.updates.count(), before + 1);
    ASSERT_EQ(e.h.updates.last().notifications.size(), 1u);
    EXPECT_EQ(e.h.updates.last().notifications[0].sessionID, "claude:edit");
    EXPECT_EQ(e.h.updates.last().notifications[0].body,
              "Claude Code has waited 3m (needs approval: edit).");
}

}  // namespace
}  // namespace corvane::test
