/*
 * Runs FileWatcher against real folders in a temporary tree and checks which paths it reports. The
 * fixture creates, starts and destroys the watcher on a serial queue, and the watcher's callbacks
 * fill a Recorder, whose mutex and condition variable carry the results to the test thread. A test
 * changes files and then waits for the expected path; that something was not reported is checked
 * only after a later change has come through. The pacing of batches is tested apart with made-up
 * times, and the limit on watches in a forked child process.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneKit/Linux/BatchPacer.h"
#include "CorvaneKit/Linux/FileWatcher.h"
#include "CorvaneKit/Support/SerialQueue.h"
#include "tests/TestSupport/TemporaryFolder.h"

using namespace corvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The times are passed in, so nothing sleeps. A delivery at 100 s opens a window up to 100.2 s:
// changes at 100.05 s and 100.199 s are both due at its end, while one at 100.35 s falls after it
// and is due at its own time.
TEST(BatchPacer, DeliversTheFirstChangeAtOnceAndGathersTheRestForTheLatency) {
    const BatchPacer::TimePoint start{std::chrono::seconds(100)};
    BatchPacer pacer(200ms);
    EXPECT_EQ(pacer.dueTime(start), start);
    pacer.delivered(start);
    EXPECT_EQ(pacer.dueTime(start + 50ms), start + 200ms);
    EXPECT_EQ(pacer.dueTime(start + 199ms), start + 200ms);
    EXPECT_EQ(pacer.dueTime(start + 350ms), start + 350ms);  // quiet again: at once
}

namespace {

// What the watcher handed over, gathered from the queue and awaited from the test thread.
class Recorder {
public:
    void addBatch(std::vector<std::string> paths, bool onQueue) {
        std::lock_guard lock(mutex_);
        // The flag is only ever combined with AND, so a single call off the queue keeps it false
        // for the rest of the test.
        allOnQueue_ = allOnQueue_ && onQueue;
        for (auto& path : paths) paths_.push_back(std::move(path));
        ++batches_;
        changed_.notify_all();
    }
    void addRescan(const std::string& root, bool onQueue) {
        std::lock_guard lock(mutex_);
        allOnQueue_ = allOnQueue_ && onQueue;
        rescans_.push_back(root);
        changed_.notify_all();
    }

    // A path recorded earlier satisfies the wait at once. A test that waits for the same path a
    // second time therefore calls clear() first.
    bool waitForPath(const std::string& path) {
        return waitUntil([&] { return contains(paths_, path); });
    }
    bool waitForRescan(const std::string& root) {
        return waitUntil([&] { return contains(rescans_, root); });
    }
    bool sawPath(const std::string& path) {
        std::lock_guard lock(mutex_);
        return contains(paths_, path);
    }
    bool sawPathUnder(const std::string& folder) {
        std::lock_guard lock(mutex_);
        // The added slash ties the match to whole folder names: for "root/p/lib", a file in
        // "root/p/library" does not count, and neither does the folder's own path.
        return std::any_of(paths_.begin(), paths_.end(),
                           [&](const std::string& path) { return path.starts_with(folder + "/"); });
    }
    bool allOnQueue() {
        std::lock_guard lock(mutex_);
        return allOnQueue_;
    }
    int batches() {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    // Forgets only the paths and rescans. The batch count and the queue flag go on over the whole
    // test.
    void clear() {
        std::lock_guard lock(mutex_);
        paths_.clear();
        rescans_.clear();
    }

private:
    // Takes no lock itself, so the caller must hold mutex_.
    static bool contains(const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    }
    // Every change must be reported within one second.
    template <class Condition>
    bool waitUntil(Condition condition) {
        std::unique_lock lock(mutex_);
        // The condition runs with mutex_ held, both before the first wait and after each wake-up.
        // It must use contains() and not sawPath(), which would lock the same non-recursive mutex
        // again.
        return changed_.wait_for(lock, 1s, condition);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> paths_;
    std::vector<std::string> rescans_;
    int batches_ = 0;
    bool allOnQueue_ = true;
};

void append(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text has been handed to
    // the system before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

class FileWatcherTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Destroys the watcher on its queue and waits for that, so its end cannot overlap a
        // callback running there.
        queue.sync([&] { watcher.reset(); });
    }

    // Returns what the watcher's own start() returned. A second call replaces the earlier watcher,
    // which is then destroyed on the queue as well.
    bool start(std::vector<std::string> paths) {
        return queue.sync([&] {
            watcher = std::make_unique<FileWatcher>(
                std::move(paths), queue, 0.2,
                [this](std::vector<std::string> batch) {
                    // isCurrent() is asked inside the callback, because only there does it tell on
                    // which thread the watcher made the call.
                    recorder.addBatch(std::move(batch), queue.isCurrent());
                },
                [this](const std::string& root) { recorder.addRescan(root, queue.isCurrent()); });
            return watcher->start();
        });
    }

    // The order of the members matters: they are destroyed from last to first, so the recorder and
    // the folder outlive the queue and the watcher that use them.
    test::TemporaryFolder folder;
    Recorder recorder;
    SerialQueue queue{"test.watcher"};
    std::unique_ptr<FileWatcher> watcher;
};

}  // namespace

TEST_F(FileWatcherTest, StartsOnlyWithPathsAndOnlyOnce) {
    EXPECT_FALSE(start({}));
    EXPECT_FALSE(queue.sync([&] { return watcher->isRunning(); }));
    const std::string root = folder.makeFolder("root");
    EXPECT_TRUE(start({root}));
    // Starting a running watcher returns false and leaves it running, stopping twice is harmless,
    // and a stopped watcher can be started again.
    queue.sync([&] {
        EXPECT_TRUE(watcher->isRunning());
        EXPECT_FALSE(watcher->start());
        EXPECT_TRUE(watcher->isRunning());
        watcher->stop();
        watcher->stop();
        EXPECT_FALSE(watcher->isRunning());
        EXPECT_TRUE(watcher->start());
    });
}

TEST_F(FileWatcherTest, ReportsAnAppendedFileOnTheQueue) {
    const std::string log = folder.write("root/project/session.jsonl", "{}\n");
    ASSERT_TRUE(start({folder.path("root")}));
    append(log, "{\"type\":\"user\"}\n");
    EXPECT_TRUE(recorder.waitForPath(log));
    EXPECT_TRUE(recorder.allOnQueue());
}

TEST_F(FileWatcherTest, ReportsDeletedAndMovedAwayFiles) {
    const std::string gone = folder.write("root/gone.jsonl", "x");
    const std::string moved = folder.write("root/moved.jsonl", "x");
    ASSERT_TRUE(start({folder.path("root")}));
    fs::remove(gone);
    // The target lies outside the watched root, so the move has to be reported under the old path,
    // just like a deletion.
    fs::rename(moved, folder.path("elsewhere.jsonl"));
    EXPECT_TRUE(recorder.waitForPath(gone));
    EXPECT_TRUE(recorder.waitForPath(moved));
}

TEST_F(FileWatcherTest, LeavesOutEarlierChangesHiddenFilesAndSkippedFolders) {
    const std::string before = folder.write("root/before.jsonl", "x");
    const std::string hidden = folder.write("root/.hidden.jsonl");
    const std::string inHiddenFolder = folder.write("root/.cache/x.jsonl");
    const std::string inSkippedFolder = folder.write("root/p/node_modules/x.jsonl");
    ASSERT_TRUE(start({folder.path("root")}));
    append(hidden, "x");
    append(inHiddenFolder, "x");
    append(inSkippedFolder, "x");
    folder.write("root/p/lib/new.jsonl", "x");  // a skipped folder that appears later
    const std::string marker = folder.write("root/marker.jsonl", "x");
    ASSERT_TRUE(recorder.waitForPath(marker));
    // Their events came before the marker's, so any report of them would have come by now.
    EXPECT_FALSE(recorder.sawPath(before));
    EXPECT_FALSE(recorder.sawPath(hidden));
    EXPECT_FALSE(recorder.sawPath(inHiddenFolder));
    EXPECT_FALSE(recorder.sawPath(inSkippedFolder));
    EXPECT_FALSE(recorder.sawPathUnder(folder.path("root/p/lib")));
}

TEST_F(FileWatcherTest, ReportsAFileCreatedInAFolderThatAppearedAfterStart) {
    ASSERT_TRUE(start({folder.makeFolder("root")}));
    // Written at once: usually before the new folder's watch exists, so only its listing sees it.
    const std::string log = folder.write("root/new/deeper/session.jsonl", "x");
    EXPECT_TRUE(recorder.waitForPath(log));
    // Without this the second wait would be met by the first report. The append then shows that
    // the new folder is really watched and was not merely listed once.
    recorder.clear();
    append(log, "y");
    EXPECT_TRUE(recorder.waitForPath(log));
}

TEST_F(FileWatcherTest, ReportsEveryFileOfATreeMovedInAndWatchesIt) {
    ASSERT_TRUE(start({folder.makeFolder("root")}));
    folder.write("outside/tree/a/b/deep.jsonl", "x");
    folder.write("outside/tree/top.jsonl", "x");
    // The tree moves as one folder, and the files inside it raise no events of their own. The
    // watcher has to list the tree to find them, even three levels down.
    fs::rename(folder.path("outside/tree"), folder.path("root/tree"));
    EXPECT_TRUE(recorder.waitForPath(folder.path("root/tree/a/b/deep.jsonl")));
    EXPECT_TRUE(recorder.waitForPath(folder.path("root/tree/top.jsonl")));
    recorder.clear();
    append(folder.path("root/tree/a/b/deep.jsonl"), "y");
    EXPECT_TRUE(recorder.waitForPath(folder.path("root/tree/a/b/deep.jsonl")));
}

TEST_F(FileWatcherTest, AFolderRenamedInsideTheRootReportsItsNewPaths) {
    folder.write("root/old/sub/f.jsonl", "x");
    ASSERT_TRUE(start({folder.path("root")}));
    fs::rename(folder.path("root/old"), folder.path("root/new"));
    EXPECT_TRUE(recorder.waitForPath(folder.path("root/new/sub/f.jsonl")));
    // After the rename a change must come in under the new name. A watch still tied to the old
    // name would report a path under root/old, which the last check rules out.
    recorder.clear();
    append(folder.path("root/new/sub/f.jsonl"), "y");
    EXPECT_TRUE(recorder.waitForPath(folder.path("root/new/sub/f.jsonl")));
    EXPECT_FALSE(recorder.sawPathUnder(folder.path("root/old")));
}

TEST_F(FileWatcherTest, WatchesARootAgainAfterItWasDeletedAndCreatedAgain) {
    // The root lies inside a folder with a leading dot, so this also shows that hidden names are
    // left out only below a root and not on the way to it.
    const std::string root = folder.makeFolder("home/.claude/projects");
    folder.write("home/.claude/projects/p/a.jsonl", "x");
    ASSERT_TRUE(start({root}));
    fs::remove_all(root);
    EXPECT_TRUE(recorder.waitForPath(root + "/p/a.jsonl"));  // the deletion
    fs::create_directories(root + "/p");
    const std::string log = folder.write("home/.claude/projects/p/b.jsonl", "x");
    EXPECT_TRUE(recorder.waitForPath(log));
    recorder.clear();
    append(log, "y");
    EXPECT_TRUE(recorder.waitForPath(log));
}

TEST_F(FileWatcherTest, WatchesARootThatDidNotExistYetOnceItAppears) {
    const std::string root = folder.path("home/.codex/sessions");
    ASSERT_TRUE(start({root}));
    // Not even the first folder of the path exists at the start. Making the folders one by one
    // lets the watcher follow the path down towards the root.
    folder.makeFolder("home");
    folder.makeFolder("home/.codex");
    const std::string log = folder.write("home/.codex/sessions/2025/01/rollout-a.jsonl", "x");
    EXPECT_TRUE(recorder.waitForPath(log));
}

TEST_F(FileWatcherTest, ReportsARescanWhenTheEventQueueOverflows) {
    std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
    long limit = 0;
    // The test has to create more than half as many files as the limit, so an unreadable,
    // non-positive or very large limit skips it.
    if (!(limitFile >> limit) || limit <= 0 || limit > 200'000) {
        GTEST_SKIP() << "the kernel's event queue is too large to fill here";
    }
    const std::string root = folder.makeFolder("root");
    ASSERT_TRUE(start({root}));
    // Hold the queue so that nothing reads the events while more pile up than the kernel keeps.
    std::promise<void> release;
    // The task blocks the queue until release is set. share() makes the future copyable, and the
    // lambda with it.
    queue.async([held = release.get_future().share()] { held.wait(); });
    // The count relies on two events for each file, one for creating and one for closing it. With
    // a limit of 16384 the loop writes 8209 files, which makes 16418 events.
    for (long i = 0; i <= limit / 2 + 16; ++i) folder.write("root/f" + std::to_string(i), "");
    // Has to come before the wait, since the rescan is reported on the queue that is still blocked
    // here.
    release.set_value();
    EXPECT_TRUE(recorder.waitForRescan(root));
    // Watching goes on afterwards.
    const std::string later = folder.write("root/sub/later.jsonl", "x");
    EXPECT_TRUE(recorder.waitForPath(later));
    EXPECT_TRUE(recorder.allOnQueue());
}

TEST_F(FileWatcherTest, NothingIsReportedAfterStop) {
    const std::string root = folder.makeFolder("root");
    ASSERT_TRUE(start({root}));
    const std::string first = folder.write("root/first.jsonl", "x");
    ASSERT_TRUE(recorder.waitForPath(first));
    queue.sync([&] { watcher->stop(); });
    // Read after stop() has finished on the queue, so any batch of the first watcher is already in
    // the count that the last line compares with.
    const int batches = recorder.batches();
    folder.write("root/second.jsonl", "x");
    // A second watcher on the same folder serves as the barrier: once it saw the change, the
    // stopped one would have too.
    Recorder barrier;
    std::unique_ptr<FileWatcher> other;
    ASSERT_TRUE(queue.sync([&] {
        other = std::make_unique<FileWatcher>(
            std::vector<std::string>{root}, queue, 0.2,
            [&](std::vector<std::string> batch) { barrier.addBatch(std::move(batch), true); });
        return other->start();
    }));
    const std::string third = folder.write("root/third.jsonl", "x");
    EXPECT_TRUE(barrier.waitForPath(third));
    // The callback refers to barrier, which is a local, so the second watcher ends on the queue
    // before the test returns.
    queue.sync([&] { other.reset(); });
    EXPECT_EQ(recorder.batches(), batches);
}

namespace {

// The child can answer only through its exit status, so each outcome has a number. The one for a
// missing user namespace lets the parent skip instead of fail.
constexpr int watchLimitReached = 0;
constexpr int watchLimitIgnored = 1;
constexpr int noUserNamespace = 77;

// Runs in a child process: a user namespace of its own gets a watch limit of 4, far below what
// the tree needs, without touching the system's limit.
int watchUnderTinyLimit(const std::string& root) {
    // The kernel refuses a new user namespace to a process with several threads, so this comes
    // before the queue is created.
    if (unshare(CLONE_NEWUSER) != 0) return noUserNamespace;
    std::ofstream limit("/proc/sys/user/max_inotify_watches");
    // The flush sends the number to the kernel now. A refusal shows up in the stream at once, and
    // the limit holds before the watcher asks for its first watch.
    if (!(limit << 4 << std::flush)) return noUserNamespace;
    SerialQueue queue("test.limit");
    FileWatcher watcher({root}, queue, 0.2, [](std::vector<std::string>) {});
    const bool reported = queue.sync([&] {
        // start() has to succeed although some folders got no watch; the refusal shows only in
        // hasRefusedWatches().
        if (!watcher.start() || !watcher.hasRefusedWatches()) return false;
        // Still too few watches: the root is named again at every try.
        return watcher.retryRefusedWatches() == std::vector<std::string>{root} &&
               watcher.hasRefusedWatches();
    });
    queue.sync([&] { watcher.stop(); });
    return reported ? watchLimitReached : watchLimitIgnored;
}

}  // namespace

TEST(FileWatcherLimit, FoldersTheSystemRefusesAWatchAreKeptForTheNextTry) {
    test::TemporaryFolder folder;
    // The root and its ten subfolders would need eleven watches, against the four that the child
    // allows itself.
    for (int i = 0; i < 10; ++i) folder.makeFolder("root/p" + std::to_string(i));
    const std::string root = folder.path("root");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit() ends the child without running destructors or exit handlers, so its copy of folder
    // does not clean up the tree that belongs to the parent.
    if (child == 0) _exit(watchUnderTinyLimit(root));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and not through a signal.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == noUserNamespace) GTEST_SKIP() << "no user namespaces here";
    EXPECT_EQ(WEXITSTATUS(status), watchLimitReached);
}
