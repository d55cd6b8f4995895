/*
 * Walks a proc tree and turns the entries that belong to agents into process records. scan() reads
 * the boot time once and hands each pid to describe(), which first settles the agent from the
 * executable, the kernel's name or a script argument, then checks the owner, and only then gathers
 * the rest. A process may end between two reads, so every reader answers a failed read with
 * nothing or an empty list, and the callers carry on.
 */
#include "CorvaneKit/Linux/ProcessScanner.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>

#include "CorvaneKit/Support/FileContents.h"
#include "CorvaneKit/Support/PathComponents.h"
#include "CorvaneKit/Support/Utf8.h"

namespace corvane {

namespace {

constexpr std::string_view deletedSuffix = " (deleted)";

// The whole text must be a number within T's range: "12" parses, while "12a", "+5" and "" give
// nothing.
template <class T>
std::optional<T> parseNumber(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A kernel buffer as text: the bytes before the first NUL, made well-formed.
std::string bufferText(std::string_view bytes) {
    return sanitizedUtf8(bytes.substr(0, bytes.find('\0')));
}

// The target of a /proc symbolic link; the kernel marks a target removed since with a suffix.
std::optional<std::string> readLink(const std::string& path) {
    char buffer[PATH_MAX] = {};
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    // readlink() writes no terminating NUL, so only the returned count marks the end of the
    // target.
    std::string_view target(buffer, static_cast<std::size_t>(n));
    // With the suffix left on, "/usr/bin/node (deleted)" would no longer match "node" in
    // scriptRuntimes.
    if (target.ends_with(deletedSuffix)) target.remove_suffix(deletedSuffix.size());
    std::string text = bufferText(target);
    if (text.empty()) return std::nullopt;
    return text;
}

// The terminal device name of an encoded `tty_nr`, or nothing for no (or an unknown) terminal.
std::optional<std::string> terminalName(std::uint32_t ttyNumber) {
    // The major number sits in bits 8 to 19, and the minor is split between bits 0 to 7 and 20 to
    // 31. For example, 34819 is 0x8803: major 136, minor 3, hence /dev/pts/3.
    const std::uint32_t major = (ttyNumber >> 8) & 0xfff;
    const std::uint32_t minor = (ttyNumber & 0xff) | ((ttyNumber >> 12) & 0xfff00);
    // Each of these majors covers 256 terminals, so major 137 with minor 4 is /dev/pts/260.
    if (major >= 136 && major <= 143)
        return "/dev/pts/" + std::to_string((major - 136) * 256 + minor);
    if (major == 4 && minor < 64) return "/dev/tty" + std::to_string(minor);
    if (major == 4 && minor < 256) return "/dev/ttyS" + std::to_string(minor - 64);
    return std::nullopt;
}

// unique_ptr calls its deleter only for a non-null pointer, so a failed opendir() closes nothing.
struct DirectoryCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

ProcessScanner::ProcessScanner()
    : ProcessScanner("/proc", static_cast<std::int32_t>(::getpid()),
                     static_cast<std::uint32_t>(::geteuid())) {}

ProcessScanner::ProcessScanner(std::string procRoot, std::int32_t ownPid, std::uint32_t userID)
    : procRoot_(std::move(procRoot)), ownPid_(ownPid), userID_(userID) {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // The fallback also keeps the division in bsdInfo() away from zero and from sysconf()'s -1.
    ticksPerSecond_ = ticks > 0 ? static_cast<double>(ticks) : 100.0;
}

std::optional<AgentKind> ProcessScanner::agentKind(std::string_view executableName) {
    for (const AgentKind kind : allCases<AgentKind>()) {
        const auto names = executableNames(kind);
        if (std::find(names.begin(), names.end(), executableName) != names.end()) return kind;
    }
    return std::nullopt;
}

std::optional<std::vector<AgentProcess>> ProcessScanner::scan() const {
    std::unique_ptr<DIR, DirectoryCloser> dir(::opendir(procRoot_.c_str()));
    if (!dir) return std::nullopt;
    // One value serves the whole pass. If it is absent, agents are still listed, but without
    // parent, start time and terminal.
    const auto boot = bootTime();
    std::vector<AgentProcess> processes;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Entries such as "self" and "meminfo" are not numbers and drop out here.
        const auto pid = parseNumber<std::int32_t>(entry->d_name);
        if (!pid || *pid < 1 || *pid == ownPid_) continue;
        if (auto process = describe(*pid, boot)) processes.push_back(std::move(*process));
    }
    return processes;
}

std::optional<AgentProcess> ProcessScanner::describe(std::int32_t pid,
                                                     std::optional<double> boot) const {
    // Kernel threads, zombies and processes we may not inspect have no readable executable.
    auto executable = executablePath(pid);
    if (!executable) return std::nullopt;
    const std::string_view name = lastComponent(*executable);
    auto agent = agentKind(name);
    // In "/claude/versions/1.2.3" the last component is "1.2.3", which names no agent, so the
    // folder decides.
    if (!agent && executable->find("/claude/versions/") != std::string::npos) {
        agent = AgentKind::claude;
    }
    if (!agent) {
        if (const auto kernelName = processName(pid)) agent = agentKind(*kernelName);
    }
    // Stays unset until the arguments are read, so that they are not read twice for a script
    // runtime.
    std::optional<std::vector<std::string>> args;
    if (!agent &&
        std::find(scriptRuntimes.begin(), scriptRuntimes.end(), name) != scriptRuntimes.end()) {
        args = arguments(pid);
        // Element 0 is the runtime itself; for "node", "/opt/bin/tool" the name looked up is
        // "tool".
        if (args->size() >= 2) agent = agentKind(lastComponent((*args)[1]));
    }
    // Checking the owner last spares a stat() for each process that is no agent.
    if (!agent || !ownedByUser(pid)) return std::nullopt;

    AgentProcess process;
    process.pid = pid;
    process.agent = *agent;
    process.executablePath = std::move(*executable);
    process.arguments = args ? std::move(*args) : arguments(pid);
    process.workingDirectory = workingDirectory(pid);
    if (auto info = bsdInfo(pid, boot)) {
        process.parentPID = info->parent;
        process.startedAt = info->started;
        process.ttyName = std::move(info->tty);
    }
    return process;
}

// The pid itself is not in the result: if 900 was started by 850, and 850 by pid 1, the result is
// {850}. An unreadable process ends the walk but keeps what was found, and a limit of 0 gives an
// empty list.
std::vector<std::int32_t> ProcessScanner::ancestors(std::int32_t pid, int limit) const {
    std::vector<std::int32_t> result;
    std::int32_t current = pid;
    for (int i = 0; i < limit; ++i) {
        const auto fields = statFields(current);
        if (!fields) break;
        const std::int32_t parent = fields->parent;
        if (parent < 2 || parent == current) break;
        result.push_back(parent);
        current = parent;
    }
    return result;
}

std::optional<std::string> ProcessScanner::executablePath(std::int32_t pid) const {
    return readLink(entryPath(pid, "exe"));
}

std::optional<std::string> ProcessScanner::workingDirectory(std::int32_t pid) const {
    return readLink(entryPath(pid, "cwd"));
}

std::optional<std::string> ProcessScanner::processName(std::int32_t pid) const {
    auto content = readWholeFile(entryPath(pid, "comm"));
    if (!content) return std::nullopt;
    // The kernel ends the name with a line feed, which would spoil the exact match in agentKind().
    if (content->ends_with('\n')) content->pop_back();
    std::string name = bufferText(*content);
    if (name.empty()) return std::nullopt;
    return name;
}

std::vector<std::string> ProcessScanner::arguments(std::int32_t pid) const {
    const auto content = readWholeFile(entryPath(pid, "cmdline"));
    if (!content || content->empty()) return {};
    std::vector<std::string> args;
    std::string_view rest(*content);
    // A process that rewrote its argument area may leave the last argument unterminated.
    while (!rest.empty()) {
        // Empty arguments are kept, so positions hold: "a", NUL, NUL, "b", NUL gives "a", "" and
        // "b".
        const auto end = rest.find('\0');
        args.push_back(sanitizedUtf8(rest.substr(0, end)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return args;
}

std::optional<ProcessScanner::BSDInfo> ProcessScanner::bsdInfo(std::int32_t pid) const {
    return bsdInfo(pid, bootTime());
}

std::optional<ProcessScanner::BSDInfo> ProcessScanner::bsdInfo(std::int32_t pid,
                                                               std::optional<double> boot) const {
    const auto fields = statFields(pid);
    if (!fields || !boot) return std::nullopt;
    BSDInfo info;
    info.parent = fields->parent;
    // Start ticks count from boot: at 100 ticks a second, boot time 1000 and 250 ticks give
    // 1002.5.
    info.started = Date(*boot + static_cast<double>(fields->startTicks) / ticksPerSecond_);
    info.tty = terminalName(fields->ttyNumber);
    return info;
}

std::optional<ProcessScanner::StatFields> ProcessScanner::statFields(std::int32_t pid) const {
    const auto content = readWholeFile(entryPath(pid, "stat"));
    if (!content) return std::nullopt;
    // The name in parentheses may itself hold spaces and ")", so the fields start after the last.
    const auto close = content->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(*content).substr(close + 1);

    // Fields counted from 3 (the state) on: 4 parent, 7 tty_nr, 22 starttime.
    std::optional<std::int32_t> parent;
    // The kernel prints tty_nr as a signed number; the wider signed type takes either sign, and
    // the cast below keeps the low 32 bits.
    std::optional<std::int64_t> tty;
    std::optional<std::uint64_t> start;
    for (int field = 3; field <= 22; ++field) {
        while (rest.starts_with(' ')) rest.remove_prefix(1);
        const auto end = std::min(rest.find_first_of(" \n"), rest.size());
        const std::string_view token = rest.substr(0, end);
        // A line that ends before field 22 is rejected as a whole.
        if (token.empty()) return std::nullopt;
        if (field == 4) parent = parseNumber<std::int32_t>(token);
        if (field == 7) tty = parseNumber<std::int64_t>(token);
        if (field == 22) start = parseNumber<std::uint64_t>(token);
        rest.remove_prefix(end);
    }
    if (!parent || !tty || !start) return std::nullopt;
    return StatFields{*parent, static_cast<std::uint32_t>(*tty), *start};
}

std::optional<double> ProcessScanner::bootTime() const {
    const auto content = readWholeFile(procRoot_ + "/stat");
    if (!content) return std::nullopt;
    std::string_view rest(*content);
    while (!rest.empty()) {
        const auto end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        if (line.starts_with("btime ")) {
            line.remove_prefix(6);
            const auto seconds = parseNumber<std::uint64_t>(line);
            if (!seconds) return std::nullopt;
            return static_cast<double>(*seconds);
        }
        // When the last line has no line feed, end + 1 would exceed the size, which
        // remove_prefix() does not allow.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return std::nullopt;
}

// In /proc a process's folder normally belongs to its effective user. A process that has ended
// fails the stat() and counts as not ours.
bool ProcessScanner::ownedByUser(std::int32_t pid) const {
    struct stat info {};
    return ::stat(entryPath(pid, "").c_str(), &info) == 0 && info.st_uid == userID_;
}

std::string ProcessScanner::entryPath(std::int32_t pid, std::string_view entry) const {
    // The longest 32-bit value, "-2147483648", takes 11 characters, so to_chars() cannot run out
    // of room.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, pid).ptr;
    std::string path;
    path.reserve(procRoot_.size() + 24);
    path.append(procRoot_).append("/").append(digits, end).append("/").append(entry);
    return path;
}

}  // namespace corvane
