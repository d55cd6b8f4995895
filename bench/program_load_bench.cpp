// What the running program costs while it watches busy and idle session folders. It starts
// corvane-pro headless (offscreen, a home folder of its own, no session bus), lets it index, then
// reads the CPU time of its main (GUI) thread and of the whole process from /proc over a window:
//
//   appends: --logs Claude Code logs, each turn left open, get --rate assistant lines a second
//            between them for --append-seconds;
//   idle:    --chats Gemini chat files without messages, then --idle-seconds of idling;
//   memory:  with --claude DIR instead, a home whose Claude Code projects folder is DIR (a
//            make_corpus claude folder): the resident memory once the first indexing and its
//            save are done and --warmup-seconds have passed, then again after a restart from
//            the index.
//
//   program_load_bench [--program PATH] [--logs N] [--rate LINES] [--append-seconds S]
//                      [--chats N] [--idle-seconds S] [--warmup-seconds S] [--claude DIR]
//
// The lines are written by this process, so their cost is not counted.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CorvaneKit/Support/Date.h"
#include "CorvaneKit/Support/InternetDateTime.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;
using Clock = std::chrono::steady_clock;

Date wallNow() {
    return Date(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
}

std::string stamp(Date date) { return internetDateTime(date, true); }

void append(const fs::path& file, const std::string& line) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << line << '\n';
}

// User plus system CPU seconds of a /proc stat file (a process or one of its threads).
double cpuSeconds(const fs::path& statFile) {
    std::ifstream in(statFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Fields 3 to 15 follow the name; utime and stime are the 14th and 15th.
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Sample {
    double gui = 0;
    double total = 0;
    Clock::time_point at = Clock::now();
};

class Program {
public:
    Program(const std::string& path, const fs::path& home) {
        const fs::path runtime = home / "run";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        std::vector<std::string> env{
            "HOME=" + home.string(),
            "XDG_CONFIG_HOME=" + (home / ".config").string(),
            "XDG_DATA_HOME=" + (home / ".local/share").string(),
            "XDG_CACHE_HOME=" + (home / ".cache").string(),
            "XDG_RUNTIME_DIR=" + runtime.string(),
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtime / "no-bus").string(),
            "QT_QPA_PLATFORM=offscreen",
            "PATH=/usr/bin:/bin",
            "LANG=C.UTF-8"};
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = path;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (home / "program.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
    // A field of /proc/PID/status in kB ("VmRSS", "VmHWM"), as MB; 0 when it cannot be read.
    double statusMB(const std::string& field) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field + ":", 0) == 0)
                return std::stod(line.substr(field.size() + 1)) / 1024.0;
        return 0;
    }
    Sample sample() const {
        const fs::path proc = "/proc/" + std::to_string(pid_);
        return {cpuSeconds(proc / "task" / std::to_string(pid_) / "stat"),
                cpuSeconds(proc / "stat"), Clock::now()};
    }

private:
    pid_t pid_ = -1;
};

void report(const char* name, const Sample& start, const Sample& end) {
    const double wall = std::chrono::duration<double>(end.at - start.at).count();
    std::printf("%s: %.1f s; whole program %.2f %% of a core, GUI thread %.2f %%\n", name, wall,
                100 * (end.total - start.total) / wall, 100 * (end.gui - start.gui) / wall);
}

void waitFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string claudeLine(const std::string& session, const std::string& type, Date at,
                       const std::string& message) {
    return R"({"type":")" + type + R"(","sessionId":")" + session +
           R"(","cwd":"/home/dev/app","timestamp":")" + stamp(at) + R"(","message":)" + message +
           "}";
}

void runAppends(const std::string& program, const fs::path& home, int logs, double rate,
                double seconds, double warmup) {
    std::vector<fs::path> files;
    const Date now = wallNow();
    for (int i = 0; i < logs; ++i) {
        const std::string session = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
        const fs::path folder = home / ".claude/projects" / ("-home-dev-app" + std::to_string(i));
        fs::create_directories(folder);
        files.push_back(folder / (session + ".jsonl"));
        append(files.back(), claudeLine(session, "user", now,
                                        R"({"role":"user","content":"Refactor the retry loop"})"));
    }
    Program running(program, home);
    waitFor(warmup);
    if (!running.running()) {
        std::fprintf(stderr, "the program did not stay up; see %s\n",
                     (home / "program.log").c_str());
        return;
    }
    const Sample start = running.sample();
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    const auto step = std::chrono::duration<double>(1.0 / rate);
    auto next = Clock::now();
    for (std::int64_t n = 0; Clock::now() < end; ++n) {
        const auto index = static_cast<std::size_t>(n % logs);
        const std::string session = files[index].stem().string();
        append(
            files[index],
            claudeLine(
                session, "assistant", wallNow(),
                R"({"id":"msg_)" + std::to_string(n) +
                    R"(","role":"assistant","model":"claude-sonnet-4-5","content":[{"type":"text","text":"Working on it"}],"stop_reason":null,"usage":{"input_tokens":12,"output_tokens":40,"cache_read_input_tokens":9000}})"));
        next += std::chrono::duration_cast<Clock::duration>(step);
        std::this_thread::sleep_until(next);
    }
    char name[96];
    std::snprintf(name, sizeof name, "appends (%d logs, %.0f lines/s)", logs, rate);
    report(name, start, running.sample());
}

