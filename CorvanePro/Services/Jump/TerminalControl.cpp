/*
 * Selects the tab or pane of a process by running the command-line client of tmux, kitty or
 * WezTerm. selectTab() reads the process's environment once and decides from it: a tmux pane takes
 * precedence, and only without one does the host's identifier choose between kitty and WezTerm.
 * The same pane lookup serves JumpEngine, which passes the pane to tmuxClients() to find the
 * terminals showing it. A TmuxPane carries its server's arguments along, so that later commands
 * reach the same server the pane was found on.
 */
#include "CorvanePro/Services/Jump/TerminalControl.h"

#include <QRegularExpression>

#include "CorvanePro/Services/Jump/KnownApplications.h"

namespace corvane {
namespace {

const QString tmux = QStringLiteral("tmux");

// Nine digits at most, so that the largest number, 999999999, still fits a 32-bit integer.
bool isNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    return digits.match(text).hasMatch();
}

// "%3" passes; "3" and a bare "%" do not.
bool isTmuxPaneID(const QString& text) {
    return text.startsWith(QLatin1Char('%')) && isNumber(text.mid(1));
}

// TMUX holds "socket,server pid,session index"; the socket path itself may hold commas.
std::optional<QStringList> tmuxServerArguments(const QString& value) {
    // The value is split from the right: "/tmp/a,b/default,4021,0" loses "0", then "4021", and
    // leaves the socket "/tmp/a,b/default". Stopping at position 0 also keeps the next search from
    // starting at -1, which Qt counts from the end.
    const qsizetype sessionComma = value.lastIndexOf(QLatin1Char(','));
    if (sessionComma <= 0) return std::nullopt;
    const qsizetype pidComma = value.lastIndexOf(QLatin1Char(','), sessionComma - 1);
    if (pidComma <= 0) return std::nullopt;
    const QString socket = value.left(pidComma);
    // A relative socket path would be resolved against this program's folder, not that of the
    // process.
    if (!socket.startsWith(QLatin1Char('/'))) return std::nullopt;
    return QStringList{QStringLiteral("-S"), socket};
}

}  // namespace

TerminalControl::TerminalControl(std::shared_ptr<const ProcessTable> processes,
                                 std::shared_ptr<const CommandRunner> commands)
    : processes_(std::move(processes)), commands_(std::move(commands)) {}

bool TerminalControl::selectTab(std::int32_t pid, const std::optional<QString>& tty,
                                const HostApplication& host) const {
    const auto environment = processes_->environment(pid);
    // tmux comes first because a process inside it may have inherited the variables of the
    // terminal its server was started from. Once a pane is found its result is final: a failure
    // does not lead on to kitty or WezTerm.
    if (const auto pane = tmuxPane(tty, environment)) return selectTmuxPane(*pane);
    if (!environment) return false;
    if (host.hasIdentifier(KnownApplications::kitty)) return focusKittyWindow(pid, *environment);
    if (host.hasIdentifier(KnownApplications::wezTerm)) return activateWezTermPane(*environment);
    return false;
}

std::optional<TerminalControl::TmuxPane> TerminalControl::tmuxPane(
    std::int32_t pid, const std::optional<QString>& tty) const {
    return tmuxPane(tty, processes_->environment(pid));
}

// Looks for the pane by terminal device and by TMUX_PANE, and accepts it only if the server lists
// it. Without a readable environment there are no server arguments, so the default server is asked
// and only the device can match.
std::optional<TerminalControl::TmuxPane> TerminalControl::tmuxPane(
    const std::optional<QString>& tty,
    const std::optional<QProcessEnvironment>& environment) const {
    TmuxPane pane;
    QString namedPane;
    if (environment) {
        // A readable environment without TMUX: the process does not run inside tmux.
        if (!environment->contains(QStringLiteral("TMUX"))) return std::nullopt;
        const auto server = tmuxServerArguments(environment->value(QStringLiteral("TMUX")));
        if (!server) return std::nullopt;
        pane.serverArguments = *server;
        namedPane = environment->value(QStringLiteral("TMUX_PANE"));
        // A malformed pane id is dropped without giving up, since the terminal device may still
        // match.
        if (!isTmuxPaneID(namedPane)) namedPane.clear();
    }
    // With nothing to match, no command is run.
    if ((!tty || tty->isEmpty()) && namedPane.isEmpty()) return std::nullopt;

    // Asks for the panes of all the server's sessions, one per line, as in "%3 /dev/pts/3".
    const auto listing = commands_->run(
        tmux, pane.serverArguments + QStringList{QStringLiteral("list-panes"), QStringLiteral("-a"),
                                                 QStringLiteral("-F"),
                                                 QStringLiteral("#{pane_id} #{pane_tty}")});
    if (!listing) return std::nullopt;
    bool namedPaneListed = false;
    for (const QByteArray& line : listing->split('\n')) {
        const QString text = QString::fromUtf8(line);
        const qsizetype space = text.indexOf(QLatin1Char(' '));
        if (space < 0) continue;
        const QString id = text.left(space);
        if (!isTmuxPaneID(id)) continue;
        // The device wins over the named pane: with tty "/dev/pts/5", TMUX_PANE "%2" and the lines
        // "%2 /dev/pts/4" and "%7 /dev/pts/5", the result is %7.
        if (tty && !tty->isEmpty() && text.mid(space + 1) == *tty) {
            pane.paneID = id;
            return pane;
        }
        // The named pane is only noted here, because a later line may still match the device.
        namedPaneListed = namedPaneListed || id == namedPane;
    }
    // Also covers an empty namedPane, which no listed id can equal.
    if (!namedPaneListed) return std::nullopt;
    pane.paneID = namedPane;
    return pane;
}

