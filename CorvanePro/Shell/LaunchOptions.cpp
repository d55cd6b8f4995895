/*
 * Turns the command line and the environment into either an immediate reply or a launch mode. The
 * reply walks the arguments in order and sorts each dashed one into the program's own options,
 * Qt's options or an error. The parser instead looks its flags up by name and reports no mistakes,
 * so the reply has to be asked for first. Both treat the argument after a value option as its
 * value, which keeps their readings of one command line in step.
 */
#include "CorvanePro/Shell/LaunchOptions.h"

#include <QDir>

namespace corvane {
namespace {

QString absolutePath(const QString& given, const QProcessEnvironment& environment,
                     const QString& workingDirectory) {
    // With HOME=/home/u, "~/out" becomes "/home/u/out". A form such as "~other/out" is not
    // expanded and is resolved as a relative path, as is "~" itself when HOME is empty.
    QString path = given;
    const QString home = environment.value(QStringLiteral("HOME"));
    if (!home.isEmpty() && (path == u"~" || path.startsWith(u"~/"))) path.replace(0, 1, home);
    if (path.isEmpty()) return workingDirectory;
    return QDir::isAbsolutePath(path) ? path : QDir(workingDirectory).filePath(path);
}

QUrl directoryURL(const QString& given, const QProcessEnvironment& environment,
                  const QString& workingDirectory) {
    QString path = absolutePath(given, environment, workingDirectory);
    // The closing slash marks the URL as a folder, so that resolving a relative name against it
    // lands inside: "shots" under /tmp gives /tmp/shots/. A path that already ends in a slash is
    // left alone, which also covers the root.
    if (!path.endsWith(u'/')) path += u'/';
    return QUrl::fromLocalFile(path);
}

const char* const usage =
    "Usage: corvane-pro [option]\n"
    "Watches the AI coding agents that run on this computer.\n"
    "\n"
    "Without an option Corvane Pro starts: the panel, the tray item and the main window.\n"
    "  --test-mode               run the self-test in its own window\n"
    "    --test-report <file>    write the self-test report to <file>\n"
    "    --exit-when-done        quit once the report is written\n"
    "  --screenshots <folder>    render the screenshot scenes into <folder>, then quit\n"
    "  --captures <folder>       render the capture scenes into <folder>, then quit\n"
    "  -h, --help                show this help, then quit\n"
    "  --version                 show the version, then quit\n"
    "\n"
    "CORVANE_TEST_MODE=1 in the environment also selects the self-test.\n"
    "Qt's own options, such as -platform and -display, are accepted too.\n";

enum class Arity { flag, withValue };

// Matches the whole argument, so "--captures=out" is not recognised here. It goes on to the Qt
// check, which does not know the name either, and ends as an unknown option.
std::optional<Arity> ownOption(const QString& argument) {
    static const QStringList withValue{"--screenshots", "--captures", "--test-report"};
    static const QStringList flags{"--test-mode", "--exit-when-done"};
    if (withValue.contains(argument)) return Arity::withValue;
    if (flags.contains(argument)) return Arity::flag;
    return std::nullopt;
}

// Qt takes its options with one dash or two, and a value either next or after "=".
std::optional<Arity> qtOption(const QString& argument) {
    static const QStringList withValue{"platform",
                                       "platformpluginpath",
                                       "platformtheme",
                                       "plugin",
                                       "qwindowgeometry",
                                       "qwindowicon",
                                       "qwindowtitle",
                                       "display",
                                       "geometry",
                                       "title",
                                       "name",
                                       "style",
                                       "stylesheet",
                                       "session"};
    static const QStringList flags{"reverse", "widgetcount", "nograb",
                                   "dograb",  "sync",        "testability"};
    // The argument must start with a dash, which the caller has checked; otherwise the slice would
    // cut into the name. A lone "-" leaves an empty name, which matches nothing and is reported as
    // unknown.
    QStringView name(argument);
    name = name.sliced(name.startsWith(u"--") ? 2 : 1);
    // In "-platform=xcb" the value sits in the same argument, so the option counts as a flag here;
    // answering withValue would make the caller skip the next argument unread. A plain flag given
    // a value, such as "-reverse=1", is unknown.
    if (const qsizetype equals = name.indexOf(u'='); equals > 0) {
        name.truncate(equals);
        return withValue.contains(name) || name == u"qmljsdebugger" ? std::optional(Arity::flag)
                                                                    : std::nullopt;
    }
    if (withValue.contains(name)) return Arity::withValue;
    if (flags.contains(name)) return Arity::flag;
    return std::nullopt;
}

}  // namespace

// Stops at the first argument that decides the answer, so "--version --bogus" prints the version
// while "--bogus --version" reports the mistake. In "--screenshots --help" the second word is
// consumed as the folder and no help is shown.
std::optional<LaunchOptions::Reply> LaunchOptions::reply(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--help" || argument == u"-h")
            return Reply{0, QString::fromLatin1(usage), {}};
        if (argument == u"--version")
            return Reply{0, QStringLiteral("Corvane Pro " CORVANE_VERSION "\n"), {}};
        // Arguments without a dash are passed over, not rejected.
        if (!argument.startsWith(u'-')) continue;
        auto arity = ownOption(argument);
        if (!arity) arity = qtOption(argument);
        if (!arity) {
            return Reply{2,
                         {},
                         QStringLiteral("corvane-pro: unknown option '%1'\n"
                                        "Try 'corvane-pro --help'.\n")
                             .arg(argument)};
        }
        // A value is taken whatever it looks like, as the mode parser takes it.
        if (*arity == Arity::withValue) ++i;
    }
    return std::nullopt;
}

