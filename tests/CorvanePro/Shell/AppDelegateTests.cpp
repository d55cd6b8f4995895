/*
 * Drives a whole AppDelegate through its start modes, windows, menu, tray item, panel and
 * notification clicks, with fakes for the monitor, the jumps, the scheduler and the process exit.
 * The fixture keeps the delegate's files in a temporary folder, seeds settings before the start,
 * then builds the delegate and calls applicationDidFinishLaunching. Results are read back from the
 * windows, the settings and the records that the fakes share with the test. Window deletion, the
 * policy check after a close and the launch jobs wait in the event queue, so tests call settle()
 * before they look at those results.
 */
#include "CorvanePro/Shell/AppDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>
#include <memory>

#include "CorvaneKit/Notifications/RecordingNotificationSink.h"
#include "CorvanePro/MainWindow/MainView.h"
#include "CorvanePro/Marlet/MarletPanel.h"
#include "CorvanePro/Marlet/MarletState.h"
#include "CorvanePro/Onboarding/AccessibilityGuideView.h"
#include "CorvanePro/Onboarding/OnboardingView.h"
#include "CorvanePro/Settings/NotificationSettingsView.h"
#include "CorvanePro/Settings/PermissionsSettingsView.h"
#include "CorvanePro/Settings/SettingsView.h"
#include "CorvanePro/StatusItem/StatusPopup.h"
#include "tests/CorvanePro/Support/FakeNotificationServer.h"
#include "tests/CorvanePro/Support/FakeScheduler.h"
#include "tests/CorvanePro/Support/ModelFakes.h"
#include "tests/CorvanePro/Support/PrivateSessionBus.h"
#include "tests/CorvanePro/Support/QtPrinters.h"
#include "tests/CorvanePro/Support/XvfbServer.h"
#include "tests/TestSupport/TemporaryFolder.h"

namespace corvane {
namespace {

using Kind = WindowManager::Kind;
using Mode = LaunchOptions::Mode;
using test::FakeJumping;
using test::FakeMonitor;
using test::makeSnapshot;
using test::TemporaryFolder;
using testing::FakeNotificationServer;
using testing::PrivateSessionBus;

// Runs the queued work: the policy check after a close, deleted windows.
void settle() {
    // The order matters: the first pass may itself ask for deletions with deleteLater, and the
    // second pass then carries them out. Deferred deletes need their own call because Qt holds
    // them back from a plain sendPostedEvents() outside a running event loop.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The views have no meta-object of their own, so findChild cannot tell them apart.
template <class View>
View* findView(QWidget* root) {
    // Searches all levels below the root and returns the first match. The root must not be null
    // and is not itself a candidate.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (auto* view = dynamic_cast<View*>(widget)) return view;
    }
    return nullptr;
}

// Other options keep their defaults; tests that need an output folder or a report URL set it on
// the returned value.
LaunchOptions launch(Mode mode) {
    LaunchOptions options;
    options.mode = mode;
    return options;
}

// Answers at once with an empty optional, so no dialog can open and block a test.
class NoFolderPicker final : public FolderPicker {
public:
    std::optional<QString> chooseFolder(const FolderRequest&, QWidget*) override { return {}; }
};

// Owns everything the delegate is built from. A test may change the settings file, hotKeyDisplay_
// or windowControl_ first and then launch; the files stay in place between two launches within one
// test.
class AppDelegateTest : public ::testing::Test {
protected:
    // Destroys the delegate and runs its deferred deletes while the folder and the fakes still
    // exist, since the environment's functions point back into this fixture.
    void TearDown() override {
        delegate_.reset();
        settle();
    }

    QString path(const char* name) const { return QString::fromStdString(folder_.path(name)); }

    // Builds a fresh set of services for one delegate. The functions capture this, so the delegate
    // must not outlive the fixture. hotKeyDisplay_ is handed over by value here, so a test has to
    // set it before launching.
    AppDelegate::Environment environment() {
        AppDelegate::Environment e;
        e.makeSettings = [this] {
            return std::make_unique<AppSettings>(
                std::make_unique<QSettings>(path("settings.ini"), QSettings::IniFormat),
                path("home"));
        };
        // Window frames have a file of their own, apart from the settings, so seeding a setting
        // never touches a stored frame.
        e.makeFrameStore = [this] {
            return std::make_unique<QSettings>(path("frames.ini"), QSettings::IniFormat);
        };
        e.paths = {folder_.path("support")};
        // The monitor's call record and the jumping fake are shared pointers, so a test can read
        // them whatever the delegate does with its own copies.
        e.modelServices = {FakeMonitor::factory(monitor_), jumping_, nullptr};
        e.hotKeyDisplay = hotKeyDisplay_;
        e.scheduler = scheduler_;
        // Records the status instead of ending the process, which would take the test runner down
        // with it.
        e.exit = [this](int status) { exits_.push_back(status); };
        // The windows never reach this user's autostart folder, display or dialogs.
        e.views.loginItem = [this] { return LaunchAtLogin(path("autostart/c.desktop"), "/bin/c"); };
        // Reads the flag on every call, so a test can change the answer while windows are open.
        e.views.isWindowControlAvailable = [this] { return windowControl_; };
        e.views.folderPicker = std::make_shared<NoFolderPicker>();
        e.views.openUrl = [](const QUrl&) {};
        e.views.reveal = [](const QString&) {};
        return e;
    }

