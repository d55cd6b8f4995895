#include "tests/CorvanePro/Support/XvfbServer.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace corvane::testing {

XvfbServer::XvfbServer() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("Xvfb is not installed");
        return;
    }
    // -displayfd: the server picks a free display number and writes it once it accepts
    // connections, so neither a guessed number nor a poll for its socket is needed.
    process_.start(program, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("Xvfb did not start: ") + process_.errorString();
        return;
    }
    const QDeadlineTimer deadline(15000);
    QByteArray output;
    while (!output.contains('\n') && process_.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        process_.waitForReadyRead(int(deadline.remainingTime()));
        output += process_.readAllStandardOutput();
    }
    const QByteArray number = output.trimmed();
    if (!output.contains('\n') || number.isEmpty()) {
        error_ = QStringLiteral("Xvfb gave no display number: ") +
                 QString::fromLocal8Bit(process_.readAllStandardError().trimmed());
        return;
    }
    displayName_ = ':' + number;
}

}  // namespace corvane::testing
