/*
 * Starts the program in the mode the launch options give and connects the model, the windows, the
 * marlet, the tray item, the hot key and the notifications. Only the normal and test modes create
 * model_; actions that need it return at once while it is null. Both modes make the menu and the
 * model before installMarletAndStatusItem() and start the model after it. Windows kept by windows_
 * open through show(), which gives them the menu's shortcuts. Callbacks kept by services and views
 * hold a QPointer to the delegate, so they do nothing once it is gone.
 */
#include "CorvanePro/Shell/AppDelegate.h"

#include "CorvanePro/MainWindow/MainView.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>

#include "CorvaneKit/Model/SessionStatus.h"
#include "CorvanePro/Marlet/MarletPanel.h"
#include "CorvanePro/Marlet/MarletState.h"
#include "CorvanePro/Onboarding/AccessibilityGuideView.h"
#include "CorvanePro/Onboarding/OnboardingView.h"
#include "CorvanePro/Settings/SettingsView.h"
#include "CorvanePro/Shell/AboutBox.h"
#include "CorvanePro/Style/AppIcon.h"

namespace corvane {
namespace {

using Kind = WindowManager::Kind;

constexpr double onboardingCollapseDelay = 2.5;

}  // namespace

// Settings and frame store are given as factories, so neither is opened here: the constructor
// calls makeFrameStore, and only a normal start calls makeSettings.
AppDelegate::Environment AppDelegate::Environment::standard() {
    Environment environment;
    environment.makeSettings = [] { return AppSettings::standard(); };
    environment.makeFrameStore = [] {
        return std::make_unique<QSettings>(AppSettings::settingsFolder() + u'/' +
                                               AppSettings::applicationName +
                                               QStringLiteral(".ini"),
                                           QSettings::IniFormat);
    };
    environment.paths = AppPaths::standard();
    environment.bus = QDBusConnection::sessionBus();
    environment.exit = [](int status) { QCoreApplication::exit(status); };
    return environment;
}

// windows_ is built from *frames_, so frames_ must be declared before it: members are initialised
// in the order of declaration, not in the order written here. The scheduler, the given one or a
// QtScheduler, also goes to the marlet controller, so a test that supplies one steers both the
// marlet and the delay after onboarding.
AppDelegate::AppDelegate(LaunchOptions options, Environment environment, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      environment_(std::move(environment)),
      scheduler_(environment_.scheduler ? environment_.scheduler : std::make_shared<QtScheduler>()),
      frames_(environment_.makeFrameStore()),
      notifications_(std::make_shared<NotificationService>(environment_.bus)),
      windows_(*frames_),
      hotKey_(environment_.hotKeyDisplay) {
    // Super is Qt's Meta.
    toggleMarletKey_.setShortcut(QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_A));
    // A QAction's shortcut works only through widgets the action was added to, which show() does
    // for each window. hotKey_ is the separate way to the same toggle.
    connect(&toggleMarletKey_, &QAction::triggered, this, &AppDelegate::toggleMarlet);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    switch (options_.mode) {
        case LaunchOptions::Mode::screenshots:
            // The zero timer puts the work off until the event loop runs, because
            // QCoreApplication::exit() does nothing before that.
            QTimer::singleShot(0, this, [this] { runScreenshots(options_.outputFolder); });
            return;
        case LaunchOptions::Mode::captures:
            QTimer::singleShot(0, this, [this] { runCaptures(options_.outputFolder); });
            return;
        case LaunchOptions::Mode::normal:
            startNormal();
            return;
        case LaunchOptions::Mode::testMode:
            startTestMode();
            return;
        // Nothing is started, so model_ and marlet_ stay null and the actions that check them do
        // nothing.
        case LaunchOptions::Mode::unitTestHost:
            return;
    }
}

void AppDelegate::applicationWillTerminate() {
    // A mode without a model, or a quit before the model was started, leaves no monitor to stop.
    if (model_ && model_->started()) model_->monitor().stop();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows && model_) openMainWindow();
    return true;
}

