#pragma once
// Ties running agent processes to sessions: per agent and working folder, the newest process
// claims the most recently active session that was active no earlier than shortly before the
// process started. Every session that is no sub-agent gets a liveness.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Model/SessionStatus.h"
#include "CorvaneKit/Monitor/AgentProcess.h"

namespace corvane {

struct SessionLiveness {
    Liveness liveness = Liveness::unknown;
    std::optional<std::int32_t> processID;

    bool operator==(const SessionLiveness&) const = default;
};

class ProcessMatcher {
public:
    // A session may be claimed when its last activity is at most this long before the start.
    static constexpr double startSlack = 120;

    // One liveness per record, in the order given. A session that is not claimed is dead only
    // when the scan succeeded, it was alive before (`everAlive`) and, for Codex, no server
    // process runs; otherwise, like every sub-agent, unknown. Adds the ids of the sessions found
    // alive to `everAlive`.
    static std::vector<SessionLiveness> match(std::span<const SessionRecord* const> records,
                                              std::span<const AgentProcess> processes,
                                              bool scanSucceeded,
                                              std::unordered_set<std::string>& everAlive);
};

}  // namespace corvane
