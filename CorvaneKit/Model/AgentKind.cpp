/*
 * Looks up an agent's long name, short name and process executable names through a switch over the
 * enum in each function, with constant tables as the only data.
 */
#include "CorvaneKit/Model/AgentKind.h"

namespace corvane {

std::string_view displayName(AgentKind kind) {
    switch (kind) {
        case AgentKind::claude:
            return "Claude Code";
        case AgentKind::codex:
            return "Codex";
        case AgentKind::gemini:
            return "Gemini";
    }
    // Reached only by a value outside the three enumerators, which gets an empty name.
    return {};
}

std::string_view shortName(AgentKind kind) {
    switch (kind) {
        case AgentKind::claude:
            return "Claude";
        case AgentKind::codex:
            return "Codex";
        case AgentKind::gemini:
            return "Gemini";
    }
    return {};
}

std::span<const std::string_view> executableNames(AgentKind kind) {
    // Static because the returned span only points at the array, which has to outlive the call.
    static constexpr std::array<std::string_view, 1> claude{"claude"};
    static constexpr std::array<std::string_view, 1> codex{"codex"};
    static constexpr std::array<std::string_view, 2> gemini{"gemini", "agy"};
    switch (kind) {
        case AgentKind::claude:
            return claude;
        case AgentKind::codex:
            return codex;
        case AgentKind::gemini:
            return gemini;
    }
    return {};
}

}  // namespace corvane
