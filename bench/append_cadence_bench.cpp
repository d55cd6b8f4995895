// How often the monitor reports a steady stream of appends: the real monitor over 2,000 Claude
// Code sessions (written by make_corpus, beside this program) watches them through inotify, while
// a few of them grow by a turn every 50 ms. Prints the intervals between the full updates it
// hands on (median, 90th percentile, extremes) and the CPU its thread spent meanwhile.
//
//   append_cadence_bench [SECONDS] [--heavy] [--sessions N] [--growing N]
//
// SECONDS of appends (default 30, so that the index is saved once or twice meanwhile, as it is
// every 20 s) after the first indexing; --heavy writes the long, busy sessions of a heavy user
// instead of the default profile. An update is due 0.4 s after the previous one; the watcher
// gathers changes for 0.2 s, so intervals should lie within 0.4-0.6 s.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CorvaneKit/Monitor/SessionMonitor.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "CorvaneKit/Support/InternetDateTime.h"
#include "bench/CpuTime.h"
#include "tests/TestSupport/NoProcesses.h"

using namespace corvane;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// User and system seconds of the thread of this process named `name`; -1 when there is none.
double threadCPUSeconds(const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        // The kernel keeps 15 bytes of a thread's name.
        if (taskName != name.substr(0, 15)) continue;
        return bench::cpuSeconds(task.path() / "stat");
    }
    return -1;
}

