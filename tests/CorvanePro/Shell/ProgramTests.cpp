/*
 * Checks by table which Qt platform name a start asks for, given its mode, environment and
 * arguments. An empty answer leaves the choice alone: either the user already made one or the mode
 * is the unit-test host. Otherwise screenshots and captures get offscreen, and the normal and test
 * modes get xcb.
 */
#include "CorvanePro/Shell/Program.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Mode = LaunchOptions::Mode;

struct PlatformCase {
    const char* name;
    Mode mode;
    const char* qpaPlatform;  // null: unset
    QStringList arguments;
    QByteArray expected;
};

TEST(RequestedPlatform, XcbOrOffscreenOnlyWhereTheUserChoseNone) {
    const PlatformCase cases[] = {
        {"normal start", Mode::normal, nullptr, {"corvane-pro"}, "xcb"},
        {"interactive test mode", Mode::testMode, nullptr, {"corvane-pro", "--test-mode"}, "xcb"},
        {"environment chose", Mode::normal, "offscreen", {"corvane-pro"}, ""},
        {"empty variable is no choice", Mode::normal, "", {"corvane-pro"}, "xcb"},
        {"argument chose", Mode::normal, nullptr, {"corvane-pro", "-platform", "wayland"}, ""},
        {"screenshots",
         Mode::screenshots,
         nullptr,
         {"corvane-pro", "--screenshots", "x"},
         "offscreen"},
        {"captures", Mode::captures, nullptr, {"corvane-pro", "--captures", "x"}, "offscreen"},
        {"captures on a chosen platform",
         Mode::captures,
         "xcb",
         {"corvane-pro", "--captures", "x"},
         ""},
        {"unit-test host", Mode::unitTestHost, nullptr, {"corvane-pro"}, ""},
    };
    for (const PlatformCase& c : cases) {
        QProcessEnvironment environment;
        // Null leaves the variable absent and "" inserts it empty. Both count as no choice, so a
        // normal start expects xcb either way.
        if (c.qpaPlatform) environment.insert("QT_QPA_PLATFORM", c.qpaPlatform);
        EXPECT_EQ(requestedPlatform(c.mode, environment, c.arguments), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace corvane
