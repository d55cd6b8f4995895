// The first indexing of real or generated log folders, compared with reading the same files,
// then a restart from the saved index and the cost of an idle tick.
//
//   index_bench [--claude DIR] [--codex DIR] [--gemini DIR] [--totals] [--tick-sessions N]
//
// Each folder is a watched root of that agent. The index goes to a fresh temporary support
// folder. --totals prints one JSON line per day and model with its tokens and cost.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CorvaneKit/Monitor/IndexStore.h"
#include "CorvaneKit/Monitor/LogSource.h"
#include "CorvaneKit/Monitor/SessionMonitor.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "CorvaneKit/Support/MallocTuning.h"
#include "tests/TestSupport/ManualClock.h"
#include "tests/TestSupport/NoProcesses.h"

namespace {

using namespace corvane;
using Seconds = std::chrono::duration<double>;

// Measures a session monitor over real log folders in a fixed sequence: plain reads of the files
// as a yardstick, an indexing that saves nothing, one that leaves an index on disk, a restart from
// that index, and a restart from an enlarged copy of it. Each run goes through the same start
// routine, which returns the live monitor with its wall time, CPU time and session count; the
// caller stops it before the next run begins. The phases depend on each other through the index
// file in a temporary folder, and through process-wide counters that cover everything done so far.
double since(std::chrono::steady_clock::time_point start) {
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

// Bytes this process has read through read(2) and its kin so far.
std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file holds pairs of a name with its colon and a number, which is why the key is compared
    // with the colon. If it can't be read the result is 0, and so is a difference of two such
    // results.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// User and system time of every thread of this process so far.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Linux gives ru_maxrss in units of 1024 bytes. It is a high-water mark that never falls, so a
// later call also covers the peaks of earlier phases.
double peakResidentMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// What is resident now, not at the peak.
double currentResidentMB() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0, resident = 0;
    // The first number is the total size and is read only to get to the second, the resident
    // pages.
    statm >> pages >> resident;
    return static_cast<double>(resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE))) /
           (1024.0 * 1024.0);
}

// What `cat` costs: every file read whole with read(2) into one buffer.
double catSeconds(const std::vector<std::string>& files) {
    // Allocated before the clock starts, so that only opening, reading and closing are timed.
    std::vector<char> buffer(1 << 20);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : files) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // A file that has gone or may not be read is left out of the pass instead of ending it.
        if (fd < 0) continue;
        // Both the end of the file (0) and an error (-1) end the loop. A file of 2.5 MiB normally
        // takes four calls, the last one returning 0.
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }
    return since(start);
}

MonitorConfiguration configuration(std::vector<WatchedRoot> roots, std::string index) {
    auto config = MonitorConfiguration::standard(std::move(roots), std::move(index));
    // Meant to keep the monitor's own periodic ticks out of the measured spans; idleTicks() asks
    // for its ticks through tickNow().
    config.tickInterval = 1e6;
    return config;
}

// A running monitor and what its start cost. `seconds` is wall time and `processor` is CPU time
// over all threads, so the second can be the larger one. Whoever receives it has to stop the
// monitor.
struct Started {
    std::shared_ptr<SessionMonitor> monitor;
    double seconds = 0;
    double processor = 0;
    std::size_t sessions = 0;
};

Started startMonitor(const MonitorConfiguration& config, const PricingTable& pricing,
                     std::shared_ptr<const Clock> clock) {
    Started started;
    started.monitor = SessionMonitor::create(config, pricing, {true, true, 180, std::nullopt},
                                             std::make_shared<NoProcesses>(), std::move(clock));
    // The callback keeps its own share of the counter because the monitor, and the callback with
    // it, outlives this function. The counter is atomic so that an update may arrive on another
    // thread.
    auto sessions = std::make_shared<std::atomic<std::size_t>>(0);
    started.monitor->setOnUpdate([sessions](const MonitorUpdate& update) {
        // Updates sent while indexing is still under way are passed over, so the count is that of
        // the latest complete one, or 0 if none has come.
        if (update.progress.isComplete) sessions->store(update.sessions.size());
    });
    // Creating the monitor and setting the callback stay outside the span; the callback is in
    // place before start() so that no update is missed.
    const auto start = std::chrono::steady_clock::now();
    const double processorBefore = processorSeconds();
    started.monitor->start();
    // start() alone may return while work still waits on the monitor's queue; the span ends only
    // after the trip through that queue.
    started.monitor->sync();
    started.seconds = since(start);
    started.processor = processorSeconds() - processorBefore;
    started.sessions = sessions->load();
    return started;
}

// Microseconds per tick, with the queue hop already taken off.
struct TickCost {
    double mean = 0;
    double median = 0;
    double max = 0;
};