void AppDelegate::reopen() {
    bool visible = false;
    // Only windows kept by windows_ count. With nothing but the About box or the marlet on screen,
    // visible stays false and the main window opens.
    for (const Kind kind : allCases<Kind>()) {
        const QWidget* window = windows_.window(kind);
        visible = visible || (window && window->isVisible());
    }
    applicationShouldHandleReopen(visible);
}

void AppDelegate::startNormal() {
    windows_.setActivationPolicy(ActivationPolicy::accessory);
    mainMenu_ = makeMainMenu();
    std::unique_ptr<AppSettings> settings = environment_.makeSettings();
    // The notification service answers clicks and the "Mute for 1 hour" action from its
    // creation on; the desktop needs no category registered beforehand.

    AppModel::Configuration configuration;
    configuration.paths = environment_.paths;
    // The settings move into the model here and are reached through model_->settings() from now
    // on.
    model_ = std::make_unique<AppModel>(std::move(settings), std::move(configuration),
                                        notifications_, environment_.modelServices);

    // A notification server reads the icon from a file: the theme's, or a copy of ours.
    if (QString icon = AppIcon::fileURI(QString::fromStdString(environment_.paths.supportFolder));
        !icon.isEmpty()) {
        // Without an icon file the URI is empty and the service keeps the icon it had.
        notifications_->icon = std::move(icon);
    }

    // The model shares notifications_, so the service is not tied to this delegate's lifetime. The
    // callbacks therefore hold a QPointer instead of a bare this.
    const QPointer self(this);
    notifications_->onOpenSession = [self](const QString& id) {
        if (self) self->openSession(id);
    };
    notifications_->onMute = [self] {
        if (self && self->model_) self->model_->muteForOneHour();
    };
    model_->setOnAccessibilityGuideNeeded([self] {
        if (self) self->showAccessibilityGuide();
    });

    // The guide callback, the marlet and the tray item are in place before start(), so they are
    // there for whatever the model does first. This call also sets hotKey_.onPress, so the key has
    // its handler by the time it is registered below.
    installMarletAndStatusItem(*model_);
    model_->start();
    if (model_->settings().hotKeyEnabled()) hotKey_.registerHotKey(HotKeyService::panelHotKey);
    // The welcome window comes up at each normal start until the completed flag is set, which
    // finishOnboarding() does.
    if (model_ && !model_->settings().hasCompletedOnboarding()) showOnboarding();
}

void AppDelegate::startTestMode() {
    if (!environment_.seams.makeTestModeRunner) {
        unavailable("test mode");
        return;
    }
    // The runner takes the place of the environment's settings factory and paths, and its recorder
    // fills the position that notifications_ has in a normal start.
    testRunner_ = environment_.seams.makeTestModeRunner(options_.reportURL);
    std::unique_ptr<AppSettings> settings = testRunner_->makeSettings();
    AppModel::Configuration configuration = testRunner_->configuration();
    model_ = std::make_unique<AppModel>(std::move(settings), std::move(configuration),
                                        testRunner_->recorder(), environment_.modelServices);
    // A run that exits when done stays an accessory and, through activatesApp below, does not
    // activate the program. A run that stays open becomes a regular program.
    windows_.setActivationPolicy(options_.exitWhenDone ? ActivationPolicy::accessory
                                                       : ActivationPolicy::regular);
    mainMenu_ = makeMainMenu();
    installMarletAndStatusItem(*model_);
    // marlet_ exists only from the install call above on.
    marlet_->state().setPinned(true);
    marlet_->expand();
    // Both flags are set before show(), so that the test window already opens under them.
    windows_.keepsDockIcon = true;
    windows_.activatesApp = !options_.exitWhenDone;
    // The factory holds a bare pointer to the runner, so testRunner_ must live for as long as the
    // factory can be called.
    show(Kind::testMode, QStringLiteral("Corvane Pro — Test Mode"), false, QSize(460, 420),
         [runner = testRunner_.get()] { return runner->makeView(); });
    model_->start();
    // The run begins when the event loop next turns, after this function has returned. With this
    // as the context object, the timer does not fire once the delegate is destroyed.
    QTimer::singleShot(0, this, [this] { testRunner_->run(*model_, options_.exitWhenDone); });
}

