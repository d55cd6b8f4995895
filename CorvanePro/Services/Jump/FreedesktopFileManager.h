#pragma once
// Reveals items through the file manager's org.freedesktop.FileManager1 interface on the
// session bus; when no file manager answers there in time, opens the item (a file's folder) with
// the desktop's default handler instead.

#include <QDBusConnection>

#include "CorvanePro/Services/Jump/DesktopLayer.h"

namespace corvane {

class FreedesktopFileManager final : public FileManager {
public:
    static constexpr int timeoutMilliseconds = 2000;

    explicit FreedesktopFileManager(QDBusConnection bus = QDBusConnection::sessionBus());

    // Callable from any thread; the fallback opens the item on the main thread.
    void reveal(const QString& path) const override;

private:
    QDBusConnection bus_;
};

}  // namespace corvane
