/*
 * Checks what users of a scheduler rely on: the work handle by itself, the Qt scheduler on a real
 * event loop, and the fake one with time moved by hand.
 */
#include "CorvanePro/Support/Scheduler.h"

#include <gtest/gtest.h>

#include <QTest>

#include "tests/CorvanePro/Support/FakeScheduler.h"

namespace corvane {
namespace {

TEST(ScheduledWork, RunsOnceUnlessCancelled) {
    int runs = 0;
    ScheduledWork work([&] { ++runs; });
    // Copies share one state, so firing the original uses up the copy too.
    ScheduledWork copy = work;
    EXPECT_TRUE(copy.isPending());
    work.fire();
    copy.fire();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(work.isPending());

    ScheduledWork cancelled([&] { ++runs; });
    cancelled.cancel();
    cancelled.fire();
    EXPECT_EQ(runs, 1);
    ScheduledWork().cancel();
}

TEST(QtScheduler, FiresOnTheEventLoopAndCancelledWorkNever) {
    QtScheduler scheduler;
    int fired = 0;
    int cancelled = 0;
    scheduler.schedule(0.01, [&] { ++fired; });
    // Even a negative delay goes through the event loop and does not run inside schedule.
    scheduler.schedule(-5, [&] { ++fired; });
    scheduler.schedule(0.01, [&] { ++cancelled; }).cancel();
    EXPECT_EQ(fired, 0) << "never at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 2; }, 5000));
    // Leaves time for the cancelled work to show itself, had cancelling not held.
    QTest::qWait(30);
    EXPECT_EQ(cancelled, 0);
}

TEST(QtScheduler, WorkPendingWhenItGoesIsDropped) {
    int fired = 0;
    {
        QtScheduler scheduler;
        scheduler.schedule(0, [&] { ++fired; });
    }
    // The event loop first runs after the scheduler is gone, so a surviving timer would fire here.
    QTest::qWait(20);
    EXPECT_EQ(fired, 0);
}

TEST(FakeScheduler, RunsDueWorkInTimeOrderIncludingWorkItSchedules) {
    testing::FakeScheduler scheduler;
    std::vector<int> order;
    scheduler.schedule(0.5, [&] { order.push_back(2); });
    scheduler.schedule(0.2, [&] {
        order.push_back(1);
        scheduler.schedule(0.1, [&] { order.push_back(11); });
    });
    scheduler.schedule(0.5, [&] { order.push_back(3); });
    // The first work runs at 0.2 and schedules 11 for 0.3, still inside this step. The two entries
    // at 0.5 wait for the next one and keep their scheduling order.
    scheduler.advance(0.4);
    EXPECT_EQ(order, (std::vector<int>{1, 11}));
    scheduler.advance(0.1);
    EXPECT_EQ(order, (std::vector<int>{1, 11, 2, 3}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
}  // namespace corvane
