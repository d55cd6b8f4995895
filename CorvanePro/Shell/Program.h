#pragma once
// The program's entry: the launch options, the windowing platform, one running program per user,
// the termination signals, the application delegate and the event loop.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

#include "CorvanePro/Shell/AppDelegate.h"
#include "CorvanePro/Shell/LaunchOptions.h"

namespace corvane {

// The Qt platform to ask for when the user chose none (QT_QPA_PLATFORM or "-platform"): "xcb" for
// the modes that show windows on the desktop, "offscreen" for the renders; else empty, which
// leaves the choice to Qt.
QByteArray requestedPlatform(LaunchOptions::Mode mode, const QProcessEnvironment& environment,
                             const QStringList& arguments);

// Runs the program; answers the process's exit status. `seams` supplies the parts of the launch
// modes that live in other modules (left empty, those modes report that they are missing).
int runProgram(int argc, char** argv, LaunchSeams seams);

}  // namespace corvane
