#include "CorvanePro/Services/Jump/FreedesktopFileManager.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace corvane {

FreedesktopFileManager::FreedesktopFileManager(QDBusConnection bus) : bus_(std::move(bus)) {}

void FreedesktopFileManager::reveal(const QString& path) const {
    const QUrl url = QUrl::fromLocalFile(path);
    if (bus_.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
        const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMilliseconds);
        if (reply.type() == QDBusMessage::ReplyMessage) return;
    }
    // Opening a file itself would start an editor on it; its folder is the closest to revealing.
    const QFileInfo item(path);
    const QUrl opened = item.isFile() ? QUrl::fromLocalFile(item.absolutePath()) : url;
    // QDesktopServices belongs to the GUI thread.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [opened] { QDesktopServices::openUrl(opened); }, Qt::QueuedConnection);
    }
}

}  // namespace corvane
