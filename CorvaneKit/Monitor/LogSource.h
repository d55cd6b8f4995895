#pragma once
// One log file the monitor recognises: which kind of log it is and which session it belongs to,
// decided from its path alone; and the walk of a watched root that finds all of them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Monitor/WatchedRoot.h"
#include "CorvaneKit/Support/RawValue.h"

namespace corvane {

struct LogSource {
    enum class Kind { claudeSession, claudeSubagent, codexRollout, geminiChat, antigravityHistory };

    Kind kind = Kind::claudeSession;
    std::string path;                            // as it was classified
    std::optional<std::string> recordID;         // absent for the prompt history
    std::optional<std::string> sessionID;        // absent for the prompt history
    std::optional<std::string> parentSessionID;  // sub-agent logs only

    AgentKind agent() const { return agentOf(kind); }
    static AgentKind agentOf(Kind kind);

    // Folders that discovery never enters; matched exactly.
    static constexpr std::array<std::string_view, 10> skippedFolderNames{
        "tool-results", "memory", "node_modules", "cache",   "bin",
        "builtin",      "lib",    "daemon",       "crashes", ".git"};
    static bool isSkippedFolderName(std::string_view name);

    // The session log that `path` names under a root of `rootAgent` (absent for folders the user
    // added), or nothing when the file is no session log of a known kind.
    static std::optional<LogSource> classify(std::string_view path,
                                             std::optional<AgentKind> rootAgent);
    // Every classifiable file under an enabled, existing root, in the file system's order.
    static std::vector<LogSource> enumerate(const WatchedRoot& root);

    // The key of a session's record: the agent's raw value, ":" and the session id.
    static std::string recordIDFor(AgentKind agent, std::string_view sessionID);
    // The session id of a Codex rollout file: the UUID its stem ends in, else the whole stem.
    static std::string codexSessionID(std::string_view stem);
    // 36 characters of 8-4-4-4-12 hexadecimal digits (either case) joined by hyphens.
    static bool looksLikeUUID(std::string_view text);

    bool operator==(const LogSource&) const = default;
};

template <>
struct EnumCases<LogSource::Kind> {
    static constexpr std::array<std::pair<LogSource::Kind, std::string_view>, 5> cases{{
        {LogSource::Kind::claudeSession, "claudeSession"},
        {LogSource::Kind::claudeSubagent, "claudeSubagent"},
        {LogSource::Kind::codexRollout, "codexRollout"},
        {LogSource::Kind::geminiChat, "geminiChat"},
        {LogSource::Kind::antigravityHistory, "antigravityHistory"},
    }};
};

}  // namespace corvane

template <>
struct std::hash<corvane::LogSource> {
    std::size_t operator()(const corvane::LogSource& source) const noexcept;
};
