#pragma once
// One bar segment of the daily cost chart: what one agent cost on one local calendar day.

#include <cstddef>
#include <functional>
#include <string>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

struct DailyCost {
    // The start of the day.
    Date day;
    AgentKind agent = AgentKind::claude;
    // US dollars, above 0.
    double cost = 0;

    // The day's seconds since 1970 in shortest exact decimal form with a fractional digit, "-"
    // and the agent's raw value: "86400.0-codex".
    std::string id() const;

    bool operator==(const DailyCost&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::DailyCost> {
    std::size_t operator()(const corvane::DailyCost& cost) const noexcept;
};
