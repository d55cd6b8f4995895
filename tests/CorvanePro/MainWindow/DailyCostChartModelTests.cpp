#include "CorvanePro/MainWindow/DailyCostChartModel.h"

#include <gtest/gtest.h>

#include "CorvanePro/Model/LocalCalendar.h"
#include "CorvanePro/Style/Palette.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/Sessions.h"
#include "tests/TestSupport/ScopedTimeZone.h"

namespace corvane {
namespace {

using Chart = DailyCostChartModel;
using testing::referenceNow;

Date dayStart(Date now, int daysBack) {
    return *LocalCalendar::addingDays(*LocalCalendar::startOfDay(now), -daysBack);
}

std::vector<QString> labels(const Chart& chart) {
    std::vector<QString> list;
    for (const auto& mark : chart.dayMarks) list.push_back(mark.label);
    return list;
}

TEST(DailyCostChartModelTest, DayMarksEveryKDaysFromTheLeftmostDay) {
    test::ScopedTimeZone zone("UTC");
    struct Case {
        std::int64_t days;
        bool compact;
        int step;
        std::size_t marks;
        double radius;
        bool legend;
    };
    const std::vector<Case> cases{
        {7, false, 1, 7, 3, true},   {7, true, 1, 7, 2, false},   {14, true, 2, 7, 2, false},
        {14, false, 1, 14, 3, true}, {30, false, 5, 6, 3, true},  {31, false, 5, 7, 3, true},
        {32, false, 14, 3, 3, true}, {90, false, 14, 7, 3, true},
    };
    for (const Case& c : cases) {
        const Chart chart = Chart::make({}, c.days, referenceNow, c.compact);
        EXPECT_EQ(Chart::labelStep(c.days, c.compact), c.step) << c.days;
        EXPECT_EQ(chart.dayMarks.size(), c.marks) << c.days;
        EXPECT_EQ(chart.dayMarks.at(1 % c.marks).position, c.marks > 1 ? c.step : 0) << c.days;
        EXPECT_EQ(chart.cornerRadius, c.radius);
        EXPECT_EQ(chart.showsLegend, c.legend);
    }
    const Chart week = Chart::make({}, 7, referenceNow, false);
    EXPECT_EQ(week.start, dayStart(referenceNow, 6));
    EXPECT_EQ(labels(week), (std::vector<QString>{"Mar 8", "Mar 9", "Mar 10", "Mar 11", "Mar 12",
                                                  "Mar 13", "Mar 14"}));
}

TEST(DailyCostChartModelTest, BarsStackByAgentInFixedOrderAndColours) {
    test::ScopedTimeZone zone("UTC");
    const Date today = dayStart(referenceNow, 0), before = dayStart(referenceNow, 3);
    const Chart chart = Chart::make({{before, AgentKind::codex, 0.5},
                                     {today, AgentKind::gemini, 1},
                                     {today, AgentKind::claude, 2}},
                                    7, referenceNow, false);
    ASSERT_EQ(chart.bars.size(), 2u);
    EXPECT_EQ(chart.bars[0], (Chart::Bar{3, {{AgentKind::codex, 0, 0.5}}}));
    EXPECT_EQ(chart.bars[1],
              (Chart::Bar{6, {{AgentKind::claude, 0, 2}, {AgentKind::gemini, 2, 3}}}));
    EXPECT_EQ(Chart::color(AgentKind::codex), *Palette::named(u"CodexColor"));
    EXPECT_EQ(Chart::color(AgentKind::claude), *Palette::named(u"ClaudeColor"));
    EXPECT_EQ(Chart::color(AgentKind::gemini), *Palette::named(u"GeminiColor"));
    EXPECT_GE(chart.costMaximum, 3);
}

TEST(DailyCostChartModelTest, CostMarksAreRoundAndFormatted) {
    EXPECT_EQ(Chart::costLabel(1.5), "$1.50");
    EXPECT_EQ(Chart::costLabel(0.005), "<$0.01");
    EXPECT_EQ(Chart::costLabel(1500), "$1,500");
    EXPECT_EQ(Chart::costLabel(std::nan("")), "");
    const auto near = [](const std::vector<double>& ticks, const std::vector<double>& expected) {
        if (ticks.size() != expected.size()) return false;
        for (std::size_t i = 0; i < ticks.size(); ++i)
            if (std::abs(ticks[i] - expected[i]) > 1e-12) return false;
        return true;
    };
    EXPECT_TRUE(near(Chart::costTicks(3.2), {0, 1, 2, 3, 4}));
    EXPECT_TRUE(near(Chart::costTicks(0.009), {0, 0.0025, 0.005, 0.0075, 0.01}));
    EXPECT_TRUE(near(Chart::costTicks(1500), {0, 500, 1000, 1500}));
    EXPECT_TRUE(near(Chart::costTicks(0), {0, 0.25, 0.5, 0.75, 1}));
}

TEST(DailyCostChartModelTest, AWeekAcrossADaylightSavingChangeHasSevenEqualDays) {
    test::ScopedTimeZone zone("Europe/Berlin");
    // 2025-03-31 12:00 in Berlin; summer time began on the 30th.
    const Date now(1743415200);
    const Date changeDay = dayStart(now, 1), today = dayStart(now, 0);
    EXPECT_EQ(today.timeIntervalSince(changeDay), 23 * 3600);
    const Chart chart = Chart::make(
        {{changeDay, AgentKind::claude, 1}, {today, AgentKind::claude, 1}}, 7, now, false);
    EXPECT_EQ(labels(chart), (std::vector<QString>{"Mar 25", "Mar 26", "Mar 27", "Mar 28", "Mar 29",
                                                   "Mar 30", "Mar 31"}));
    ASSERT_EQ(chart.bars.size(), 2u);
    EXPECT_EQ(chart.bars[0].day, 5);
    EXPECT_EQ(chart.bars[1].day, 6);
}

}  // namespace
}  // namespace corvane
