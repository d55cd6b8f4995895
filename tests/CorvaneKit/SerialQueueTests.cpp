/*
 * Exercises a serial work queue through its public calls: jobs posted with async, results fetched
 * with sync, one-shot and repeating timers, and shutdown by stop followed by join. Jobs write to
 * locals of the test by reference, so a sync, a join or a polled atomic comes before the test
 * reads them. That something did not happen is shown by a later event on the same queue, such as a
 * longer timer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "CorvaneKit/Support/SerialQueue.h"

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// Polls until `condition` holds or the deadline passes; never sleeps a fixed time for a result.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds deadline = 2000ms) {
    // The steady clock keeps the deadline fixed if the wall clock is set. The condition is tried
    // before the deadline is looked at, so it runs at least once.
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(SerialQueue, RunsJobsInOrderOnItsOwnThread) {
    SerialQueue queue("test.order");
    std::vector<int> order;
    bool allOnQueue = true;
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            allOnQueue = allOnQueue && queue.isCurrent();
            order.push_back(i);
        });
    }
    // An empty sync is the barrier: jobs run in order, so it returns after all 100, and the plain
    // vector and bool can then be read without a lock.
    queue.sync([] {});
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(allOnQueue);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, SyncReturnsTheResultAndCarriesExceptionsBack) {
    SerialQueue queue("test.sync");
    EXPECT_EQ(queue.sync([] { return 42; }), 42);
    // The declared int result sends the throw through the value-returning form of sync. The call
    // after it shows that the queue outlives a job that threw.
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(queue.sync([] { return std::string("still running"); }), "still running");
}

TEST(SerialQueue, SyncOnItsOwnQueueRefusesInsteadOfWaitingForever) {
    SerialQueue queue("test.self");
    // The inner sync would wait for a job that cannot begin until the outer one ends.
    const bool refused = queue.sync([&] {
        try {
            queue.sync([] {});
        } catch (const std::logic_error&) {
            return true;
        }
        return false;
    });
    EXPECT_TRUE(refused);
}

TEST(SerialQueue, WorkQueuedBeforeStopRunsAndWorkAfterStopNever) {
    SerialQueue queue("test.stop");
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> ran{0};
    queue.async([released] { released.wait(); });  // hold the queue while stop() happens
    queue.async([&] { ++ran; });
    queue.stop();
    // Adding 100 tells the two jobs apart: if this one ran as well, the total would be 101.
    queue.async([&] { ran += 100; });
    EXPECT_THROW(queue.sync([] {}), std::logic_error);
    // Released only after stop() and both late calls, yet before join(), which would otherwise
    // wait on the held job.
    release.set_value();
    queue.join();
    EXPECT_EQ(ran.load(), 1);
}

TEST(SerialQueue, DelayedWorkRunsOnceOnTheQueue) {
    SerialQueue queue("test.after");
    std::atomic<int> runs{0};
    std::atomic<bool> onQueue{false};
    auto timer = queue.after(10ms, [&] {
        // Stored before the count goes up, so a test that has seen runs reach 1 also sees this
        // value.
        onQueue = queue.isCurrent();
        ++runs;
    });
    ASSERT_TRUE(eventually([&] { return runs.load() == 1; }));
    EXPECT_TRUE(onQueue.load());
    // Another, longer timer as a barrier: the first must not have run again by then.
    std::atomic<bool> later{false};
    auto barrier = queue.after(40ms, [&] { later = true; });
    ASSERT_TRUE(eventually([&] { return later.load(); }));
    EXPECT_EQ(runs.load(), 1);
}

TEST(SerialQueue, RepeatingTimerRunsUntilCancelled) {
    SerialQueue queue("test.every");
    std::atomic<int> runs{0};
    auto timer = queue.every(5ms, [&] { ++runs; });
    ASSERT_TRUE(eventually([&] { return runs.load() >= 3; }));
    // Cancelled on the queue, it never runs afterwards.
    const int atCancel = queue.sync([&] {
        timer.cancel();
        return runs.load();
    });
    std::atomic<bool> later{false};
    auto barrier = queue.after(30ms, [&] { later = true; });
    ASSERT_TRUE(eventually([&] { return later.load(); }));
    EXPECT_EQ(runs.load(), atCancel);
}

TEST(SerialQueue, DroppingATimerHandleCancelsIt) {
    SerialQueue queue("test.drop");
    std::atomic<int> runs{0};
    // The handle dies inside the job that made it. That job occupies the queue, so the 5 ms timer
    // cannot fire before it is dropped.
    queue.sync([&] { auto dropped = queue.after(5ms, [&] { ++runs; }); });
    std::atomic<bool> later{false};
    auto barrier = queue.after(30ms, [&] { later = true; });
    ASSERT_TRUE(eventually([&] { return later.load(); }));
    EXPECT_EQ(runs.load(), 0);
}

TEST(SerialQueue, ADueTimerDoesNotRunOnceStopped) {
    SerialQueue queue("test.timerstop");
    std::atomic<int> runs{0};
    // Declared outside the job so that the handle outlives it; a dropped handle would cancel the
    // timer and leave nothing to test.
    SerialQueue::Timer timer;
    std::promise<void> release;
    std::promise<void> armed;
    // The timer is armed by a job that holds the queue, so it cannot run before stop().
    queue.async([&, held = release.get_future().share()] {
        timer = queue.after(1ms, [&] { ++runs; });
        armed.set_value();
        held.wait();
    });
    armed.get_future().wait();
    // Counted from after the arming, 5 ms is past the 1 ms timer, so the timer is overdue when
    // stop() comes.
    const auto due = std::chrono::steady_clock::now() + 5ms;
    ASSERT_TRUE(eventually([&] { return std::chrono::steady_clock::now() > due; }));
    queue.stop();
    release.set_value();
    queue.join();
    EXPECT_EQ(runs.load(), 0);
}
