#pragma once
// Derives a session's status from its record, the liveness of its agent process and the time:
// pure, no state between calls. Sub-agent sessions get their status elsewhere.

#include <optional>
#include <set>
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

// A date from a log as the status reads it: absent when it is not finite or lies more than a day
// after `now` (a wrong clock or a damaged line, which would otherwise hold a session working).
std::optional<Date> usableActivityTime(const std::optional<Date>& date, Date now);

// The phrase for a running tool, as in "Running a command". Names compare case-sensitively.
std::string displayName(std::string_view tool);

}  // namespace corvane::StatusEngine