// Ticks a simulated second apart (so hot checks, process scans and root re-checks come at their
// own rates), less the hop to the queue and back.
TickCost idleTicks(SessionMonitor& monitor, ManualClock& clock) {
    constexpr int ticks = 600;
    std::vector<double> hops;
    for (int i = 0; i < ticks; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // The clock stands still here, so these rounds time the bare trip to the queue.
        monitor.sync();
        hops.push_back(since(start));
    }
    std::sort(hops.begin(), hops.end());
    // The median, so that a few slow hops don't get subtracted from every tick.
    const double hop = hops[hops.size() / 2];
    std::vector<double> costs;
    for (int i = 0; i < ticks; ++i) {
        // Advanced before the timer starts, so the clock's own work is not counted. The 600 ticks
        // cover ten simulated minutes.
        clock.advance(1);
        const auto start = std::chrono::steady_clock::now();
        monitor.tickNow();
        // A tick can come out faster than the typical hop, and is then counted as 0: with a hop of
        // 15 us, a tick of 40 us costs 25 and one of 12 us costs 0.
        costs.push_back(std::max(0.0, since(start) - hop) * 1e6);
    }
    TickCost cost;
    for (double c : costs) cost.mean += c / ticks;
    // The order serves both results below: the middle element is the median and the last one the
    // maximum.
    std::sort(costs.begin(), costs.end());
    cost.median = costs[costs.size() / 2];
    cost.max = costs.back();
    return cost;
}

void printTicks(std::size_t sessions, const TickCost& cost) {
    std::printf("idle tick with %zu sessions: %.0f us mean, %.0f us median, %.0f us max\n",
                sessions, cost.mean, cost.median, cost.max);
}

// An index with `count` records: the saved ones and copies of them under new ids.
void writeIndexWithSessions(const std::string& from, const std::string& to, std::size_t count) {
    auto file = IndexStore::load(from);
    // Without records the modulo below would divide by zero. Nothing is written in this case, so
    // the path in `to` stays as it was.
    if (!file || file->records.empty()) return;
    std::vector<SessionRecord> records = file->records;
    // Goes round the saved records until the count is reached: with 3 saved and 5 wanted, the
    // first two are copied. If there are already enough, all of them are kept and none is cut off.
    for (std::size_t i = 0; records.size() < count; ++i) {
        SessionRecord copy = file->records[i % file->records.size()];
        copy.sessionId += "-copy" + std::to_string(i);
        // The key is made from agent and session id, so it has to be rebuilt after the id changes;
        // otherwise the copy would share the original's key.
        copy.id = SessionRecord::recordKey(copy.agent, copy.sessionId);
        // A copy stands as a session of its own, not as one more child of the original's parent.
        copy.isSubagent = false;
        copy.parentSessionId.reset();
        records.push_back(std::move(copy));
    }
    // The cursors are passed on unchanged: a copy keeps the source path of its original and brings
    // no file of its own.
    IndexStore::save(IndexStore::IndexFile(std::move(records), file->cursors), to);
}

