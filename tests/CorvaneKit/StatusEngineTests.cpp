/*
 * Checks how a session's status follows from its record, the liveness of its process, the current
 * time and a policy of waits. Table tests count idle time back from one fixed moment, pass the
 * record to derive and compare the whole result. An error phase decides first, then the process
 * rules, then the phase with its pending tools, or a plain working window for logs without
 * completion signals. Later tests hold nextChange to derive: no status may change before the
 * moment it announced. The time is an argument, so nothing here sleeps.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Status/StatusEngine.h"

using namespace corvane;

namespace {

// The one "now" of these tests. A double of this size still resolves well below a microsecond, so
// cases a millisecond short of a wait, such as 9.999 against 10, stay distinct from the wait
// itself.
const Date kNow(1'700'000'000.0);
// No two waits are equal, so the idle time at which a result flips tells which wait decided it.
// Changing a value here moves the boundaries that the tables below spell out as plain numbers.
const StatusPolicy kPolicy{.approvalWait = 30,
                           .staleModelWait = 1200,
                           .idleTimeout = 1800,
                           .exitGrace = 10,
                           .promptOnlyWorkingWindow = 120};

// A negative argument gives a moment in the future: secondsAgo(-100) lies 100 seconds after kNow.
Date secondsAgo(double seconds) { return kNow.addingSeconds(-seconds); }

// With no idle time both the last activity and the start stay unset. Completion signals are left
// at the record's default, and tests that call this directly need that default to let the phase
// count: they expect "Thinking" after 1199 idle seconds, where a log without signals would be
// waiting since second 120.
SessionRecord makeRecord(ActivityPhase phase, std::optional<double> idle) {
    SessionRecord record("claude:s1", AgentKind::claude, "s1", "/logs/s1.jsonl");
    record.phase = phase;
    if (idle) record.lastActivityAt = secondsAgo(*idle);
    return record;
}

DerivedStatus waiting(std::optional<std::string> detail = std::nullopt) {
    return {SessionStatus::waiting, std::move(detail)};
}
DerivedStatus working(std::optional<std::string> detail = std::nullopt) {
    return {SessionStatus::working, std::move(detail)};
}
constexpr Liveness alive = Liveness::alive;
constexpr Liveness dead = Liveness::dead;

const DerivedStatus kExited(SessionStatus::done, "Agent exited", FinishReason::processExited);
// Unlike an exit, a timeout carries no detail text; the finish reason alone tells the two apart
// from other endings.
const DerivedStatus kTimedOut(SessionStatus::done, std::nullopt, FinishReason::idleTimeout);

std::string describe(const DerivedStatus& d) {
    return std::string(rawValue(d.status)) + " / " + d.detail.value_or("<none>") + " / " +
           (d.finishReason ? std::string(rawValue(*d.finishReason)) : "<none>");
}

struct Case {
    const char* name;
    ActivityPhase phase;
    std::optional<double> idle;  // absent: no last activity and no start
    Liveness liveness;
    bool hasCompletionSignals;
    DerivedStatus expected;
};

// Runs each row through derive under kPolicy. EXPECT rather than ASSERT lets the remaining rows
// run after a mismatch, and the row's name in the message says which one failed.
void expectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SessionRecord record = makeRecord(c.phase, c.idle);
        record.hasCompletionSignals = c.hasCompletionSignals;
        const DerivedStatus result = StatusEngine::derive(record, c.liveness, kNow, kPolicy);
        EXPECT_EQ(result, c.expected) << c.name << ": got " << describe(result);
    }
}

}  // namespace

TEST(StatusEngine, ProcessRulesAtTheirWaits) {
    using enum ActivityPhase;
    // A wait has passed once idle time reaches it: a dead process idle for 9.999 seconds is still
    // judged by its phase, at 10 it has exited. Dead is tested against exitGrace and unknown
    // against idleTimeout, so 1800 idle seconds give "exited" for the one and "timed out" for the
    // other. An alive process matches neither rule, however large the idle time.
    expectAll({
        {"dead within grace", turnEnded, 5, dead, true, waiting()},
        {"dead just before grace", turnEnded, 9.999, dead, true, waiting()},
        {"dead at exactly exitGrace", turnEnded, 10, dead, true, kExited},
        {"dead past grace", streaming, 10.001, dead, true, kExited},
        {"dead ends a prompt-only log", unknown, 10, dead, false, kExited},
        {"unknown just before idleTimeout", turnEnded, 1799.999, Liveness::unknown, true,
         waiting()},
        {"unknown at exactly idleTimeout", turnEnded, 1800, Liveness::unknown, true, kTimedOut},
        {"unknown within idleTimeout goes on to the phase", awaitingModel, 1, Liveness::unknown,
         true, working("Thinking")},
        {"alive never finishes", turnEnded, 1e9, alive, true, waiting()},
        {"alive past every wait while a tool runs", toolRunning, 1e9, alive, true,
         working("Running a tool")},
        {"dead past idleTimeout is exited, not timed out", turnEnded, 1800, dead, true, kExited},
        {"unknown liveness has no exit grace", turnEnded, 10, Liveness::unknown, true, waiting()},
    });
}

TEST(StatusEngine, ApiErrorWinsOverEveryProcessRule) {
    for (Liveness liveness : {Liveness::alive, Liveness::dead, Liveness::unknown}) {
        // 3600 idle seconds lie beyond the longest wait of 1800, so a dead or unknown process
        // would finish here if the error phase were not looked at first.
        SessionRecord record = makeRecord(ActivityPhase::apiError, 3600);
        EXPECT_EQ(StatusEngine::derive(record, liveness, kNow, kPolicy),
                  DerivedStatus(SessionStatus::errored, "Stopped on an error", FinishReason::error))
            << rawValue(liveness);
        // The recorded error text replaces the general phrase; status and finish reason stay the
        // same.
        record.lastErrorText = "API Error: 529 Overloaded";
        EXPECT_EQ(
            StatusEngine::derive(record, liveness, kNow, kPolicy),
            DerivedStatus(SessionStatus::errored, "API Error: 529 Overloaded", FinishReason::error))
            << rawValue(liveness);
    }
}

TEST(StatusEngine, EachPhaseAtItsWait) {
    using enum ActivityPhase;
    // The process is alive in each row, which keeps the exit and timeout rules out of the way. The
    // unknown phase flips at promptOnlyWorkingWindow, thinking and writing at staleModelWait. The
    // last two rows have no pending tools, so they show the general phrases used when there is no
    // tool to name.
    expectAll({
        {"unknown before the window", unknown, 119.999, alive, true, working()},
        {"unknown at exactly the window", unknown, 120, alive, true, waiting()},
        {"thinking before staleModelWait", awaitingModel, 1199, alive, true, working("Thinking")},
        {"thinking at exactly staleModelWait", awaitingModel, 1200, alive, true,
         waiting("No activity for a while")},
        {"writing before staleModelWait", streaming, 1199.999, alive, true, working("Writing")},
        {"writing at exactly staleModelWait", streaming, 1200, alive, true,
         waiting("No activity for a while")},
        {"turn ended", turnEnded, 0, alive, true, waiting()},
        {"interrupted", interrupted, 0, alive, true, waiting("Interrupted")},
        {"asking with nothing pending", askingUser, 0, alive, true, waiting("Needs approval")},
        {"tool phase with nothing pending", toolRunning, 0, alive, true, working("Running a tool")},
    });
}

TEST(StatusEngine, LogsWithoutCompletionSignalsUseTheWorkingWindow) {
    using enum ActivityPhase;
    // Without completion signals the phase is passed over: an ended turn counts as working at idle
    // 0, and a streaming one waits from second 120 instead of 1200. The process rules still come
    // first, so 9 seconds after a death the grace holds and the window decides. At 1799 seconds
    // with unknown liveness the window has long passed but the timeout has not, hence waiting.
    expectAll({
        {"before the window", streaming, 119, alive, false, working("Working")},
        {"at exactly the window", streaming, 120, alive, false, waiting()},
        {"the phase does not count", turnEnded, 0, alive, false, working("Working")},
        {"dead within grace still works", unknown, 9, dead, false, working("Working")},
        {"unknown liveness before idleTimeout", unknown, 1799, Liveness::unknown, false, waiting()},
    });
}

TEST(StatusEngine, NoTimesAtAllMeansIdleSinceTheDistantPast) {
    using enum ActivityPhase;
    // With neither an activity nor a start, idle time exceeds any wait. Unknown liveness therefore
    // times out at once and a dead process has no grace left, while an alive one falls to the
    // waiting side of its phase or window.
    expectAll({
        {"unknown liveness times out", turnEnded, std::nullopt, Liveness::unknown, true, kTimedOut},
        {"dead has exited", streaming, std::nullopt, dead, true, kExited},
        {"alive without completion signals waits", unknown, std::nullopt, alive, false, waiting()},
        {"alive and thinking is stale", awaitingModel, std::nullopt, alive, true,
         waiting("No activity for a while")},
    });
}

TEST(StatusEngine, LastActivityFallsBackToTheStart) {
    SessionRecord record = makeRecord(ActivityPhase::awaitingModel, std::nullopt);
    // The start now stands in for the missing activity. At 1200 seconds it meets staleModelWait
    // exactly; one second less, below, is still thinking.
    record.startedAt = secondsAgo(1200);
    EXPECT_EQ(StatusEngine::derive(record, Liveness::alive, kNow, kPolicy),
              waiting("No activity for a while"));
    record.startedAt = secondsAgo(1199);
    EXPECT_EQ(StatusEngine::derive(record, Liveness::alive, kNow, kPolicy), working("Thinking"));
    // A non-finite activity date is no date: the start decides.
    record.lastActivityAt = Date(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(StatusEngine::derive(record, Liveness::alive, kNow, kPolicy), working("Thinking"));
}

TEST(StatusEngine, ActivityInTheFuturePassesNoWait) {
    using enum ActivityPhase;
    // An activity ahead of the clock gives a negative idle time, which is below any wait, so the
    // session is treated as just active. The second row sits exactly 86,400 seconds ahead, the
    // furthest that still counts.
    expectAll({
        {"dead", turnEnded, -100, dead, true, waiting()},
        {"unknown liveness", unknown, -86'400, Liveness::unknown, true, working()},
        {"thinking", awaitingModel, -100, alive, true, working("Thinking")},
        {"no completion signals", unknown, -100, alive, false, working("Working")},
    });
    SessionRecord record = makeRecord(ActivityPhase::toolRunning, -100);
    // The call time of the tool lies ahead as well, so approvalWait has not passed and the quick
    // tool still counts as running.
    record.pendingTools = {PendingTool{"t1", "Edit", secondsAgo(-100)}};
    EXPECT_EQ(StatusEngine::derive(record, Liveness::alive, kNow, kPolicy),
              working("Running Edit"));
}

TEST(StatusEngine, ActivityMoreThanADayAheadIsNoActivity) {
    using enum ActivityPhase;
    // A year-9999 line would otherwise hold the session working for good.
    expectAll({
        {"unknown liveness times out", unknown, -86'401, Liveness::unknown, true, kTimedOut},
        {"far future times out", unknown, -2.5e11, Liveness::unknown, true, kTimedOut},
        {"dead has exited", turnEnded, -1e6, dead, true, kExited},
        {"thinking is stale", awaitingModel, -1e6, alive, true, waiting("No activity for a while")},
    });
    // The start decides when the last activity lies that far ahead.
    SessionRecord record = makeRecord(ActivityPhase::awaitingModel, -1e6);
    // A usable start rescues the record: 10 idle seconds are below staleModelWait, so it is
    // thinking rather than stale.
    record.startedAt = secondsAgo(10);
    EXPECT_EQ(StatusEngine::derive(record, Liveness::alive, kNow, kPolicy), working("Thinking"));
}

TEST(StatusEngine, PendingToolsQuickAndSlow) {
    // Holds the three times a tool's wait can be measured from: the call time inside each pending
    // tool, the age of the phase, and the idle time since the last activity.
    struct ToolCase {
        const char* name;
        std::vector<PendingTool> pending;
        std::optional<double> phaseAge;
        double idle;
        DerivedStatus expected;
    };
    // The last pending tool decides. If it is a quick one, its age is taken from its call time,
    // else from the phase start, else from the last activity, and at 30 seconds it is assumed to
    // need approval. The row with phase age 29 and idle 40 proves that order: the idle time alone
    // would already have passed the wait. Bash, "edit" in lower case and the MCP tool are not in
    // the quick set, so after an hour they still count as running.
    const ToolCase cases[] = {
        {"quick tool just before approvalWait",
         {{"t1", "Edit", secondsAgo(29.999)}},
         {},
         0,
         working("Running Edit")},
        {"quick tool at exactly approvalWait",
         {{"t1", "Edit", secondsAgo(30)}},
         {},
         0,
         waiting("Needs approval: Edit")},
        {"slow tool for an hour",
         {{"t1", "Bash", secondsAgo(3600)}},
         {},
         0,
         working("Running a command")},
        {"only the last tool counts",
         {{"t1", "Edit", secondsAgo(3600)}, {"t2", "Read", secondsAgo(1)}},
         {},
         0,
         working("Running Read")},
        {"last of several quick tools waits",
         {{"t1", "Bash", secondsAgo(1)}, {"t2", "Write", secondsAgo(45)}},
         {},
         0,
         waiting("Needs approval: Write")},
        {"no call time: the phase start, at the wait",
         {{"t1", "Edit", std::nullopt}},
         30,
         0,
         waiting("Needs approval: Edit")},
        {"no call time: the phase start, before the wait",
         {{"t1", "Edit", std::nullopt}},
         29,
         40,
         working("Running Edit")},
        {"no call or phase time: the last activity, at the wait",
         {{"t1", "Edit", std::nullopt}},
         {},
         30,
         waiting("Needs approval: Edit")},
        {"no call or phase time: the last activity, before the wait",
         {{"t1", "Edit", std::nullopt}},
         {},
         29,
         working("Running Edit")},
        {"names compare case-sensitively",
         {{"t1", "edit", secondsAgo(3600)}},
         {},
         0,
         working("Running edit")},
        {"an MCP tool",
         {{"t1", "mcp__tracker__create_issue", secondsAgo(3600)}},
         {},
         0,
         working("Running create issue")},
    };
    for (const auto& c : cases) {
        SessionRecord record = makeRecord(ActivityPhase::toolRunning, c.idle);
        record.pendingTools = c.pending;
        // Left unset when the case gives no age, so that the fallback to the last activity is what
        // gets tested.
        if (c.phaseAge) record.phaseSince = secondsAgo(*c.phaseAge);
        const DerivedStatus result = StatusEngine::derive(record, Liveness::alive, kNow, kPolicy);
        EXPECT_EQ(result, c.expected) << c.name << ": got " << describe(result);
    }
}

TEST(StatusEngine, EveryQuickToolNeedsApprovalAtTheWait) {
    // Walks the engine's own set, so a tool added there is covered without a change here. The
    // approval text carries the raw name: apply_patch gives "Needs approval: apply_patch", though
    // its display name is "a patch".
    for (const std::string& name : StatusEngine::quickTools()) {
        SessionRecord record = makeRecord(ActivityPhase::toolRunning, 0);
        record.pendingTools = {PendingTool{"t1", name, secondsAgo(30)}};
        EXPECT_EQ(StatusEngine::derive(record, Liveness::alive, kNow, kPolicy),
                  waiting("Needs approval: " + name));
    }
}

TEST(StatusEngine, AskingRuleTakesTheLastAskingTool) {
    // The names of the pending tools in call order, and the detail expected beside a waiting
    // status.
    struct AskCase {
        std::vector<std::string> pending;
        std::string detail;
    };
    // Here the last asking tool decides, not the last tool: in {ExitPlanMode, Bash} the Bash call
    // is skipped, whereas a running tool phase would look at Bash alone. A list with no asking
    // tool, a name in the wrong case and an empty list fall back to the general approval text.
    const AskCase cases[] = {
        {{"AskUserQuestion", "ExitPlanMode"}, "Plan ready for review"},
        {{"ExitPlanMode", "AskUserQuestion"}, "Asked you a question"},
        {{"ExitPlanMode", "Bash"}, "Plan ready for review"},
        {{"request_user_input"}, "Asked you a question"},
        {{"request_user_input_async"}, "Asked you a question"},
        {{"Bash"}, "Needs approval"},
        {{"askuserquestion"}, "Needs approval"},
        {{}, "Needs approval"},
    };
    for (const auto& c : cases) {
        // An hour of idling changes nothing for an alive session that is asking: it goes on
        // waiting, with no stale text.
        SessionRecord record = makeRecord(ActivityPhase::askingUser, 3600);
        for (const auto& name : c.pending) record.pendingTools.push_back({"id", name, kNow});
        EXPECT_EQ(StatusEngine::derive(record, Liveness::alive, kNow, kPolicy), waiting(c.detail))
            << testing::PrintToString(c.pending);
    }
}

TEST(StatusEngine, ToolPhrases) {
    // An MCP name is split at double underscores and its last part shown with underscores as
    // spaces. In "mcp___x" the first two underscores form the separator, which leaves "_x" and so
    // " x". Names match by exact case, so "Bash" has a phrase while "bash" is returned as it is,
    // like other names without one.
    const std::pair<std::string, std::string> cases[] = {
        {"mcp__server__do_thing", "do thing"},
        {"mcp__server__create_issue", "create issue"},
        {"mcp__", ""},
        {"mcp__server__", ""},
        {"mcp___x", " x"},  // the split runs left to right
        {"Bash", "a command"},
        {"bash", "bash"},
        {"exec", "a command"},
        {"shell", "a command"},
        {"local_shell_call", "a command"},
        {"apply_patch", "a patch"},
        {"Task", "a sub-agent"},
        {"Agent", "a sub-agent"},
        {"WebFetch", "a web lookup"},
        {"WebSearch", "a web lookup"},
        {"web_search", "a web lookup"},
        {"Read", "Read"},
        {"", ""},
    };
    for (const auto& [tool, phrase] : cases) {
        EXPECT_EQ(StatusEngine::displayName(tool), phrase) << tool;
    }
}

TEST(StatusEngine, ToolSets) {
    // Compared as whole sets, so adding or removing a tool has to be repeated here. The
    // parentheses around the expected value are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(StatusEngine::quickTools(),
              (StatusEngine::ToolNames{"Edit", "MultiEdit", "Write", "NotebookEdit", "Read", "Glob",
                                       "Grep", "LS", "apply_patch", "write_file", "replace",
                                       "read_file"}));
    EXPECT_EQ(StatusEngine::askingTools(),
              (StatusEngine::ToolNames{"AskUserQuestion", "ExitPlanMode", "request_user_input",
                                       "request_user_input_async"}));
}

TEST(StatusPolicy, KeyedFormRoundTripsAndNeedsEveryKey) {
    const PropertyValue encoded = kPolicy.encode();
    EXPECT_EQ(StatusPolicy::decode(encoded), kPolicy);
    // Each round starts from a complete copy and drops one key, so a failure names the key whose
    // absence went unnoticed. The keys come from the encoded form itself, so a field added to it
    // is tested too.
    for (const auto& [key, value] : *encoded.asDictionary()) {
        PropertyValue::Dictionary missing = *encoded.asDictionary();
        missing.erase(key);
        EXPECT_THROW(StatusPolicy::decode(missing), PropertyDecodeError) << key;
    }
    // The key is present but holds text where a number belongs, which must fail like a missing
    // key.
    PropertyValue::Dictionary wrongType = *encoded.asDictionary();
    wrongType["exitGrace"] = "ten";
    EXPECT_THROW(StatusPolicy::decode(wrongType), PropertyDecodeError);
}

TEST(DerivedStatus, EqualityAndHashCoverEveryField) {
    const DerivedStatus base(SessionStatus::done, "Agent exited", FinishReason::processExited);
    // Each later entry differs from the first in one field: the status, a missing detail, another
    // finish reason, a missing finish reason.
    const std::vector<DerivedStatus> variants{
        base,
        {SessionStatus::errored, "Agent exited", FinishReason::processExited},
        {SessionStatus::done, std::nullopt, FinishReason::processExited},
        {SessionStatus::done, "Agent exited", FinishReason::idleTimeout},
        {SessionStatus::done, "Agent exited"},
    };
    // A set merges only values that compare equal, so if equality skipped one of the fields, fewer
    // than five would remain.
    std::unordered_set<DerivedStatus> distinct(variants.begin(), variants.end());
    EXPECT_EQ(distinct.size(), variants.size());
    EXPECT_EQ(std::hash<DerivedStatus>()(base),
              std::hash<DerivedStatus>()(
                  DerivedStatus(SessionStatus::done, "Agent exited", FinishReason::processExited)));
}

// Walking the clock in small steps from each record's last input: the derived status never
// changes before the moment `nextChange` gave, and the moment is asked anew once it has come.
TEST(StatusEngine, TheStatusChangesOnlyAtOrAfterTheMomentAnnounced) {
    // Hides the Case of the enclosing namespace inside this test; it carries a complete record
    // instead of the parts to build one.
    struct Case {
        const char* name;
        SessionRecord record;
    };
    // Puts the start 5 seconds before the last activity, or 5 seconds before kNow when there is
    // none. A record two days ahead thus has its start that far ahead too, and neither date counts
    // until the clock comes within a day of it.
    const auto record = [](ActivityPhase phase, std::optional<double> idle, bool signals = true) {
        SessionRecord r = makeRecord(phase, idle);
        r.hasCompletionSignals = signals;
        r.startedAt = secondsAgo(idle.value_or(0) + 5);
        return r;
    };
    std::vector<Case> cases{
        {"awaiting the model", record(ActivityPhase::awaitingModel, 0)},
        {"turn ended", record(ActivityPhase::turnEnded, 0)},
        {"no completion signals", record(ActivityPhase::unknown, 0, false)},
        {"unknown phase", record(ActivityPhase::unknown, 3)},
        {"no activity, only a start", record(ActivityPhase::streaming, std::nullopt)},
        {"activity two days ahead", record(ActivityPhase::streaming, -2 * 86'400.0 - 100)},
    };
    SessionRecord tool = record(ActivityPhase::toolRunning, 0);
    tool.phaseSince = secondsAgo(2);
    tool.pendingTools = {{"t1", "Read", secondsAgo(1)}};
    // Stores a copy, so the new pending tool set below leaves this case as it is.
    cases.push_back({"quick tool pending", tool});
    tool.pendingTools = {{"t1", "Read", kNow.addingSeconds(86'400 + 50)}};
    cases.push_back({"quick tool started beyond a day ahead", tool});

    // A quarter is exact in binary, so thousands of steps add up without rounding drift.
    constexpr double step = 0.25;
    for (const Case& c : cases) {
        for (const Liveness liveness : {Liveness::alive, Liveness::dead, Liveness::unknown}) {
            SCOPED_TRACE(std::string(c.name) + ", liveness " +
                         std::to_string(static_cast<int>(liveness)));
            Date at = kNow;
            DerivedStatus last = StatusEngine::derive(c.record, liveness, at, kPolicy);
            // nextChange is not told the liveness, so the same moment has to hold for alive, dead
            // and unknown alike.
            std::optional<Date> next = StatusEngine::nextChange(c.record, at, kPolicy);
            // The 8,000 fine steps cover 2,000 seconds and so pass each wait of the policy, the
            // longest being 1800. The 3,456 coarse ones add four days, enough for the dates set
            // two days ahead to come into range, pass and time out.
            for (int i = 0; i < 4 * 2'000 + 4 * 86'400 / 100; ++i) {
                // Fine steps over the first half hour, then coarse ones past a day.
                at = at.addingSeconds(i < 4 * 2'000 ? step : 100);
                DerivedStatus now = StatusEngine::derive(c.record, liveness, at, kPolicy);
                if (now != last) {
                    // Tested before the moment is renewed below; in the other order the change
                    // would be held against the following moment instead of the one that announced
                    // it.
                    ASSERT_TRUE(next && *next <= at) << "changed at " << at.timeIntervalSince(kNow);
                }
                last = std::move(now);
                if (next && *next <= at) next = StatusEngine::nextChange(c.record, at, kPolicy);
            }
        }
    }
}

TEST(StatusEngine, NothingButNewInputChangesAStatusWithoutDates) {
    SessionRecord record("claude:s1", AgentKind::claude, "s1", "/logs/s1.jsonl");
    record.phase = ActivityPhase::turnEnded;
    // Without dates the idle time already exceeds any wait, so no passing of time can alter the
    // status.
    EXPECT_EQ(StatusEngine::nextChange(record, kNow, kPolicy), std::nullopt);
    // An alive session with an ended turn stays waiting, yet a moment is announced: it marks the
    // next wait to pass, and that need not bring a change.
    record.lastActivityAt = secondsAgo(12);
    // Dereferences the result unchecked, so the record must have a date with a wait still ahead
    // when this is called.
    const auto secondsToNext = [&](std::span<const double> otherWaits) {
        return StatusEngine::nextChange(record, kNow, kPolicy, otherWaits)->timeIntervalSince(kNow);
    };
    // 12 idle seconds lie past the grace of 10, and 30 - 12 leaves 18 to the approval wait.
    EXPECT_NEAR(secondsToNext({}), 18 - 1e-3, 1e-6)
        << "the exit grace has passed; the approval wait comes next, announced a hair early";
    // A caller's own wait joins the policy's, and the nearest one wins: 25 - 12 = 13 comes before
    // 18.
    const double subagentWindow[] = {25};
    EXPECT_NEAR(secondsToNext(subagentWindow), 13 - 1e-3, 1e-6);
}
