/*
 * Raises real signals in the test process and checks that the watcher passes them on through Qt's
 * event loop, that a second watcher is refused, and that the old handler returns afterwards.
 */
#include "CorvanePro/Shell/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <csignal>

namespace corvane {
namespace {

TEST(TerminationSignals, EachSignalArrivesOnTheEventLoop) {
    TerminationSignals watcher;
    QSignalSpy received(&watcher, &TerminationSignals::received);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        received.clear();
        ASSERT_EQ(std::raise(number), 0);
        // raise() returns only after the handler has run, so zero here shows that the Qt signal is
        // emitted later, from the loop.
        EXPECT_EQ(received.count(), 0) << "nothing happens inside the handler";
        ASSERT_TRUE(received.wait(5000)) << number;
        EXPECT_EQ(received.takeFirst().at(0).toInt(), number);
    }
}

TEST(TerminationSignals, OnlyOneInstanceAtATime) {
    TerminationSignals first;
    EXPECT_THROW(TerminationSignals second, std::logic_error);
}

TEST(TerminationSignals, PreviousHandlersComeBack) {
    struct sigaction before {};
    // A null new action reads the current handler without changing it.
    sigaction(SIGTERM, nullptr, &before);
    { TerminationSignals watcher; }
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace corvane