    // The temporary QSettings writes the value to the file when it is destroyed at the end of the
    // statement. The delegate's own QSettings on the same path then finds it, so seeding belongs
    // before the launch.
    void seedSettings(const char* key, const QVariant& value) {
        QSettings(path("settings.ini"), QSettings::IniFormat).setValue(key, value);
    }

    // The new delegate is fully built before the assignment destroys an earlier one. A test that
    // restarts should therefore reset delegate_ and settle first if the two must not overlap.
    AppDelegate& launchIn(Mode mode) {
        delegate_ = std::make_unique<AppDelegate>(launch(mode), environment());
        delegate_->applicationDidFinishLaunching();
        return *delegate_;
    }
    // A normal start with onboarding done, so that no window is open.
    AppDelegate& startNormally() {
        // Both values go into settings.ini and stay there for later launches in the same test.
        // With the hot key off, the start does not depend on a display.
        seedSettings("hasCompletedOnboarding", true);
        seedSettings("hotKeyEnabled", false);
        return launchIn(Mode::normal);
    }

    // Gives null for a kind that is not open, which is how the tests check that a window is absent
    // or closed. It needs a launched delegate.
    QWidget* window(Kind kind) const { return delegate_->windows().window(kind); }
    // This and panelExpanded() dereference the panel's controller, so they are for starts that
    // create one, such as a normal start or test mode.
    bool panelVisible() const { return delegate_->marlet()->panel().isVisible(); }
    bool panelExpanded() const { return delegate_->marlet()->state().isExpanded(); }
    // Compares only the part before a tab: "Show or Hide the Marlet" finds the action whose text
    // is "Show or Hide the Marlet\tSuper+Shift+A". A title that matches nothing records a test
    // failure and gives null.
    QAction* menuItem(const QString& title) const {
        for (QAction* action : delegate_->mainMenu()->actions()) {
            // A key named after a tab is shown beside the title.
            if (action->text().section(u'\t', 0, 0) == title) return action;
        }
        ADD_FAILURE() << "no menu item " << title.toStdString();
        return nullptr;
    }

