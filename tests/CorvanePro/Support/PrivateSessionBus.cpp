/*
 * Runs a dbus-daemon from a configuration written into a temporary folder and hands out named
 * connections to it. The constructor writes the file, starts the daemon and reads the bus address
 * from its output; connections use that address, so they need a bus that came up.
 */
#include "tests/CorvanePro/Support/PrivateSessionBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

namespace corvane::testing {
namespace {

// The session bus's rules without its service folders, so nothing real is ever activated.
constexpr char config[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    const QString configPath = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QString::fromLatin1(config).arg(folder_.path()).toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write ") + configPath;
        return;
    }
    // Closing flushes QFile's buffer, so the daemon finds the complete text when it reads the
    // file.
    file.close();
    // With --nofork the daemon stays the direct child of this process, so ending the child ends
    // the bus.
    daemon_.start(program, {QStringLiteral("--config-file=") + configPath,
                            QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    if (!daemon_.waitForStarted(5000)) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return;
    }
    const QDeadlineTimer deadline(15000);
    QByteArray output;
    // The address may arrive in pieces, so output is gathered until a whole line is there, the
    // daemon exits or 15 seconds have passed.
    while (!output.contains('\n') && daemon_.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        daemon_.waitForReadyRead(int(deadline.remainingTime()));
        output += daemon_.readAllStandardOutput();
    }
    if (!output.contains('\n')) {
        error_ = QStringLiteral("dbus-daemon gave no address: ") +
                 QString::fromLocal8Bit(daemon_.readAllStandardError().trimmed());
        return;
    }
    address_ = QString::fromUtf8(output.left(output.indexOf('\n')).trimmed());
}

PrivateSessionBus::~PrivateSessionBus() {
    // Qt keeps connections by name beyond this object, so they are closed here, while the daemon
    // still runs. The members then go in reverse order: the daemon stops before its folder is
    // removed.
    for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
}

QDBusConnection PrivateSessionBus::connect(const QString& name) {
    connections_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

}  // namespace corvane::testing
