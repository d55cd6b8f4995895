#pragma once
// One running coding-agent process as the process table describes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

struct AgentProcess {
    // Arguments that put an agent into an auxiliary mode that runs no interactive session.
    static constexpr std::array<std::string_view, 6> serverSubcommands{
        "app-server", "exec-server", "mcp-server", "mcp", "proto", "daemon"};

    std::int32_t pid = 0;
    std::int32_t parentPID = 0;  // 0 when unreadable
    AgentKind agent = AgentKind::claude;
    std::string executablePath;
    std::vector<std::string> arguments;  // argv[0] first; empty when unreadable
    std::optional<std::string> workingDirectory;
    std::optional<Date> startedAt;
    std::optional<std::string> ttyName;  // "/dev/pts/3"

    std::int32_t id() const { return pid; }
    // Server-mode processes, and processes without a project folder, never own a session.
    bool isServer() const;

    bool operator==(const AgentProcess&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::AgentProcess> {
    std::size_t operator()(const corvane::AgentProcess& p) const noexcept;
};
