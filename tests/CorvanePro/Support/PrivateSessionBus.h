#pragma once
// A private D-Bus message bus for a test: its own dbus-daemon (no service activation), stopped
// with the object. `address()` is empty and `error()` says why when it could not start.

#include <QByteArray>
#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/CorvanePro/Support/HelperProcess.h"

namespace corvane::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const QString& address() const { return address_; }
    const QString& error() const { return error_; }
    // A new connection to the bus, closed with the bus.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir folder_;
    HelperProcess daemon_;
    QString address_;
    QString error_;
    QStringList connections_;
};

}  // namespace corvane::testing
