// A long run: appends to 50 logs of the three agents while the monitor watches them, and
// samples its resident memory, open descriptors and inotify watches every 10 seconds.
//
//   soak [SECONDS]        (default 600)
//
// The logs come from make_corpus (beside this program): Claude Code and Codex logs grow by
// their own lines appended again in a loop, Gemini chats are rewritten whole. All three figures
// should stay flat after the first minute.

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CorvaneKit/Monitor/SessionMonitor.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "tests/TestSupport/NoProcesses.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Runs a monitor in this process against a temporary tree of logs and prints a table of the
// process's own resource use, read from /proc. main() has make_corpus build the tree, loads every
// log into memory, starts the monitor, then loops: sample if due, stop if the time is up,
// otherwise write to one randomly chosen log and sleep. Since the log contents are loaded before
// the first sample, they add a constant amount to the resident size rather than growth.
long residentKB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Open descriptors, and the inotify watches held through them.
std::pair<int, int> descriptorsAndWatches() {
    int descriptors = 0, watches = 0;
    // The listing itself holds a descriptor open, so the count includes it in each sample alike.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++descriptors;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        // The kernel lists one such line per watch in the fdinfo of an inotify descriptor; other
        // descriptors have none.
        for (std::string line; std::getline(info, line);)
            if (line.rfind("inotify wd:", 0) == 0) ++watches;
    }
    return {descriptors, watches};
}

std::vector<std::string> linesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    // getline drops the line feed, so it is put back: appended lines must end in one to stay
    // separate.
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

struct Log {
    fs::path path;
    std::vector<std::string> lines;  // for a chat, its whole text as one
    // Index of the line to append next; it wraps to 0 after the last.
    std::size_t next = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0, which gives a single sample and then the end.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    // Resolves the running program's real path, so make_corpus is found whatever the current
    // directory is.
    const std::string self = fs::canonical("/proc/self/exe").string();
    // The process id keeps the folders of simultaneous runs apart.
    const fs::path work = fs::temp_directory_path() / ("corvane-soak-" + std::to_string(getpid()));
    const std::string command = (fs::path(self).parent_path() / "make_corpus").string() + " " +
                                (work / "live").string() +
                                " --claude 10:25 --codex 5:15 --gemini 2:10 --seed 3";
    if (std::system(command.c_str()) != 0) return 2;

    std::vector<Log> logs;
    for (const auto& entry : fs::recursive_directory_iterator(work / "live")) {
        if (!entry.is_regular_file()) continue;
        if (entry.path().extension() == ".jsonl") {
            logs.push_back({entry.path(), linesOf(entry.path())});
        } else if (entry.path().extension() == ".json") {
            std::ifstream in(entry.path(), std::ios::binary);
            logs.push_back({entry.path(), {std::string(std::istreambuf_iterator<char>(in), {})}});
        }
    }
    const fs::path live = work / "live";
    const std::vector<WatchedRoot> roots{
        {(live / "claude").string(), AgentKind::claude, true, true},
        {(live / "codex").string(), AgentKind::codex, true, true},
        {(live / "gemini/tmp").string(), AgentKind::gemini, true, true},
        {(live / "gemini/antigravity-cli").string(), AgentKind::gemini, true, true}};
    const auto config =
        MonitorConfiguration::standard(roots, (work / "support/index.plist").string());
    auto monitor =
        SessionMonitor::create(config, PricingStore::bundledDefaults(),
                               {true, true, 180, std::nullopt}, std::make_shared<NoProcesses>());
    std::size_t sessions = 0;
    monitor->setOnUpdate([&](const MonitorUpdate& update) {
        // Updates that carry no sessions leave the last known count in place.
        if (update.includesSessions) sessions = update.sessions.size();
    });
    monitor->start();
    monitor->sync();
    std::printf("%zu logs watched\n", logs.size());
    std::printf("%8s %10s %12s %8s %8s %10s\n", "seconds", "RSS MB", "descriptors", "watches",
                "sessions", "appended MB");

    std::mt19937 random(3);
    std::uint64_t appended = 0;
    const auto start = std::chrono::steady_clock::now();
    double nextSample = 0;
    for (;;) {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (now >= nextSample) {
            monitor->sync();
            const auto [descriptors, watches] = descriptorsAndWatches();
            std::printf("%8.0f %10.1f %12d %8d %8zu %10.1f\n", now,
                        static_cast<double>(residentKB()) / 1024.0, descriptors, watches, sessions,
                        static_cast<double>(appended) / 1e6);
            std::fflush(stdout);
            // Advances from the planned time, not from now, so delays do not add up: a sample
            // taken at 10.02 is still followed by one due at 20.
            nextSample += 10;
        }
        // Tested after sampling, so a run of 600 seconds still prints its row for 600 before it
        // ends.
        if (now >= seconds) break;
        // About 50 appends a second across the logs, a chat rewritten now and then.
        Log& log = logs[random() % logs.size()];
        if (log.path.extension() == ".json") {
            // Only one in 20 picks of a chat rewrites it, since each rewrite costs the whole file.
            if (random() % 20 == 0) {
                // The file is emptied and then filled with the same text, so its size does not
                // grow. The temporary stream closes at the end of the statement, which flushes it.
                std::ofstream(log.path, std::ios::binary | std::ios::trunc) << log.lines[0];
                appended += log.lines[0].size();
            }
        } else if (!log.lines.empty()) {
            std::ofstream out(log.path, std::ios::binary | std::ios::app);
            for (int i = 0; i < 3; ++i) {
                out << log.lines[log.next];
                appended += log.lines[log.next].size();
                log.next = (log.next + 1) % log.lines.size();
            }
        }
        // Caps the loop at 50 rounds a second; the time spent writing and sampling lowers that a
        // little.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Stopped before the tree is deleted, so the removal is not one more burst of changes to
    // follow.
    monitor->stop();
    fs::remove_all(work);
    return 0;
}
