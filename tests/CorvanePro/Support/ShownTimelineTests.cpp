/*
 * Shows and hides one widget twice to check that its timeline runs exactly while it is visible and
 * that the last callback fires again on the second show.
 */
#include "CorvanePro/Support/ShownTimeline.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace corvane {
namespace {

TEST(ShownTimeline, RunsOnlyWhileItsWidgetIsShown) {
    QWidget widget;
    int shows = 0;
    auto* timeline = new ShownTimeline(
        widget, 1000, [] {}, [&] { ++shows; });
    EXPECT_FALSE(timeline->isRunning());
    widget.show();
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(timeline->isRunning());
    widget.hide();
    EXPECT_FALSE(timeline->isRunning());
    widget.show();
    EXPECT_EQ(shows, 2);
    EXPECT_TRUE(timeline->isRunning());
}

}  // namespace
}  // namespace corvane
