#pragma once
// Finds the running coding-agent processes in a /proc tree and answers questions about single
// processes (their executable, arguments, parent, terminal, folder). Keeps nothing between calls.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Monitor/AgentProcess.h"
#include "CorvaneKit/Monitor/ProcessProvider.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

class ProcessScanner final : public ProcessProvider {
public:
    // What the kernel's status line says about a process.
    struct BSDInfo {
        std::int32_t parent = 0;
        Date started;
        std::optional<std::string> tty;  // "/dev/pts/3"; absent without a controlling terminal

        bool operator==(const BSDInfo&) const = default;
    };

    // Executables that run an agent as a script given as their first argument.
    static constexpr std::array<std::string_view, 3> scriptRuntimes{"node", "bun", "deno"};

    // The live system: /proc, seen by this program's user, leaving this program out.
    ProcessScanner();
    // A proc tree at `procRoot` as seen by user `userID` from the process `ownPid`.
    ProcessScanner(std::string procRoot, std::int32_t ownPid, std::uint32_t userID);

    // The agent processes of our user, or nothing when the process list cannot be read.
    std::optional<std::vector<AgentProcess>> scan() const override;

    // Parent, grandparent and so on, nearest first, at most `limit`; stops before pid 1.
    std::vector<std::int32_t> ancestors(std::int32_t pid, int limit) const;
    std::optional<std::string> executablePath(std::int32_t pid) const;
    // The kernel's short name of the process (`comm`).
    std::optional<std::string> processName(std::int32_t pid) const;
    std::vector<std::string> arguments(std::int32_t pid) const;
    std::optional<BSDInfo> bsdInfo(std::int32_t pid) const;
    std::optional<std::string> workingDirectory(std::int32_t pid) const;

    // Exact, case-sensitive match against each agent's executable names, in agent order.
    static std::optional<AgentKind> agentKind(std::string_view executableName);

private:
    struct StatFields {
        std::int32_t parent = 0;
        std::uint32_t ttyNumber = 0;
        std::uint64_t startTicks = 0;
    };

    std::string entryPath(std::int32_t pid, std::string_view entry) const;
    std::optional<AgentProcess> describe(std::int32_t pid, std::optional<double> bootTime) const;
    std::optional<StatFields> statFields(std::int32_t pid) const;
    std::optional<BSDInfo> bsdInfo(std::int32_t pid, std::optional<double> bootTime) const;
    // Seconds since 1970 at which the system booted, from the kernel's `btime`.
    std::optional<double> bootTime() const;
    bool ownedByUser(std::int32_t pid) const;

    std::string procRoot_;
    std::int32_t ownPid_;
    std::uint32_t userID_;
    double ticksPerSecond_;
};

}  // namespace corvane