void AppDelegate::runScreenshots(const QUrl& folder) {
    runScenes(environment_.seams.renderScreenshots, folder, "SCREENSHOT: ", "screenshot mode");
}

void AppDelegate::runCaptures(const QUrl& folder) {
    runScenes(environment_.seams.renderCaptures, folder, "CAPTURE: ", "capture mode");
}

// Shared by both picture modes. Each finished file becomes one line of standard output, such as
// "CAPTURE: a.png", and the exit status is 0 with at least one file and 1 with none.
void AppDelegate::runScenes(const SceneRenderer& renderer, const QUrl& folder,
                            const char* linePrefix, const char* modeName) {
    if (!renderer) {
        unavailable(modeName);
        return;
    }
    const QPointer self(this);
    // The callback may run after this function has returned, so it captures by value. linePrefix
    // is a bare pointer, which holds because both callers pass string literals.
    renderer(folder, [self, linePrefix](const QStringList& files) {
        for (const QString& file : files) {
            std::fprintf(stdout, "%s%s\n", linePrefix, file.toUtf8().constData());
        }
        // Flushed before the exit is asked for, so a program reading through a pipe gets the whole
        // list.
        std::fflush(stdout);
        if (self) self->environment_.exit(files.isEmpty() ? 1 : 0);
    });
}

void AppDelegate::unavailable(const char* modeName) {
    // Goes to standard error, which keeps standard output for the file lines alone.
    std::fprintf(stderr, "Corvane Pro: %s is not part of this build.\n", modeName);
    environment_.exit(1);
}

