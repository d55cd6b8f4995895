#pragma once
// What the jump needs of the desktop and the system, so that its decisions can be tested without
// a display: the windows and their raising, the process table, external commands and the file
// manager. Every implementation is safe to call from any thread.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "CorvaneKit/Support/Date.h"

namespace corvane {

// One top-level window the user can switch to.
struct DesktopWindow {
    std::uint32_t id = 0;
    std::int32_t pid = 0;  // _NET_WM_PID; 0 when the window does not say
    QString title;
    QString wmInstance;  // WM_CLASS, first part
    QString wmClass;     // WM_CLASS, second part
    QString desktopId;   // the desktop entry id the window names, without ".desktop"; may be empty
    // The name people know the application by: its desktop entry's name, else its class.
    QString applicationName;
    bool minimized = false;

    bool operator==(const DesktopWindow&) const = default;
};

class DesktopLayer {
public:
    virtual ~DesktopLayer() = default;
    // Whether windows of other applications can be raised: an X display with an EWMH window
    // manager that supports activation.
    virtual bool hasWindowManager() const = 0;
    // The managed windows in the window manager's order, front to back.
    virtual std::vector<DesktopWindow> windows() const = 0;
    virtual bool unminimize(std::uint32_t window) const = 0;
    // Asks the window manager to raise and focus the window.
    virtual bool raise(std::uint32_t window) const = 0;
};

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Parent, grandparent and so on, nearest first, at most `limit`.
    virtual std::vector<std::int32_t> ancestors(std::int32_t pid, int limit) const = 0;
    // Absent when no such process runs.
    virtual std::optional<Date> startTime(std::int32_t pid) const = 0;
    // "/dev/pts/3"; absent without a controlling terminal.
    virtual std::optional<QString> ttyName(std::int32_t pid) const = 0;
    // Absent when it cannot be read.
    virtual std::optional<QProcessEnvironment> environment(std::int32_t pid) const = 0;
};

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Runs `program` with `arguments` as its argument vector, never through a shell, with
    // `environment` added to ours. Its standard output when it exits with status 0 in time;
    // absent when it is not installed, fails or runs too long.
    virtual std::optional<QByteArray> run(
        const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment()) const = 0;
};

class FileManager {
public:
    virtual ~FileManager() = default;
    // Shows the file manager with the item at the absolute `path` selected, or at least opens it;
    // false when there is nothing on this desktop that could show it.
    virtual bool reveal(const QString& path) const = 0;
};

}  // namespace corvane
