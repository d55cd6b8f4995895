#include "CorvanePro/Support/DisplayTime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/TestSupport/ScopedTimeZone.h"

namespace corvane {
namespace {

TEST(DisplayTimeTest, FixedEnglishDateFormsInTheLocalZone) {
    test::ScopedTimeZone zone("America/New_York");
    DisplayTime::pinTwelveHourForm(true);
    // 2025-01-06 03:30 UTC is the evening of the 5th in New York.
    const Date date(1736134200);
    EXPECT_EQ(DisplayTime::monthDay(date), "Jan 5");
    EXPECT_EQ(DisplayTime::monthDayYear(date), "Jan 5, 2025");
    EXPECT_EQ(DisplayTime::weekdayMonthDay(date), "Sun, Jan 5");
    EXPECT_EQ(DisplayTime::dateAtTime(date), "Jan 5, 2025 at 10:30 PM");
    DisplayTime::pinTwelveHourForm(false);
}

TEST(DisplayTimeTest, WholePercentages) {
    const std::vector<std::pair<double, QString>> cases{
        {0.42, "42%"}, {0.5, "50%"},    {0.004, "0%"},
        {1, "100%"},   {0.996, "100%"}, {std::nan(""), "0%"},
    };
    for (const auto& [share, text] : cases) EXPECT_EQ(DisplayTime::percent(share), text) << share;
}

}  // namespace
}  // namespace corvane
