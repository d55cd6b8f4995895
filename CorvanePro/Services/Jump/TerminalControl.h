#pragma once
// Selects the terminal tab or pane that runs a process, through the remote control of the
// multiplexer or terminal whose variables in the process's environment show that it hosts it:
// tmux, kitty or WezTerm. Every command gets its arguments as a vector; values taken from the
// environment or from tmux are checked before they are passed on.

#include <memory>

#include "CorvanePro/Services/Jump/DesktopLayer.h"
#include "CorvanePro/Services/Jump/HostApplication.h"

namespace corvane {

class TerminalControl {
public:
    // A tmux pane and the server it belongs to.
    struct TmuxPane {
        QStringList serverArguments;  // {"-S", socket}, or empty for the default server
        QString paneID;               // "%3"

        bool operator==(const TmuxPane&) const = default;
    };

    TerminalControl(std::shared_ptr<const ProcessTable> processes,
                    std::shared_ptr<const CommandRunner> commands);

    // Selects the place where `pid` runs: its tmux pane when it runs inside tmux, else its
    // kitty window or WezTerm pane when `host` is that terminal. `tty` is the process's
    // terminal device, "/dev/pts/3". True when one was selected.
    bool selectTab(std::int32_t pid, const std::optional<QString>& tty,
                   const HostApplication& host) const;

    // The tmux pane that runs `pid`: the pane whose terminal is `tty`, else the pane the
    // process's environment names (TMUX_PANE).
    std::optional<TmuxPane> tmuxPane(std::int32_t pid, const std::optional<QString>& tty) const;
    // The processes of the tmux clients that show the pane's session, whose terminals host it.
    std::vector<std::int32_t> tmuxClients(const TmuxPane& pane) const;
    // Makes the pane the current one of its window, and its window the current one.
    bool selectTmuxPane(const TmuxPane& pane) const;

private:
    std::optional<TmuxPane> tmuxPane(const std::optional<QString>& tty,
                                     const std::optional<QProcessEnvironment>& environment) const;
    bool focusKittyWindow(std::int32_t pid, const QProcessEnvironment& environment) const;
    bool activateWezTermPane(const QProcessEnvironment& environment) const;

    std::shared_ptr<const ProcessTable> processes_;
    std::shared_ptr<const CommandRunner> commands_;
};

}  // namespace corvane
