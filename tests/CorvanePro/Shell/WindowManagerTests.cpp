/*
 * Drives a real WindowManager through showing, reusing, closing and reopening windows, and checks
 * the frames it saves and the activation policy it reports. The fixture keeps the settings file
 * apart from the manager, so a test can replace the manager and still find the saved frames.
 * Closing finishes in two later steps, a queued policy check and the deletion of the window, so
 * tests call settle() before they look at the result. A counter in the content factory tells a
 * reused window from a rebuilt one.
 */
#include "CorvanePro/Shell/WindowManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "CorvanePro/Style/AppIcon.h"
#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

using Kind = WindowManager::Kind;

// Runs the queued policy check and deletes closed windows.
void settle() {
    QCoreApplication::sendPostedEvents();
    // With no event loop running, the plain call above leaves deferred deletions in the queue;
    // they have to be asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class WindowManagerTest : public ::testing::Test {
protected:
    // The manager goes first and the queue is emptied after it, so no window or posted event leaks
    // into the next test.
    void TearDown() override {
        manager_.reset();
        settle();
    }

    // The counter rises when the factory is run, not when it is made. A show() that reuses a
    // window also passes a factory, but leaves the count as it was.
    WindowManager::ContentFactory label(const QString& text) {
        return [this, text]() -> QWidget* {
            ++contentsBuilt_;
            return new QLabel(text);
        };
    }
    QWidget* show(Kind kind, bool resizable = false, const QString& title = "Title") {
        manager_->show(kind, title, resizable, QSize(460, 420), label(title));
        return manager_->window(kind);
    }
    // The old manager must be gone before the new one is built, since it writes the frames of open
    // windows to the settings as it goes.
    void recreateManager() {
        manager_.reset();
        settle();
        manager_ = std::make_unique<WindowManager>(settings_);
    }

    QTemporaryDir folder_;
    // Declared before the manager, which is built on it, and therefore destroyed after it. The
    // same order keeps the temporary folder in place for the settings file.
    QSettings settings_{folder_.filePath("settings.ini"), QSettings::IniFormat};
    std::unique_ptr<WindowManager> manager_ = std::make_unique<WindowManager>(settings_);
    int contentsBuilt_ = 0;
};

TEST_F(WindowManagerTest, KindsAreNamedByTheirCases) {
    for (const Kind kind : allCases<Kind>()) {
        EXPECT_EQ(fromRawValue<Kind>(rawValue(kind)), kind);
    }
    EXPECT_EQ(fromRawValue<Kind>("testMode"), Kind::testMode);
    // Names match by exact spelling: a capital letter or an underscore gives no kind at all.
    EXPECT_EQ(fromRawValue<Kind>("Main"), std::nullopt);
    EXPECT_EQ(fromRawValue<Kind>("test_mode"), std::nullopt);
    EXPECT_EQ(WindowManager::autosaveName(Kind::accessibility), "Corvane.accessibility");
}

TEST_F(WindowManagerTest, EveryWindowCarriesTheIconAndClosesOrMinimisesFromTheKeyboard) {
    for (const Kind kind : allCases<Kind>()) {
        QWidget* window = show(kind);
        ASSERT_NE(window, nullptr);
        // Equal cache keys mean the very same icon data, not just an icon that looks alike.
        EXPECT_EQ(window->windowIcon().cacheKey(), AppIcon::icon().cacheKey()) << rawValue(kind);
        // Shortcuts reach only the active window, so the window is activated before the keys are
        // sent.
        QApplication::setActiveWindow(window);

        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
        EXPECT_TRUE(window->isMinimized()) << rawValue(kind);
        // The window is still minimised here, so this also shows that closing works from that
        // state.
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        settle();
        EXPECT_EQ(manager_->window(kind), nullptr) << rawValue(kind);
    }
}

TEST_F(WindowManagerTest, CreatesAWindowOnceAndReusesIt) {
    QWidget* first = show(Kind::settings, false, "Corvane Pro Settings");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->windowTitle(), "Corvane Pro Settings");
    EXPECT_EQ(first->objectName(), "settings");
    EXPECT_NE(first->findChild<QLabel*>(), nullptr);

    // A second show() of an open kind ignores the new title and the resizable flag, and its
    // factory is not run.
    EXPECT_EQ(show(Kind::settings, true, "Another title"), first);
    EXPECT_EQ(first->windowTitle(), "Corvane Pro Settings");
    EXPECT_EQ(contentsBuilt_, 1);

    EXPECT_NE(show(Kind::main, true), first);
    EXPECT_EQ(contentsBuilt_, 2);
}

TEST_F(WindowManagerTest, MissingContentGivesAnEmptyWindow) {
    // Covers both ways to have no content: no factory at all, and a factory that returns null.
    manager_->show(Kind::accessibility, "Jump to Sessions", false, QSize(520, 360), nullptr);
    manager_->show(Kind::onboarding, "Welcome to Corvane", false, QSize(600, 480),
                   [] { return nullptr; });
    ASSERT_NE(manager_->window(Kind::accessibility), nullptr);
    ASSERT_NE(manager_->window(Kind::onboarding), nullptr);
    EXPECT_EQ(manager_->window(Kind::onboarding)->size(), QSize(600, 480));
}

