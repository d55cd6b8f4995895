// Kills the monitor with SIGKILL at random moments and checks that a restart ends with the same
// per-day-and-model token totals as a cold index of the same files.
//
//   crash_consistency [KILLS] [SEED]        (defaults: 24 kills, seed 1)
//
// A corpus of the three agents (make_corpus, beside this program) is fed into live roots a part
// at a time: logs grow in bursts of appends, chats appear whole, rollouts move to the archive.
// Each kill point runs the monitor in a child process with a short save interval, kills it
// during the first indexing (every sixth round starts without an index), during a burst of
// appends or while it saves, then restarts it over the killed index, stops it cleanly, and
// compares its totals with a child that indexes the same files from nothing.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CorvaneKit/Monitor/IndexStore.h"
#include "CorvaneKit/Monitor/SessionMonitor.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "tests/TestSupport/NoProcesses.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

std::vector<WatchedRoot> rootsUnder(const fs::path& live) {
    return {{(live / "claude").string(), AgentKind::claude, true, true},
            {(live / "codex").string(), AgentKind::codex, true, true},
            {(live / "archived").string(), AgentKind::codex, true, true},
            {(live / "gemini/tmp").string(), AgentKind::gemini, true, true},
            {(live / "gemini/antigravity-cli").string(), AgentKind::gemini, true, true}};
}

// The monitor as the program runs it, saving every half second so that kills land in saves.
// Says "ready" once the first indexing is done; stops cleanly on SIGTERM.
int runChild(const fs::path& live, const fs::path& index) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    auto config = MonitorConfiguration::standard(rootsUnder(live), index.string());
    // Saves often, so kills land during saves too.
    config.persistInterval = 0.5;
    auto monitor =
        SessionMonitor::create(config, PricingStore::bundledDefaults(),
                               {true, true, 180, std::nullopt}, std::make_shared<NoProcesses>());
    monitor->start();
    monitor->sync();
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6) return 1;
    int signal = 0;
    sigwait(&term, &signal);
    monitor->sync();
    monitor->stop();
    return 0;
}

struct Child {
    pid_t pid = -1;
    int output = -1;  // the child's stdout

    // Waits up to `seconds` for "ready".
    bool waitReady(double seconds) const {
        pollfd p{output, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
        char buffer[16];
        return ::read(output, buffer, sizeof buffer) > 0;
    }
    int end(int signal) {
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(output);
        return status;
    }
};

Child spawn(const std::string& self, const fs::path& live, const fs::path& index) {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(2);
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl(self.c_str(), self.c_str(), "--child", live.c_str(), index.c_str(), nullptr);
        std::_Exit(127);
    }
    ::close(fds[1]);
    child.output = fds[0];
    return child;
}

using Totals = std::map<std::string, std::int64_t>;  // "day model" -> tokens

Totals totalsOf(const fs::path& index) {
    Totals totals;
    const auto file = IndexStore::load(index.string());
    if (!file) return totals;
    for (const SessionRecord& record : file->records)
        for (const auto& entry : record.effectiveLedger().entries())
            totals[entry.day + " " + entry.model] += entry.usage.total();
    return totals;
}

// Sum of the absolute differences per day and model, and the tokens in `expected`.
std::pair<std::int64_t, std::int64_t> difference(const Totals& got, const Totals& expected) {
    std::int64_t diff = 0, all = 0;
    Totals keys = got;
    for (const auto& [key, value] : expected) keys[key] += 0, all += value;
    for (const auto& [key, ignored] : keys) {
        const auto a = got.count(key) ? got.at(key) : 0;
        const auto b = expected.count(key) ? expected.at(key) : 0;
        diff += a > b ? a - b : b - a;
    }
    return {diff, all};
}

// Totals after a clean start over `index` and a stop.
Totals settle(const std::string& self, const fs::path& live, const fs::path& index) {
    Child child = spawn(self, live, index);
    if (!child.waitReady(120)) std::fprintf(stderr, "child never became ready\n");
    child.end(SIGTERM);
    return totalsOf(index);
}

// A log that reaches the live roots a part at a time.
struct GrowingLog {
    fs::path target;
    std::vector<std::string> lines;
    std::size_t written = 0;
};

std::vector<std::string> linesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

