#pragma once
// Which agent a session, a watched folder or a process belongs to.

#include <array>
#include <compare>
#include <span>
#include <string_view>
#include <utility>

#include "CorvaneKit/Support/RawValue.h"

namespace corvane {

// Declaration order is the sort order: claude < codex < gemini.
enum class AgentKind { claude, codex, gemini };

template <>
struct EnumCases<AgentKind> {
    static constexpr std::array<std::pair<AgentKind, std::string_view>, 3> cases{{
        {AgentKind::claude, "claude"},
        {AgentKind::codex, "codex"},
        {AgentKind::gemini, "gemini"},
    }};
};

std::string_view displayName(AgentKind kind);
std::string_view shortName(AgentKind kind);
// The process executable names that identify a running process of this agent.
std::span<const std::string_view> executableNames(AgentKind kind);

}  // namespace corvane
