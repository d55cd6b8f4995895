#include "CorvanePro/Support/DisplayTime.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "tests/TestSupport/ScopedTimeZone.h"

namespace corvane {
namespace {

TEST(DisplayTime, ALocaleFormatWithoutAnAmPmMarkerIsATwentyFourHourOne) {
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
    const QDateTime morning = QDateTime::fromSecsSinceEpoch(5 * 3600 + 13 * 60, Qt::UTC);
    EXPECT_EQ(DisplayTime::shortTimeFormat(), "h:mm AP");
    EXPECT_EQ(DisplayTime::shortTime(morning), "5:13 AM");
    EXPECT_EQ(DisplayTime::shortTime(morning.addSecs(12 * 3600 + 47 * 60)), "6:00 PM");
}

}  // namespace
}  // namespace corvane