// A user prompt and an answer with its usage, as Claude Code appends them during a turn.
std::string turn(const std::string& sessionId, int n) {
    const std::string common = R"({"parentUuid":null,"isSidechain":false,"userType":"external",)"
                               R"("cwd":"/home/dev/cadence","sessionId":")" +
                               sessionId + R"(","version":"2.1.3","gitBranch":"main","uuid":")" +
                               sessionId.substr(0, 8) + "-cade-4ce0-a000-" +
                               std::to_string(100000000000 + n) + R"(","timestamp":")" +
                               internetDateTime(SystemClock().now(), true) + "\",";
    return common + R"("type":"user","message":{"role":"user","content":"go on with step )" +
           std::to_string(n) + "\"}}\n" + common +
           R"("type":"assistant","message":{"id":"msg_cadence)" + std::to_string(n) +
           R"(","type":"message","role":"assistant","model":"claude-sonnet-4-5","content":)"
           R"([{"type":"text","text":"Step done; the tests pass."}],"stop_reason":"end_turn",)"
           R"("stop_sequence":null,"usage":{"input_tokens":12,"cache_creation_input_tokens":0,)"
           R"("cache_read_input_tokens":24000,"output_tokens":180}},"requestId":"req_cadence)" +
           std::to_string(n) + "\"}\n";
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    bool heavy = false;
    int sessions = 2000;
    int growing = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--heavy") {
            heavy = true;
        } else if (arg == "--sessions" && i + 1 < argc) {
            sessions = std::atoi(argv[++i]);
        } else if (arg == "--growing" && i + 1 < argc) {
            growing = std::atoi(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-') {
            seconds = std::atof(arg.c_str());
        } else {
            std::fprintf(stderr, "usage: %s [SECONDS] [--heavy] [--sessions N] [--growing N]\n",
                         argv[0]);
            return 2;
        }
    }

    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path work =
        fs::temp_directory_path() / ("corvane-cadence-" + std::to_string(getpid()));
    // The default profile's sessions average 0.1 MB, the heavy user's 0.35 MB.
    const std::string budget =
        std::to_string(sessions * (heavy ? 35 : 10) / 100) + ":" + std::to_string(sessions);
    const std::string command =
        (fs::path(self).parent_path() / "make_corpus").string() + " " + (work / "home").string() +
        (heavy ? " --heavy-claude " : " --claude ") + budget + " --seed 5 > /dev/null";
    if (std::system(command.c_str()) != 0) return 2;
    // The corpus reaches the disk first: its write-back would otherwise hold up the index's sync.
    ::sync();

    // The main logs of a few sessions grow; their sub-agents' logs are left alone.
    const fs::path claude = work / "home/claude";
    std::vector<fs::path> logs;
    for (const auto& entry : fs::recursive_directory_iterator(claude))
        if (entry.is_regular_file() && entry.path().extension() == ".jsonl" &&
            entry.path().filename().string().rfind("agent-", 0) != 0)
            logs.push_back(entry.path());
    std::sort(logs.begin(), logs.end());
    const std::size_t mainLogs = logs.size();
    if (mainLogs < static_cast<std::size_t>(growing)) return 2;
    logs.resize(static_cast<std::size_t>(growing));

    const auto config =
        MonitorConfiguration::standard({{claude.string(), AgentKind::claude, true, true}},
                                       (work / "support/index.plist").string());
    auto monitor =
        SessionMonitor::create(config, PricingStore::bundledDefaults(),
                               {true, true, 180, std::nullopt}, std::make_shared<NoProcesses>());
    std::mutex mutex;
    std::vector<Steady::time_point> updates;
    std::size_t shown = 0;
    std::atomic<bool> recording = false;
    monitor->setOnUpdate([&](const MonitorUpdate& update) {
        if (!update.includesSessions || !recording) return;
        const std::lock_guard lock(mutex);
        updates.push_back(Steady::now());
        shown = update.sessions.size();
    });
    const auto indexingStart = Steady::now();
    monitor->start();
    monitor->sync();
    std::printf(
        "%s profile: %zu sessions indexed in %.2f s; %zu of them grow by a turn every 50 ms\n",
        heavy ? "heavy" : "default", mainLogs,
        std::chrono::duration<double>(Steady::now() - indexingStart).count(), logs.size());

    recording = true;
    const double cpuBefore = threadCPUSeconds(SessionMonitor::queueLabel);
    const auto start = Steady::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    int appended = 0;
    for (auto next = start; next < end; next += std::chrono::milliseconds(50)) {
        std::this_thread::sleep_until(next);
        const fs::path& log = logs[static_cast<std::size_t>(appended) % logs.size()];
        std::ofstream(log, std::ios::binary | std::ios::app) << turn(log.stem().string(), appended);
        ++appended;
    }
    // The last appends are reported before the figures are taken.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    monitor->sync();
    recording = false;
    const double cpu = threadCPUSeconds(SessionMonitor::queueLabel) - cpuBefore;
    const double span = std::chrono::duration<double>(Steady::now() - start).count();

    std::vector<double> intervals;
    std::string late;
    {
        const std::lock_guard lock(mutex);
        // Once the stream stops, the last changes wait for the next tick: that is no interval of
        // a steady stream.
        for (std::size_t i = 1; i < updates.size() && updates[i] <= end; ++i) {
            intervals.push_back(std::chrono::duration<double>(updates[i] - updates[i - 1]).count());
            if (intervals.back() <= 0.6) continue;
            char text[64];
            std::snprintf(text, sizeof text, " %.3f s at %.1f s;", intervals.back(),
                          std::chrono::duration<double>(updates[i] - start).count());
            late += text;
        }
    }
    if (intervals.empty()) {
        std::printf("fewer than two updates in %.1f s\n", span);
    } else {
        std::printf(
            "%d turns appended over %.0f s: %zu updates of %zu sessions meanwhile; interval "
            "median %.3f s, p90 %.3f s, min %.3f s, max %.3f s\n",
            appended, seconds, intervals.size() + 1, shown, percentile(intervals, 0.5),
            percentile(intervals, 0.9), *std::min_element(intervals.begin(), intervals.end()),
            *std::max_element(intervals.begin(), intervals.end()));
    }
    if (!late.empty()) std::printf("intervals over 0.6 s:%s\n", late.c_str());
    std::printf("monitor thread: %.2f s CPU over %.1f s = %.1f %% of one core\n", cpu, span,
                100 * cpu / span);
    monitor->stop();
    monitor.reset();
    fs::remove_all(work);
    return 0;
}
