#pragma once
// The Permissions tab: what window control, terminal tabs, notifications and the summaries'
// folder add, with the live state of window control and notifications. Redrawn every 2 s while
// shown; the notification status is asked again when shown and when the program becomes active.

#include <QString>
#include <QWidget>
#include <functional>

#include "CorvanePro/Components/SecondsWhileShown.h"
#include "CorvanePro/Services/NotificationService.h"
#include "CorvanePro/Settings/FormWidgets.h"
#include "CorvanePro/Settings/SettingsActions.h"

class QPushButton;

namespace corvane {

// A permission's state: its mark, title and explanation, and a button or a note while missing.
class PermissionRow : public QWidget {
public:
    PermissionRow(const QString& title, const QString& explanation, QWidget* parent = nullptr);
    void setGranted(bool granted);
    bool granted() const { return granted_; }
    QString symbol() const;
    // Shown under the explanation while not granted.
    QLabel* note() const { return note_; }
    QPushButton* button() const { return button_; }

private:
    QLabel* mark_;
    QLabel* note_;
    QPushButton* button_;
    bool granted_ = false;
};

class PermissionsSettingsView : public QWidget {
public:
    using AuthorizationStatus = NotificationService::AuthorizationStatus;
    static constexpr int refreshSeconds = 2;

    PermissionsSettingsView(SettingsActions actions, std::function<bool()> isWindowControlAvailable,
                            QWidget* parent = nullptr);

    // Asks whether windows can be raised and draws again.
    void refresh();
    void refreshStatus();

    AuthorizationStatus notifications() const { return notifications_; }
    PermissionRow* windowControlRow() const { return windowControl_; }
    PermissionRow* notificationRow() const { return notificationRow_; }

private:
    SettingsActions actions_;
    std::function<bool()> isWindowControlAvailable_;
    AuthorizationStatus notifications_ = AuthorizationStatus::notDetermined;
    SecondsWhileShown* timeline_;
    PermissionRow* windowControl_;
    PermissionRow* notificationRow_;
};

}  // namespace corvane
