/*
 * Answers questions about processes from a /proc tree, most of them through the scanner, while
 * environments are read and split here. Each call reads anew, and an absent result stands for a
 * process that is gone or cannot be read.
 */
#include "CorvanePro/Services/Jump/ProcProcessTable.h"

#include <unistd.h>

#include <QFile>
#include <string>

#include "CorvaneKit/Support/FileContents.h"

namespace corvane {

// The scanner is built from the member, not the moved-from parameter, so procRoot_ must stay
// declared before scanner_.
ProcProcessTable::ProcProcessTable(QString procRoot)
    : procRoot_(std::move(procRoot)),
      scanner_(procRoot_.toStdString(), static_cast<std::int32_t>(::getpid()),
               static_cast<std::uint32_t>(::geteuid())) {}

std::vector<std::int32_t> ProcProcessTable::ancestors(std::int32_t pid, int limit) const {
    return scanner_.ancestors(pid, limit);
}

std::optional<Date> ProcProcessTable::startTime(std::int32_t pid) const {
    const auto info = scanner_.bsdInfo(pid);
    if (!info) return std::nullopt;
    return info->started;
}

std::optional<QString> ProcProcessTable::ttyName(std::int32_t pid) const {
    const auto info = scanner_.bsdInfo(pid);
    // Absent both when the process cannot be read and when it has no terminal.
    if (!info || !info->tty) return std::nullopt;
    return QString::fromStdString(*info->tty);
}

std::optional<QProcessEnvironment> ProcProcessTable::environment(std::int32_t pid) const {
    const auto bytes = readWholeFile(QFile::encodeName(procRoot_).toStdString() + "/" +
                                     std::to_string(pid) + "/environ");
    // An unreadable environment is absent, not empty. TerminalControl depends on the difference:
    // an empty one rules out tmux, an absent one leaves the terminal device to search by.
    if (!bytes) return std::nullopt;
    const QByteArray content = QByteArray::fromStdString(*bytes);
    QProcessEnvironment environment;
    for (const QByteArray& entry : content.split('\0')) {
        // Only the first "=" separates, so "OPTS=a=b" gives the name OPTS and the value "a=b".
        const qsizetype equals = entry.indexOf('=');
        // The first entry may be empty and later ones may lack "=" after a process rewrote
        // its environment; neither names a variable.
        if (equals <= 0) continue;
        environment.insert(QString::fromUtf8(entry.left(equals)),
                           QString::fromUtf8(entry.mid(equals + 1)));
    }
    return environment;
}

}  // namespace corvane