void printTotals(const std::string& index, const PricingTable& pricing) {
    const auto file = IndexStore::load(index);
    if (!file) return;
    struct Total {
        TokenUsage usage;
        double cost = 0;
    };
    // The ordered map prints the lines by day and then by model. The price tier is not part of the
    // key, so tiers are added together.
    std::map<std::pair<std::string, std::string>, Total> totals;
    for (const SessionRecord& record : file->records) {
        for (const UsageLedger::Entry& entry : record.effectiveLedger().entries()) {
            Total& total = totals[{entry.day, entry.model}];
            total.usage += entry.usage;
            // Priced entry by entry, because the tier belongs to the entry. A model without a
            // price adds its tokens but no cost.
            total.cost += pricing.cost(entry.usage, entry.model, entry.tier).value_or(0);
        }
    }
    for (const auto& [key, total] : totals) {
        const nlohmann::json line = {{"day", key.first},
                                     {"model", key.second},
                                     {"input", total.usage.input},
                                     {"output", total.usage.output},
                                     {"cacheWrite5m", total.usage.cacheWrite5m},
                                     {"cacheWrite1h", total.usage.cacheWrite1h},
                                     {"cacheRead", total.usage.cacheRead},
                                     {"reasoning", total.usage.reasoning},
                                     {"cost", total.cost}};
        std::printf("%s\n", line.dump().c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does, so that its memory is what is measured.
    limitMallocArenas();
    std::vector<WatchedRoot> roots;
    bool totals = false;
    std::size_t tickSessions = 5000;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const auto agent = [&]() -> std::optional<AgentKind> {
            if (flag == "--claude") return AgentKind::claude;
            if (flag == "--codex") return AgentKind::codex;
            if (flag == "--gemini") return AgentKind::gemini;
            return std::nullopt;
        }();
        // A folder flag given last, without a folder, fails this test and ends in the usage
        // message.
        if (agent && i + 1 < argc) {
            // canonical() resolves links and makes the path absolute; it throws if the folder
            // doesn't exist.
            roots.push_back({std::filesystem::canonical(argv[++i]).string(), agent, true, false});
        } else if (flag == "--totals") {
            totals = true;
        } else if (flag == "--tick-sessions" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            // Text that doesn't start with a number leaves the default of 5000 in place; 0 turns
            // the run with the larger index off.
            std::from_chars(value.data(), value.data() + value.size(), tickSessions);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--claude DIR] [--codex DIR] [--gemini DIR] [--totals] "
                         "[--tick-sessions N]\n",
                         argv[0]);
            return 2;
        }
    }

    std::vector<std::string> files;
    std::uint64_t bytes = 0;
    for (const WatchedRoot& root : roots) {
        for (const LogSource& source : LogSource::enumerate(root)) {
            std::error_code error;
            bytes += std::filesystem::file_size(source.path, error);
            files.push_back(source.path);
        }
    }
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::printf("files: %zu\nbytes: %llu (%.1f MB)\n", files.size(),
                static_cast<unsigned long long>(bytes), megabytes);

    const double catFirst = catSeconds(files);
    // The first pass may have to wait for the disk, while the second mostly finds the files in the
    // page cache. The second is the yardstick for the ratios below.
    const double cat = catSeconds(files);
    std::printf("cat: %.3f s first pass, %.3f s second pass (%.0f MB/s)\n", catFirst, cat,
                megabytes / cat);

    std::string support = (std::filesystem::temp_directory_path() / "index-bench-XXXXXX").string();
    // mkdtemp() writes the final name over the X's in this very string, so the index path can only
    // be built after it.
    if (!::mkdtemp(support.data())) return 1;
    const std::string index = support + "/index.plist";
    const PricingTable pricing = PricingStore::bundledDefaults();

    // Without an index first, to tell the reading of the logs from the saving of the index.
    auto unsaved = configuration(roots, index);
    unsaved.indexURL.reset();
    Started logsOnly = startMonitor(unsaved, pricing, nullptr);
    std::printf(
        "first indexing without index.plist: %.3f s (%.0f MB/s, %.2fx cat, %.2f s CPU), peak RSS "
        "%.1f MB\n",
        logsOnly.seconds, megabytes / logsOnly.seconds, logsOnly.seconds / cat, logsOnly.processor,
        peakResidentMB());
    // Stopped and released before the next run, so that two monitors never share the measured time
    // or memory.
    logsOnly.monitor->stop();
    logsOnly.monitor.reset();

    Started first = startMonitor(configuration(roots, index), pricing, nullptr);
    std::printf("first indexing: %.3f s (%.0f MB/s, %.2fx cat, %.2f s CPU), %zu sessions\n",
                first.seconds, megabytes / first.seconds, first.seconds / cat, first.processor,
                first.sessions);
    // The peak still includes the run without an index, which is why the present value is printed
    // beside it.
    std::printf("peak RSS after the first indexing: %.1f MB; resident now: %.1f MB\n",
                peakResidentMB(), currentResidentMB());
    auto stopStart = std::chrono::steady_clock::now();
    // Timed apart from the indexing. The index has to be on disk once this returns, as file_size()
    // below throws for a missing file.
    first.monitor->stop();
    const double stopSeconds = since(stopStart);
    first.monitor.reset();
    std::printf("stop: %.3f s; index.plist %.1f MB\n", stopSeconds,
                static_cast<double>(std::filesystem::file_size(index)) / 1e6);

    // Starts at the real present, so that the age of the logs is realistic, and then moves only
    // when idleTicks() advances it. The run with the larger index uses the same clock, by then 600
    // seconds further on.
    auto clock = std::make_shared<ManualClock>(
        Date(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                 .count()));
    // Taken right before the start, so that the difference leaves out the cat passes and the
    // earlier indexing.
    const std::uint64_t readBefore = bytesReadSoFar();
    Started restart = startMonitor(configuration(roots, index), pricing, clock);
    const std::uint64_t read = bytesReadSoFar() - readBefore;
    const auto indexSize = std::filesystem::file_size(index);
    std::printf("restart: %.3f s, %zu sessions, %llu bytes read of which index.plist %llu\n",
                restart.seconds, restart.sessions, static_cast<unsigned long long>(read),
                static_cast<unsigned long long>(indexSize));
    std::printf("resident after the restart: %.1f MB\n", currentResidentMB());
    printTicks(restart.sessions, idleTicks(*restart.monitor, *clock));
    std::printf("peak RSS after the restart: %.1f MB\n", peakResidentMB());
    restart.monitor->stop();
    restart.monitor.reset();

    if (tickSessions > 0) {
        const std::string larger = support + "/larger.plist";
        writeIndexWithSessions(index, larger, tickSessions);
        Started many = startMonitor(configuration(roots, larger), pricing, clock);
        printTicks(many.sessions, idleTicks(*many.monitor, *clock));
        many.monitor->stop();
    }
    std::printf("peak RSS, with the making of the larger index: %.1f MB\n", peakResidentMB());

    // Reads the saved index, not the enlarged one, whose copies would be counted again. It has to
    // come before the folder is removed.
    if (totals) printTotals(index, pricing);
    std::filesystem::remove_all(support);
    return 0;
}
