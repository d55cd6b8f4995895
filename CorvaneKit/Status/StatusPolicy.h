#pragma once
// The five waits, in seconds, that tune how the status engine reads a session's silence.

#include <cstddef>
#include <functional>

#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane {

struct StatusPolicy {
    // A quick tool pending this long waits for the user's approval.
    double approvalWait;
    // Silence while the model thinks or writes before the session counts as waiting.
    double staleModelWait;
    // Silence without process knowledge before the session counts as done.
    double idleTimeout;
    // Silence after the agent process is gone before the session counts as done.
    double exitGrace;
    // How long a session without completion signals, or in an unknown phase, counts as working.
    double promptOnlyWorkingWindow;

    // The waits the application runs with.
    static constexpr StatusPolicy standard() {
        return {.approvalWait = 30,
                .staleModelWait = 1200,
                .idleTimeout = 1800,
                .exitGrace = 10,
                .promptOnlyWorkingWindow = 120};
    }

    bool operator==(const StatusPolicy&) const = default;

    PropertyValue encode() const;
    // All five keys are required; throws PropertyDecodeError otherwise.
    static StatusPolicy decode(const PropertyValue& value);
};

}  // namespace corvane

template <>
struct std::hash<corvane::StatusPolicy> {
    std::size_t operator()(const corvane::StatusPolicy& policy) const noexcept;
};
