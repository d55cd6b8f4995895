/*
 * Shows an item in the file manager, trying two ways in turn. It first makes a blocking D-Bus
 * call, and only when that brings no normal reply does it check for a folder handler and hand a
 * URL to the desktop. The caller therefore waits for the bus call and perhaps for xdg-mime too.
 */
#include "CorvanePro/Services/Jump/FreedesktopFileManager.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "CorvanePro/Services/Jump/ProcessCommandRunner.h"

namespace corvane {

FreedesktopFileManager::FreedesktopFileManager(std::shared_ptr<const CommandRunner> commands,
                                               QDBusConnection bus)
    : commands_(std::move(commands)), bus_(std::move(bus)) {}

bool FreedesktopFileManager::hasFolderHandler() const {
    // Opening a folder with no handler starts xdg-open, which fails where nobody sees it.
    const auto answer = commands_->run(
        QStringLiteral("xdg-mime"),
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
    // A command that failed and one that printed nothing but whitespace both count as having no
    // handler.
    return answer && !answer->trimmed().isEmpty();
}

std::shared_ptr<FreedesktopFileManager> FreedesktopFileManager::forThisDesktop() {
    return std::make_shared<FreedesktopFileManager>(std::make_shared<ProcessCommandRunner>());
}

bool FreedesktopFileManager::reveal(const QString& path) const {
    const QUrl url = QUrl::fromLocalFile(path);
    if (bus_.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
        const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMilliseconds);
        // An error reply, which is also what a timeout yields, falls through to the folder
        // handler.
        if (reply.type() == QDBusMessage::ReplyMessage) return true;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !hasFolderHandler()) return false;
    // Opening a file itself would start an editor on it; its folder is the closest to revealing.
    const QFileInfo item(path);
    // For /tmp/a.txt this opens /tmp; a folder, or a path that does not exist, is passed on
    // unchanged.
    const QUrl opened = item.isFile() ? QUrl::fromLocalFile(item.absolutePath()) : url;
    // QDesktopServices belongs to the GUI thread.
    QMetaObject::invokeMethod(
        app, [opened] { QDesktopServices::openUrl(opened); }, Qt::QueuedConnection);
    // True here means that the request was queued, not that a window has appeared.
    return true;
}

}  // namespace corvane
