/*
 * Carries the process from its arguments to the event loop in an order the steps depend on. The
 * command line is answered first, then the platform is chosen and its display tried, because both
 * must happen before the QApplication exists. In normal mode the claim on the single instance
 * follows, so a second start leaves before it builds a delegate. The delegate comes last and
 * begins its work only once the event loop runs.
 */
#include "CorvanePro/Shell/Program.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <cstdio>

#include "CorvanePro/Shell/DisplayProbe.h"
#include "CorvanePro/Shell/SingleInstance.h"
#include "CorvanePro/Shell/TerminationSignals.h"
#include "CorvanePro/Style/AppIcon.h"

namespace corvane {

QByteArray requestedPlatform(LaunchOptions::Mode mode, const QProcessEnvironment& environment,
                             const QStringList& arguments) {
    const bool showsWindows =
        mode == LaunchOptions::Mode::normal || mode == LaunchOptions::Mode::testMode;
    const bool chosen = !environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() ||
                        arguments.contains(QStringLiteral("-platform"));
    // An empty answer also tells the caller to leave QT_QPA_PLATFORM as it is, so a user's choice
    // is not overwritten.
    if (chosen) return {};
    // The panel's placement and the window activation need X11 (or XWayland).
    if (showsWindows) return QByteArrayLiteral("xcb");
    // The renders need no display at all.
    const bool renders =
        mode == LaunchOptions::Mode::screenshots || mode == LaunchOptions::Mode::captures;
    return renders ? QByteArrayLiteral("offscreen") : QByteArray();
}

int runProgram(int argc, char** argv, LaunchSeams seams) {
    QStringList arguments;
    // Copied before the QApplication is built, since that removes the options it recognises from
    // argv.
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // Help, version and mistakes on the command line need neither a display nor the instance.
    if (const auto reply = LaunchOptions::reply(arguments)) {
        // A reply fills only one of the two texts; the other is empty and prints nothing.
        std::fputs(reply->standardOutput.toLocal8Bit().constData(), stdout);
        std::fputs(reply->standardError.toLocal8Bit().constData(), stderr);
        return reply->exitStatus;
    }
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const LaunchOptions options = LaunchOptions::parse(arguments, environment, QDir::currentPath());
    const QByteArray platform = requestedPlatform(options.mode, environment, arguments);
    // Takes the requested platform as an argument because the environment does not carry it yet.
    if (!DisplayProbe::platformReachable(platform, environment, arguments)) {
        std::fputs("Corvane Pro needs a graphical desktop: no X display could be opened.\n",
                   stderr);
        return 1;
    }
    // The QApplication constructor reads this variable, so setting it any later would have no
    // effect.
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);

    QApplication application(argc, argv);
    QApplication::setOrganizationName(AppSettings::organizationName);
    QApplication::setApplicationName(AppSettings::applicationName);
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QGuiApplication::setDesktopFileName(AppIcon::themeName());
    QApplication::setWindowIcon(AppIcon::icon());
    // Only the quit action ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate::Environment world = AppDelegate::Environment::standard();
    world.seams = std::move(seams);
    // The self-test keeps even its window frame out of the user's settings: in its own suite.
    if (options.mode == LaunchOptions::Mode::testMode) {
        world.makeFrameStore = [] {
            return std::make_unique<QSettings>(AppSettings::settingsFolder() + u'/' +
                                                   AppSettings::testModeSuite +
                                                   QStringLiteral(".ini"),
                                               QSettings::IniFormat);
        };
    }

    // Only the normal mode runs the monitor over the user's own index.
    std::unique_ptr<SingleInstance> instance;
    // In the other modes the instance stays null, so they can run beside a normal one and never
    // receive reopen requests.
    if (options.mode == LaunchOptions::Mode::normal) {
        instance =
            std::make_unique<SingleInstance>(QString::fromStdString(world.paths.supportFolder));
        switch (instance->claim()) {
            case SingleInstance::Role::primary:
                break;
            // The running program has confirmed the reopen, so this start has done its job and
            // ends with success.
            case SingleInstance::Role::handedOver:
                return 0;
            case SingleInstance::Role::unreachable:
                std::fprintf(stderr, "Corvane Pro is already running but does not answer.\n");
                return 1;
        }
    }

    TerminationSignals terminationSignals;
    // Termination signals leave through quit rather than ending the process directly, so
    // aboutToQuit still fires and the delegate can stop the monitor.
    QObject::connect(&terminationSignals, &TerminationSignals::received, &application,
                     &QCoreApplication::quit);

    // Declared after the application and the instance, so it is destroyed before them: its windows
    // go while the QApplication still exists, and the lock is held until the delegate is gone.
    AppDelegate delegate(options, std::move(world));
    if (instance) {
        // The instance has been listening since the claim, but connections are handled only by the
        // event loop, so no request is lost before this connection is made.
        QObject::connect(instance.get(), &SingleInstance::reopenRequested, &delegate,
                         &AppDelegate::reopen);
    }
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);
    // The autostart entry starts the program at login; the session must not start it again.
    QObject::connect(
        &application, &QGuiApplication::commitDataRequest,
        [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
    // Queued so that the launch runs inside the event loop. A quit requested before exec has
    // started would have no effect, and a launch mode may end the program straight away.
    QMetaObject::invokeMethod(&delegate, &AppDelegate::applicationDidFinishLaunching,
                              Qt::QueuedConnection);
    return QApplication::exec();
}

}  // namespace corvane
