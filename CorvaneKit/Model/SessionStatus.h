#pragma once
// A session's derived status, what is known of its agent process, and why a finished session
// ended. All three persist and identify themselves by their case names.

#include <array>
#include <string_view>
#include <utility>

#include "CorvaneKit/Support/RawValue.h"

namespace corvane {

enum class SessionStatus { working, waiting, done, errored };

template <>
struct EnumCases<SessionStatus> {
    static constexpr std::array<std::pair<SessionStatus, std::string_view>, 4> cases{{
        {SessionStatus::working, "working"},
        {SessionStatus::waiting, "waiting"},
        {SessionStatus::done, "done"},
        {SessionStatus::errored, "errored"},
    }};
};

// As shown beside a session and in summaries.
std::string_view label(SessionStatus status);
std::string_view shortLabel(SessionStatus status);
// Urgency order: waiting 0, working 1, errored 2, done 3.
int sortRank(SessionStatus status);
// The agent is still engaged in the session (working, waiting).
bool isActive(SessionStatus status);
// The session has ended (done, errored).
bool isFinished(SessionStatus status);

enum class Liveness { alive, dead, unknown };

template <>
struct EnumCases<Liveness> {
    static constexpr std::array<std::pair<Liveness, std::string_view>, 3> cases{{
        {Liveness::alive, "alive"},
        {Liveness::dead, "dead"},
        {Liveness::unknown, "unknown"},
    }};
};

enum class FinishReason { processExited, error, idleTimeout };

template <>
struct EnumCases<FinishReason> {
    static constexpr std::array<std::pair<FinishReason, std::string_view>, 3> cases{{
        {FinishReason::processExited, "processExited"},
        {FinishReason::error, "error"},
        {FinishReason::idleTimeout, "idleTimeout"},
    }};
};

}  // namespace corvane
