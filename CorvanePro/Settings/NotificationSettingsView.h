#pragma once
// The Notifications tab: the two kinds of notification, the waiting threshold, the one-hour
// mute and whether the desktop lets the program notify. Every stored change is followed by one
// AppModel::pushRules(). Redrawn every 5 s while shown.

#include <QString>
#include <QWidget>
#include <cstdint>

#include "CorvanePro/Components/SecondsWhileShown.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Services/NotificationService.h"
#include "CorvanePro/Settings/FormWidgets.h"
#include "CorvanePro/Settings/SettingsActions.h"

class QPushButton;

namespace corvane {

// The threshold's − and + buttons.
class MinuteStepper : public QWidget {
public:
    explicit MinuteStepper(QWidget* parent = nullptr);
    QPushButton* minus() const { return minus_; }
    QPushButton* plus() const { return plus_; }

private:
    QPushButton* minus_;
    QPushButton* plus_;
};

class NotificationSettingsView : public QWidget {
public:
    using AuthorizationStatus = NotificationService::AuthorizationStatus;
    static constexpr std::int64_t minimumThreshold = 1;
    static constexpr std::int64_t maximumThreshold = 60;
    static constexpr int refreshSeconds = 5;

    static std::int64_t clampedThreshold(std::int64_t minutes);
    // "When a session has waited for input for more than 3 minutes" ("1 minute").
    static QString waitingLabel(std::int64_t minutes);
    // "Muted until 10:24 AM".
    static QString mutedText(Date mutedUntil);

    NotificationSettingsView(AppModel& model, SettingsActions actions, QWidget* parent = nullptr);

    // Draws again at the model's current time.
    void refresh();
    // Asks for the authorization status and shows its answer.
    void refreshStatus();
    void stepThreshold(int delta);

    AuthorizationStatus status() const { return status_; }

private:
    void storeThreshold(std::int64_t minutes);
    void allowNotifications();

    AppModel& model_;
    SettingsActions actions_;
    AuthorizationStatus status_ = AuthorizationStatus::notDetermined;
    SecondsWhileShown* timeline_;

    ToggleSwitch* onFinish_;
    ToggleSwitch* onWaiting_;
    QLabel* waitingText_;
    MinuteStepper* stepper_;
    SymbolLabel* quiet_;
    QPushButton* muteButton_;
    SymbolLabel* permission_;
    QPushButton* permissionButton_;
};

}  // namespace corvane
