/*
 * Checks that an item is shown by a file manager over D-Bus, and that its folder is opened instead
 * when no file manager answers. Each test chooses the bus connection and the reply to the xdg-mime
 * query, then looks at what the server was asked to show and which file URLs were opened. Most
 * reveals run on a worker thread while the main thread handles events, because both the server and
 * the opening of URLs depend on that thread's event loop.
 */
#include "CorvanePro/Services/Jump/FreedesktopFileManager.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "tests/CorvanePro/Support/FakeFileManagerServer.h"
#include "tests/CorvanePro/Support/FakeJumpDesktop.h"
#include "tests/CorvanePro/Support/PrivateSessionBus.h"
#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

using testing::FakeCommandRunner;
using testing::FakeFileManagerServer;
using testing::OpenedUrls;
using testing::PrivateSessionBus;

// The desktop's default folder handler as xdg-mime names it; empty for none.
std::shared_ptr<FakeCommandRunner> folderHandler(const QByteArray& desktopFile) {
    auto commands = std::make_shared<FakeCommandRunner>();
    // The reply is captured by value because the function object lives on after this call returns.
    // It also checks that this one query is what gets run.
    commands->answer = [desktopFile](const QString& program, const QStringList& arguments) {
        EXPECT_EQ(program, "xdg-mime");
        EXPECT_EQ(arguments, (QStringList{"query", "default", "inode/directory"}));
        return std::optional(desktopFile);
    };
    return commands;
}

// Reveals on another thread, as the jump does, while this thread serves the bus; the answer of
// the reveal, or a failure when it did not return.
::testing::AssertionResult revealOffTheMainThread(const FreedesktopFileManager& files,
                                                  const QString& path, bool expected = true) {
    // This flag is polled while the worker runs, so it is atomic. The answer can be a plain bool
    // because it is read only after the join.
    std::atomic<bool> done = false;
    bool answer = false;
    std::thread worker([&] {
        answer = files.reveal(path);
        done = true;
    });
    // Waiting this way keeps events running. Joining at once would block the thread that has to
    // serve the bus call the worker is waiting for.
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
    // Comes before any return, since destroying a thread that is still joinable ends the program.
    worker.join();
    if (!finished) return ::testing::AssertionFailure() << "reveal did not return";
    if (answer != expected) return ::testing::AssertionFailure() << "reveal answered " << answer;
    return ::testing::AssertionSuccess();
}

TEST(FreedesktopFileManager, ShowsTheItemInTheFileManager) {
    PrivateSessionBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << bus.error().toStdString();
    FakeFileManagerServer server;
    // Server and caller use separate connections, so the request really crosses the bus.
    ASSERT_TRUE(server.serveOn(bus.connect("file-manager")));
    OpenedUrls opened("file");

    const FreedesktopFileManager files(folderHandler(""), bus.connect("jump"));
    ASSERT_TRUE(revealOffTheMainThread(files, "/home/dev/code/my project#1"));
    ASSERT_EQ(server.shown.size(), 1u);
    // The space and the hash sign must be escaped. A bare # would start a URL fragment and cut the
    // path short after "my project".
    EXPECT_EQ(server.shown[0], QStringList{"file:///home/dev/code/my%20project%231"});
    // An opening that was queued would arrive here, so the check for none comes after it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.urls.empty());
}

TEST(FreedesktopFileManager, WithoutAFileManagerTheFolderIsOpenedOnTheMainThread) {
    PrivateSessionBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << bus.error().toStdString();
    OpenedUrls opened("file");
    // Covers two ways to have no file manager: a working bus with nobody serving on it, and a
    // connection that was never made.
    for (const QDBusConnection& connection :
         {bus.connect("jump"), QDBusConnection(QStringLiteral("corvane-not-connected"))}) {
        const FreedesktopFileManager files(folderHandler("pcmanfm.desktop\n"), connection);
        ASSERT_TRUE(revealOffTheMainThread(files, "/home/dev/code/widget"));
    }
    // The folder is opened by the main thread, possibly after reveal has returned, so both
    // openings are waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.urls.size() == 2; }, 5000));
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile("/home/dev/code/widget"));
    EXPECT_EQ(opened.urls[1], QUrl::fromLocalFile("/home/dev/code/widget"));
    EXPECT_TRUE(opened.onMainThread);
}

TEST(FreedesktopFileManager, WithNeitherAFileManagerNorAFolderHandlerNothingIsOpened) {
    PrivateSessionBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << bus.error().toStdString();
    OpenedUrls opened("file");
    // Empty output and a lone line break both mean that no handler is set. Without one, reveal
    // must answer false and open nothing.
    for (const QByteArray& handler : {QByteArray(""), QByteArray("\n")}) {
        const FreedesktopFileManager files(folderHandler(handler), bus.connect("jump"));
        ASSERT_TRUE(revealOffTheMainThread(files, "/home/dev/code/widget", false));
    }
    // This runner is given no answer for the query, and the outcome must be the same as with no
    // handler.
    auto failing = std::make_shared<FakeCommandRunner>();
    const FreedesktopFileManager files(failing, bus.connect("jump"));
    ASSERT_TRUE(revealOffTheMainThread(files, "/home/dev/code/widget", false));
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.urls.empty());
}

TEST(FreedesktopFileManager, WithoutAFileManagerAFileOpensItsFolderNotTheFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath("session.jsonl");
    // The file has to exist on disk, so that it can be told from a folder. The made-up path in the
    // earlier tests is opened as given.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    OpenedUrls opened("file");

    const FreedesktopFileManager files(folderHandler("pcmanfm.desktop\n"),
                                       QDBusConnection(QStringLiteral("corvane-not-connected")));
    // Called on the main thread this time; the connection is not connected, so there is no reply
    // to serve meanwhile.
    files.reveal(log);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.urls.size() == 1; }, 5000));
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(folder.path()));
}

}  // namespace
}  // namespace corvane
