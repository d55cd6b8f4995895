#pragma once
// The application's delegate: follows the launch mode, owns the model, the panel, the tray
// item, the windows and the services, routes the menu's actions and notification clicks, and
// stops the monitor at the end. Main thread only; every callback it hands out holds it weakly.

#include <QAction>
#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QSize>
#include <functional>
#include <memory>

#include "CorvanePro/MainWindow/MainWindowState.h"
#include "CorvanePro/Marlet/MarletController.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Services/HotKeyService.h"
#include "CorvanePro/Services/NotificationService.h"
#include "CorvanePro/Settings/SettingsActions.h"
#include "CorvanePro/Settings/SettingsEnvironment.h"
#include "CorvanePro/Shell/LaunchOptions.h"
#include "CorvanePro/Shell/LaunchSeams.h"
#include "CorvanePro/Shell/WindowManager.h"
#include "CorvanePro/StatusItem/StatusItemController.h"
#include "CorvanePro/Support/Scheduler.h"

class QMenu;

namespace corvane {

class AppDelegate : public QObject {
    Q_OBJECT

public:
    // The world the delegate acts on; tests pass private folders, buses and fakes. The
    // factories and `exit` are required; the rest may stay empty.
    struct Environment {
        // The user's settings in normal mode.
        std::function<std::unique_ptr<AppSettings>()> makeSettings;
        // Where window frames are kept.
        std::function<std::unique_ptr<QSettings>()> makeFrameStore;
        AppPaths paths;
        AppModel::Services modelServices;
        QDBusConnection bus{QString()};
        // Empty: $DISPLAY.
        QByteArray hotKeyDisplay;
        // Null: Qt timers.
        std::shared_ptr<Scheduler> scheduler;
        // Null: the application's screens.
        std::function<std::vector<ScreenInfo>()> screens;
        LaunchSeams seams;
        // What the settings, welcome and guide windows use of the desktop.
        SettingsEnvironment views;
        // Ends the event loop with a status.
        std::function<void(int status)> exit;

        // The user's own settings, folders, session bus and display.
        static Environment standard();
    };

    AppDelegate(LaunchOptions options, Environment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Life cycle.
    void applicationDidFinishLaunching();
    // Stops a started monitor, which saves the index.
    void applicationWillTerminate();
    // Another start of the program while this one runs. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // A reopen, with the visible windows as they are now.
    void reopen();

    void startNormal();
    void startTestMode();
    void runScreenshots(const QUrl& folder);
    void runCaptures(const QUrl& folder);

    // The menu of the tray item and the shortcuts of the windows.
    std::unique_ptr<QMenu> makeMainMenu();
    void openMainWindow();
    void openSettings();
    void showOnboarding();
    void toggleMarlet();
    void muteForOneHour();

    void installMarletAndStatusItem(AppModel& model);
    // A click on a notification of this session (its record key).
    void openSession(const QString& id);
    void showAccessibilityGuide();
    void closeAccessibilityGuide();
    void finishOnboarding();

    SettingsActions makeSettingsActions();
    void setMarletVisible(bool visible);
    void setHotKeyEnabled(bool enabled);
    void requestNotificationPermission(SettingsActions::PermissionCompletion completion);
    void fetchNotificationStatus(SettingsActions::StatusCompletion completion);

    const LaunchOptions& options() const { return options_; }
    AppModel* model() const { return model_.get(); }
    MarletController* marlet() const { return marlet_.get(); }
    StatusItemController* statusItem() const { return statusItem_.get(); }
    WindowManager& windows() { return windows_; }
    HotKeyService& hotKey() { return hotKey_; }
    NotificationService& notifications() const { return *notifications_; }
    MainWindowState& mainState() { return mainState_; }
    // Absent before a start-up installed it.
    QMenu* mainMenu() const { return mainMenu_.get(); }

private:
    void show(WindowManager::Kind kind, const QString& title, bool resizable, QSize size,
              const WindowManager::ContentFactory& content = {});
    void runScenes(const SceneRenderer& renderer, const QUrl& folder, const char* linePrefix,
                   const char* modeName);
    void unavailable(const char* modeName);
    void showAbout();

    const LaunchOptions options_;
    Environment environment_;
    std::shared_ptr<Scheduler> scheduler_;
    std::unique_ptr<QSettings> frames_;
    std::shared_ptr<NotificationService> notifications_;
    MainWindowState mainState_;
    std::unique_ptr<TestModeRunnerInterface> testRunner_;
    std::unique_ptr<QMenu> mainMenu_;
    // The hot key's combination inside the program's windows, for when the hot key is off.
    QAction toggleMarletKey_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MarletController> marlet_;
    std::unique_ptr<StatusItemController> statusItem_;
    // Windows hold views over the model and the states above, so they go first.
    WindowManager windows_;
    HotKeyService hotKey_;
};

}  // namespace corvane