std::vector<std::int32_t> TerminalControl::tmuxClients(const TmuxPane& pane) const {
    std::vector<std::int32_t> pids;
    const auto listing = commands_->run(
        tmux, pane.serverArguments +
                  QStringList{QStringLiteral("list-clients"), QStringLiteral("-t"), pane.paneID,
                              QStringLiteral("-F"), QStringLiteral("#{client_pid}")});
    if (!listing) return pids;
    for (const QByteArray& line : listing->split('\n')) {
        bool ok = false;
        const int pid = line.trimmed().toInt(&ok);
        // The empty piece after the last newline fails to convert and is skipped, and so are 0 and
        // pid 1, which cannot be clients. A failed command gives an empty list.
        if (ok && pid > 1) pids.push_back(pid);
    }
    return pids;
}

bool TerminalControl::selectTmuxPane(const TmuxPane& pane) const {
    // This method is public, so the id is checked again before it becomes an argument.
    if (!isTmuxPaneID(pane.paneID)) return false;
    // The window is selected before the pane, and the first failure ends the sequence, which may
    // leave the window already switched.
    for (const QString& command :
         {QStringLiteral("select-window"), QStringLiteral("select-pane")}) {
        if (!commands_->run(tmux, pane.serverArguments +
                                      QStringList{command, QStringLiteral("-t"), pane.paneID})) {
            return false;
        }
    }
    return true;
}

bool TerminalControl::focusKittyWindow(std::int32_t pid,
                                       const QProcessEnvironment& environment) const {
    // Without the socket it listens on, kitty takes remote control only from its own windows.
    const QString socket = environment.value(QStringLiteral("KITTY_LISTEN_ON"));
    if (socket.isEmpty()) return false;
    const QString window = environment.value(QStringLiteral("KITTY_WINDOW_ID"));
    // A usable window id gives a match such as "id:7"; otherwise kitty is asked for the window
    // running the process, as in "pid:4021".
    const QString match = isNumber(window) ? QStringLiteral("id:") + window
                                           : QStringLiteral("pid:") + QString::number(pid);
    // Only success counts, and the runner reports it even for a command that prints nothing.
    return commands_
        ->run(QStringLiteral("kitty"),
              {QStringLiteral("@"), QStringLiteral("--to=") + socket,
               QStringLiteral("focus-window"), QStringLiteral("--match"), match})
        .has_value();
}

bool TerminalControl::activateWezTermPane(const QProcessEnvironment& environment) const {
    const QString pane = environment.value(QStringLiteral("WEZTERM_PANE"));
    // Unlike kitty, there is no second way to name the pane, so a missing or malformed id ends the
    // attempt.
    if (!isNumber(pane)) return false;
    // The socket tells which running WezTerm owns the pane.
    QProcessEnvironment target;
    const QString socket = environment.value(QStringLiteral("WEZTERM_UNIX_SOCKET"));
    // The runner lays this variable over the inherited environment; without it, wezterm sees
    // whatever this program's own environment holds.
    if (!socket.isEmpty()) target.insert(QStringLiteral("WEZTERM_UNIX_SOCKET"), socket);
    // Starting a new server would be pointless, as it could not own the pane, hence
    // --no-auto-start.
    return commands_
        ->run(QStringLiteral("wezterm"),
              {QStringLiteral("cli"), QStringLiteral("--no-auto-start"),
               QStringLiteral("activate-pane"), QStringLiteral("--pane-id"), pane},
              target)
        .has_value();
}

}  // namespace corvane
