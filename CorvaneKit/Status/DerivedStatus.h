#pragma once
// One result of the status engine: the status, a one-line detail and, for a finished session,
// why it finished. The monitor compares consecutive results to decide on a snapshot rebuild.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "CorvaneKit/Model/SessionStatus.h"
#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

struct DerivedStatus {
    SessionStatus status;
    std::optional<std::string> detail;
    // Present only when the status is done or errored and the engine decided why.
    std::optional<FinishReason> finishReason;

    DerivedStatus(SessionStatus status, std::optional<std::string> detail,
                  std::optional<FinishReason> finishReason = std::nullopt)
        : status(status), detail(std::move(detail)), finishReason(finishReason) {}

    bool operator==(const DerivedStatus&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::DerivedStatus> {
    std::size_t operator()(const corvane::DerivedStatus& d) const noexcept {
        return corvane::hashValues(d.status, d.detail, d.finishReason);
    }
};
