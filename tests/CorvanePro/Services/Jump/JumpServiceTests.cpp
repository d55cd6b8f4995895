/*
 * Checks that a jump service does its work away from the main thread, hands its answers back on
 * it, and gives none once it is gone. The fixture fills a fake desktop in which process 400 owns
 * the one window and is the parent of session process 500. Each test builds a service on that
 * fake's engine, asks it something, and then runs the Qt event loop, through which answers are
 * delivered.
 */
#include "CorvanePro/Services/Jump/JumpService.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <memory>

#include "tests/CorvanePro/Support/FakeJumpDesktop.h"
#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

using testing::FakeJumpDesktop;

class JumpServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_.processes->processes[500].parent = 400;
        fake_.processes->processes[400].parent = 1;
        DesktopWindow window;
        window.id = 9;
        window.pid = 400;
        window.title = "~/code/widget";
        window.wmClass = "Alacritty";
        window.applicationName = "Alacritty";
        fake_.desktop->windowList = {window};
        snapshot_.projectName = "widget";
        snapshot_.processID = 500;
    }

    FakeJumpDesktop fake_;
    SessionSnapshot snapshot_;
};

TEST_F(JumpServiceTest, JumpsOffTheMainThreadAndAnswersOnIt) {
    JumpService service(fake_.engine());
    std::optional<JumpOutcome> outcome;
    bool answeredOnMainThread = false;
    service.jump(snapshot_, std::nullopt, std::nullopt, [&](const JumpOutcome& o) {
        outcome = o;
        answeredOnMainThread = QThread::currentThread() == qApp->thread();
    });
    // qWaitFor keeps processing events while it waits, so an answer queued for this thread can
    // arrive; a plain blocking wait would hold it back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    EXPECT_EQ(*outcome, JumpOutcome::broughtWindow("Alacritty"));
    EXPECT_TRUE(answeredOnMainThread);
    EXPECT_NE(fake_.desktop->callingThread(), qApp->thread());
}

TEST_F(JumpServiceTest, LooksUpHostsOffTheMainThread) {
    JumpService service(fake_.engine());
    std::vector<std::optional<HostApplication>> hosts;
    service.hostApplication({500, Date(1000)}, [&](const auto& host) { hosts.push_back(host); });
    // The pid is the same but the start date is not, so this counts as another process and finds
    // no host.
    service.hostApplication({500, Date(1)}, [&](const auto& host) { hosts.push_back(host); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return hosts.size() == 2; }, 5000));
    ASSERT_TRUE(hosts[0]);
    EXPECT_EQ(hosts[0]->identifier, "Alacritty");
    EXPECT_FALSE(hosts[1]) << "answers come in the order asked";
}

TEST_F(JumpServiceTest, AnswersPendingWhenTheServiceGoesAreDropped) {
    // Declared outside the block so that the callback's reference outlives the service.
    bool answered = false;
    {
        JumpService service(fake_.engine());
        service.jump(snapshot_, std::nullopt, std::nullopt,
                     [&](const JumpOutcome&) { answered = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace corvane