std::optional<QString> LaunchOptions::value(const QString& flag, const QStringList& arguments) {
    // With a repeated flag the first one counts: "--captures a --captures b" yields "a".
    const qsizetype index = arguments.indexOf(flag);
    if (index < 0 || index + 1 >= arguments.size()) return std::nullopt;
    return arguments[index + 1];
}

// Tests the modes in a fixed order and returns at the first match, wherever the flags stand on the
// line. "--captures a --screenshots b" therefore selects the screenshots with folder "b".
LaunchOptions LaunchOptions::parse(const QStringList& arguments,
                                   const QProcessEnvironment& environment,
                                   const QString& workingDirectory) {
    const QString testModeFlag = QStringLiteral("--test-mode");
    LaunchOptions options;

    // The presence of the variable is enough, whatever its value. Only the explicit flag overrides
    // it; CORVANE_TEST_MODE does not, because it is read further down.
    if (environment.contains(QStringLiteral("XCTestConfigurationFilePath")) &&
        !arguments.contains(testModeFlag)) {
        options.mode = Mode::unitTestHost;
        return options;
    }
    if (const auto folder = value(QStringLiteral("--screenshots"), arguments)) {
        options.mode = Mode::screenshots;
        options.outputFolder = directoryURL(*folder, environment, workingDirectory);
        return options;
    }
    if (const auto folder = value(QStringLiteral("--captures"), arguments)) {
        options.mode = Mode::captures;
        options.outputFolder = directoryURL(*folder, environment, workingDirectory);
        return options;
    }
    // The variable must be exactly "1"; any other value selects nothing.
    if (arguments.contains(testModeFlag) ||
        environment.value(QStringLiteral("CORVANE_TEST_MODE")) == u"1") {
        options.mode = Mode::testMode;
        // Read only inside this branch, so the report and exit options have no effect in another
        // mode. The report names a file and therefore gets no closing slash.
        if (const auto report = value(QStringLiteral("--test-report"), arguments)) {
            options.reportURL =
                QUrl::fromLocalFile(absolutePath(*report, environment, workingDirectory));
        }
        options.exitWhenDone = arguments.contains(QStringLiteral("--exit-when-done"));
    }
    return options;
}

}  // namespace corvane
