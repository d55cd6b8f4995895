#pragma once
// Posts the monitor's notification intents as desktop notifications
// (org.freedesktop.Notifications over D-Bus) and turns a click on one, or its "Mute for 1 hour"
// action, into a callback on the main thread.

#include <QDBusConnection>
#include <QLatin1StringView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "CorvaneKit/Notifications/NotificationSink.h"
#include "CorvanePro/Style/AppIcon.h"

class QDBusPendingCallWatcher;

namespace corvane {

class NotificationService : public QObject, public NotificationSink {
    Q_OBJECT

public:
    // "Authorized" means a notification server answers on the bus.
    enum class AuthorizationStatus { notDetermined, denied, authorized };

    static constexpr QLatin1StringView muteActionIdentifier{"MUTE_HOUR"};
    static constexpr QLatin1StringView muteActionTitle{"Mute for 1 hour"};
    // The action a server reports when the notification itself is clicked.
    static constexpr QLatin1StringView defaultActionIdentifier{"default"};

    // Talks to the notification server on `bus`; the session bus unless a test passes another.
    explicit NotificationService(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 QObject* parent = nullptr);

    // Posts at once; the first post waits for the server's capabilities. Main thread.
    void deliver(const NotificationIntent& intent) override;
    // "MUTE_HOUR" calls onMute; the default action with a session id calls onOpenSession.
    void handleAction(const QString& action, const std::optional<QString>& sessionID);
    // Both answer on the main thread, and not at all once the service is gone.
    void requestAuthorization(std::function<void(bool granted)> completion);
    void authorizationStatus(std::function<void(AuthorizationStatus status)> completion);

    std::function<void(const QString& sessionID)> onOpenSession;
    std::function<void()> onMute;
    // Sent as the icon of every notification: a name in the icon theme or a file URI.
    QString icon = AppIcon::themeName();

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);
    void serverChanged();

private:
    // What the server's ids stand for: signals are broadcast, and only these are ours.
    struct Posted {
        QString requestID;
        QString sessionID;
        uint serverID = 0;
    };

    void queryCapabilities(std::function<void(bool answered)> done);
    void post(const NotificationIntent& intent);
    void remember(Posted posted);
    const Posted* find(uint serverID) const;

    QDBusConnection bus_;
    std::optional<QStringList> capabilities_;
    std::vector<NotificationIntent> waitingForCapabilities_;
    std::deque<Posted> posted_;
};

}  // namespace corvane
