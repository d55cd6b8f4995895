// Watch set-up over 10,000 folders: how long start() takes and what the watches cost in memory.
// Prints the system's inotify watch limit alongside.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "CorvaneKit/Linux/FileWatcher.h"
#include "CorvaneKit/Support/SerialQueue.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int projects = 100;
constexpr int foldersPerProject = 99;  // with the project folders: 10,000 folders

// A tree shaped like a busy log root: project folders, each with session folders and a log.
class FolderTree {
public:
    FolderTree() {
        std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        for (int p = 0; p < projects; ++p) {
            const fs::path project = fs::path(root_) / ("project-" + std::to_string(p));
            for (int s = 0; s < foldersPerProject; ++s) {
                const fs::path session = project / ("session-" + std::to_string(s));
                fs::create_directories(session);
                std::ofstream(session / "log.jsonl") << "{}\n";
            }
        }
    }
    ~FolderTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

// A "key: value kB" line of /proc/meminfo, in KiB.
long readKiB(const char* file, const std::string& key) {
    std::ifstream in(file);
    std::string name;
    long value = 0;
    std::string unit;
    while (in >> name >> value >> unit) {
        if (name == key + ":") return value;
    }
    return -1;
}

std::size_t heapInUse() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long readNumber(const char* file) {
    std::ifstream in(file);
    long value = -1;
    in >> value;
    return value;
}

std::unique_ptr<FileWatcher> startedWatcher(SerialQueue& queue, const std::string& root) {
    auto watcher = std::make_unique<FileWatcher>(std::vector<std::string>{root}, queue, 0.2,
                                                 [](std::vector<std::string>) {});
    if (!queue.sync([&] { return watcher->start(); })) return nullptr;
    return watcher;
}

void BM_WatchSetup10000Folders(benchmark::State& state) {
    static FolderTree tree;
    SerialQueue queue("bench.watcher");

    // Memory of one set-up: the heap the watch tables take (over all malloc arenas, the queue
    // thread's included) and the growth of the kernel's slab caches, which hold the watches
    // themselves (a system-wide figure, so only indicative).
    const std::size_t heapBefore = heapInUse();
    const long slabBefore = readKiB("/proc/meminfo", "Slab");
    auto watcher = startedWatcher(queue, tree.root());
    const std::size_t heapAfter = heapInUse();
    const long slabAfter = readKiB("/proc/meminfo", "Slab");
    if (!watcher) {
        state.SkipWithError("start() failed");
        return;
    }
    queue.sync([&] { watcher.reset(); });

    for (auto _ : state) {
        auto timed = startedWatcher(queue, tree.root());
        state.PauseTiming();
        queue.sync([&] { timed.reset(); });
        state.ResumeTiming();
    }
    state.counters["folders"] = projects * (foldersPerProject + 1) + 1;
    state.counters["heap_KiB"] = static_cast<double>(heapAfter - heapBefore) / 1024;
    state.counters["kernel_slab_delta_KiB"] = static_cast<double>(slabAfter - slabBefore);
    state.counters["max_user_watches"] =
        static_cast<double>(readNumber("/proc/sys/fs/inotify/max_user_watches"));
}
BENCHMARK(BM_WatchSetup10000Folders)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
