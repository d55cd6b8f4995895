#pragma once
// Runs external commands with QProcess: an argument vector, no shell, no standard input, and a
// deadline of at most two seconds after which the command is killed. Blocks its caller, so the
// jump calls it off the main thread.

#include "CorvanePro/Services/Jump/DesktopLayer.h"

namespace corvane {

class ProcessCommandRunner final : public CommandRunner {
public:
    static constexpr int maximumTimeoutMilliseconds = 2000;

    // A longer timeout is cut to the maximum.
    explicit ProcessCommandRunner(int timeoutMilliseconds = maximumTimeoutMilliseconds);

    std::optional<QByteArray> run(
        const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment()) const override;

    int timeoutMilliseconds() const { return timeout_; }

private:
    int timeout_;
};

}  // namespace corvane
