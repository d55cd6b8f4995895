#include "CorvanePro/MainWindow/PageFigures.h"

#include <gtest/gtest.h>

#include "CorvanePro/Model/LocalCalendar.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/ViewFixture.h"
#include "tests/TestSupport/ScopedTimeZone.h"

namespace corvane {
namespace {

using testing::makeSession;
using testing::referenceNow;

std::vector<QString> texts(const std::vector<TileText>& tiles) {
    std::vector<QString> list;
    for (const TileText& t : tiles) list.push_back(t.value + " | " + t.caption.value_or("-"));
    return list;
}

SessionSnapshot spendingDaysBack(const std::string& id, double cost, int daysBack) {
    auto s = makeSession(id, AgentKind::claude, SessionStatus::done, id, "t", cost);
    const Date day = *LocalCalendar::addingDays(referenceNow, -daysBack);
    s.costByDay = {{LogTime::dayKey(day), cost}};
    s.lastActivityAt = day;
    return s;
}

TEST(OverviewFiguresTest, TilesForTheModelAtAGivenTime) {
    test::ScopedTimeZone zone("UTC");
    struct Case {
        const char* name;
        std::vector<SessionSnapshot> sessions;
        std::vector<QString> expected;
    };
    auto zeroToday = makeSession("z", AgentKind::codex, SessionStatus::done, "z", "t", 0);
    zeroToday.costByDay = {{LogTime::dayKey(referenceNow), 0}};
    zeroToday.lastActivityAt = referenceNow.addingTimeInterval(-86400 * 3);
    auto child = makeSession("c", AgentKind::claude, SessionStatus::working, "c", "t", 5);
    child.countedInParent = true;
    const std::vector<Case> cases{
        {"nothing",
         {},
         {"0 | 0 working · 0 waiting", "$0.00 | 0 sessions today", "$0.00 | about $0.00 a day",
          "0 | found on this computer"}},
        {"mixed",
         testing::mixedSessions(),
         {"2 | 1 working · 1 waiting", "$7.31 | 4 sessions today", "$7.31 | about $1.04 a day",
          "4 | found on this computer"}},
        {"a zero cost today still counts, a counted child never",
         {zeroToday, child},
         {"0 | 0 working · 0 waiting", "$0.00 | 1 session today", "$0.00 | about $0.00 a day",
          "1 | found on this computer"}},
        {"a week of $70",
         {spendingDaysBack("a", 30, 1), spendingDaysBack("b", 40, 6),
          spendingDaysBack("old", 9, 7)},
         {"0 | 0 working · 0 waiting", "$0.00 | 0 sessions today", "$70.00 | about $10.00 a day",
          "3 | found on this computer"}},
        {"a week of five cents",
         {spendingDaysBack("a", 0.05, 2)},
         {"0 | 0 working · 0 waiting", "$0.00 | 0 sessions today", "$0.05 | about <$0.01 a day",
          "1 | found on this computer"}},
    };
    for (const Case& c : cases) {
        testing::ViewFixture fixture;
        fixture.model->replaceSessions(c.sessions);
        EXPECT_EQ(texts(OverviewFigures::tiles(*fixture.model, referenceNow)), c.expected)
            << c.name;
    }
}

TEST(OverviewFiguresTest, RecentlyFinishedShowsTheFirstSix) {
    std::vector<SessionSnapshot> visible;
    for (int i = 0; i < 7; ++i)
        visible.push_back(
            makeSession(std::to_string(i), AgentKind::claude, SessionStatus::done, "p", "t", 1));
    visible.insert(visible.begin() + 2,
                   makeSession("run", AgentKind::claude, SessionStatus::working, "p", "t", 1));
    auto child = makeSession("child", AgentKind::claude, SessionStatus::done, "p", "t", 1);
    child.countedInParent = true;
    visible.insert(visible.begin(), child);
    const auto shown = OverviewFigures::recentlyFinished(visible);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown.front().sessionId, "0");
    EXPECT_EQ(shown.back().sessionId, "5");
}

TEST(CostsFiguresTest, TilesWithAndWithoutSpend) {
    test::ScopedTimeZone zone("UTC");
    const Date monday = *LocalCalendar::startOfDay(Date(1736165000));  // 2025-01-06
    const Date tuesday = *LocalCalendar::addingDays(monday, 1);
    const std::vector<DailyCost> points{{monday, AgentKind::claude, 30},
                                        {monday, AgentKind::codex, 30},
                                        {tuesday, AgentKind::claude, 30}};
    EXPECT_EQ(texts(CostsFigures::tiles(points, {{"claude-opus-4-5", 50}, {"gpt-5", 40}}, 90)),
              (std::vector<QString>{"$90.00 | last 90 days", "$1.00 | average",
                                    "$60.00 | Mon, Jan 6", "Opus 4.5 | $50.00"}));
    EXPECT_EQ(texts(CostsFigures::tiles({}, {}, 30)),
              (std::vector<QString>{"$0.00 | last 30 days", "$0.00 | average", "— | no spend yet",
                                    "— | "}));
}

TEST(CostsFiguresTest, ModelRowsShareTheRangeAndKeepTwelve) {
    std::vector<std::pair<std::string, double>> byModel;
    for (int i = 0; i < 14; ++i) byModel.push_back({"model-" + std::to_string(i), 14.0 - i});
    byModel[0].first = "claude-opus-4-5";
    byModel[1].first = "guessed-model";
    PricingTable pricing;
    ModelPrice guessed;
    guessed.id = "guessed-model";
    guessed.estimate = true;
    pricing.models.push_back(guessed);

    const auto rows = CostsFigures::modelRows(byModel, 28, pricing);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_DOUBLE_EQ(rows[0].share, 0.5);
    EXPECT_FALSE(rows[0].isEstimate);
    EXPECT_TRUE(rows[1].isEstimate);
    EXPECT_EQ(CostsFigures::modelCaption(rows[1]), "guessed-model · estimated price");
    EXPECT_EQ(CostsFigures::modelCaption(rows[2]), "model-2");
    for (const auto& row : CostsFigures::modelRows(byModel, 0, pricing)) EXPECT_EQ(row.share, 0);
}

}  // namespace
}  // namespace corvane