void append(GrowingLog& log, std::size_t count) {
    std::ofstream out(log.target, std::ios::binary | std::ios::app);
    for (; count > 0 && log.written < log.lines.size(); --count) out << log.lines[log.written++];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = fs::canonical("/proc/self/exe").string();
    if (argc == 4 && std::string(argv[1]) == "--child") return runChild(argv[2], argv[3]);
    const int kills = argc > 1 ? std::atoi(argv[1]) : 24;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
    std::mt19937 random(seed);

    const fs::path work = fs::temp_directory_path() / ("corvane-crash-" + std::to_string(getpid()));
    const fs::path staged = work / "staged", live = work / "live";
    const fs::path index = work / "support/index.plist", coldIndex = work / "cold/index.plist";
    fs::create_directories(index.parent_path());
    const std::string makeCorpus = (fs::path(self).parent_path() / "make_corpus").string();
    const std::string command = makeCorpus + " " + staged.string() +
                                " --claude 24:60 --codex 12:30 --gemini 6:30 --seed " +
                                std::to_string(seed);
    if (std::system(command.c_str()) != 0) return 2;

    // Logs of lines grow by appends; every other file (chats, the history) is copied whole,
    // half at the start and half later.
    std::vector<GrowingLog> logs;
    std::vector<std::pair<fs::path, fs::path>> laterCopies, rollouts;
    for (const auto& entry : fs::recursive_directory_iterator(staged)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), staged);
        fs::path target = live / relative;
        fs::create_directories(target.parent_path());
        if (entry.path().extension() == ".jsonl") {
            GrowingLog log{target, linesOf(entry.path())};
            append(log, log.lines.size() * 2 / 5);
            logs.push_back(std::move(log));
            if (relative.begin()->string() == "codex") rollouts.emplace_back(target, relative);
        } else if (random() % 2 == 0) {
            fs::copy_file(entry.path(), target);
        } else {
            laterCopies.emplace_back(entry.path(), target);
        }
    }
    std::printf("corpus: %zu growing logs, %zu files copied later, seed %u\n", logs.size(),
                laterCopies.size(), seed);

    std::int64_t worst = 0;
    for (int round = 1; round <= kills; ++round) {
        const bool firstIndexing = round % 6 == 1;
        if (firstIndexing) fs::remove(index);
        Child child = spawn(self, live, index);
        std::string what = "during a burst of appends";
        // Kills in a first indexing come early, while the logs are being read.
        const double killAfter = std::uniform_real_distribution<double>(
            firstIndexing ? 0.005 : 0.02, firstIndexing ? 0.12 : 1.5)(random);
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        if (!firstIndexing) child.waitReady(60);
        // A burst: lines appended to a dozen logs, a chat or two appearing, now and then a
        // rollout moved to the archive, until the kill.
        bool moved = false;
        while (elapsed() < killAfter) {
            for (int i = 0; i < 12; ++i) append(logs[random() % logs.size()], 1 + random() % 20);
            if (!laterCopies.empty() && random() % 4 == 0) {
                fs::copy_file(laterCopies.back().first, laterCopies.back().second,
                              fs::copy_options::overwrite_existing);
                laterCopies.pop_back();
            }
            if (!rollouts.empty() && random() % 10 == 0) {
                auto [from, relative] = rollouts.back();
                rollouts.pop_back();
                const fs::path to = live / "archived" / from.filename();
                fs::create_directories(to.parent_path());
                for (auto& log : logs)
                    if (log.target == from) log.target = to;
                fs::rename(from, to);
                moved = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (firstIndexing)
            what = child.waitReady(0) ? "after the first indexing, during a burst"
                                      : "during the first indexing";
        if (moved) what += ", a rollout moved to the archive";
        child.end(SIGKILL);

        const Totals resumed = settle(self, live, index);
        fs::remove_all(coldIndex.parent_path());
        fs::create_directories(coldIndex.parent_path());
        const Totals cold = settle(self, live, coldIndex);
        const auto [diff, all] = difference(resumed, cold);
        worst = std::max(worst, diff);
        std::printf("kill %2d at %.2f s %s: %lld tokens in %zu day-model totals, difference %lld\n",
                    round, killAfter, what.c_str(), static_cast<long long>(all), cold.size(),
                    static_cast<long long>(diff));
        std::fflush(stdout);
    }
    std::printf("largest difference over %d kills: %lld\n", kills, static_cast<long long>(worst));
    fs::remove_all(work);
    return worst == 0 ? 0 : 1;
}
