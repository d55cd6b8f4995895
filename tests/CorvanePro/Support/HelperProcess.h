#pragma once
// A helper program a test runs beside it (Xvfb, dbus-daemon, openbox): asked to end when its
// owner goes, killed when it has not ended within five seconds.

#include <QProcess>

namespace corvane::testing {

class HelperProcess : public QProcess {
public:
    using QProcess::QProcess;
    ~HelperProcess() override {
        if (state() == QProcess::NotRunning) return;
        terminate();
        if (!waitForFinished(5000)) {
            kill();
            waitForFinished(5000);
        }
    }
};

}  // namespace corvane::testing