    TemporaryFolder folder_;
    // Held by the fixture as well as by the factory, so starts, stops and rules remain readable
    // after the model is gone.
    std::shared_ptr<FakeMonitor::Calls> monitor_ = std::make_shared<FakeMonitor::Calls>();
    std::shared_ptr<FakeJumping> jumping_ = std::make_shared<FakeJumping>();
    std::shared_ptr<testing::FakeScheduler> scheduler_ = std::make_shared<testing::FakeScheduler>();
    // Names a display that is not there, so by default no hot key is grabbed on the desktop
    // running the tests. The tests that need a real grab put an Xvfb display here before
    // launching.
    QByteArray hotKeyDisplay_ = "no-such-display:0";
    bool windowControl_ = false;
    std::vector<int> exits_;
    // Declared last so that it would be destroyed first, before the folder and the fakes it uses.
    std::unique_ptr<AppDelegate> delegate_;
};

// The settings file is empty here, so onboarding counts as not done and its window opens with the
// start.
TEST_F(AppDelegateTest, NormalStartRunsTheModelAndOpensOnboardingOnce) {
    AppDelegate& delegate = launchIn(Mode::normal);
    ASSERT_NE(delegate.model(), nullptr);
    EXPECT_EQ(monitor_->starts, 1);
    ASSERT_TRUE(monitor_->setup.has_value());
    // The setup is what the model passed to the monitor's factory, so this checks the
    // configuration at its receiving end.
    EXPECT_EQ(monitor_->setup->configuration.statusPolicy, StatusPolicy::standard());
    EXPECT_EQ(delegate.model()->configuration().paths.supportFolder, folder_.path("support"));
    ASSERT_NE(delegate.mainMenu(), nullptr);

    QWidget* onboarding = window(Kind::onboarding);
    ASSERT_NE(onboarding, nullptr);
    EXPECT_EQ(onboarding->windowTitle(), "Welcome to Corvane");
    EXPECT_EQ(onboarding->size(), QSize(600, 480));
    EXPECT_NE(findView<OnboardingView>(onboarding), nullptr);
    EXPECT_EQ(delegate.windows().activationPolicy(), ActivationPolicy::regular);

    // A second request must bring back the same window, which the pointer comparison shows.
    delegate.showOnboarding();
    EXPECT_EQ(window(Kind::onboarding), onboarding);
}

// Goes through every window kind, so a kind added later is covered too; the raw value in the
// message tells which one was open.
TEST_F(AppDelegateTest, NormalStartWithOnboardingDoneStaysInTheTray) {
    AppDelegate& delegate = startNormally();
    for (const Kind kind : allCases<Kind>()) EXPECT_EQ(window(kind), nullptr) << rawValue(kind);
    EXPECT_EQ(delegate.windows().activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(AppDelegateTest, WindowsOpenOnceAtTheirSizesAndFrames) {
    // One row per window: the method that opens it and what the result must look like. The method
    // is called twice for each row, and the second call must give the same window.
    struct Opener {
        void (AppDelegate::*open)();
        Kind kind;
        const char* title;
        QSize size;
        bool resizable;
    };
    const Opener openers[] = {
        // The main window's title follows its page.
        {&AppDelegate::openMainWindow, Kind::main, "Overview", {1180, 740}, true},
        {&AppDelegate::openSettings, Kind::settings, "Corvane Pro Settings", {720, 520}, false},
        {&AppDelegate::showOnboarding, Kind::onboarding, "Welcome to Corvane", {600, 480}, false},
        {&AppDelegate::showAccessibilityGuide,
         Kind::accessibility,
         "Jump to Sessions",
         {520, 360},
         false},
    };
    AppDelegate& delegate = startNormally();
    for (const Opener& opener : openers) {
        (delegate.*opener.open)();
        QWidget* opened = window(opener.kind);
        ASSERT_NE(opened, nullptr) << opener.title;
        EXPECT_EQ(opened->windowTitle(), opener.title);
        EXPECT_EQ(opened->size(), opener.size) << opener.title;
        // A fixed window has equal minimum and maximum sizes, so any difference between them means
        // that it can be resized.
        EXPECT_EQ(opened->minimumSize() != opened->maximumSize(), opener.resizable);
        EXPECT_TRUE(opened->isVisible());
        (delegate.*opener.open)();
        EXPECT_EQ(window(opener.kind), opened) << "reused";
    }
}

// The section is set before the window exists and changed again once it is open. The title must
// pick up the earlier value, "Costs", and then follow the change to "History".
TEST_F(AppDelegateTest, TheMainWindowHoldsTheMainViewOverTheOneState) {
    AppDelegate& delegate = startNormally();
    delegate.mainState().setSection(MainSection::costs);
    delegate.openMainWindow();
    auto* view = window(Kind::main)->findChild<MainView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(window(Kind::main)->windowTitle(), "Costs");
    EXPECT_EQ(window(Kind::main)->minimumSize(), QSize(1040, 620));
    delegate.mainState().setSection(MainSection::history);
    EXPECT_EQ(window(Kind::main)->windowTitle(), "History");
}

TEST_F(AppDelegateTest, ClosedWindowComesBackAtItsFrameAndTheLastCloseReturnsToTheTray) {
    AppDelegate& delegate = startNormally();
    delegate.openMainWindow();
    delegate.openSettings();
    // The size has to stay above the main window's minimum of 1040 by 620, or Qt would enlarge it
    // and the frame comparison below would fail.
    window(Kind::main)->setGeometry(30, 40, 1100, 660);

    delegate.windows().close(Kind::main);
    settle();
    // The settings window is still open, so the application stays a regular one. Only the second
    // close leaves no window and brings the accessory policy back.
    EXPECT_EQ(delegate.windows().activationPolicy(), ActivationPolicy::regular);
    delegate.windows().close(Kind::settings);
    settle();
    EXPECT_EQ(delegate.windows().activationPolicy(), ActivationPolicy::accessory);

    delegate.openMainWindow();
    ASSERT_NE(window(Kind::main), nullptr);
    // The first window was deleted by settle(), so this frame can only come from what was stored
    // when it closed.
    EXPECT_EQ(window(Kind::main)->geometry(), QRect(30, 40, 1100, 660));
    EXPECT_EQ(delegate.windows().activationPolicy(), ActivationPolicy::regular);
}

// Triggers the actions directly rather than through a visible menu, then reads the effect from the
// windows, the settings and the monitor.
TEST_F(AppDelegateTest, MenuItemsReachTheirActions) {
    AppDelegate& delegate = startNormally();
    menuItem("Show Corvane Window")->trigger();
    EXPECT_NE(window(Kind::main), nullptr);
    menuItem("Settings…")->trigger();
    EXPECT_NE(window(Kind::settings), nullptr);
    menuItem("Welcome Screen")->trigger();
    EXPECT_NE(window(Kind::onboarding), nullptr);

    EXPECT_EQ(delegate.model()->settings().mutedUntil(), std::nullopt);
    menuItem("Mute Notifications for 1 Hour")->trigger();
    EXPECT_NE(delegate.model()->settings().mutedUntil(), std::nullopt);
    ASSERT_FALSE(monitor_->rules.empty());
    // The mute must travel on from the settings to the monitor: its newest rules carry the same
    // end time.
    EXPECT_EQ(monitor_->rules.back().mutedUntil, delegate.model()->settings().mutedUntil());

    EXPECT_EQ(menuItem("Settings…")->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(menuItem("Show Corvane Window")->shortcut(), QKeySequence("Ctrl+0"));
    EXPECT_EQ(menuItem("Quit Corvane Pro")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_TRUE(window(Kind::settings)->actions().contains(menuItem("Show Corvane Window")))
        << "the shortcuts work in the windows";

    // The hot key is spelled as the panel spells it; its combination works in the windows.
    QAction* toggle = menuItem("Show or Hide the Marlet");
    EXPECT_EQ(toggle->text(), "Show or Hide the Marlet\tSuper+Shift+A");
    // The text after the tab is only for display, so the menu action has no shortcut. A separate
    // action in the windows carries the combination, which Qt spells with Meta where the menu says
    // Super.
    EXPECT_TRUE(toggle->shortcut().isEmpty());
    const QList<QAction*> windowActions = window(Kind::settings)->actions();
    EXPECT_TRUE(std::any_of(windowActions.begin(), windowActions.end(), [](QAction* action) {
        return action->shortcut() == QKeySequence("Meta+Shift+A");
    }));
}

// Screenshot mode builds no model, so the remaining items must cope with its absence. Quit and
// About are left out of the loop and are not covered by this check.
TEST_F(AppDelegateTest, WithoutAModelTheMenuDoesNothing) {
    AppDelegate& delegate = launchIn(Mode::screenshots);
    const std::unique_ptr<QMenu> menu = delegate.makeMainMenu();
    for (QAction* action : menu->actions()) {
        if (action->text() == "Quit Corvane Pro" || action->text() == "About Corvane Pro") continue;
        action->trigger();
    }
    for (const Kind kind : allCases<Kind>()) EXPECT_EQ(window(kind), nullptr) << rawValue(kind);
    delegate.applicationWillTerminate();
    // The reopen request is still answered with true, although no window opens without a model.
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_EQ(window(Kind::main), nullptr);
    EXPECT_EQ(monitor_->stops, 0);
}

// The first half leaves showMarlet unset and so tests its default. The delegate is then destroyed
// and settled before the second start reads the changed file.
TEST_F(AppDelegateTest, PanelShowsAtStartUnlessSwitchedOff) {
    startNormally();
    EXPECT_TRUE(panelVisible());
    EXPECT_FALSE(panelExpanded());
    delegate_.reset();
    settle();

    seedSettings("showMarlet", false);
    startNormally();
    EXPECT_FALSE(panelVisible());
}

// Each toggle must change both the panel and the saved setting: the menu item turns them off and
// the hot key turns them on again.
TEST_F(AppDelegateTest, MenuItemAndHotKeyToggleThePanel) {
    AppDelegate& delegate = startNormally();
    menuItem("Show or Hide the Marlet")->trigger();
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(delegate.model()->settings().showMarlet());
    // Calling an empty std::function throws, so the handler is checked first. Calling it by hand
    // tests the toggle without a grabbed key.
    ASSERT_TRUE(delegate.hotKey().onPress);
    delegate.hotKey().onPress();
    EXPECT_TRUE(panelVisible());
    EXPECT_TRUE(delegate.model()->settings().showMarlet());
}

TEST_F(AppDelegateTest, PanelControlsOpenTheWindows) {
    AppDelegate& delegate = startNormally();
    delegate.marlet()->handleOpenApp();
    EXPECT_NE(window(Kind::main), nullptr);
    delegate.marlet()->handleOpenSettings();
    EXPECT_NE(window(Kind::settings), nullptr);
}

// The panel is expanded first, so that hiding it has something to collapse. Visibility and
// expansion are separate states, and the setting must follow the first.
TEST_F(AppDelegateTest, HidingThePanelFromTheSettingsCollapsesIt) {
    AppDelegate& delegate = startNormally();
    delegate.marlet()->expand();
    const SettingsActions actions = delegate.makeSettingsActions();
    actions.setMarletVisible(false);
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(panelExpanded());
    EXPECT_FALSE(delegate.model()->settings().showMarlet());
    actions.setMarletVisible(true);
    EXPECT_TRUE(panelVisible());
    EXPECT_TRUE(delegate.model()->settings().showMarlet());
}

TEST_F(AppDelegateTest, TrayItemCarriesTheMenuAndReachesTheDelegate) {
    AppDelegate& delegate = startNormally();
    StatusItemController& item = *delegate.statusItem();
    EXPECT_EQ(item.statusItem().contextMenu(), delegate.mainMenu());

    // The tray item asks for the visibility anew, so its answer changes as soon as its own toggle
    // has hidden the panel.
    EXPECT_TRUE(item.isMarletVisible());
    item.onToggleMarlet();
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(item.isMarletVisible());
    item.onOpenMainWindow();
    EXPECT_NE(window(Kind::main), nullptr);
    item.onOpenSettings();
    EXPECT_NE(window(Kind::settings), nullptr);

    // A right click opens the menu, a left click the popup.
    emit item.statusItem().activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(item.popover().isVisible());
    emit item.statusItem().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(item.popover().isVisible());
}

// Starts with one session of each of four statuses, since the status decides where a click leads.
// The search text is filled in so that tests can tell whether a click cleared it.
class NotificationClickTest : public AppDelegateTest {
protected:
    void SetUp() override {
        startNormally();
        MonitorUpdate update;
        update.sessions = {makeSnapshot("working", Date(300), SessionStatus::working),
                           makeSnapshot("waiting", Date(200), SessionStatus::waiting),
                           makeSnapshot("done", Date(100), SessionStatus::done),
                           makeSnapshot("errored", Date(50), SessionStatus::errored)};
        update.progress = {4, 4, true};
        delegate_->model()->apply(update);
        delegate_->mainState().setSearchText("harbor");
    }
    // The click as the notification server reports it.
    void click(const QString& id) {
        // The identifier joins a prefix to the snapshot's name: the session made as "done" is
        // clicked as "claude:done".
        delegate_->notifications().handleAction(NotificationService::defaultActionIdentifier, id);
    }
};

// Working and waiting sessions are jumped to in click order, and the main window and its section
// stay as they were.
TEST_F(NotificationClickTest, ActiveSessionJumpsAndOpensNoWindow) {
    click("claude:working");
    click("claude:waiting");
    ASSERT_EQ(jumping_->jumps.size(), 2u);
    EXPECT_EQ(jumping_->jumps[0].sessionId, "claude:working");
    EXPECT_EQ(jumping_->jumps[1].sessionId, "claude:waiting");
    EXPECT_EQ(window(Kind::main), nullptr);
    EXPECT_EQ(delegate_->mainState().section(), MainSection::overview);
}

TEST_F(NotificationClickTest, FinishedSessionOpensTheMainWindowOnIt) {
    for (const char* id : {"claude:done", "claude:errored"}) {
        // The click clears the search text, so it is filled again for each session; otherwise the
        // second round would pass without anything being cleared.
        delegate_->mainState().setSearchText("harbor");
        click(id);
        EXPECT_TRUE(jumping_->jumps.empty());
        EXPECT_EQ(delegate_->mainState().section(), MainSection::history);
        EXPECT_EQ(delegate_->mainState().selectedSessionID(), QString(id));
        EXPECT_EQ(delegate_->mainState().searchText(), "");
        ASSERT_NE(window(Kind::main), nullptr);
    }
    // The window is already open from the loop, so another click must reuse it rather than open a
    // second one.
    const QWidget* first = window(Kind::main);
    click("claude:done");
    EXPECT_EQ(window(Kind::main), first);
}

// An identifier that matches no session still opens the main window, but section, selection and
// search text must stay untouched.
TEST_F(NotificationClickTest, UnknownSessionOpensTheMainWindowAsItWas) {
    click("claude:gone");
    EXPECT_NE(window(Kind::main), nullptr);
    EXPECT_EQ(delegate_->mainState().section(), MainSection::overview);
    EXPECT_EQ(delegate_->mainState().selectedSessionID(), std::nullopt);
    EXPECT_EQ(delegate_->mainState().searchText(), "harbor");
}

TEST_F(NotificationClickTest, MuteActionMutesForAnHour) {
    // Muting applies to all notifications, so the action comes without a session identifier.
    delegate_->notifications().handleAction(NotificationService::muteActionIdentifier,
                                            std::nullopt);
    const std::optional<Date> muted = delegate_->model()->settings().mutedUntil();
    ASSERT_TRUE(muted.has_value());
    // The model used the real clock a moment earlier, so the check allows 60 seconds either way:
    // 3540 to 3660 seconds from now passes.
    EXPECT_NEAR(muted->secondsSince1970 - SystemClock().now().secondsSince1970, 3600, 60);
}

// applicationShouldHandleReopen is told whether windows are visible, while reopen() finds that out
// for itself. Both paths are tested.
TEST_F(AppDelegateTest, ReopenOpensTheMainWindowOnlyWithoutVisibleWindows) {
    AppDelegate& delegate = startNormally();
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_EQ(window(Kind::main), nullptr);

    delegate.openSettings();
    delegate.reopen();
    EXPECT_EQ(window(Kind::main), nullptr) << "the settings window is visible";
    delegate.windows().close(Kind::settings);
    settle();

    // The panel is still showing at this point, as it does after a normal start, yet the main
    // window opens. The panel therefore does not count as a visible window here.
    delegate.reopen();
    QWidget* main = window(Kind::main);
    ASSERT_NE(main, nullptr);
    delegate.reopen();
    EXPECT_EQ(window(Kind::main), main);
}

// The count must be exactly one; without a model the same call must leave it at zero.
TEST_F(AppDelegateTest, TerminationStopsAStartedMonitor) {
    AppDelegate& delegate = startNormally();
    delegate.applicationWillTerminate();
    EXPECT_EQ(monitor_->stops, 1);
}

TEST_F(AppDelegateTest, FinishingOnboardingClosesItForGood) {
    AppDelegate& delegate = launchIn(Mode::normal);
    ASSERT_NE(window(Kind::onboarding), nullptr);
    delegate.finishOnboarding();
    settle();
    EXPECT_EQ(window(Kind::onboarding), nullptr);
    EXPECT_TRUE(panelExpanded()) << "the panel shows itself";
    // The panel collapses at 2.5 on the fake clock: it is still expanded after 2.4, and the
    // further 0.1 reaches the limit.
    scheduler_->advance(2.4);
    EXPECT_TRUE(panelExpanded());
    scheduler_->advance(0.1);
    EXPECT_FALSE(panelExpanded());
    EXPECT_TRUE(delegate.model()->settings().hasCompletedOnboarding());
    // Reads the value through a separate QSettings object, so the check covers the store and not
    // just the model's own copy.
    EXPECT_TRUE(QSettings(path("settings.ini"), QSettings::IniFormat)
                    .value("hasCompletedOnboarding")
                    .toBool());
    delegate.showOnboarding();
    EXPECT_NE(window(Kind::onboarding), nullptr) << "the Welcome Screen opens a fresh one";
}

// The actions outlive the delegate here, as they can when a view keeps them. Each must then do
// nothing, and the two requests must drop their callbacks instead of answering.
TEST_F(AppDelegateTest, SettingsActionsDoNothingOnceTheDelegateIsGone) {
    startNormally();
    const SettingsActions actions = delegate_->makeSettingsActions();
    delegate_.reset();
    bool answered = false;
    actions.setMarletVisible(false);
    actions.setHotKeyEnabled(true);
    actions.requestNotifications([&](bool) { answered = true; });
    actions.notificationStatus([&](NotificationService::AuthorizationStatus) { answered = true; });
    actions.showOnboarding();
    settle();
    EXPECT_FALSE(answered);
}

// The fixture's display does not exist, so this checks that the choice is saved, whether or not a
// key can be grabbed.
TEST_F(AppDelegateTest, SettingsActionsChangeTheSettings) {
    AppDelegate& delegate = startNormally();
    const SettingsActions actions = delegate.makeSettingsActions();
    actions.setHotKeyEnabled(true);
    EXPECT_TRUE(delegate.model()->settings().hotKeyEnabled());
    actions.setHotKeyEnabled(false);
    EXPECT_FALSE(delegate.model()->settings().hotKeyEnabled());
    actions.showOnboarding();
    EXPECT_NE(window(Kind::onboarding), nullptr);
}

// Needs a real X server and is skipped where Xvfb cannot start. It does not use startNormally(),
// which would switch the hot key off and hide the default being tested.
TEST_F(AppDelegateTest, HotKeyFollowsTheSetting) {
    testing::XvfbServer xvfb;
    if (xvfb.displayName().isEmpty()) GTEST_SKIP() << xvfb.error().toStdString();
    hotKeyDisplay_ = xvfb.displayName();
    seedSettings("hasCompletedOnboarding", true);
    AppDelegate& delegate = launchIn(Mode::normal);
    EXPECT_TRUE(delegate.hotKey().isRegistered()) << "on by default";

    delegate.setHotKeyEnabled(false);
    EXPECT_FALSE(delegate.hotKey().isRegistered());
    delegate.setHotKeyEnabled(true);
    EXPECT_TRUE(delegate.hotKey().isRegistered());
}

// A working display is provided on purpose: without one the key would be unregistered anyway, and
// the test would not show that the setting is obeyed.
TEST_F(AppDelegateTest, HotKeyOffAtStartIsNotRegistered) {
    testing::XvfbServer xvfb;
    if (xvfb.displayName().isEmpty()) GTEST_SKIP() << xvfb.error().toStdString();
    hotKeyDisplay_ = xvfb.displayName();
    EXPECT_FALSE(startNormally().hotKey().isRegistered());
}

// The demo-scene renderers and the self-test live in other modules.
class LaunchSeamTest : public AppDelegateTest {
protected:
    // Works like launchIn() but with the given seams and an output folder. The seams may capture a
    // test's local variables by reference, so the test has to settle before it returns.
    AppDelegate& launchWith(Mode mode, LaunchSeams seams) {
        AppDelegate::Environment e = environment();
        e.seams = std::move(seams);
        LaunchOptions options = launch(mode);
        // The trailing slash makes the URL name a folder, so that file names resolve inside it.
        // The test expects to receive it in this form.
        options.outputFolder = QUrl::fromLocalFile(path("shots") + '/');
        delegate_ = std::make_unique<AppDelegate>(options, std::move(e));
        delegate_->applicationDidFinishLaunching();
        return *delegate_;
    }
};

// The fake renderer calls done at once with two paths. Each path must become one line of output,
// followed by status 0.
TEST_F(LaunchSeamTest, ScreenshotsPrintEveryFileAndSucceed) {
    QUrl asked;
    LaunchSeams seams;
    seams.renderScreenshots = [&](const QUrl& folder, auto done) {
        asked = folder;
        done({"/shots/a.png", "/shots/b.png"});
    };
    launchWith(Mode::screenshots, seams);
    EXPECT_TRUE(exits_.empty()) << "the job starts on the event loop";
    ::testing::internal::CaptureStdout();
    settle();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "SCREENSHOT: /shots/a.png\nSCREENSHOT: /shots/b.png\n");
    EXPECT_EQ(asked, QUrl::fromLocalFile(path("shots") + '/'));
    EXPECT_EQ(exits_, std::vector<int>{0});
    EXPECT_EQ(delegate_->model(), nullptr);
}

// An empty list counts as a failure: nothing is printed and the status is 1.
TEST_F(LaunchSeamTest, CapturesThatWriteNothingFail) {
    LaunchSeams seams;
    seams.renderCaptures = [](const QUrl&, auto done) { done({}); };
    launchWith(Mode::captures, seams);
    ::testing::internal::CaptureStdout();
    settle();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(exits_, std::vector<int>{1});
}

// Each of these modes relies on a seam, and none is given. The record of exits is cleared in every
// round, so each mode must report exactly one status of its own.
TEST_F(LaunchSeamTest, MissingPartsEndTheirModeWithStatusOne) {
    for (const Mode mode : {Mode::screenshots, Mode::captures, Mode::testMode}) {
        exits_.clear();
        launchWith(mode, {});
        settle();
        EXPECT_EQ(exits_, std::vector<int>{1}) << rawValue(mode);
        EXPECT_EQ(delegate_->model(), nullptr);
    }
}

// Unlike the modes above, this one also must not exit, even after the queue has run, because the
// test process has to go on.
TEST_F(LaunchSeamTest, UnitTestHostStaysInert) {
    AppDelegate& delegate = launchWith(Mode::unitTestHost, {});
    settle();
    EXPECT_EQ(delegate.model(), nullptr);
    EXPECT_EQ(delegate.mainMenu(), nullptr);
    EXPECT_TRUE(exits_.empty());
}

// A runner that records what the delegate asks of it.
class FakeRunner final : public TestModeRunnerInterface {
public:
    struct Calls {
        // The outer optional tells whether the factory was called at all, the inner one whether it
        // was given a URL. A call without a URL would leave the outer one filled and the inner one
        // empty.
        std::optional<std::optional<QUrl>> reportURL;
        std::vector<bool> runs;
        // Taken inside run(), because looking at the model afterwards could not show that it was
        // started before the steps.
        bool modelStartedAtRun = false;
    };
    FakeRunner(std::shared_ptr<Calls> calls, std::function<std::unique_ptr<AppSettings>()> settings,
               AppPaths paths)
        : calls_(std::move(calls)), settings_(std::move(settings)), paths_(std::move(paths)) {}

    std::unique_ptr<AppSettings> makeSettings() override { return settings_(); }
    AppModel::Configuration configuration() const override {
        AppModel::Configuration configuration;
        configuration.paths = paths_;
        // An explicit empty list, which is different from leaving the roots unset.
        configuration.roots = std::vector<WatchedRoot>{};
        // A recognisable value that the test looks for in the model, to prove that this
        // configuration was the one used.
        configuration.tickInterval = 0.25;
        return configuration;
    }
    std::shared_ptr<NotificationSink> recorder() const override { return recorder_; }
    // The label is found later as a child of the test window, so Qt's parent ownership deletes it.
    QWidget* makeView() override { return new QLabel("steps"); }
    // Performs no steps and never exits; it only notes the flag and the model's state at the time
    // of the call.
    void run(AppModel& model, bool exitWhenDone) override {
        calls_->runs.push_back(exitWhenDone);
        calls_->modelStartedAtRun = model.started();
    }

private:
    std::shared_ptr<Calls> calls_;
    std::function<std::unique_ptr<AppSettings>()> settings_;
    AppPaths paths_;
    std::shared_ptr<RecordingNotificationSink> recorder_ =
        std::make_shared<RecordingNotificationSink>();
};

// Runs both variants in full. With exitWhenDone the window must not activate the application and
// the policy is accessory; without it the application is activated and regular.
TEST_F(LaunchSeamTest, TestModeBuildsItsModelAndRunsTheSteps) {
    for (const bool exitWhenDone : {true, false}) {
        auto calls = std::make_shared<FakeRunner::Calls>();
        LaunchSeams seams;
        seams.makeTestModeRunner = [&](const std::optional<QUrl>& reportURL) {
            calls->reportURL = reportURL;
            // Takes the settings factory from a second environment, so the runner's settings use
            // the fixture's file, while its support folder is a different one.
            return std::make_unique<FakeRunner>(calls, environment().makeSettings,
                                                AppPaths{folder_.path("test-support")});
        };
        AppDelegate::Environment e = environment();
        e.seams = seams;
        LaunchOptions options = launch(Mode::testMode);
        options.reportURL = QUrl::fromLocalFile(path("report.json"));
        options.exitWhenDone = exitWhenDone;
        delegate_ = std::make_unique<AppDelegate>(options, std::move(e));
        delegate_->applicationDidFinishLaunching();

        EXPECT_EQ(calls->reportURL, std::optional<QUrl>(QUrl::fromLocalFile(path("report.json"))));
        ASSERT_NE(delegate_->model(), nullptr);
        EXPECT_EQ(delegate_->model()->configuration().tickInterval, 0.25);
        EXPECT_TRUE(delegate_->model()->started());
        EXPECT_TRUE(delegate_->windows().keepsDockIcon);
        EXPECT_EQ(delegate_->windows().activatesApp, !exitWhenDone);
        EXPECT_EQ(delegate_->windows().activationPolicy(),
                  exitWhenDone ? ActivationPolicy::accessory : ActivationPolicy::regular);
        QWidget* testWindow = window(Kind::testMode);
        ASSERT_NE(testWindow, nullptr);
        EXPECT_EQ(testWindow->windowTitle(), "Corvane Pro — Test Mode");
        EXPECT_EQ(testWindow->size(), QSize(460, 420));
        EXPECT_NE(testWindow->findChild<QLabel*>(), nullptr);
        EXPECT_EQ(delegate_->mainMenu() != nullptr, true);
        EXPECT_TRUE(delegate_->marlet()->state().isPinned());
        EXPECT_TRUE(panelExpanded());
        // Onboarding was never marked as done, so a normal start would have opened it; test mode
        // must not.
        EXPECT_EQ(window(Kind::onboarding), nullptr);
        EXPECT_FALSE(delegate_->hotKey().isRegistered());

        EXPECT_TRUE(calls->runs.empty()) << "the run starts on the event loop";
        settle();
        EXPECT_EQ(calls->runs, std::vector<bool>{exitWhenDone});
        EXPECT_TRUE(calls->modelStartedAtRun);
        // Clears away this round's delegate and windows before the next one is built, so the
        // second round cannot find anything left by the first.
        delegate_.reset();
        settle();
    }
}

TEST_F(AppDelegateTest, SettingsOpenOnGeneralWithTheirSixTabs) {
    AppDelegate& delegate = startNormally();
    delegate.openSettings();
    auto* view = findView<SettingsView>(window(Kind::settings));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->tab(), SettingsTab::general);
    QStringList tabs;
    for (const SettingsTab tab : allCases<SettingsTab>()) tabs << view->tabButton(tab)->text();
    EXPECT_EQ(tabs, QStringList({"General", "Notifications", "Folders", "Pricing", "Permissions",
                                 "About"}));
    view->tabButton(SettingsTab::pricing)->click();
    EXPECT_EQ(view->tab(), SettingsTab::pricing);
    delegate.openSettings();
    EXPECT_EQ(view->tab(), SettingsTab::pricing) << "an open window keeps its tab";

    // Closing deletes the view along with its window, so the old pointer must not be used after
    // settle(). The view is looked up again, and the new one starts on the first tab.
    window(Kind::settings)->close();
    settle();
    delegate.openSettings();
    view = findView<SettingsView>(window(Kind::settings));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->tab(), SettingsTab::general);
}

// Runs a fake notification server on a session bus of its own, so the desktop's real one is not
// involved. It is skipped when no bus can be started.
TEST_F(AppDelegateTest, NotificationRowsAskTheDesktopsServer) {
    PrivateSessionBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << bus.error().toStdString();
    FakeNotificationServer server;
    ASSERT_TRUE(server.serveOn(bus.connect("server")));
    // Seeds the same values as startNormally(), which cannot be used because the environment also
    // needs a bus connection.
    seedSettings("hasCompletedOnboarding", true);
    seedSettings("hotKeyEnabled", false);
    AppDelegate::Environment e = environment();
    e.bus = bus.connect("app");
    delegate_ = std::make_unique<AppDelegate>(launch(Mode::normal), e);
    delegate_->applicationDidFinishLaunching();
    delegate_->openSettings();
    auto* settings = findView<SettingsView>(window(Kind::settings));
    settings->setTab(SettingsTab::notifications);
    auto* notifications =
        dynamic_cast<NotificationSettingsView*>(settings->page(SettingsTab::notifications));
    // The answer comes back over the bus, so the test runs the event loop until the status
    // changes, for at most 5000 milliseconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return notifications->status() == NotificationService::AuthorizationStatus::authorized;
        },
        5000));
    auto* button = notifications->findChild<QPushButton*>("notifications-permission-button");
    EXPECT_TRUE(button->isHidden());

