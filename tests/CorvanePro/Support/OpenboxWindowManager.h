#pragma once
// Openbox as the EWMH window manager of a test's X server, stopped with the object.
// `isRunning()` is false and `error()` says why when it could not start or take over.

#include <QByteArray>
#include <QString>

#include "tests/CorvanePro/Support/HelperProcess.h"

namespace corvane::testing {

class OpenboxWindowManager {
public:
    explicit OpenboxWindowManager(const QByteArray& displayName);
    OpenboxWindowManager(const OpenboxWindowManager&) = delete;
    OpenboxWindowManager& operator=(const OpenboxWindowManager&) = delete;

    bool isRunning() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

private:
    HelperProcess process_;
    QString error_;
};

}  // namespace corvane::testing
