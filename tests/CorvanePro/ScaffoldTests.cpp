/*
 * Checks that the test program runs on Qt's offscreen platform.
 */
#include <gtest/gtest.h>

#include <QApplication>

TEST(Application, RunsOnTheOffscreenPlatform) {
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
}
