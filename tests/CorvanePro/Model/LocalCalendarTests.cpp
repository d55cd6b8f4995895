/*
 * Walks LocalCalendar::weekday through instants around a midnight, changing the process zone for
 * each case, to show that the day number depends on instant and zone together.
 */
#include "CorvanePro/Model/LocalCalendar.h"

#include <gtest/gtest.h>

#include "tests/TestSupport/ScopedTimeZone.h"

namespace corvane {
namespace {

TEST(LocalCalendarTest, WeekdaysCountFromSundayInTheCurrentZone) {
    struct Case {
        const char* zone;
        double seconds;
        int weekday;
    };
    const Case cases[] = {
        {"UTC", 0, 5},                        // 1970-01-01, a Thursday
        {"UTC", 1773532800, 1},               // 2026-03-15 00:00 UTC, a Sunday
        {"UTC", 1773532799, 7},               // one second earlier, Saturday
        {"America/New_York", 1773532800, 7},  // still Saturday evening there
        {"Pacific/Kiritimati", 1773532799, 1},
    };
    for (const Case& c : cases) {
        test::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(LocalCalendar::weekday(Date(c.seconds)), c.weekday) << c.zone << " " << c.seconds;
    }
    // A time far beyond the calendar's reach answers no weekday at all.
    EXPECT_FALSE(LocalCalendar::weekday(Date(1e300)));
}

}  // namespace
}  // namespace corvane
