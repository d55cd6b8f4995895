#pragma once
// Decides and carries out a jump to the place where a session runs: its terminal tab, a window
// of its host application, that application, or its project folder. Blocking and stateless:
// every call asks the desktop afresh. Safe on any thread; JumpService runs it off the main one.

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Monitor/AgentProcess.h"
#include "CorvanePro/Services/Jump/DesktopLayer.h"
#include "CorvanePro/Services/Jump/HostApplication.h"
#include "CorvanePro/Services/Jump/JumpOutcome.h"
#include "CorvanePro/Services/Jump/TerminalControl.h"

namespace corvane {

class JumpEngine {
public:
    // How far up its ancestry the host of a process is looked for.
    static constexpr int ancestorLimit = 24;
    // This program's desktop entry id; its own windows never host a session.
    static constexpr QLatin1StringView defaultOwnIdentifier{"corvane-pro"};

    JumpEngine(std::shared_ptr<const DesktopLayer> desktop,
               std::shared_ptr<const ProcessTable> processes,
               std::shared_ptr<const CommandRunner> commands,
               std::shared_ptr<const FileManager> files,
               QString ownIdentifier = QString(defaultOwnIdentifier));
    // The X display of $DISPLAY, /proc, QProcess and the session bus's file manager.
    static std::shared_ptr<const JumpEngine> forThisDesktop();

    // Brings forward the place where the session runs. `process` is its running agent process,
    // `rememberedID` the identifier of the application remembered as its host.
    JumpOutcome jump(const SessionSnapshot& snapshot, const std::optional<AgentProcess>& process,
                     const std::optional<QString>& rememberedID) const;

    // The key of the process running now under `pid`; absent when none runs.
    std::optional<HostProcessKey> processKey(std::int32_t pid) const;
    // The nearest ancestor of the process that owns a window and is not this program; for a
    // process inside tmux, else the nearest such ancestor of a tmux client showing its pane.
    // Absent when none, or when the key's start time shows the pid now names another process.
    std::optional<HostApplication> hostApplication(const HostProcessKey& key) const;
    bool selectTerminalTab(const AgentProcess& process, const HostApplication& host) const;
    // The shortened title, the project name and the abbreviated project path, where longer
    // than two characters.
    static QStringList windowTitleNeedles(const SessionSnapshot& snapshot);
    // Raises the first window of `app` whose title contains the earliest needle that any of
    // them contains, without regard to case, un-minimising it first.
    bool raiseWindow(const HostApplication& app, const QStringList& needles) const;
    JumpOutcome focus(const HostApplication& app, const SessionSnapshot& snapshot) const;
    // Whether windows of other applications can be raised (the counterpart of being trusted
    // for Accessibility).
    bool isTrusted() const;
    // One entry per process that owns a window, in the window manager's order.
    std::vector<HostApplication> runningApplications() const;

private:
    JumpOutcome jump(const HostApplication& host, const SessionSnapshot& snapshot,
                     const std::optional<AgentProcess>& process) const;
    std::optional<HostApplication> nearestHost(std::int32_t pid,
                                               const std::vector<HostApplication>& apps) const;
    // Raises the application's front window.
    void bringForward(const HostApplication& app) const;
    bool raise(const DesktopWindow& window) const;

    std::shared_ptr<const DesktopLayer> desktop_;
    std::shared_ptr<const ProcessTable> processes_;
    std::shared_ptr<const FileManager> files_;
    TerminalControl terminals_;
    QString ownIdentifier_;
};

}  // namespace corvane
