/*
 * Exercises how starts that share a support folder settle which of them runs. The first claim
 * takes a lock file and becomes primary; a later one reaches it over a local socket, and the
 * primary reports that through reopenRequested. The primary answers from its event loop, so a test
 * that claims a second time has to keep that loop turning. Folders live in a temporary directory
 * made afresh for each test.
 */
#include "CorvanePro/Shell/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>

namespace corvane {
namespace {

using Role = SingleInstance::Role;

// A later start blocks until the running one answers, so it claims on a thread of its own while
// this thread runs the event loop.
Role claimElsewhere(const QString& folder, int timeoutMs = 5000) {
    auto claim = std::async(std::launch::async, [folder, timeoutMs] {
        SingleInstance later(folder);
        return later.claim(timeoutMs);
    });
    // Waiting this way turns the event loop, which get() alone would not do, and the primary on
    // this thread could then not answer. The extra 5000 ms let the claim reach its own timeout
    // first: 5000 against 10000 by default.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return claim.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        timeoutMs + 5000));
    return claim.get();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QString folder(const char* name) const { return home_.filePath(name); }
    QTemporaryDir home_;
};

TEST_F(SingleInstanceTest, LaterStartHandsOverAsAReopen) {
    SingleInstance running(folder("support"));
    QSignalSpy reopens(&running, &SingleInstance::reopenRequested);
    ASSERT_EQ(running.claim(), Role::primary);
    EXPECT_TRUE(QFile::exists(running.lockPath()));

    EXPECT_EQ(claimElsewhere(folder("support")), Role::handedOver);
    EXPECT_EQ(reopens.count(), 1);
    EXPECT_EQ(claimElsewhere(folder("support")), Role::handedOver);
    EXPECT_EQ(reopens.count(), 2);
}

TEST_F(SingleInstanceTest, EachSupportFolderHasItsOwnInstance) {
    EXPECT_NE(SingleInstance::socketPath(folder("a")), SingleInstance::socketPath(folder("b")));
    SingleInstance first(folder("a"));
    SingleInstance second(folder("b"));
    EXPECT_EQ(first.claim(), Role::primary);
    EXPECT_EQ(second.claim(), Role::primary);
}

TEST_F(SingleInstanceTest, NextStartRunsOnceTheFirstHasGone) {
    {
        SingleInstance first(folder("support"));
        ASSERT_EQ(first.claim(), Role::primary);
    }
    // The block above has to end first, because the folder is free only once the first instance is
    // destroyed.
    SingleInstance next(folder("support"));
    QSignalSpy reopens(&next, &SingleInstance::reopenRequested);
    EXPECT_EQ(next.claim(), Role::primary);
    EXPECT_EQ(claimElsewhere(folder("support")), Role::handedOver);
    EXPECT_EQ(reopens.count(), 1);
}

TEST_F(SingleInstanceTest, HolderThatNeverAnswersIsUnreachable) {
    SingleInstance probe(folder("support"));
    ASSERT_TRUE(QDir().mkpath(folder("support")));
    const int held =
        ::open(QFile::encodeName(probe.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // flock ties a lock to one opening of the file, so this descriptor shuts the probe out
    // although both are in one process. Nothing listens on the socket, so the claim gives up after
    // its 300 ms.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(probe.claim(300), Role::unreachable);
    ::close(held);
}

TEST_F(SingleInstanceTest, OtherRequestsAreNotReopens) {
    SingleInstance running(folder("support"));
    QSignalSpy reopens(&running, &SingleInstance::reopenRequested);
    ASSERT_EQ(running.claim(), Role::primary);
    QLocalSocket client;
    client.connectToServer(SingleInstance::socketPath(folder("support")));
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write(QByteArray(200, 'x'));
    // Waits for the connection to end, so that the count is not read before the running side has
    // handled the bytes.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(reopens.count(), 0);
}

}  // namespace
}  // namespace corvane