    // With the server gone, the permissions page asks afresh and must arrive at denied. Its row
    // then offers another check instead of showing the permission as granted.
    server.stopServing();
    settings->setTab(SettingsTab::permissions);
    auto* permissions =
        dynamic_cast<PermissionsSettingsView*>(settings->page(SettingsTab::permissions));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return permissions->notifications() == NotificationService::AuthorizationStatus::denied;
        },
        5000));
    EXPECT_EQ(permissions->notificationRow()->button()->text(), "Check Again");
    EXPECT_FALSE(permissions->notificationRow()->granted());
}

// Calls refresh() by hand in place of the periodic update, so no real time has to pass.
TEST_F(AppDelegateTest, WindowControlRowAndGuideFollowTheDesktopWithinOneTick) {
    AppDelegate& delegate = startNormally();
    delegate.openSettings();
    auto* settings = findView<SettingsView>(window(Kind::settings));
    settings->setTab(SettingsTab::permissions);
    auto* permissions =
        dynamic_cast<PermissionsSettingsView*>(settings->page(SettingsTab::permissions));
    delegate.showAccessibilityGuide();
    auto* guide = findView<AccessibilityGuideView>(window(Kind::accessibility));
    ASSERT_NE(guide, nullptr);
    EXPECT_FALSE(permissions->windowControlRow()->granted());
    EXPECT_EQ(guide->closeButton()->text(), "Not Now");

    // The views do not notice the change by themselves at this point; both must be refreshed
    // before the row and the button text can differ.
    windowControl_ = true;
    permissions->refresh();
    guide->refresh();
    EXPECT_TRUE(permissions->windowControlRow()->granted());
    EXPECT_EQ(guide->closeButton()->text(), "Done");
    guide->closeButton()->click();
    settle();
    EXPECT_EQ(window(Kind::accessibility), nullptr);

    // The guide is closed and deleted, so opening it again builds a new view. That view must read
    // the current answer at once, without a refresh.
    windowControl_ = false;
    delegate.showAccessibilityGuide();
    guide = findView<AccessibilityGuideView>(window(Kind::accessibility));
    EXPECT_EQ(guide->closeButton()->text(), "Not Now");
    guide->closeButton()->click();
    settle();
    EXPECT_EQ(window(Kind::accessibility), nullptr);
}

