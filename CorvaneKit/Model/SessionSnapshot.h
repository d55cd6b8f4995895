#pragma once
// The read-only picture of one session that the views, notifications and summaries read; built
// by the monitor from a record, its derived status, liveness and cost, and never persisted.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Model/FileChangeList.h"
#include "CorvaneKit/Model/RecordParts.h"
#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Model/SessionStatus.h"
#include "CorvaneKit/Model/TokenUsage.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

// Built whole with a designated initializer naming every field in declaration order (our warning
// flags reject one that leaves a field out); equality and hashing cover all fields in that order.
struct SessionSnapshot {
    // The record key, agent raw value ":" session id; the snapshot's identity.
    std::string id;
    AgentKind agent = AgentKind::claude;
    std::string sessionId;
    std::string projectName;
    std::optional<std::string> projectPath;
    std::string title;
    SessionStatus status = SessionStatus::working;
    std::optional<std::string> statusDetail;
    std::optional<FinishReason> finishReason;
    Liveness liveness = Liveness::unknown;
    std::optional<std::int32_t> processID;
    std::optional<Date> startedAt;
    std::optional<Date> lastActivityAt;
    std::optional<Date> turnStartedAt;
    std::optional<Date> phaseSince;
    std::optional<Date> finishedAt;
    std::optional<std::string> model;
    // Most tokens first.
    std::vector<std::string> models;
    TokenUsage usage;
    double cost = 0;
    std::map<std::string, double> costByDay;
    std::map<std::string, double> costByModel;
    // Ascending.
    std::vector<std::string> unpricedModels;
    bool usesEstimatedPrices = false;
    std::int64_t turnCount = 0;
    ToolCounts toolCounts;
    FileChangeList filesChanged;
    std::optional<std::string> firstPrompt;
    std::optional<std::string> lastMessage;
    std::optional<std::string> lastError;
    std::optional<std::string> gitBranch;
    bool isSubagent = false;
    std::optional<std::string> parentSessionId;
    // This sub-agent's usage, cost and files are already included in its parent's snapshot.
    bool countedInParent = false;
    std::int64_t subagentCount = 0;
    std::optional<std::string> summaryPath;
    std::string sourcePath;

    // Seconds from the start to the end of the session (now while it is active); never negative.
    double duration(Date now) const;
    // Seconds shown by a live timer: the current wait or turn, or the duration once finished.
    double liveElapsed(Date now) const;
    // The session id without dashes, first 8 characters.
    std::string shortSessionID() const;
    std::optional<std::string> modelDisplayName() const;

    bool operator==(const SessionSnapshot&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::SessionSnapshot> {
    std::size_t operator()(const corvane::SessionSnapshot& snapshot) const noexcept;
};
