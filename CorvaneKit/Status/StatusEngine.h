#pragma once
// Derives a session's status from its record, the liveness of its agent process and the time:
// pure, no state between calls. Sub-agent sessions get their status elsewhere.

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Model/SessionStatus.h"
#include "CorvaneKit/Status/DerivedStatus.h"
#include "CorvaneKit/Status/StatusPolicy.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane::StatusEngine {

using ToolNames = std::set<std::string, std::less<>>;

// Tools whose calls normally return at once: a long pending call waits for the user's approval.
const ToolNames& quickTools();
// Tools with which an agent asks the user something; the parsers read this set too.
const ToolNames& askingTools();

// Every wait of `policy` counts as passed from the moment the silence equals it.
DerivedStatus derive(const SessionRecord& record, Liveness liveness, Date now,
                     const StatusPolicy& policy);

// A moment no later than the first one after `now` at which `derive` may give another result for
// the same record and liveness: a wait of `policy` or of `otherWaits` running out, or a date
// coming within a day of the time. Absent when only new input can change the result. It may come
// a little early, never late, so the caller derives again then and asks anew.
std::optional<Date> nextChange(const SessionRecord& record, Date now, const StatusPolicy& policy,
                               std::span<const double> otherWaits = {});

// A date from a log as the status reads it: absent when it is not finite or lies more than a day
// after `now` (a wrong clock or a damaged line, which would otherwise hold a session working).
std::optional<Date> usableActivityTime(const std::optional<Date>& date, Date now);

// The phrase for a running tool, as in "Running a command". Names compare case-sensitively.
std::string displayName(std::string_view tool);

}  // namespace corvane::StatusEngine
