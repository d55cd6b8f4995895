/*
 * Turns a session record, the liveness of its process and the time into a status, and works out
 * when that status may next change. derive measures the silence since the last usable date, then
 * tries its rules in a fixed order: error, process gone, process unknown, no completion signals,
 * and last the phase, with byTool and byQuestion for the phases that involve tools. nextChange
 * adds the same waits to the same dates, so a date or wait newly used by derive has to be covered
 * there too.
 */
#include "CorvaneKit/Status/StatusEngine.h"

#include <cmath>
#include <optional>

namespace corvane::StatusEngine {
namespace {

// In seconds. usableActivityTime ignores dates further ahead than this, and nextChange subtracts
// it to find when such a date starts to count.
constexpr double maxAheadOfNow = 86'400;
// How early a change is announced: a wait compared as a difference and as a sum of the same
// seconds can round apart.
constexpr double changeSlack = 1e-3;

DerivedStatus stoppedOnError(const SessionRecord& record) {
    return {SessionStatus::errored, record.lastErrorText.value_or("Stopped on an error"),
            FinishReason::error};
}

// Judges the newest pending call alone, by the time since it began and not by the session's
// silence.
DerivedStatus byTool(const SessionRecord& record, Date lastActivity, Date now,
                     const StatusPolicy& policy) {
    if (record.pendingTools.empty()) return {SessionStatus::working, "Running a tool"};
    const PendingTool& tool = record.pendingTools.back();
    // Takes the first usable date of the call's own start, the start of the phase and the last
    // activity.
    const Date start =
        usableActivityTime(tool.since, now)
            .value_or(usableActivityTime(record.phaseSince, now).value_or(lastActivity));
    // With an approvalWait of 30, "Edit" shows "Running Edit" at 29 seconds and "Needs approval:
    // Edit" at 30. A tool outside the quick set, such as "Bash", stays working here however long
    // it runs.
    if (quickTools().contains(tool.name) && now.timeIntervalSince(start) >= policy.approvalWait) {
        return {SessionStatus::waiting, "Needs approval: " + tool.name};
    }
    return {SessionStatus::working, "Running " + displayName(tool.name)};
}

DerivedStatus byQuestion(const SessionRecord& record) {
    // Searched from the newest call back, as other calls may have been added after the question.
    // With no asking tool pending, the user is taken to owe an approval.
    for (auto it = record.pendingTools.rbegin(); it != record.pendingTools.rend(); ++it) {
        if (!askingTools().contains(it->name)) continue;
        if (it->name == "ExitPlanMode") return {SessionStatus::waiting, "Plan ready for review"};
        return {SessionStatus::waiting, "Asked you a question"};
    }
    return {SessionStatus::waiting, "Needs approval"};
}

}  // namespace

std::optional<Date> nextChange(const SessionRecord& record, Date now, const StatusPolicy& policy,
                               std::span<const double> otherWaits) {
    const double waits[] = {policy.approvalWait, policy.staleModelWait, policy.idleTimeout,
                            policy.exitGrace, policy.promptOnlyWorkingWindow};
    // A moment that passed less than changeSlack ago still counts, since derive may not have seen
    // it pass yet.
    const double after = now.secondsSince1970 - changeSlack;
    std::optional<double> next;
    // Keeps the earliest moment still ahead. An infinite wait or a damaged date gives a moment
    // that is not finite and is dropped.
    const auto consider = [&](double at) {
        if (std::isfinite(at) && at > after && (!next || at < *next)) next = at;
    };
    // Every moment the result can turn on is one of these dates, less a day or plus a wait.
    const auto around = [&](const std::optional<Date>& date) {
        if (!date) return;
        // For a date at 1000 and a wait of 30 the moment is 1030, returned as 1029.999. The moment
        // a day before the date matters only for a date more than a day ahead.
        const double at = date->secondsSince1970;
        consider(at - maxAheadOfNow);
        for (double wait : waits) consider(at + wait);
        for (double wait : otherWaits) consider(at + wait);
    };
    around(record.lastActivityAt);
    around(record.startedAt);
    around(record.phaseSince);
    // Only the last call is needed, because byTool reads no other date from the list.
    if (!record.pendingTools.empty()) around(record.pendingTools.back().since);
    if (!next) return std::nullopt;
    return Date(*next - changeSlack);
}

// Dates of any age pass, and so does one exactly 86400 seconds ahead; one at 86401 does not.
std::optional<Date> usableActivityTime(const std::optional<Date>& date, Date now) {
    if (date && std::isfinite(date->secondsSince1970) &&
        date->timeIntervalSince(now) <= maxAheadOfNow)
        return date;
    return std::nullopt;
}

const ToolNames& quickTools() {
    static const ToolNames names{"Edit",        "MultiEdit",  "Write",   "NotebookEdit",
                                 "Read",        "Glob",       "Grep",    "LS",
                                 "apply_patch", "write_file", "replace", "read_file"};
    return names;
}

const ToolNames& askingTools() {
    static const ToolNames names{"AskUserQuestion", "ExitPlanMode", "request_user_input",
                                 "request_user_input_async"};
    return names;
}

DerivedStatus derive(const SessionRecord& record, Liveness liveness, Date now,
                     const StatusPolicy& policy) {
    // With no usable date at all, the distant past makes the silence so long that ordinary waits
    // count as passed.
    const Date lastActivity =
        usableActivityTime(record.lastActivityAt, now)
            .value_or(usableActivityTime(record.startedAt, now).value_or(Date::distantPast()));
    // Negative when the last activity lies up to a day ahead; positive waits then count as not yet
    // reached.
    const double idle = now.timeIntervalSince(lastActivity);

    // Before the process rules: a session stopped on an error stays errored whatever its process.
    if (record.phase == ActivityPhase::apiError) return stoppedOnError(record);
    // Within the grace time a dead process falls through to the rules below, so the session keeps
    // its status from them for a few seconds.
    if (liveness == Liveness::dead && idle >= policy.exitGrace) {
        return {SessionStatus::done, "Agent exited", FinishReason::processExited};
    }
    // Only dead and unknown processes can lead to done; with any other liveness a silent session
    // ends up waiting at most.
    if (liveness == Liveness::unknown && idle >= policy.idleTimeout) {
        return {SessionStatus::done, std::nullopt, FinishReason::idleTimeout};
    }
    // Without completion signals the phase is not consulted. With a window of 120, the session is
    // working at 119 seconds and waiting at 120.
    if (!record.hasCompletionSignals) {
        if (idle >= policy.promptOnlyWorkingWindow) return {SessionStatus::waiting, std::nullopt};
        return {SessionStatus::working, "Working"};
    }
    switch (record.phase) {
        case ActivityPhase::unknown:
            return {idle >= policy.promptOnlyWorkingWindow ? SessionStatus::waiting
                                                           : SessionStatus::working,
                    std::nullopt};
        case ActivityPhase::awaitingModel:
        case ActivityPhase::streaming:
            if (idle >= policy.staleModelWait) {
                return {SessionStatus::waiting, "No activity for a while"};
            }
            return {SessionStatus::working,
                    record.phase == ActivityPhase::awaitingModel ? "Thinking" : "Writing"};
        // Has no stale limit like the model phases, as a tool may run long without a sign of
        // activity.
        case ActivityPhase::toolRunning:
            return byTool(record, lastActivity, now, policy);
        case ActivityPhase::askingUser:
            return byQuestion(record);
        case ActivityPhase::turnEnded:
            return {SessionStatus::waiting, std::nullopt};
        case ActivityPhase::interrupted:
            return {SessionStatus::waiting, "Interrupted"};
        // Already answered before the switch. The return below gives the same result, and also
        // covers a value that matches no case.
        case ActivityPhase::apiError:
            break;
    }
    return stoppedOnError(record);
}

std::string displayName(std::string_view tool) {
    constexpr std::string_view kMcpPrefix = "mcp__";
    if (tool.starts_with(kMcpPrefix)) {
        // The piece after the last "__" of a left-to-right split: "a___b" splits into "a", "_b".
        std::size_t pieceStart = 0;
        // "mcp__files__read_text" leaves pieceStart after the second "__", so the result is "read
        // text". pieceStart never passes the end of the name, which keeps substr from throwing.
        for (std::size_t at = tool.find("__"); at != std::string_view::npos;
             at = tool.find("__", at + 2)) {
            pieceStart = at + 2;
        }
        std::string piece(tool.substr(pieceStart));
        for (char& c : piece) {
            if (c == '_') c = ' ';
        }
        return piece;
    }
    if (tool == "exec" || tool == "shell" || tool == "Bash" || tool == "local_shell_call") {
        return "a command";
    }
    if (tool == "apply_patch") return "a patch";
    if (tool == "Task" || tool == "Agent") return "a sub-agent";
    if (tool == "WebFetch" || tool == "WebSearch" || tool == "web_search") return "a web lookup";
    // Other names are shown unchanged.
    return std::string(tool);
}

}  // namespace corvane::StatusEngine
