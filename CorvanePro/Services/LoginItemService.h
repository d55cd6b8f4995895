#pragma once
// Launch at login as an XDG autostart entry for this program. The entry itself is the only
// state: status() reads it back from the file every time.

#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace corvane {

class LaunchAtLogin {
public:
    enum class Status { notRegistered, enabled };

    // The entry at `entryPath` starts `executablePath`.
    LaunchAtLogin(QString entryPath, QString executablePath);
    // The installed program, else this executable, with the entry under the environment's
    // autostart folder.
    static LaunchAtLogin forCurrentUser();

    // $XDG_CONFIG_HOME/autostart/corvane-pro.desktop; XDG_CONFIG_HOME defaults to ~/.config
    // when unset, empty or relative.
    static QString defaultEntryPath(const QProcessEnvironment& environment);
    // `installed` when a program is installed there, else `running`.
    static QString programPath(const QString& installed, const QString& running);
    // The Exec value that starts `executablePath` with no arguments, quoted and escaped by the
    // desktop-entry rules.
    static QString execValue(const QString& executablePath);

    // Writes (true) or removes (false) the entry; absent on success, else a one-line problem.
    // Removing an entry that does not exist succeeds.
    std::optional<QString> setEnabled(bool enabled) const;
    // enabled when the entry exists, starts this executable and is not hidden or switched off.
    Status status() const;

    const QString& entryPath() const { return entryPath_; }

private:
    QString entryPath_;
    QString executablePath_;
};

}  // namespace corvane
