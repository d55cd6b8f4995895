/*
 * Runs a global hot key against a private X server, so real grabs and key events are used without
 * touching the user's desktop. One client types, the service holds the grab, and further clients
 * try to grab the same keys to find out what is free, since X gives a key and modifier combination
 * to one client at a time. Presses reach the callback through the Qt event loop, so tests wait for
 * them in waitForPresses. Fixture tests are skipped when no X server can be started.
 */
#include "CorvanePro/Services/HotKeyService.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <memory>

#include "tests/CorvanePro/Support/XClient.h"
#include "tests/CorvanePro/Support/XvfbServer.h"

namespace corvane {
namespace {

using testing::XClient;
using testing::XvfbServer;

constexpr std::uint16_t shift = 0x01;
// The server compares the modifier state exactly, so a lock key that is on makes a different
// combination, which needs its own grab.
constexpr std::uint16_t numLockMask = 0x10;  // Mod2

class HotKeyServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = std::make_unique<XvfbServer>();
        // An empty display name means the server did not start. Skipping in SetUp also skips the
        // test body, which would otherwise use null pointers.
        if (xvfb_->displayName().isEmpty())
            GTEST_SKIP() << "no X server: " << xvfb_->error().toStdString();
        // Typing goes over a connection of its own, apart from the one that holds the grab.
        keyboard_ = std::make_unique<XClient>(xvfb_->displayName());
        ASSERT_TRUE(keyboard_->isConnected());
        service_ = std::make_unique<HotKeyService>(xvfb_->displayName());
        service_->onPress = [this] {
            ++presses_;
            // Once false this stays false, so a single call on a wrong thread is remembered to the
            // end of the test.
            onMainThread_ = onMainThread_ && QThread::currentThread() == qApp->thread();
        };
    }

    void typeHotKey() { keyboard_->type({XK_Super_L, XK_Shift_L, XK_a}); }

    // Key events arrive in order, so once a later press has come through, nothing typed
    // before it is still on its way.
    ::testing::AssertionResult waitForPresses(int expected) {
        // The wait ends at the expected count or above it, and the second comparison then fails a
        // count that is too high. The count runs over the whole test, so later calls pass the
        // total so far.
        if (!QTest::qWaitFor([&] { return presses_ >= expected; }, 5000) || presses_ != expected) {
            return ::testing::AssertionFailure() << presses_ << " presses, expected " << expected;
        }
        return ::testing::AssertionSuccess();
    }

    // Declared first so that it is destroyed last, after both connections to it have closed.
    std::unique_ptr<XvfbServer> xvfb_;
    std::unique_ptr<XClient> keyboard_;
    std::unique_ptr<HotKeyService> service_;
    int presses_ = 0;
    bool onMainThread_ = true;
};

// Goes through the four lock states in turn: none, CapsLock, both, NumLock. Each state needs a
// press to come through, so a missing grab variant fails at its own step.
TEST_F(HotKeyServiceTest, PressReachesTheCallbackOnTheMainThreadWhateverTheLockKeys) {
    ASSERT_TRUE(service_->registerHotKey(HotKeyService::panelHotKey));
    EXPECT_TRUE(service_->isRegistered());

    typeHotKey();
    EXPECT_TRUE(waitForPresses(1));
    keyboard_->tap(XK_Caps_Lock);
    typeHotKey();
    EXPECT_TRUE(waitForPresses(2)) << "with CapsLock on";
    keyboard_->tap(XK_Num_Lock);
    typeHotKey();
    EXPECT_TRUE(waitForPresses(3)) << "with CapsLock and NumLock on";
    // The second tap switches CapsLock off again and leaves NumLock on alone.
    keyboard_->tap(XK_Caps_Lock);
    typeHotKey();
    EXPECT_TRUE(waitForPresses(4)) << "with NumLock on";
    EXPECT_TRUE(onMainThread_);
}

// The four wrong inputs lack Shift, lack Super, add Control and use another letter. The right
// combination comes last and should be the one press counted.
TEST_F(HotKeyServiceTest, OtherCombinationsAreNotTheHotKey) {
    ASSERT_TRUE(service_->registerHotKey(HotKeyService::panelHotKey));
    keyboard_->type({XK_Super_L, XK_a});
    keyboard_->type({XK_Shift_L, XK_a});
    keyboard_->type({XK_Control_L, XK_Super_L, XK_Shift_L, XK_a});
    keyboard_->type({XK_Super_L, XK_Shift_L, XK_b});
    typeHotKey();
    EXPECT_TRUE(waitForPresses(1));
}

