#pragma once
// Whether the windowing platform the program is about to start with can reach its display, asked
// before Qt is, since Qt aborts the process when it cannot.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

namespace corvane::DisplayProbe {

// False when the platform Qt will load is X11 ("xcb", chosen by `requested`, QT_QPA_PLATFORM,
// "-platform" or by default) and the X display ("-display", else DISPLAY) cannot be opened.
bool platformReachable(const QByteArray& requested, const QProcessEnvironment& environment,
                       const QStringList& arguments);

}  // namespace corvane::DisplayProbe
