/*
 * Exercises the functions that filter, sort and total session snapshots: which sessions are shown,
 * how long a shown list holds, and what was spent per day, agent and model. The helpers build
 * snapshots around one fixed now, and ids() reduces a list to names so that membership and order
 * are compared together. Costs are keyed by date text such as 2025-01-31, and the zone in force
 * during a call decides which key is today, so the cost tests hold a ScopedTimeZone.
 */
#include "CorvanePro/Model/SessionLists.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/CorvanePro/Support/ModelFakes.h"
#include "tests/TestSupport/ScopedTimeZone.h"

namespace corvane {
namespace {

using test::makeSnapshot;
namespace Lists = SessionLists;

// 2025-01-31 09:00 UTC.
constexpr Date now(1'738'314'000);

std::vector<std::string> ids(const std::vector<SessionSnapshot>& list) {
    std::vector<std::string> result;
    for (const auto& s : list) result.push_back(s.sessionId);
    return result;
}

SessionSnapshot finished(const std::string& id, std::optional<Date> finishedAt,
                         std::optional<Date> lastActivityAt,
                         SessionStatus status = SessionStatus::done) {
    auto s = makeSnapshot(id, lastActivityAt, status);
    s.finishedAt = finishedAt;
    return s;
}

SessionSnapshot spending(const std::string& id, AgentKind agent,
                         std::map<std::string, double> costByDay) {
    auto s = makeSnapshot(id, now);
    s.agent = agent;
    s.costByDay = std::move(costByDay);
    // Days of 6 and 4 raise s.cost by 10. The loop reads s.costByDay because the parameter has
    // been moved from by now.
    for (const auto& [day, amount] : s.costByDay) s.cost += amount;
    return s;
}

// Being a sub-agent excludes nothing by itself: own is one too and stays. countedInParent is what
// takes a session out, and a total of 6 would mean that the 5 of counted slipped in.
TEST(SessionListsTest, SubAgentsCountedInTheirParentTakePartInNothing) {
    auto counted = spending("counted", AgentKind::claude, {{"2025-01-31", 5}});
    counted.countedInParent = true;
    counted.isSubagent = true;
    auto own = spending("own", AgentKind::claude, {{"2025-01-31", 1}});
    own.isSubagent = true;
    const std::vector<SessionSnapshot> sessions{counted, own};
    test::ScopedTimeZone zone("UTC");

    EXPECT_EQ(ids(Lists::visible(sessions)), std::vector<std::string>{"own"});
    EXPECT_EQ(ids(Lists::active(sessions)), std::vector<std::string>{"own"});
    EXPECT_EQ(ids(Lists::displayed(sessions, 30, now)), std::vector<std::string>{"own"});
    EXPECT_EQ(Lists::count(sessions, SessionStatus::working), 1);
    EXPECT_EQ(Lists::cost(sessions, now), 1);
    const auto daily = Lists::dailyCosts(sessions, 1, now);
    ASSERT_EQ(daily.size(), 1u);
    EXPECT_EQ(daily[0].cost, 1);
}

// The window is 30 minutes, 1800 seconds: an age of 1799 is in, 1800 is out. finishedAt decides
// where there is one, so finish-decides is out at 3600 seconds despite activity 10 seconds ago;
// by-activity has none and is judged by its last activity. A finished session with neither time
// stays out, while working and waiting ones are shown at any age.
TEST(SessionListsTest, DisplayedSessionsAreTheActiveAndTheRecentlyFinished) {
    const std::vector<SessionSnapshot> sessions{
        finished("just-in", now.addingTimeInterval(-1799), now.addingTimeInterval(-1799)),
        finished("just-out", now.addingTimeInterval(-1800), now.addingTimeInterval(-1800)),
        finished("by-activity", std::nullopt, now.addingTimeInterval(-600)),
        finished("no-times", std::nullopt, std::nullopt),
        finished("future", now.addingTimeInterval(60), std::nullopt),
        finished("finish-decides", now.addingTimeInterval(-3600), now.addingTimeInterval(-10),
                 SessionStatus::errored),
        makeSnapshot("working-old", now.addingTimeInterval(-86'400)),
        makeSnapshot("waiting-idle", std::nullopt, SessionStatus::waiting),
    };
    // Finished sessions follow the active ones, latest activity first. future has no activity
    // time, so it comes last although its finish time is the newest.
    EXPECT_EQ(ids(Lists::displayed(sessions, 30, now)),
              (std::vector<std::string>{"waiting-idle", "working-old", "by-activity", "just-in",
                                        "future"}));
    // Recent finished sessions stay all the longer with a longer window; an absurd one saturates.
    EXPECT_EQ(Lists::displayed(sessions, 90, now).size(), 7u);
    // Seven of the eight: only no-times stays out, as at 90 minutes. Turned into seconds, this
    // count would overflow a 64-bit integer.
    EXPECT_EQ(Lists::displayed(sessions, std::numeric_limits<std::int64_t>::max(), now).size(), 7u);
}

TEST(SessionListsTest, TheDisplayedListHoldsUntilItsFirstFinishedSessionLeavesTheWindow) {
    const std::vector<SessionSnapshot> sessions{
        finished("by-activity", std::nullopt, now.addingTimeInterval(-600)),
        finished("just-in", now.addingTimeInterval(-1799), now.addingTimeInterval(-1799)),
        finished("future", now.addingTimeInterval(60), std::nullopt),
        makeSnapshot("working-old", now.addingTimeInterval(-86'400)),
    };
    const auto shown = Lists::displayed(sessions, 30, now);
    // just-in is the first to go: 1799 of its 1800 seconds are used up, which leaves 1.
    // by-activity has 1200 left and future 1860.
    const Date until = Lists::displayedUntil(shown, 30, now);
    EXPECT_EQ(until, now.addingTimeInterval(1));
    EXPECT_EQ(ids(Lists::displayed(sessions, 30, until.addingTimeInterval(-0.01))), ids(shown));
    EXPECT_EQ(Lists::displayed(sessions, 30, until).size(), shown.size() - 1);

    EXPECT_EQ(Lists::displayedUntil({sessions[3]}, 30, now), Date::distantFuture())
        << "active sessions stay";
    EXPECT_EQ(Lists::displayedUntil(shown, std::numeric_limits<std::int64_t>::max(), now),
              Date::distantFuture());
    // just-in ran out at now + 1, before the time asked about, so the answer is that time itself
    // and not a moment in the past.
    EXPECT_EQ(Lists::displayedUntil(shown, 30, now.addingTimeInterval(5)),
              now.addingTimeInterval(5))
        << "already out of date: made again at once";
}

// Status outranks recency: waiting-old from second 100 precedes working-new from 300, and errored
// at 50 precedes done at 400. Within a status the newest comes first and a session without
// activity last.
TEST(SessionListsTest, ActiveOrderPutsTheUserFirstThenRecency) {
    const std::vector<SessionSnapshot> sessions{
        makeSnapshot("working-new", Date(300)),
        makeSnapshot("working-never"),
        makeSnapshot("waiting-old", Date(100), SessionStatus::waiting),
        makeSnapshot("done", Date(400), SessionStatus::done),
        makeSnapshot("errored", Date(50), SessionStatus::errored),
        makeSnapshot("working-old", Date(200)),
    };
    EXPECT_EQ(
        ids(Lists::active(sessions)),
        (std::vector<std::string>{"waiting-old", "working-new", "working-old", "working-never"}));
    auto sorted = sessions;
    std::stable_sort(sorted.begin(), sorted.end(), Lists::activeOrder);
    EXPECT_EQ(ids(sorted), (std::vector<std::string>{"waiting-old", "working-new", "working-old",
                                                     "working-never", "errored", "done"}));
    EXPECT_EQ(Lists::count(sessions, SessionStatus::working), 3);
    EXPECT_EQ(Lists::count(sessions, SessionStatus::waiting), 1);
}

// Amounts under the matched day are summed over all sessions, so the 31st gives 2 + 0.5 = 2.5. New
// York and Tokyo share one instant, 21:00 on the 30th in the first and 11:00 on the 31st in the
// second. The last case falls on 1 February, which has no entry.
TEST(SessionListsTest, TheCostOfADayIsTakenInTheCurrentTimeZone) {
    const std::vector<SessionSnapshot> sessions{
        spending("a", AgentKind::claude, {{"2025-01-30", 1}, {"2025-01-31", 2}}),
        spending("b", AgentKind::codex, {{"2025-01-31", 0.5}}),
    };
    struct Case {
        const char* zone;
        Date date;
        double expected;
    };
    const Case cases[] = {
        {"UTC", now, 2.5},
        // 2025-01-31 02:00 UTC is still the 30th in New York.
        {"America/New_York", Date(1'738'288'800), 1},
        {"Asia/Tokyo", Date(1'738'288'800), 2.5},
        {"UTC", Date(1'738'400'400), 0},
    };
    for (const Case& c : cases) {
        test::ScopedTimeZone zone(c.zone);
        EXPECT_DOUBLE_EQ(Lists::cost(sessions, c.date), c.expected) << c.zone;
    }
}

// The member now is the case's own time and hides the constant of that name. The expected points
// are in the order dailyCosts must return them: by day, then by agent.
struct DailyCase {
    const char* name;
    const char* zone;
    Date now;
    std::int64_t days;
    std::vector<SessionSnapshot> sessions;
    std::vector<DailyCost> expected;
};

// Today is the last day of the range, so 7 days ending on 31 January start on the 25th, and costs
// on the 24th and on 1 February fall outside. Costs of one day and agent merge, 1 + 0.5 = 1.5, and
// the zero on the 28th yields no point.
TEST(SessionListsTest, DailyCostsPerDayAndAgent) {
    // Local midnights of the days below, seconds since 1970.
    constexpr double jan25 = 1'737'763'200, jan31 = 1'738'281'600;
    // The 9th has only 23 hours in New York: mar10 - mar09 is 82,800 seconds, not 86,400. Stepping
    // back in strides of 24 hours would therefore miss local midnights.
    constexpr double mar06 = 1'741'237'200, mar08 = 1'741'410'000, mar09 = 1'741'496'400,
                     mar10 = 1'741'579'200;
    // The 26th has 25 hours in Berlin, so oct27 - oct26 is 90,000 seconds.
    constexpr double oct25 = 1'761'343'200, oct26 = 1'761'429'600, oct27 = 1'761'519'600;
    // Havana's clock jumps from 00:00 to 01:00 on this day, which thus begins at 01:00 local time,
    // 05:00 UTC. That is the same instant as New York's midnight, hence the equal number.
    constexpr double havanaMar09 = 1'741'496'400;

    const std::vector<DailyCase> cases = {
        {"a week ending 2025-01-31",
         "UTC",
         Date(1'738'324'800),
         7,
         {spending("a", AgentKind::claude, {{"2025-01-24", 9}, {"2025-01-25", 1}}),
          spending("b", AgentKind::codex, {{"2025-01-31", 2}, {"2025-01-28", 0}}),
          spending("c", AgentKind::claude, {{"2025-01-25", 0.5}, {"2025-02-01", 4}})},
         {{Date(jan25), AgentKind::claude, 1.5}, {Date(jan31), AgentKind::codex, 2}}},
        {"agents of one day in their fixed order",
         "UTC",
         Date(1'738'324'800),
         1,
         {spending("g", AgentKind::gemini, {{"2025-01-31", 3}}),
          spending("x", AgentKind::codex, {{"2025-01-31", 2}}),
          spending("c", AgentKind::claude, {{"2025-01-31", 1}})},
         {{Date(jan31), AgentKind::claude, 1},
          {Date(jan31), AgentKind::codex, 2},
          {Date(jan31), AgentKind::gemini, 3}}},
        {"days start at local midnight across the spring change",
         "America/New_York",
         Date(1'741'806'000),
         7,
         {spending("a", AgentKind::claude,
                   {{"2025-03-05", 8},
                    {"2025-03-06", 1},
                    {"2025-03-08", 2},
                    {"2025-03-09", 3},
                    {"2025-03-10", 4}})},
         {{Date(mar06), AgentKind::claude, 1},
          {Date(mar08), AgentKind::claude, 2},
          {Date(mar09), AgentKind::claude, 3},
          {Date(mar10), AgentKind::claude, 4}}},
        {"and across the autumn change",
         "Europe/Berlin",
         Date(1'761'562'800),
         3,
         {spending("a", AgentKind::codex,
                   {{"2025-10-24", 1}, {"2025-10-25", 1}, {"2025-10-26", 2}, {"2025-10-27", 3}})},
         {{Date(oct25), AgentKind::codex, 1},
          {Date(oct26), AgentKind::codex, 2},
          {Date(oct27), AgentKind::codex, 3}}},
        {"a day whose midnight the clock skips starts at its first moment",
         "America/Havana",
         Date(1'741'622'400),
         2,
         {spending("a", AgentKind::gemini, {{"2025-03-09", 5}})},
         {{Date(havanaMar09), AgentKind::gemini, 5}}},
        {"no days",
         "UTC",
         Date(1'738'324'800),
         0,
         {spending("a", AgentKind::claude, {{"2025-01-31", 1}})},
         {}},
        {"a negative count",
         "UTC",
         Date(1'738'324'800),
         -3,
         {spending("a", AgentKind::claude, {{"2025-01-31", 1}})},
         {}},
    };
    for (const DailyCase& c : cases) {
        test::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(Lists::dailyCosts(c.sessions, c.days, c.now), c.expected) << c.name;
    }
}

// Each model gets its own amount times the share of the session's cost that lies in range. The
// week holds 4 of split's 10, so opus gets 6 x 0.4 = 2.4 and sonnet 4 x 0.4 = 1.6.
TEST(SessionListsTest, CostByModelSharesTheInRangeCostByEachSessionsModels) {
    test::ScopedTimeZone zone("UTC");
    auto split = spending("split", AgentKind::claude, {{"2025-01-20", 6}, {"2025-01-30", 4}});
    split.costByModel = {{"claude-opus-4", 6}, {"claude-sonnet-4", 4}};
    // For a session that cost nothing that share would be 0 / 0; its model must not appear in the
    // result at all.
    auto free = spending("free", AgentKind::codex, {{"2025-01-31", 0}});
    free.costByModel = {{"gpt-5", 0}};
    const auto week = Lists::costByModel({split, free}, 7, now);
    ASSERT_EQ(week.size(), 2u);
    EXPECT_EQ(week[0].first, "claude-opus-4");
    EXPECT_DOUBLE_EQ(week[0].second, 2.4);
    EXPECT_EQ(week[1].first, "claude-sonnet-4");
    EXPECT_DOUBLE_EQ(week[1].second, 1.6);

    // Thirty days take in the whole of the split session.
    const auto month = Lists::costByModel({split}, 30, now);
    ASSERT_EQ(month.size(), 2u);
    EXPECT_DOUBLE_EQ(month[0].second, 6);
    EXPECT_DOUBLE_EQ(month[1].second, 4);

    // tie is passed last below, yet its a-model precedes claude-sonnet-4, which also totals 4:
    // ties go by model name, not by the order of the sessions.
    auto tie = spending("tie", AgentKind::gemini, {{"2025-01-31", 4}});
    tie.costByModel = {{"a-model", 4}};
    auto large = spending("large", AgentKind::codex, {{"2025-01-31", 5}});
    large.costByModel = {{"z-model", 5}};
    // Equal totals keep the models' sorted order.
    const auto ordered = Lists::costByModel({split, large, tie}, 30, now);
    std::vector<std::string> models;
    for (const auto& entry : ordered) models.push_back(entry.first);
    EXPECT_EQ(models,
              (std::vector<std::string>{"claude-opus-4", "z-model", "a-model", "claude-sonnet-4"}));

    // A count the calendar cannot reach back from starts today.
    const auto today =
        Lists::costByModel({split, tie}, std::numeric_limits<std::int64_t>::min(), now);
    ASSERT_EQ(today.size(), 1u);
    EXPECT_EQ(today[0].first, "a-model");
}

TEST(SessionListsTest, CostByModelCountsTheSameDaysAsTheDailyCosts) {
    test::ScopedTimeZone zone("UTC");
    // A clock set back leaves a day after today in the log: neither list counts it.
    auto ahead = spending("ahead", AgentKind::claude, {{"2025-01-31", 2}, {"2025-02-01", 6}});
    // Of the 8 in the log 2 lie in range, so the model gets 8 x 2 / 8 = 2. Counting 1 February
    // would give 8 here.
    ahead.costByModel = {{"claude-opus-4", 8}};
    const auto byModel = Lists::costByModel({ahead}, 7, now);
    ASSERT_EQ(byModel.size(), 1u);
    double daily = 0;
    for (const auto& point : Lists::dailyCosts({ahead}, 7, now)) daily += point.cost;
    EXPECT_DOUBLE_EQ(daily, 2);
    EXPECT_DOUBLE_EQ(byModel[0].second, daily);
}

TEST(SessionListsTest, ProcessOfASnapshotNeedsItsProcessId) {
    AgentProcess zero;
    zero.pid = 0;
    AgentProcess seven;
    seven.pid = 7;
    auto s = makeSnapshot("a");
    // A snapshot without a process id must not match the process whose pid is 0.
    EXPECT_EQ(Lists::process(s, {zero, seven}), std::nullopt);
    s.processID = 7;
    EXPECT_EQ(Lists::process(s, {zero, seven}), seven);
    s.processID = 8;
    EXPECT_EQ(Lists::process(s, {zero, seven}), std::nullopt);
}

// The id joins the day's start in seconds, with one decimal and no exponent, to the agent's name.
// The amount is no part of it, though equality does compare the amount.
TEST(DailyCostTest, IsIdentifiedByItsDayAndAgent) {
    EXPECT_EQ((DailyCost{Date(86'400), AgentKind::claude, 1}).id(), "86400.0-claude");
    EXPECT_EQ((DailyCost{Date(86'400), AgentKind::codex, 2}).id(), "86400.0-codex");
    EXPECT_EQ((DailyCost{Date(-3600), AgentKind::gemini, 2}).id(), "-3600.0-gemini");
    EXPECT_EQ((DailyCost{Date(1'738'281'600), AgentKind::claude, 1}).id(), "1738281600.0-claude");
    EXPECT_NE((DailyCost{Date(86'400), AgentKind::codex, 2}),
              (DailyCost{Date(86'400), AgentKind::codex, 3}));
}

}  // namespace
}  // namespace corvane