TEST_F(HotKeyServiceTest, KeyHeldByAnotherClientIsReportedAsFailed) {
    // Must outlive the registration attempt, because X drops a client's grabs when its connection
    // closes.
    XClient other(xvfb_->displayName());
    ASSERT_TRUE(other.grab(XK_a, HotKeyService::panelHotKey.modifiers));

    EXPECT_FALSE(service_->registerHotKey(HotKeyService::panelHotKey));
    EXPECT_FALSE(service_->isRegistered());
}

TEST_F(HotKeyServiceTest, RefusedGrabLeavesNoPartOfTheCombinationGrabbed) {
    // The other client holds only the NumLock variant, so the plain grab succeeds before the
    // refusal; it must be released again.
    XClient other(xvfb_->displayName());
    ASSERT_TRUE(other.grab(XK_a, HotKeyService::panelHotKey.modifiers | numLockMask));
    ASSERT_FALSE(service_->registerHotKey(HotKeyService::panelHotKey));

    // A third client does the probing. It gets the plain combination only if the service has given
    // it back, as the other client holds just the NumLock variant.
    XClient third(xvfb_->displayName());
    EXPECT_TRUE(third.grab(XK_a, HotKeyService::panelHotKey.modifiers));
}

TEST_F(HotKeyServiceTest, RegisteringAgainReplacesAndUnregisterReleases) {
    ASSERT_TRUE(service_->registerHotKey({XK_b, shift}));
    ASSERT_TRUE(service_->registerHotKey(HotKeyService::panelHotKey));
    // Shift and B was registered first and then replaced, so it must no longer count.
    keyboard_->type({XK_Shift_L, XK_b});
    typeHotKey();
    EXPECT_TRUE(waitForPresses(1));

    service_->unregister();
    EXPECT_FALSE(service_->isRegistered());
    // Unregistering twice must do no harm.
    service_->unregister();
    XClient other(xvfb_->displayName());
    EXPECT_TRUE(other.grab(XK_a, HotKeyService::panelHotKey.modifiers));
    EXPECT_TRUE(other.grab(XK_b, shift));

    // The other client still holds the key here, so the service cannot get it back.
    EXPECT_FALSE(service_->registerHotKey(HotKeyService::panelHotKey));
}

TEST_F(HotKeyServiceTest, OffAndOnAgainKeepsWorking) {
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(service_->registerHotKey(HotKeyService::panelHotKey));
        typeHotKey();
        // The count is not reset between rounds, so the expected total equals the round number.
        EXPECT_TRUE(waitForPresses(round));
        service_->unregister();
    }
}

TEST_F(HotKeyServiceTest, CallbackMayUnregisterTheKey) {
    ASSERT_TRUE(service_->registerHotKey(HotKeyService::panelHotKey));
    // Replaces the fixture's callback and so has to count by itself. It removes the registration
    // while the service is still delivering the press.
    service_->onPress = [this] {
        ++presses_;
        service_->unregister();
    };
    typeHotKey();
    EXPECT_TRUE(waitForPresses(1));
    EXPECT_FALSE(service_->isRegistered());
}

TEST_F(HotKeyServiceTest, DisplayThatGoesAwayLeavesNothingRegistered) {
    ASSERT_TRUE(service_->registerHotKey(HotKeyService::panelHotKey));
    // The typing client is closed before the server it is connected to goes away.
    keyboard_.reset();
    xvfb_.reset();
    // The service learns of the lost connection through the event loop, so the state is polled and
    // not read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service_->isRegistered(); }, 5000));
}

// Without a connection registering fails, and unregistering must still be harmless.
TEST(HotKeyService, NoDisplayMeansNotRegistered) {
    HotKeyService service(":nonexistent");
    EXPECT_FALSE(service.registerHotKey(HotKeyService::panelHotKey));
    EXPECT_FALSE(service.isRegistered());
    service.unregister();
}

}  // namespace
}  // namespace corvane