void runIdle(const std::string& program, const fs::path& home, int chats, double seconds,
             double warmup) {
    // Started ten minutes ago and never written to since: each is a settled, finished session
    // recent enough to be listed.
    const Date started = wallNow().addingSeconds(-600);
    for (int i = 0; i < chats; ++i) {
        const std::string hash = "hash" + std::to_string(i / 100);
        const fs::path folder = home / ".gemini/tmp" / hash / "chats";
        if (i % 100 == 0) fs::create_directories(folder);
        append(folder / ("session-" + std::to_string(i) + ".json"),
               R"({"sessionId":"chat-)" + std::to_string(i) + R"(","projectHash":")" + hash +
                   R"(","startTime":")" + stamp(started) + R"(","lastUpdated":")" + stamp(started) +
                   R"(","messages":[]})");
    }
    Program running(program, home);
    // The first indexing of this many files takes a while on a busy machine.
    const fs::path index = home / ".local/share/Corvane Pro/index.plist";
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    while (!fs::exists(index) && Clock::now() < deadline && running.running()) waitFor(0.5);
    waitFor(warmup);
    if (!running.running() || !fs::exists(index)) {
        std::fprintf(stderr, "the program did not index the chats; see %s\n",
                     (home / "program.log").c_str());
        return;
    }
    const Sample start = running.sample();
    waitFor(seconds);
    char name[64];
    std::snprintf(name, sizeof name, "idle (%d sessions)", chats);
    report(name, start, running.sample());
}

void runMemory(const std::string& program, const fs::path& home, const fs::path& claude,
               double warmup) {
    fs::create_directories(home / ".claude");
    fs::create_directory_symlink(fs::absolute(claude), home / ".claude/projects");
    const fs::path index = home / ".local/share/Corvane Pro/index.plist";
    for (const char* name : {"after the first indexing and its save", "after a restart"}) {
        const bool restart = fs::exists(index);
        Program running(program, home);
        const auto deadline = Clock::now() + std::chrono::seconds(300);
        while (!restart && !fs::exists(index) && Clock::now() < deadline && running.running())
            waitFor(0.5);
        waitFor(warmup);
        if (!running.running() || !fs::exists(index)) {
            std::fprintf(stderr, "the program did not index %s; see %s\n", claude.c_str(),
                         (home / "program.log").c_str());
            return;
        }
        std::printf("resident %s: %.1f MB (peak %.1f MB)\n", name, running.statusMB("VmRSS"),
                    running.statusMB("VmHWM"));
    }
}

fs::path freshHome() {
    std::string pattern = (fs::temp_directory_path() / "corvane-load-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef CORVANE_PRO_EXECUTABLE
    std::string program = CORVANE_PRO_EXECUTABLE;
#else
    std::string program;
#endif
    fs::path claude;
    int logs = 50, chats = 20000;
    double rate = 25, appendSeconds = 60, idleSeconds = 30, warmup = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--program")
            program = value;
        else if (flag == "--logs")
            logs = std::stoi(value);
        else if (flag == "--rate")
            rate = std::stod(value);
        else if (flag == "--append-seconds")
            appendSeconds = std::stod(value);
        else if (flag == "--chats")
            chats = std::stoi(value);
        else if (flag == "--idle-seconds")
            idleSeconds = std::stod(value);
        else if (flag == "--warmup-seconds")
            warmup = std::stod(value);
        else if (flag == "--claude")
            claude = value;
        else {
            std::fprintf(stderr,
                         "usage: %s [--program PATH] [--logs N] [--rate LINES] "
                         "[--append-seconds S] [--chats N] [--idle-seconds S] "
                         "[--warmup-seconds S] [--claude DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    if (program.empty() || logs <= 0 || rate <= 0) {
        std::fprintf(stderr, "%s: no program to run (--program PATH)\n", argv[0]);
        return 2;
    }
    if (!claude.empty()) {
        const fs::path home = freshHome();
        if (home.empty()) return 1;
        runMemory(program, home, claude, warmup);
        fs::remove_all(home);
        return 0;
    }
    for (auto scenario : {0, 1}) {
        const fs::path home = freshHome();
        if (home.empty()) return 1;
        if (scenario == 0 && appendSeconds > 0)
            runAppends(program, home, logs, rate, appendSeconds, warmup);
        if (scenario == 1 && chats > 0 && idleSeconds > 0)
            runIdle(program, home, chats, idleSeconds, warmup);
        fs::remove_all(home);
    }
    return 0;
}
