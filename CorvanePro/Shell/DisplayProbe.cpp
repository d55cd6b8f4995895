/*
 * Works out which platform plugin Qt is going to load and, when that is X11, makes a trial
 * connection to the X server. The platform name is settled first and the display name second, each
 * from the command line before the environment. Every platform other than xcb counts as reachable
 * without a test.
 */
#include "CorvanePro/Shell/DisplayProbe.h"

#include <xcb/xcb.h>

#include <optional>

namespace corvane::DisplayProbe {
namespace {

// The value of a Qt option given as "-name value", "--name value" or "-name=value".
std::optional<QString> qtOptionValue(const QString& name, const QStringList& arguments) {
    // Index 0 is the program path, so the search starts at 1. Both "-display :1" and "-display=:1"
    // yield ":1", and the first match in the list wins.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        for (const QString& form : {u'-' + name, QStringLiteral("--") + name}) {
            if (arguments[i] == form && i + 1 < arguments.size()) return arguments[i + 1];
            if (arguments[i].startsWith(form + u'=')) return arguments[i].sliced(form.size() + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

bool platformReachable(const QByteArray& requested, const QProcessEnvironment& environment,
                       const QStringList& arguments) {
    QString platform = QString::fromLatin1(requested);
    if (const auto given = qtOptionValue(QStringLiteral("platform"), arguments)) platform = *given;
    if (platform.isEmpty()) platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // "xcb:option" and "wayland;xcb" lists: Qt tries the first one first.
    platform = platform.section(u';', 0, 0).section(u':', 0, 0);
    if (platform.isEmpty() && !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return true;
    // Past this point the name is either xcb or empty with no Wayland display set, the case
    // treated as X11.
    if (!platform.isEmpty() && platform != u"xcb") return true;

    const QString display = qtOptionValue(QStringLiteral("display"), arguments)
                                .value_or(environment.value(QStringLiteral("DISPLAY")));
    if (display.isEmpty()) return false;
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    // xcb_connect returns an object even when it fails, so failure shows only through this call,
    // and the object has to be released either way.
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

}  // namespace corvane::DisplayProbe
