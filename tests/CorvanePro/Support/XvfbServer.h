#pragma once
// A private X server for a test: Xvfb on a display number it picks itself, stopped with the
// object. `displayName()` is empty and `error()` says why when it could not start.

#include <QByteArray>
#include <QString>

#include "tests/CorvanePro/Support/HelperProcess.h"

namespace corvane::testing {

class XvfbServer {
public:
    XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const QByteArray& displayName() const { return displayName_; }
    const QString& error() const { return error_; }

private:
    HelperProcess process_;
    QByteArray displayName_;
    QString error_;
};

}  // namespace corvane::testing
