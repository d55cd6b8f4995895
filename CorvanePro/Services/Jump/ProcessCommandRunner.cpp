/*
 * Runs one program to its end and returns its standard output, which may be empty. A program not
 * found, a failed start, a timeout, a crash and a non-zero exit code all give the same absent
 * result, so callers can take a present value as success.
 */
#include "CorvanePro/Services/Jump/ProcessCommandRunner.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

namespace corvane {

// A negative timeout becomes 0, as QProcess would take -1 to mean waiting without limit; 5000
// becomes 2000.
ProcessCommandRunner::ProcessCommandRunner(int timeoutMilliseconds)
    : timeout_(std::clamp(timeoutMilliseconds, 0, maximumTimeoutMilliseconds)) {}

std::optional<QByteArray> ProcessCommandRunner::run(const QString& program,
                                                    const QStringList& arguments,
                                                    const QProcessEnvironment& environment) const {
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) return std::nullopt;

    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    // The given variables are laid over this program's own, so PATH and the like remain. With none
    // given, the child simply inherits the environment.
    if (!environment.isEmpty()) {
        QProcessEnvironment merged = QProcessEnvironment::systemEnvironment();
        merged.insert(environment);
        process.setProcessEnvironment(merged);
    }
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);

    // One deadline covers both waits: if starting takes 300 of 2000 ms, 1700 remain for the run.
    const QDeadlineTimer deadline(timeout_);
    process.start();
    if (!process.waitForStarted(int(deadline.remainingTime()))) {
        process.kill();
        process.waitForFinished(-1);
        return std::nullopt;
    }
    if (!process.waitForFinished(int(deadline.remainingTime()))) {
        process.kill();
        // A killed child is reaped at once; waiting here keeps it from outliving the object.
        process.waitForFinished(-1);
        return std::nullopt;
    }
    // The exit code means something only after a normal exit, so the status is checked first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

}  // namespace corvane