// The caller owns the menu and has to keep it: the tray item gets only a bare pointer, and the
// windows borrow its actions.
std::unique_ptr<QMenu> AppDelegate::makeMainMenu() {
    auto menu = std::make_unique<QMenu>(QStringLiteral("Corvane Pro"));
    // The action is a member function without parameters, so the checked flag that triggered
    // carries is dropped.
    const auto add = [this, &menu](const QString& title, const QKeySequence& key,
                                   void (AppDelegate::*action)()) {
        QAction* item = menu->addAction(title);
        item->setShortcut(key);
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    add(QStringLiteral("Show Corvane Window"), QKeySequence(Qt::CTRL | Qt::Key_0),
        &AppDelegate::openMainWindow);
    // The key is named as everywhere else; Qt would spell it "Meta+Shift+A" here and a tray's
    // exported menu "Shift+Super+A", so the combination itself lives on a window action.
    add(QStringLiteral("Show or Hide the Marlet\t") + HotKeyService::panelHotKeyText, {},
        &AppDelegate::toggleMarlet);
    add(QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        &AppDelegate::openSettings);
    menu->addSeparator();
    add(QStringLiteral("Mute Notifications for 1 Hour"), {}, &AppDelegate::muteForOneHour);
    menu->addSeparator();
    add(QStringLiteral("Welcome Screen"), {}, &AppDelegate::showOnboarding);
    add(QStringLiteral("About Corvane Pro"), {}, &AppDelegate::showAbout);
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Corvane Pro"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Queued, so quit() runs from the event loop after the menu has finished handling the click.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return menu;
}

// The box is kept outside windows_ and has no parent. It is not modal, each call makes a new one,
// and closing it deletes it.
void AppDelegate::showAbout() {
    auto* about = new AboutBox;
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
}

// The windows open with their frame and title; their views fill them as those come.
void AppDelegate::openMainWindow() {
    if (!model_) return;
    // mainState_ belongs to the delegate and not to the view, so openSession() can choose a
    // session before the window is built.
    show(Kind::main, QStringLiteral("Corvane Pro"), true, QSize(1180, 740),
         [this] { return new MainView(*model_, mainState_); });
}

void AppDelegate::openSettings() {
    if (!model_) return;
    show(Kind::settings, QStringLiteral("Corvane Pro Settings"), false,
         QSize(SettingsView::width, SettingsView::height), [this]() -> QWidget* {
             // The views are passed as they are, with empty parts allowed, because SettingsView
             // resolves them itself.
             return new SettingsView(*model_, makeSettingsActions(), environment_.views);
         });
}

void AppDelegate::showOnboarding() {
    if (!model_) return;
    show(Kind::onboarding, QStringLiteral("Welcome to Corvane"), false,
         QSize(OnboardingView::width, OnboardingView::height), [this]() -> QWidget* {
             const QPointer self(this);
             // The view gets callbacks instead of the delegate. If the delegate is gone, the
             // permission completion is dropped without being called.
             return new OnboardingView(
                 *model_,
                 [self](SettingsActions::PermissionCompletion completion) {
                     if (self) self->requestNotificationPermission(std::move(completion));
                 },
                 [self] {
                     if (self) self->finishOnboarding();
                 },
                 environment_.views.loginItem);
         });
}

// Needs no model, unlike the main, settings and welcome windows, so there is no check here.
void AppDelegate::showAccessibilityGuide() {
    show(Kind::accessibility, QStringLiteral("Jump to Sessions"), false,
         QSize(AccessibilityGuideView::width, AccessibilityGuideView::height),
         [this]() -> QWidget* {
             const QPointer self(this);
             // The guide takes a single callback out of the environment, so the environment is
             // resolved first; otherwise an empty part would reach it as a function that cannot be
             // called.
             return new AccessibilityGuideView(
                 [self] {
                     if (self) self->closeAccessibilityGuide();
                 },
                 environment_.views.resolved().isWindowControlAvailable);
         });
}

void AppDelegate::closeAccessibilityGuide() { windows_.close(Kind::accessibility); }

void AppDelegate::show(Kind kind, const QString& title, bool resizable, QSize size,
                       const WindowManager::ContentFactory& content) {
    windows_.show(kind, title, resizable, size, content);
    // The menu's shortcuts work in every window of the program.
    QWidget* window = windows_.window(kind);
    // The window can be looked up only after windows_.show(), and the lookup may still give null.
    // A widget holds an action once however often it is added, so showing a window again does not
    // double its shortcuts.
    if (window && mainMenu_) window->addActions(mainMenu_->actions());
    if (window) window->addAction(&toggleMarletKey_);
}

void AppDelegate::toggleMarlet() {
    if (marlet_) marlet_->toggle();
}

void AppDelegate::muteForOneHour() {
    if (model_) model_->muteForOneHour();
}

// Used by the normal and the test start. mainMenu_ must be made before this call, or the tray item
// is left without a menu. The callbacks look up marlet_ and the windows when they are called, not
// now.
void AppDelegate::installMarletAndStatusItem(AppModel& model) {
    const QPointer self(this);
    marlet_ = std::make_unique<MarletController>(
        model, MarletController::Environment{scheduler_, environment_.screens});
    marlet_->onOpenMainWindow = [self] {
        if (self) self->openMainWindow();
    };
    marlet_->onOpenSettings = [self] {
        if (self) self->openSettings();
    };
    // With the setting off the controller is still made but its panel is not brought up, so
    // setMarletVisible() can show it later without building anything.
    if (model.settings().showMarlet()) {
        marlet_->refreshScreen();
        marlet_->panel().orderFront();
    }

    statusItem_ = std::make_unique<StatusItemController>(model);
    statusItem_->onOpenMainWindow = [self] {
        if (self) self->openMainWindow();
    };
    statusItem_->onOpenSettings = [self] {
        if (self) self->openSettings();
    };
    statusItem_->onToggleMarlet = [self] {
        if (self) self->toggleMarlet();
    };
    statusItem_->isMarletVisible = [self] {
        return self && self->marlet_ && self->marlet_->panel().isVisible();
    };
    // The main menu lives on the item: the tray is where this program's menu is reached.
    if (mainMenu_) statusItem_->statusItem().setContextMenu(mainMenu_.get());

    // Setting the handler does not grab the key. Only a normal start with the setting on, or
    // setHotKeyEnabled(true), registers it.
    hotKey_.onPress = [self] {
        if (self) self->toggleMarlet();
    };
}

// An active session is jumped to and no window of this program opens. A known session that is no
// longer active is chosen in the main window, and an unknown id just opens that window.
void AppDelegate::openSession(const QString& id) {
    if (!model_) return;
    const std::optional<SessionSnapshot> session = model_->session(id.toStdString());
    if (session && isActive(session->status)) {
        model_->jump(*session);
        return;
    }
    if (session) mainState_.showSession(id);
    openMainWindow();
}

void AppDelegate::finishOnboarding() {
    // Stored before the window closes, and also when there is no marlet to present.
    if (model_) model_->settings().setHasCompletedOnboarding(true);
    windows_.close(Kind::onboarding);
    if (!marlet_) return;
    marlet_->expand();
    const QPointer self(this);
    // The marlet opens at once and collapses after the delay. The delegate or the marlet may be
    // gone by then, so both are checked when the callback runs.
    scheduler_->schedule(onboardingCollapseDelay, [self] {
        if (self && self->marlet_) self->marlet_->collapse();
    });
}

// Fills every callback of the struct, so the views can call each one without testing it first.
SettingsActions AppDelegate::makeSettingsActions() {
    const QPointer self(this);
    SettingsActions actions;
    actions.setMarletVisible = [self](bool visible) {
        if (self) self->setMarletVisible(visible);
    };
    actions.setHotKeyEnabled = [self](bool enabled) {
        if (self) self->setHotKeyEnabled(enabled);
    };
    actions.requestNotifications = [self](SettingsActions::PermissionCompletion completion) {
        if (self) self->requestNotificationPermission(std::move(completion));
    };
    actions.notificationStatus = [self](SettingsActions::StatusCompletion completion) {
        if (self) self->fetchNotificationStatus(std::move(completion));
    };
    actions.showOnboarding = [self] {
        if (self) self->showOnboarding();
    };
    // Asks for the key's present state, not the stored setting. It is false as well when the
    // delegate is gone.
    actions.isHotKeyRegistered = [self] { return self && self->hotKey_.isRegistered(); };
    return actions;
}

void AppDelegate::setMarletVisible(bool visible) {
    if (!model_) return;
    // The choice is stored even while there is no marlet; installMarletAndStatusItem() reads it
    // when it makes one.
    model_->settings().setShowMarlet(visible);
    if (!marlet_) return;
    if (visible) {
        marlet_->refreshScreen();
        marlet_->panel().orderFront();
    } else {
        // Collapsed before it is hidden, so it does not come back expanded when it is shown again.
        marlet_->collapse();
        marlet_->panel().orderOut();
    }
}

void AppDelegate::setHotKeyEnabled(bool enabled) {
    if (!model_) return;
    // Stores what the user wants, which can differ from what holds: with the key grabbed by
    // another program the setting stays on while isHotKeyRegistered tells the real state.
    model_->settings().setHotKeyEnabled(enabled);
    if (enabled) {
        hotKey_.registerHotKey(HotKeyService::panelHotKey);
    } else {
        hotKey_.unregister();
    }
}

// notifications_ is made in the constructor, so this and the status query below need no model.
void AppDelegate::requestNotificationPermission(SettingsActions::PermissionCompletion completion) {
    notifications_->requestAuthorization(std::move(completion));
}

void AppDelegate::fetchNotificationStatus(SettingsActions::StatusCompletion completion) {
    notifications_->authorizationStatus(std::move(completion));
}

}  // namespace corvane
