#include "CorvanePro/Shell/LaunchOptions.h"

#include <QDir>

namespace corvane {
namespace {

QString absolutePath(const QString& given, const QProcessEnvironment& environment,
                     const QString& workingDirectory) {
    QString path = given;
    const QString home = environment.value(QStringLiteral("HOME"));
    if (!home.isEmpty() && (path == u"~" || path.startsWith(u"~/"))) path.replace(0, 1, home);
    if (path.isEmpty()) return workingDirectory;
    return QDir::isAbsolutePath(path) ? path : QDir(workingDirectory).filePath(path);
}

QUrl directoryURL(const QString& given, const QProcessEnvironment& environment,
                  const QString& workingDirectory) {
    QString path = absolutePath(given, environment, workingDirectory);
    if (!path.endsWith(u'/')) path += u'/';
    return QUrl::fromLocalFile(path);
}

}  // namespace

std::optional<QString> LaunchOptions::value(const QString& flag, const QStringList& arguments) {
    const qsizetype index = arguments.indexOf(flag);
    if (index < 0 || index + 1 >= arguments.size()) return std::nullopt;
    return arguments[index + 1];
}

LaunchOptions LaunchOptions::parse(const QStringList& arguments,
                                   const QProcessEnvironment& environment,
                                   const QString& workingDirectory) {
    const QString testModeFlag = QStringLiteral("--test-mode");
    LaunchOptions options;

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
    if (arguments.contains(testModeFlag) ||
        environment.value(QStringLiteral("CORVANE_TEST_MODE")) == u"1") {
        options.mode = Mode::testMode;
        if (const auto report = value(QStringLiteral("--test-report"), arguments)) {
            options.reportURL =
                QUrl::fromLocalFile(absolutePath(*report, environment, workingDirectory));
        }
        options.exitWhenDone = arguments.contains(QStringLiteral("--exit-when-done"));
    }
    return options;
}

}  // namespace corvane
