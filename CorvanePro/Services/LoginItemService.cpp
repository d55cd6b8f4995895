/*
 * Turns launch at login on and off by writing or deleting a desktop entry in the autostart folder,
 * and tells its state by reading that entry back. Both directions meet in execValue():
 * setEnabled() writes its result and status() compares the file's text with it, unparsed. A change
 * to the quoting therefore makes entries written earlier read as not registered whenever their
 * Exec text differs.
 */
#include "CorvanePro/Services/LoginItemService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringView>
#include <algorithm>

#include "CorvaneKit/Support/FileContents.h"

namespace corvane {
namespace {

constexpr QStringView group = u"[Desktop Entry]";
// Characters that make an Exec argument need quotes.
constexpr QStringView reserved = u" \t\n\r\"'\\><~|&;$*?#()`";
// Characters that must be escaped by a backslash inside a quoted argument.
constexpr QStringView escapedInQuotes = u"\"`$\\";

// An empty argument becomes a pair of quotes, since otherwise it would vanish from the command
// line. A path like /opt/a$b becomes "/opt/a\$b", quotes included.
QString quotedArgument(const QString& argument) {
    const bool needsQuotes =
        argument.isEmpty() ||
        std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    if (!needsQuotes) return argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (escapedInQuotes.contains(c)) quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// The escapes of every desktop-entry string value; they apply on top of the Exec quoting.
QString escapedString(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
            // A backslash added by quotedArgument() is doubled here, so \$ stands in the file as
            // \\$.
            case u'\\':
                escaped += u"\\\\";
                break;
            case u'\n':
                escaped += u"\\n";
                break;
            case u'\t':
                escaped += u"\\t";
                break;
            case u'\r':
                escaped += u"\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// The keys of the [Desktop Entry] group, values as written.
QHash<QString, QString> readEntry(const QString& path) {
    QHash<QString, QString> keys;
    const auto bytes = readWholeFile(QFile::encodeName(path).toStdString());
    // A missing or unreadable file gives no keys, which status() reports as not registered.
    if (!bytes) return keys;
    bool inGroup = false;
    for (const QByteArray& rawLine : QByteArray::fromStdString(*bytes).split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == group;
        } else if (inGroup && !line.startsWith(u'#')) {
            const qsizetype equals = line.indexOf(u'=');
            // A line without a key before the "=" is ignored. When a key is repeated, insert()
            // lets the last one win.
            if (equals > 0)
                keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    return keys;
}

}  // namespace

LaunchAtLogin::LaunchAtLogin(QString entryPath, QString executablePath)
    : entryPath_(std::move(entryPath)), executablePath_(std::move(executablePath)) {}

LaunchAtLogin LaunchAtLogin::forCurrentUser() {
    return LaunchAtLogin(defaultEntryPath(QProcessEnvironment::systemEnvironment()),
                         programPath(QStringLiteral(CORVANE_INSTALLED_PROGRAM),
                                     QCoreApplication::applicationFilePath()));
}

QString LaunchAtLogin::programPath(const QString& installed, const QString& running) {
    const QFileInfo program(installed);
    // isFile() is needed beside isExecutable() because a directory can carry the executable
    // permission as well.
    return program.isFile() && program.isExecutable() ? installed : running;
}

QString LaunchAtLogin::defaultEntryPath(const QProcessEnvironment& environment) {
    QString configHome = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    // An unset or empty value is not an absolute path either, so this one test covers all three
    // cases that fall back to .config in the home folder.
    if (!QDir::isAbsolutePath(configHome)) {
        configHome = environment.value(QStringLiteral("HOME"), QDir::homePath()) +
                     QStringLiteral("/.config");
    }
    return configHome + QStringLiteral("/autostart/corvane-pro.desktop");
}

QString LaunchAtLogin::execValue(const QString& executablePath) {
    // The order matters, as a reader undoes the string escapes first and the quoting afterwards.
    // For /opt/a$b 5%/run the steps give "/opt/a\$b 5%/run", then "/opt/a\$b 5%%/run", and last
    // "/opt/a\\$b 5%%/run".
    QString argument = quotedArgument(executablePath);
    argument.replace(u'%', QStringLiteral("%%"));  // a lone % would start a field code
    return escapedString(argument);
}

std::optional<QString> LaunchAtLogin::setEnabled(bool enabled) const {
    if (!enabled) {
        QFile file(entryPath_);
        if (!file.exists() || file.remove()) return std::nullopt;
        return QStringLiteral("Could not remove ") + entryPath_ + QStringLiteral(": ") +
               file.errorString();
    }
    const QString folder = QFileInfo(entryPath_).absolutePath();
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) return QStringLiteral("Could not create the folder ") + folder;
    const QString entry = group.toString() +
                          QStringLiteral("\nType=Application\nName=Corvane Pro\nExec=") +
                          execValue(executablePath_) +
                          QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves an existing entry as it was.
    QSaveFile file(entryPath_);
    if (file.open(QIODevice::WriteOnly) && file.write(entry.toUtf8()) >= 0 && file.commit()) {
        return std::nullopt;
    }
    return QStringLiteral("Could not write ") + entryPath_ + QStringLiteral(": ") +
           file.errorString();
}

LaunchAtLogin::Status LaunchAtLogin::status() const {
    const QHash<QString, QString> keys = readEntry(entryPath_);
    // A missing key reads as an empty string, so absent Hidden and X-GNOME-Autostart-enabled keys
    // count as switched on. A missing Exec never matches, because execValue() yields at least a
    // pair of quotes. An entry that starts another path is not registered.
    const bool on = keys.value(QStringLiteral("Exec")) == execValue(executablePath_) &&
                    keys.value(QStringLiteral("Hidden")) != u"true" &&
                    keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) != u"false";
    return on ? Status::enabled : Status::notRegistered;
}

}  // namespace corvane
