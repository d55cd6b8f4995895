// One scan of this machine's process table, as the monitor runs it every few seconds.

#include <benchmark/benchmark.h>

#include <dirent.h>

#include "CorvaneKit/Linux/ProcessScanner.h"

namespace {

// Times a scan of the live process table and reports its size beside it. This helper counts the
// /proc entries that start with a digit from 1 to 9, which are the process folders.
std::size_t processCount() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(dir))
            count += entry->d_name[0] >= '1' && entry->d_name[0] <= '9';
        ::closedir(dir);
    }
    return count;
}

void BM_ScanLiveProc(benchmark::State& state) {
    const corvane::ProcessScanner scanner;
    std::size_t agents = 0;
    for (auto _ : state) {
        auto processes = scanner.scan();
        agents = processes ? processes->size() : 0;
        benchmark::DoNotOptimize(processes);
    }
    // Counted after the timed loop, so this walk adds nothing to the measurement.
    state.counters["processes"] = static_cast<double>(processCount());
    state.counters["agents"] = static_cast<double>(agents);
}
BENCHMARK(BM_ScanLiveProc)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
