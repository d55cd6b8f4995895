#pragma once
// The welcome window's content: three pages (the agents found, the two notifications, the
// marlet and its hot key with the login item) with page dots, Back and Continue. Finishing
// hands over to onFinish; the view never closes its window itself.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Services/LoginItemService.h"
#include "CorvanePro/Settings/SettingsActions.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace corvane {

class SymbolLabel;
class ToggleSwitch;

// The three capsules under the pages; the current one is long and in the accent colour.
class PageDots : public QWidget {
public:
    explicit PageDots(int count, QWidget* parent = nullptr);
    void setCurrent(int index);
    int current() const { return current_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
    int current_ = 0;
};

class OnboardingView : public QWidget {
public:
    static constexpr int width = 600;
    static constexpr int height = 480;
    static constexpr int lastStep = 2;

    struct AgentEntry {
        AgentKind agent;
        bool found = false;
        std::int64_t count = 0;
    };

    // One entry per agent, in the agents' order: found when a root of that agent exists
    // (switched on or not), with the number of visible sessions of the agent.
    static std::vector<AgentEntry> agentEntries(const AppModel& model);
    // "1 session", "1,250 sessions", "Reading…" while the first indexing runs and nothing was
    // found yet, "Not found".
    static QString entryText(const AgentEntry& entry, bool indexingComplete);
    // "A session has waited for you for 3 minutes".
    static QString waitingTitle(std::int64_t minutes);

    OnboardingView(AppModel& model,
                   std::function<void(SettingsActions::PermissionCompletion)> requestNotifications,
                   std::function<void()> onFinish, std::function<LaunchAtLogin()> loginItem = {},
                   QWidget* parent = nullptr);

    int step() const { return step_; }
    void back();
    // Continue, or on the last page Start Using Corvane.
    void advance();
    void allowNotifications();

    std::optional<bool> notificationsAllowed() const { return notificationsAllowed_; }
    bool openAtLogin() const { return openAtLogin_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* continueButton() const { return continue_; }
    ToggleSwitch* loginSwitch() const { return login_; }
    // The status texts of the agent rows, in the agents' order.
    QStringList agentTexts() const;

private:
    QWidget* makeWelcomePage();
    QWidget* makeNotificationsPage();
    QWidget* makeMarletPage();
    void refreshAgents();
    void refreshNotifications();
    void showStep();

    AppModel& model_;
    std::function<void(SettingsActions::PermissionCompletion)> requestNotifications_;
    std::function<void()> onFinish_;
    std::function<LaunchAtLogin()> loginItem_;
    int step_ = 0;
    std::optional<bool> notificationsAllowed_;
    bool openAtLogin_ = true;

    QStackedWidget* pages_;
    PageDots* dots_;
    QPushButton* back_;
    QPushButton* continue_;
    std::vector<SymbolLabel*> agentStates_;
    QLabel* waitingTitle_ = nullptr;
    QPushButton* allow_ = nullptr;
    SymbolLabel* allowed_ = nullptr;
    ToggleSwitch* login_ = nullptr;
};

}  // namespace corvane
