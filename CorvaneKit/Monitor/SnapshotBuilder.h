#pragma once
// Assembles the snapshot of one session from its record, its derived status, its process and
// its cost, rolling the usage, cost, files, tool counts and models of its sub-agents into it.

#include <span>

#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Monitor/ProcessMatcher.h"
#include "CorvaneKit/Pricing/CostBreakdown.h"
#include "CorvaneKit/Status/DerivedStatus.h"

namespace corvane {

struct SnapshotBuilder {
    // A sub-agent record with its own cost, as the parent's snapshot sums it.
    struct Child {
        const SessionRecord* record;
        const CostBreakdown* cost;
    };

    static constexpr const char* subagentTitlePrefix = "Sub-agent of ";

    // `children` in the order they are rolled up; `parent` is the record of the session that
    // started this sub-agent, when there is one.
    static SessionSnapshot build(const SessionRecord& record, const DerivedStatus& derived,
                                 const SessionLiveness& liveness, const CostBreakdown& cost,
                                 std::span<const Child> children, const SessionRecord* parent);
};

}  // namespace corvane
