/*
 * Checks that setting the manual clock's wall time back leaves its monotonic reading to count just
 * the 5 seconds advanced, and that an embedded resource is found by name or comes back empty.
 */
#include <gtest/gtest.h>

#include "CorvaneKit/Support/Clock.h"
#include "CorvaneKit/Support/EmbeddedResources.h"
#include "tests/TestSupport/ManualClock.h"

using namespace corvane;

TEST(ManualClock, WallClockStepBackDoesNotMoveMonotonicTime) {
    ManualClock clock(Date(1000));
    const double before = clock.monotonicSeconds();
    clock.advance(5);
    clock.setWallClock(Date(10));
    EXPECT_EQ(clock.now(), Date(10));
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds() - before, 5);
}

TEST(EmbeddedResources, CarriesThePricingTableAndNothingUnknown) {
    ASSERT_TRUE(embeddedResource("pricing.json").has_value());
    EXPECT_FALSE(embeddedResource("missing.json").has_value());
}
