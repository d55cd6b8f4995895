/*
 * Finds where a session runs by trying weaker and weaker evidence: the window-owning ancestor of
 * its process, the remembered application, a title match in a known application, and last the
 * project folder. The public jump() settles on a host; the private overload then tries the
 * terminal tab and leaves the rest to focus(), which looks for a matching window before it settles
 * for the application itself. Once a host is found by process or identifier, the later steps are
 * not tried. Windows, processes, commands and folders are reached through the injected interfaces,
 * and the pid ties a window to a process.
 */
#include "CorvanePro/Services/Jump/JumpEngine.h"

#include <QDir>
#include <QFileInfo>

#include "CorvaneKit/Format/Format.h"
#include "CorvaneKit/Support/TextTruncation.h"
#include "CorvaneKit/Support/UnicodeText.h"
#include "CorvanePro/Services/Jump/FreedesktopFileManager.h"
#include "CorvanePro/Services/Jump/KnownApplications.h"
#include "CorvanePro/Services/Jump/ProcProcessTable.h"
#include "CorvanePro/Services/Jump/ProcessCommandRunner.h"
#include "CorvanePro/Services/Jump/X11DesktopLayer.h"

namespace corvane {

// Members are initialised in declaration order, so terminals_ must stay declared after processes_:
// it copies the member, because the parameter of nearly the same name has already been moved from.
JumpEngine::JumpEngine(std::shared_ptr<const DesktopLayer> desktop,
                       std::shared_ptr<const ProcessTable> processes,
                       std::shared_ptr<const CommandRunner> commands,
                       std::shared_ptr<const FileManager> files, QString ownIdentifier)
    : desktop_(std::move(desktop)),
      processes_(std::move(processes)),
      files_(std::move(files)),
      terminals_(processes_, std::move(commands)),
      ownIdentifier_(std::move(ownIdentifier)) {}

std::shared_ptr<const JumpEngine> JumpEngine::forThisDesktop() {
    const auto commands = std::make_shared<ProcessCommandRunner>();
    return std::make_shared<const JumpEngine>(std::make_shared<X11DesktopLayer>(qgetenv("DISPLAY")),
                                              std::make_shared<ProcProcessTable>(), commands,
                                              std::make_shared<FreedesktopFileManager>(commands));
}

JumpOutcome JumpEngine::jump(const SessionSnapshot& snapshot,
                             const std::optional<AgentProcess>& process,
                             const std::optional<QString>& rememberedID) const {
    std::optional<HostProcessKey> key;
    if (process) {
        key = HostProcessKey::of(*process);
    } else if (snapshot.processID) {
        // A pid from the snapshot comes without a start time, so hostApplication() cannot check
        // whether the pid has been reused and takes it as it is.
        key = HostProcessKey{*snapshot.processID, std::nullopt};
    }
    if (key) {
        if (const auto host = hostApplication(*key)) return jump(*host, snapshot, process);
    }

    if (rememberedID && !rememberedID->isEmpty()) {
        for (const HostApplication& app : runningApplications()) {
            if (app.hasIdentifier(*rememberedID)) return jump(app, snapshot, process);
        }
    }

    if (isTrusted()) {
        const QStringList needles = windowTitleNeedles(snapshot);
        const std::vector<HostApplication> apps = runningApplications();
        // The identifiers form the outer loop, so their order decides and not that of the windows:
        // if Konsole and kitty both have a matching window, Konsole's is tried first. A failed
        // raise moves on to the next candidate.
        for (const QLatin1StringView id : KnownApplications::identifiers) {
            for (const HostApplication& app : apps) {
                if (app.hasIdentifier(id) && raiseWindow(app, needles)) {
                    return JumpOutcome::broughtWindow(app.displayName());
                }
            }
        }
    }

    // A relative path would be resolved against this program's own folder.
    if (snapshot.projectPath) {
        const QString path = QString::fromStdString(*snapshot.projectPath);
        // The folder counts as revealed only if the file manager accepts it; a missing path or a
        // failed reveal ends in notFound.
        if (QDir::isAbsolutePath(path) && QFileInfo::exists(path) && files_->reveal(path))
            return JumpOutcome::revealedFolder(!isTrusted());
    }
    return JumpOutcome::notFound();
}

JumpOutcome JumpEngine::jump(const HostApplication& host, const SessionSnapshot& snapshot,
                             const std::optional<AgentProcess>& process) const {
    // Tab selection needs the agent process itself, for its pid and terminal, so a host found from
    // the snapshot's pid alone goes straight to focus(). The tab is selected first and the window
    // raised after it, because selecting a tab is a command to the terminal or tmux, not to the
    // window manager.
    if (process && !host.identifier.isEmpty() && selectTerminalTab(*process, host)) {
        bringForward(host);
        return JumpOutcome::switchedTab(host.displayName());
    }
    return focus(host, snapshot);
}

std::optional<HostProcessKey> JumpEngine::processKey(std::int32_t pid) const {
    const auto started = processes_->startTime(pid);
    if (!started) return std::nullopt;
    return HostProcessKey{pid, started};
}

std::optional<HostApplication> JumpEngine::hostApplication(const HostProcessKey& key) const {
    if (key.pid < 1) return std::nullopt;
    // A process that has ended has no start time, which also differs from the key's, so it is
    // rejected just like a reused pid.
    if (key.startedAt && processes_->startTime(key.pid) != key.startedAt) return std::nullopt;
    // One list of applications serves both searches, so the process and the tmux clients are
    // matched against the same windows.
    const std::vector<HostApplication> apps = runningApplications();
    if (const auto host = nearestHost(key.pid, apps)) return host;
    // A tmux server leaves the terminal it started in; the terminals of its clients host it.
    if (const auto pane = terminals_.tmuxPane(key.pid, processes_->ttyName(key.pid))) {
        for (const std::int32_t client : terminals_.tmuxClients(*pane)) {
            if (const auto host = nearestHost(client, apps)) return host;
        }
    }
    return std::nullopt;
}

std::optional<HostApplication> JumpEngine::nearestHost(
    std::int32_t pid, const std::vector<HostApplication>& apps) const {
    // Ancestors form the outer loop so that the closest one wins: with ancestors 40, 30, 20 and
    // windows owned by 20 and 30, the result is 30. This program's own entry is passed over and
    // the search goes on above it.
    for (const std::int32_t ancestor : processes_->ancestors(pid, ancestorLimit)) {
        for (const HostApplication& app : apps) {
            if (app.pid == ancestor && !app.hasIdentifier(ownIdentifier_)) return app;
        }
    }
    return std::nullopt;
}

bool JumpEngine::selectTerminalTab(const AgentProcess& process, const HostApplication& host) const {
    std::optional<QString> tty;
    if (process.ttyName) tty = QString::fromStdString(*process.ttyName);
    return terminals_.selectTab(process.pid, tty, host);
}

QStringList JumpEngine::windowTitleNeedles(const SessionSnapshot& snapshot) {
    std::vector<std::string> candidates{snapshot.projectName};
    // The title goes in front of the project name because raiseWindow() tries needles in order. A
    // title equal to the project name is left out, as it would only repeat the same search.
    if (!snapshot.title.empty() && snapshot.title != snapshot.projectName) {
        std::string title = truncated(snapshot.title, 40);
        static constexpr std::string_view ellipsis = "…";
        // A needle has to occur literally in a window title, so the mark of a shortened title must
        // go. Erasing the whole byte sequence at once keeps the UTF-8 text intact.
        for (auto at = title.find(ellipsis); at != std::string::npos; at = title.find(ellipsis)) {
            title.erase(at, ellipsis.size());
        }
        candidates.insert(candidates.begin(), std::move(title));
    }
    if (snapshot.projectPath) candidates.push_back(Format::abbreviatedPath(*snapshot.projectPath));

    QStringList needles;
    for (const std::string& candidate : candidates) {
        // Very short needles would match unrelated titles. Graphemes are counted, not bytes: a
        // name of two Chinese characters takes six bytes in UTF-8 and is still dropped.
        if (graphemeCount(candidate) > 2) needles.append(QString::fromStdString(candidate));
    }
    return needles;
}

bool JumpEngine::raiseWindow(const HostApplication& app, const QStringList& needles) const {
    if (needles.isEmpty()) return false;
    std::vector<DesktopWindow> windows = desktop_->windows();
    std::erase_if(windows, [&](const DesktopWindow& window) { return window.pid != app.pid; });
    // Needles form the outer loop, so a better needle beats an earlier window: with needles "Fix
    // login" and "shop", a second window titled "Fix login" is chosen over a first one titled
    // "shop".
    for (const QString& needle : needles) {
        const QString lowered = needle.toLower();
        for (const DesktopWindow& window : windows) {
            // The first match ends the search; if raising it fails, the result is false and no
            // other window is tried.
            if (window.title.toLower().contains(lowered)) return raise(window);
        }
    }
    return false;
}

JumpOutcome JumpEngine::focus(const HostApplication& app, const SessionSnapshot& snapshot) const {
    const QString name = app.displayName();
    // Without a window manager no title search is made. The front window is still asked for, and
    // the flag makes the message add its hint.
    if (!isTrusted()) {
        bringForward(app);
        return JumpOutcome::opened(name, true);
    }
    if (raiseWindow(app, windowTitleNeedles(snapshot))) return JumpOutcome::broughtWindow(name);
    bringForward(app);
    return JumpOutcome::opened(name, false);
}

bool JumpEngine::isTrusted() const { return desktop_->hasWindowManager(); }

std::vector<HostApplication> JumpEngine::runningApplications() const {
    std::vector<HostApplication> apps;
    for (const DesktopWindow& window : desktop_->windows()) {
        // A window without a usable pid cannot be tied to a process, so it never stands for an
        // application.
        if (window.pid < 1) continue;
        const bool known = std::any_of(apps.begin(), apps.end(), [&](const HostApplication& app) {
            return app.pid == window.pid;
        });
        // The first window of a process describes it: windows of pids 7, 7 and 9 give two entries,
        // and the second window of 7 adds nothing.
        if (!known) apps.push_back(HostApplication::of(window));
    }
    return apps;
}

// Does nothing if the application has no window left, and passes on no result, so callers report
// their outcome without regard to it.
void JumpEngine::bringForward(const HostApplication& app) const {
    for (const DesktopWindow& window : desktop_->windows()) {
        if (window.pid == app.pid) {
            raise(window);
            return;
        }
    }
}

bool JumpEngine::raise(const DesktopWindow& window) const {
    // The window is restored before it is raised; only the result of the raise is returned.
    if (window.minimized) desktop_->unminimize(window.id);
    return desktop_->raise(window.id);
}

}  // namespace corvane
