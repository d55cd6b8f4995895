#pragma once
// A notification server for tests, served on a bus connection of its own: it records every
// Notify call and emits the server's signals on demand.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace corvane::testing {

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification {
        QString appName;
        uint replacesID = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0;
    };

    // Takes the name org.freedesktop.Notifications on `bus`; false when it could not.
    bool serveOn(QDBusConnection bus);
    void stopServing();

    QStringList capabilities{"actions", "body"};
    std::vector<Notification> notifications;

    void invokeAction(uint id, const QString& action) { emit ActionInvoked(id, action); }
    void close(uint id) { emit NotificationClosed(id, 2); }

public slots:
    uint Notify(const QString& appName, uint replacesID, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities() { return capabilities; }

signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_{QString()};
    uint nextID_ = 1;
};

}  // namespace corvane::testing