TEST_F(AppDelegateTest, ReturnWalksTheWelcomeWindowToItsEnd) {
    AppDelegate& delegate = launchIn(Mode::normal);
    QWidget* welcome = window(Kind::onboarding);
    auto* view = findView<OnboardingView>(welcome);
    ASSERT_NE(view, nullptr);
    // Makes the welcome window the active one before keys are sent, so that handling Return does
    // not depend on a window manager giving it focus.
    QApplication::setActiveWindow(welcome);
    // The first two presses move to steps 1 and 2; the third, below, finishes the onboarding and
    // closes the window.
    for (int step = 1; step <= 2; ++step) {
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_EQ(view->step(), step);
    }
    view->loginSwitch()->click();  // leave the login item alone
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    EXPECT_EQ(window(Kind::onboarding), nullptr);
    EXPECT_TRUE(delegate.model()->settings().hasCompletedOnboarding());
    // The switch was clicked before finishing, so no autostart entry may have been written, not
    // even in the temporary folder.
    EXPECT_FALSE(QFile::exists(path("autostart/c.desktop")));
    EXPECT_TRUE(panelExpanded());
    // Advances the full 2.5 in one go, after which the panel must have collapsed as it does when
    // onboarding is finished directly.
    scheduler_->advance(2.5);
    EXPECT_FALSE(panelExpanded());
}

}  // namespace
}  // namespace corvane
