/*
 * Plays short scripted histories of a session to NotificationEngine and compares the intents of
 * each tick with the expected ones. A Scenario is a list of Steps; the main test turns each step
 * into a snapshot list and a time, then calls arm() or evaluate(). What is remembered between
 * ticks sits in the engine, so the order of the steps is part of the test. Separate tests cover
 * evaluation before arming, the tracks of sub-agents and the order of intents within one tick.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CorvaneKit/Notifications/NotificationEngine.h"

using namespace corvane;

namespace {

// Times in the scenarios are seconds from here. The intent id checked in the last test contains
// this number plus one.
constexpr Date start(1'700'000'000);
// Both kinds of notice on, a reminder after 180 s of waiting and no mute.
const NotificationRules standard{true, true, 180, std::nullopt};

// Works on its own copy of the rules, so the caller's stay as they are. The mute time is given in
// seconds from the start, and leaving it out keeps the one already in the rules.
NotificationRules with(NotificationRules rules, bool finish, bool waiting,
                       std::optional<double> mutedUntil = std::nullopt) {
    rules.notifyOnFinish = finish;
    rules.notifyOnWaiting = waiting;
    if (mutedUntil) rules.mutedUntil = start.addingSeconds(*mutedUntil);
    return rules;
}

// One tick of a scenario: what the session looks like at `at` seconds after the start, and the
// intents due then, each written as "kind|title|body".
struct Step {
    // Designated initializers must name the fields in this order, so moving a field breaks the
    // scenario table. All fields have defaults, so a step names just what matters to it.
    double at = 0;
    SessionStatus status = SessionStatus::working;
    // Without a value the snapshot has no phase start, and the engine has to date a wait in
    // another way.
    std::optional<double> phaseSince = std::nullopt;
    // Defaults to the phase start, else the step's time.
    std::optional<double> lastActivity = std::nullopt;
    std::optional<FinishReason> finishReason = std::nullopt;
    std::optional<std::string> detail = std::nullopt;
    std::optional<std::string> lastError = std::nullopt;
    // Makes the step call arm() instead of evaluate(); its expected list is then not looked at.
    bool arm = false;
    // False gives the engine an empty snapshot list for that tick.
    bool listed = true;
    bool subagent = false;
    // Holds for this step alone; the next one is back to the standard rules unless it names its
    // own.
    NotificationRules rules = standard;
    // Left empty, it demands that the tick yields nothing, so silent ticks are checked too.
    std::vector<std::string> expected = {};
};

struct Scenario {
    const char* name = "";
    std::vector<Step> steps = {};
};

// Started 600 s before the scenario, costing $1.234.
SessionSnapshot snapshotAt(const Step& step) {
    SessionSnapshot s;
    // The id is the same in all steps, so the engine sees them as one session changing over time.
    s.id = "claude:s1";
    s.agent = AgentKind::claude;
    s.sessionId = "s1";
    s.projectName = "marlet-demo";
    s.status = step.status;
    s.statusDetail = step.detail;
    s.finishReason = step.finishReason;
    // A session that ends 2 s into a scenario has thus run for 602 s, which the body gives as 10m.
    s.startedAt = start.addingSeconds(-600);
    // A step at 190 with a phase start of 10 and no last activity of its own gets 10, so an
    // unchanged wait does not look freshly active at each tick.
    s.lastActivityAt =
        start.addingSeconds(step.lastActivity.value_or(step.phaseSince.value_or(step.at)));
    if (step.phaseSince) s.phaseSince = start.addingSeconds(*step.phaseSince);
    // The end is the last activity. Finishing steps in the table give neither a phase start nor a
    // last activity, so for them it is the time of the step.
    if (isFinished(step.status)) s.finishedAt = s.lastActivityAt;
    // Appears in the bodies rounded to $1.23.
    s.cost = 1.234;
    s.lastError = step.lastError;
    s.isSubagent = step.subagent;
    return s;
}

// One string for each intent lets a whole tick be compared as a list, order included.
std::string describe(const NotificationIntent& intent) {
    return std::string(rawValue(intent.kind)) + "|" + intent.title + "|" + intent.body;
}

// This and the next string stop where the text varies: a finish goes on with duration and cost, a
// reminder with the time waited. Both must stay above the table, because variables of this kind
// are initialized in the order of their definitions and the table copies from them.
const std::string finished = "sessionFinished|marlet-demo finished|Claude Code · ";
const std::string reminder =
    "waitingForInput|marlet-demo is waiting for you|Claude Code has waited ";

// A wait, or spell, is reminded once, when it is 180 s old: with a phase start of 10 nothing comes
// at 189.99, a reminder at 190 and nothing at 400. A new phase start opens a new spell even if no
// working step was seen, so 295 is reported at 475. A new detail or later activity under the same
// phase start does not. Without a phase start, a later last activity marks the new spell, and the
// wait counts from the tick that first shows it: seen at 260, reported at 440.
const std::vector<Scenario> scenarios = {
    {"nothing before arming",
     {{.at = 0, .status = SessionStatus::working},
      {.at = 10, .status = SessionStatus::done, .finishReason = FinishReason::processExited},
      {.at = 400, .status = SessionStatus::waiting, .phaseSince = 0}}},
    {"working, then done because the agent exited",
     {{.at = 0, .status = SessionStatus::working, .arm = true},
      {.at = 1, .status = SessionStatus::working},
      {.at = 2,
       .status = SessionStatus::done,
       .finishReason = FinishReason::processExited,
       .expected = {finished + "10m · $1.23"}},
      {.at = 3, .status = SessionStatus::done, .finishReason = FinishReason::processExited}}},
    {"waiting, then done because the agent exited",
     {{.at = 0, .status = SessionStatus::waiting, .phaseSince = 0, .arm = true},
      {.at = 5,
       .status = SessionStatus::done,
       .finishReason = FinishReason::processExited,
       .expected = {finished + "10m · $1.23"}}}},
    {"done by idle timeout or without a reason raises nothing",
     {{.at = 0, .status = SessionStatus::working, .arm = true},
      {.at = 1, .status = SessionStatus::done, .finishReason = FinishReason::idleTimeout},
      {.at = 2, .status = SessionStatus::working},
      {.at = 3, .status = SessionStatus::done}}},
    {"finished at launch raises nothing",
     {{.at = 0,
       .status = SessionStatus::done,
       .finishReason = FinishReason::processExited,
       .arm = true},
      {.at = 1, .status = SessionStatus::done, .finishReason = FinishReason::processExited}}},
    {"first seen finished after arming raises nothing",
     {{.at = 0, .arm = true, .listed = false},
      {.at = 1, .status = SessionStatus::errored, .finishReason = FinishReason::error}}},
    {"finish switched off or muted is not reported later",
     {{.at = 0, .status = SessionStatus::working, .arm = true},
      {.at = 1,
       .status = SessionStatus::done,
       .finishReason = FinishReason::processExited,
       .rules = with(standard, false, true)},
      {.at = 2, .status = SessionStatus::done, .finishReason = FinishReason::processExited},
      {.at = 3, .status = SessionStatus::working},
      {.at = 4,
       .status = SessionStatus::done,
       .finishReason = FinishReason::processExited,
       .rules = with(standard, true, true, 100)},
      {.at = 200, .status = SessionStatus::done, .finishReason = FinishReason::processExited}}},
    {"waiting threshold reached exactly",
     {{.at = 0, .status = SessionStatus::working, .arm = true},
      {.at = 10, .status = SessionStatus::waiting, .phaseSince = 10},
      {.at = 189.99, .status = SessionStatus::waiting, .phaseSince = 10},
      {.at = 190,
       .status = SessionStatus::waiting,
       .phaseSince = 10,
       .expected = {reminder + "3m."}},
      {.at = 400, .status = SessionStatus::waiting, .phaseSince = 10}}},
    {"the body gives the elapsed time of the tick and the detail in lower case",
     {{.at = 0, .status = SessionStatus::working, .arm = true},
      {.at = 1,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .detail = "Needs approval: Bash"},
      {.at = 181,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .detail = "Needs approval: Bash",
       .expected = {reminder + "3m 1s (needs approval: bash)."}}}},
    {"armed with a wait already over the threshold: never reminded",
     {{.at = 0, .status = SessionStatus::waiting, .phaseSince = -600, .arm = true},
      {.at = 1, .status = SessionStatus::waiting, .phaseSince = -600},
      {.at = 1000, .status = SessionStatus::waiting, .phaseSince = -600}}},
    {"armed with a shorter wait: reminded when it reaches the threshold",
     {{.at = 0, .status = SessionStatus::waiting, .phaseSince = -60, .arm = true},
      {.at = 119, .status = SessionStatus::waiting, .phaseSince = -60},
      {.at = 120,
       .status = SessionStatus::waiting,
       .phaseSince = -60,
       .expected = {reminder + "3m."}},
      {.at = 500, .status = SessionStatus::waiting, .phaseSince = -60}}},
    {"armed waiting without a phase start: the wait counts from arming",
     {{.at = 0, .status = SessionStatus::waiting, .lastActivity = -30, .arm = true},
      {.at = 179, .status = SessionStatus::waiting, .lastActivity = -30},
      {.at = 180,
       .status = SessionStatus::waiting,
       .lastActivity = -30,
       .expected = {reminder + "3m."}}}},
    {"without a phase start, a later last activity starts a new spell",
     {{.at = 0, .status = SessionStatus::waiting, .lastActivity = -30, .arm = true},
      {.at = 180,
       .status = SessionStatus::waiting,
       .lastActivity = -30,
       .expected = {reminder + "3m."}},
      {.at = 260, .status = SessionStatus::waiting, .lastActivity = 250},
      {.at = 439, .status = SessionStatus::waiting, .lastActivity = 250},
      {.at = 440,
       .status = SessionStatus::waiting,
       .lastActivity = 250,
       .expected = {reminder + "3m."}}}},
    {"a later last activity with the same phase start goes on with the spell",
     {{.at = 0, .status = SessionStatus::waiting, .phaseSince = 0, .arm = true},
      {.at = 180,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .expected = {reminder + "3m."}},
      {.at = 200, .status = SessionStatus::waiting, .phaseSince = 0, .lastActivity = 199},
      {.at = 600, .status = SessionStatus::waiting, .phaseSince = 0, .lastActivity = 599}}},
    {"first seen waiting after arming: dated from its phase start",
     {{.at = 0, .arm = true, .listed = false},
      {.at = 10,
       .status = SessionStatus::waiting,
       .phaseSince = -200,
       .expected = {reminder + "3m 30s."}}}},
    {"a wait that crosses the threshold while muted is consumed",
     {{.at = 0, .status = SessionStatus::working, .arm = true},
      {.at = 1, .status = SessionStatus::waiting, .phaseSince = 0},
      {.at = 180,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .rules = with(standard, true, true, 200)},
      {.at = 200,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .rules = with(standard, true, true, 200)},
      {.at = 500, .status = SessionStatus::waiting, .phaseSince = 0}}},
    {"muted until exactly now is no longer muted",
     {{.at = 0, .status = SessionStatus::working, .arm = true},
      {.at = 1, .status = SessionStatus::waiting, .phaseSince = 0},
      {.at = 180,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .rules = with(standard, true, true, 180),
       .expected = {reminder + "3m."}}}},
    {"waiting reminders off while a spell crosses the threshold, then on: the next spell reports",
     {{.at = 0, .status = SessionStatus::working, .arm = true},
      {.at = 1, .status = SessionStatus::waiting, .phaseSince = 0},
      {.at = 180,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .rules = with(standard, true, false)},
      {.at = 300, .status = SessionStatus::waiting, .phaseSince = 0},
      {.at = 301, .status = SessionStatus::working, .phaseSince = 301},
      {.at = 302, .status = SessionStatus::waiting, .phaseSince = 302},
      {.at = 482,
       .status = SessionStatus::waiting,
       .phaseSince = 302,
       .expected = {reminder + "3m."}}}},
    {"waiting, working, waiting: two spells, each reported once",
     {{.at = 0, .status = SessionStatus::waiting, .phaseSince = 0, .arm = true},
      {.at = 180,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .expected = {reminder + "3m."}},
      {.at = 200, .status = SessionStatus::waiting, .phaseSince = 0},
      {.at = 201, .status = SessionStatus::working, .phaseSince = 201},
      {.at = 210, .status = SessionStatus::waiting, .phaseSince = 210},
      {.at = 390,
       .status = SessionStatus::waiting,
       .phaseSince = 210,
       .expected = {reminder + "3m."}},
      {.at = 900, .status = SessionStatus::waiting, .phaseSince = 210}}},
    {"a turn that starts and ends between two ticks starts a new spell",
     {{.at = 0, .status = SessionStatus::waiting, .phaseSince = 0, .arm = true},
      {.at = 180,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .expected = {reminder + "3m."}},
      {.at = 300, .status = SessionStatus::waiting, .phaseSince = 295},
      {.at = 474, .status = SessionStatus::waiting, .phaseSince = 295},
      {.at = 475,
       .status = SessionStatus::waiting,
       .phaseSince = 295,
       .expected = {reminder + "3m."}}}},
    {"a new turn between arming and the first tick starts a new spell",
     {{.at = 0, .status = SessionStatus::waiting, .phaseSince = -600, .arm = true},
      {.at = 5, .status = SessionStatus::waiting, .phaseSince = 4},
      {.at = 184,
       .status = SessionStatus::waiting,
       .phaseSince = 4,
       .expected = {reminder + "3m."}}}},
    {"a new reason within one spell does not restart it",
     {{.at = 0,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .detail = "Asked you a question",
       .arm = true},
      {.at = 180,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .detail = "Asked you a question",
       .expected = {reminder + "3m (asked you a question)."}},
      {.at = 200, .status = SessionStatus::waiting, .phaseSince = 0, .detail = "Needs approval"},
      {.at = 600, .status = SessionStatus::waiting, .phaseSince = 0, .detail = "Needs approval"}}},
    {"a track outlives the session's absence from the list",
     {{.at = 0, .status = SessionStatus::waiting, .phaseSince = 0, .arm = true},
      {.at = 180,
       .status = SessionStatus::waiting,
       .phaseSince = 0,
       .expected = {reminder + "3m."}},
      {.at = 181, .listed = false},
      {.at = 500, .status = SessionStatus::waiting, .phaseSince = 0}}},
    {"a sub-agent never yields an intent",
     {{.at = 0, .status = SessionStatus::working, .arm = true, .subagent = true},
      {.at = 1, .status = SessionStatus::waiting, .phaseSince = 0, .subagent = true},
      {.at = 400, .status = SessionStatus::waiting, .phaseSince = 0, .subagent = true},
      {.at = 401,
       .status = SessionStatus::errored,
       .finishReason = FinishReason::error,
       .subagent = true}}},
    {"errored with a long last error: the error cut to 90 characters, then the facts",
     {{.at = 0, .status = SessionStatus::working, .arm = true},
      {.at = 1,
       .status = SessionStatus::errored,
       .finishReason = FinishReason::error,
       .lastError = std::string(200, 'x'),
       .expected = {"sessionFinished|marlet-demo stopped with an error|" + std::string(89, 'x') +
                    "…\nClaude Code · 10m · $1.23"}}}},
    {"errored without a last error: one line",
     {{.at = 0, .status = SessionStatus::waiting, .phaseSince = 0, .arm = true},
      {.at = 1,
       .status = SessionStatus::errored,
       .finishReason = FinishReason::error,
       .expected =
           {"sessionFinished|marlet-demo stopped with an error|Claude Code · 10m · $1.23"}}}},
};

}  // namespace

// A finish is reported once, and only for a session seen unfinished before. In the table the
// reason must be processExited or error; idleTimeout or no reason stays silent. An error gets its
// own title and puts the last error on a line above the facts. That line is cut to 90 characters:
// of 200 x, 89 remain, followed by the ellipsis.
TEST(NotificationEngine, FollowsTheRulesOverStatusSequences) {
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // A fresh engine for each scenario, because they share one session id and tracks left by
        // one would silence the next.
        NotificationEngine engine;
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE("at " + std::to_string(step.at));
            const Date now = start.addingSeconds(step.at);
            std::vector<SessionSnapshot> snapshots;
            // An absent session keeps its track: after a reminder at 180 and an absence at 181,
            // the same wait raises nothing at 500.
            if (step.listed) snapshots.push_back(snapshotAt(step));
            if (step.arm) {
                // Arming takes in the present state without reporting it. A session already
                // finished, or waiting for 600 s by then, raises nothing for that state later. A
                // wait of 60 s is still short of the threshold and is reported at 120, when it is
                // 180 s old.
                engine.arm(snapshots, now, step.rules);
                EXPECT_TRUE(engine.isArmed());
                continue;
            }
            std::vector<std::string> described;
            // The rules are passed anew with each tick. A notice that falls due while its kind is
            // off or muted is used up and not made up for later: a wait that reaches 180 s under a
            // mute until 200 stays silent at 200 and at 500. The mute ends exactly at its time, so
            // a mute until 180 lets the reminder at 180 through.
            for (const NotificationIntent& intent : engine.evaluate(snapshots, now, step.rules)) {
                EXPECT_EQ(intent.sessionID, "claude:s1");
                // The date is the time of the tick, not the start of the wait.
                EXPECT_EQ(intent.date, now);
                described.push_back(describe(intent));
            }
            EXPECT_EQ(described, step.expected);
        }
    }
}

TEST(NotificationEngine, SubAgentsGetNoTrackAndUnarmedEvaluationChangesNothing) {
    NotificationEngine engine;
    Step step{.status = SessionStatus::waiting, .phaseSince = 0};
    const std::vector<SessionSnapshot> snapshots{snapshotAt(step)};
    // An evaluation before arm() yields nothing, leaves no track behind and does not arm the
    // engine.
    EXPECT_TRUE(engine.evaluate(snapshots, start, standard).empty());
    EXPECT_FALSE(engine.isArmed());
    EXPECT_TRUE(engine.tracks().empty());

    // The same wait, now in a sub-agent: arming succeeds but creates no track for it.
    step.subagent = true;
    engine.arm(std::vector{snapshotAt(step)}, start, standard);
    EXPECT_TRUE(engine.isArmed());
    EXPECT_TRUE(engine.tracks().empty());
}

TEST(NotificationEngine, IntentsOfOneTickFollowTheSnapshotOrder) {
    NotificationEngine engine;
    std::vector<SessionSnapshot> snapshots;
    // beta stands before alpha, so a result sorted by name or id would fail the checks below.
    for (const char* name : {"beta", "alpha"}) {
        SessionSnapshot s = snapshotAt({.status = SessionStatus::working});
        s.id = std::string("codex:") + name;
        s.agent = AgentKind::codex;
        s.projectName = name;
        snapshots.push_back(s);
    }
    // Both are armed while working, since an end is reported only for a session seen unfinished
    // before.
    engine.arm(snapshots, start, standard);
    for (auto& s : snapshots) {
        s.status = SessionStatus::done;
        s.finishReason = FinishReason::processExited;
        // Without a start time the duration in the body reads 0s.
        s.startedAt.reset();
    }
    const auto intents = engine.evaluate(snapshots, start.addingSeconds(1), standard);
    // ASSERT_EQ ends the test on a wrong count, as the lines below index into the list.
    ASSERT_EQ(intents.size(), 2u);
    EXPECT_EQ(intents[0].title, "beta finished");
    EXPECT_EQ(intents[0].body, "Codex · 0s · $1.23");
    // The id joins the kind, the session id and the time of the tick in seconds, here the start
    // plus 1.
    EXPECT_EQ(intents[0].id(), "sessionFinished|codex:beta|1700000001");
    EXPECT_EQ(intents[1].title, "alpha finished");
}
