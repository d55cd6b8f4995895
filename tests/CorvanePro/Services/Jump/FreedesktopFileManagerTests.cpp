#include "CorvanePro/Services/Jump/FreedesktopFileManager.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "tests/CorvanePro/Support/FakeFileManagerServer.h"
#include "tests/CorvanePro/Support/PrivateSessionBus.h"
#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

using testing::FakeFileManagerServer;
using testing::OpenedUrls;
using testing::PrivateSessionBus;

// Reveals on another thread, as the jump does, while this thread serves the bus.
::testing::AssertionResult revealOffTheMainThread(const FreedesktopFileManager& files,
                                                  const QString& path) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
        files.reveal(path);
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
    worker.join();
    return finished ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure() << "reveal did not return";
}

TEST(FreedesktopFileManager, ShowsTheItemInTheFileManager) {
    PrivateSessionBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << bus.error().toStdString();
    FakeFileManagerServer server;
    ASSERT_TRUE(server.serveOn(bus.connect("file-manager")));
    OpenedUrls opened("file");

    const FreedesktopFileManager files(bus.connect("jump"));
    ASSERT_TRUE(revealOffTheMainThread(files, "/home/dev/code/my project#1"));
    ASSERT_EQ(server.shown.size(), 1u);
    EXPECT_EQ(server.shown[0], QStringList{"file:///home/dev/code/my%20project%231"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.urls.empty());
}

TEST(FreedesktopFileManager, WithoutAFileManagerTheFolderIsOpenedOnTheMainThread) {
    PrivateSessionBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << bus.error().toStdString();
    OpenedUrls opened("file");
    for (const QDBusConnection& connection :
         {bus.connect("jump"), QDBusConnection(QStringLiteral("corvane-not-connected"))}) {
        const FreedesktopFileManager files(connection);
        ASSERT_TRUE(revealOffTheMainThread(files, "/home/dev/code/widget"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.urls.size() == 2; }, 5000));
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile("/home/dev/code/widget"));
    EXPECT_EQ(opened.urls[1], QUrl::fromLocalFile("/home/dev/code/widget"));
    EXPECT_TRUE(opened.onMainThread);
}

TEST(FreedesktopFileManager, WithoutAFileManagerAFileOpensItsFolderNotTheFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath("session.jsonl");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    OpenedUrls opened("file");

    const FreedesktopFileManager files(QDBusConnection(QStringLiteral("corvane-not-connected")));
    files.reveal(log);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.urls.size() == 1; }, 5000));
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(folder.path()));
}

}  // namespace
}  // namespace corvane
