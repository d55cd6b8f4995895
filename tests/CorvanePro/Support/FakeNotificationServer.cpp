/*
 * Serves the freedesktop notification interface from a test object and keeps each Notify call in a
 * list that the test reads afterwards.
 */
#include "tests/CorvanePro/Support/FakeNotificationServer.h"

namespace corvane::testing {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

bool FakeNotificationServer::serveOn(QDBusConnection bus) {
    bus_ = bus;
    // The object goes up before the name, so a client that sees the name taken already finds the
    // object behind it.
    return bus_.registerObject(
               path, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus_.registerService(service);
}

void FakeNotificationServer::stopServing() {
    bus_.unregisterService(service);
    bus_.unregisterObject(path);
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesID, const QString& appIcon,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints,
                                    int expireTimeout) {
    // A non-zero replacesID comes back as the id and leaves the counter alone: calls with 0, 1, 0
    // return 1, 1, 2.
    const uint id = replacesID != 0 ? replacesID : nextID_++;
    notifications.push_back(
        {appName, replacesID, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

}  // namespace corvane::testing
