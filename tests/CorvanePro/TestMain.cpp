// The application's suites need a QApplication; they run on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "CorvanePro/Support/DisplayTime.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Times of day read the same whatever the locale of the machine running the tests.
    corvane::DisplayTime::pinTwelveHourForm(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