TEST_F(WindowManagerTest, OnlyResizableWindowsChangeSize) {
    QWidget* fixed = show(Kind::testMode, false);
    EXPECT_EQ(fixed->size(), QSize(460, 420));
    // Equal minimum and maximum sizes are what pin the window, so later layout changes cannot
    // resize it either.
    EXPECT_EQ(fixed->minimumSize(), fixed->maximumSize());
    EXPECT_FALSE(fixed->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    QWidget* resizable = show(Kind::main, true);
    EXPECT_EQ(resizable->size(), QSize(460, 420));
    EXPECT_NE(resizable->minimumSize(), resizable->maximumSize());
    EXPECT_TRUE(resizable->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(resizable->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

TEST_F(WindowManagerTest, NewWindowIsCenteredWithoutASavedFrame) {
    const QWidget* window = show(Kind::onboarding);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    // Placed before the frame exists, so off by at most the frame's own thickness.
    const int slackX = frame.width() - window->width() + 1;
    const int slackY = frame.height() - window->height() + 1;
    // Compares the gap on the left with the gap on the right. On a 1920-pixel screen, a 460-pixel
    // window placed at 730 with a 464-pixel frame has gaps of 730 and 726: the difference of 4 is
    // within the slack of 4 + 1. The extra 1 covers an odd remainder.
    EXPECT_LE(std::abs((frame.left() - screen.left()) - (screen.right() - frame.right())), slackX);
    EXPECT_LE(std::abs((frame.top() - screen.top()) - (screen.bottom() - frame.bottom())), slackY);
}

TEST_F(WindowManagerTest, ClosedWindowComesBackAtItsSavedFrame) {
    QWidget* window = show(Kind::main, true);
    window->setGeometry(40, 50, 700, 500);
    manager_->close(Kind::main);
    settle();
    EXPECT_EQ(manager_->window(Kind::main), nullptr);
    EXPECT_TRUE(settings_.contains("Corvane.main"));

    // The content count of 2 shows that this is a new window, so its geometry can only have come
    // from the settings and not from the 460 by 420 passed to show().
    QWidget* reopened = show(Kind::main, true);
    EXPECT_EQ(contentsBuilt_, 2);
    EXPECT_EQ(reopened->geometry(), QRect(40, 50, 700, 500));
}

TEST_F(WindowManagerTest, FramesOfOpenWindowsAreSavedWhenTheManagerGoes) {
    // The window is left open on purpose: the frame must be saved by the manager's destruction,
    // without a close().
    show(Kind::main, true)->setGeometry(60, 70, 640, 480);
    recreateManager();
    EXPECT_EQ(show(Kind::main, true)->geometry(), QRect(60, 70, 640, 480));
}

TEST_F(WindowManagerTest, PolicyIsRegularWhileAWindowIsOpen) {
    manager_->setActivationPolicy(ActivationPolicy::accessory);
    // The spy starts after the policy is set to accessory, so the count of 2 below covers one
    // change to regular and one back. Showing the second window adds none.
    QSignalSpy changes(manager_.get(), &WindowManager::activationPolicyChanged);

    show(Kind::settings);
    EXPECT_EQ(manager_->activationPolicy(), ActivationPolicy::regular);
    show(Kind::main, true);

    manager_->close(Kind::settings);
    settle();
    EXPECT_EQ(manager_->activationPolicy(), ActivationPolicy::regular);

    manager_->close(Kind::main);
    EXPECT_EQ(manager_->activationPolicy(), ActivationPolicy::regular) << "checked one turn later";
    settle();
    EXPECT_EQ(manager_->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(changes.count(), 2);

    show(Kind::main, true);
    EXPECT_EQ(manager_->activationPolicy(), ActivationPolicy::regular);
}

TEST_F(WindowManagerTest, WindowClosedByTheUserRevertsThePolicyToo) {
    manager_->setActivationPolicy(ActivationPolicy::accessory);
    QWidget* window = show(Kind::settings);
    // Closes the widget directly, as a title bar would, and so bypasses the manager's own close().
    window->close();
    settle();
    EXPECT_EQ(manager_->window(Kind::settings), nullptr);
    EXPECT_EQ(manager_->activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(WindowManagerTest, KeepsDockIconLeavesThePolicyAfterTheLastWindow) {
    manager_->keepsDockIcon = true;
    show(Kind::testMode);
    manager_->close(Kind::testMode);
    settle();
    EXPECT_EQ(manager_->activationPolicy(), ActivationPolicy::regular);
}

TEST_F(WindowManagerTest, WithoutActivationShowingChangesNoPolicy) {
    manager_->setActivationPolicy(ActivationPolicy::accessory);
    manager_->activatesApp = false;
    QWidget* window = show(Kind::testMode);
    EXPECT_TRUE(window->isVisible());
    // The attribute makes Qt show the window without taking the focus from the one that has it.
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(manager_->activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(WindowManagerTest, ClosingTheLastWindowDoesNotQuit) {
    // The last-window logic only runs inside the application's event loop.
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QTimer::singleShot(0, manager_.get(), [this] {
        show(Kind::main, true);
        manager_->close(Kind::main);
        // Leaves the loop a turn after the close, so that a quit caused by the close would come
        // first and make exec() return 0 instead of 7.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(7); });
    });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_EQ(lastClosed.count(), 0);
}

}  // namespace
}  // namespace corvane
