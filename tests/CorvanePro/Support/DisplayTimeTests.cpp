/*
 * Checks how times, dates and shares become text: the test that tells 12-hour from 24-hour
 * formats, fixed English date forms in the local zone, and whole percentages. Results in local
 * time depend on the process's time zone, so those tests pin it for their own scope.
 */
#include "CorvanePro/Support/DisplayTime.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>

#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/TestSupport/ScopedTimeZone.h"

namespace corvane {
namespace {

TEST(DisplayTime, ALocaleFormatWithoutAnAmPmMarkerIsATwentyFourHourOne) {
    // Text in quotes is literal, so the letters of 'data' are no marker. In the last case the
    // doubled quote is an escaped apostrophe, and the final a still lies outside the quotes and
    // counts.
    const struct {
        const char* format;
        bool twentyFour;
    } cases[] = {
        {"HH:mm", true},    {"H.mm", true},         {"HH:mm 'Uhr'", true},
        {"HH'h'mm", true},  {"h:mm AP", false},     {"h:mm a", false},
        {"ap h:mm", false}, {"HH:mm 'data'", true}, {"'o''clock' h a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayTime::isTwentyFourHour(QString::fromUtf8(c.format)), c.twentyFour)
            << c.format;
    // Qt's own short formats of a 12-hour and a 24-hour locale.
    EXPECT_FALSE(DisplayTime::isTwentyFourHour(
        QLocale(QLocale::English, QLocale::UnitedStates).timeFormat(QLocale::ShortFormat)));
    EXPECT_TRUE(DisplayTime::isTwentyFourHour(
        QLocale(QLocale::German, QLocale::Germany).timeFormat(QLocale::ShortFormat)));
}

TEST(DisplayTime, PinnedTimesAreTwelveHourWithEnglishMarkers) {
    // The test program pins the twelve-hour form; it stays pinned here.
    const test::ScopedTimeZone zone("UTC");
    // 18780 seconds after the epoch is 05:13 in UTC. Adding 12 h 47 min gives 18:00, shown as 6:00
    // PM.
    const QDateTime morning = QDateTime::fromSecsSinceEpoch(5 * 3600 + 13 * 60, Qt::UTC);
    EXPECT_EQ(DisplayTime::shortTimeFormat(), "h:mm AP");
    EXPECT_EQ(DisplayTime::shortTime(morning), "5:13 AM");
    EXPECT_EQ(DisplayTime::shortTime(morning.addSecs(12 * 3600 + 47 * 60)), "6:00 PM");
}

TEST(DisplayTimeTest, FixedEnglishDateFormsInTheLocalZone) {
    test::ScopedTimeZone zone("America/New_York");
    // 2025-01-06 03:30 UTC is the evening of the 5th in New York.
    const Date date(1736134200);
    EXPECT_EQ(DisplayTime::monthDay(date), "Jan 5");
    EXPECT_EQ(DisplayTime::monthDayYear(date), "Jan 5, 2025");
    EXPECT_EQ(DisplayTime::weekdayMonthDay(date), "Sun, Jan 5");
    EXPECT_EQ(DisplayTime::dateAtTime(date), "Jan 5, 2025 at 10:30 PM");
}

TEST(DisplayTimeTest, WholePercentages) {
    // Shares are rounded, not cut off: 99.6 becomes 100 and 0.4 becomes 0. NaN is shown as 0%.
    const std::vector<std::pair<double, QString>> cases{
        {0.42, "42%"}, {0.5, "50%"},    {0.004, "0%"},
        {1, "100%"},   {0.996, "100%"}, {std::nan(""), "0%"},
    };
    for (const auto& [share, text] : cases) EXPECT_EQ(DisplayTime::percent(share), text) << share;
}

}  // namespace
}  // namespace corvane
