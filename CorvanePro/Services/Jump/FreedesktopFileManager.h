#pragma once
// Reveals items through the file manager's org.freedesktop.FileManager1 interface on the
// session bus; when no file manager answers there in time, opens the item (a file's folder) with
// the desktop's default handler for folders instead, when it has one.

#include <QDBusConnection>
#include <memory>

#include "CorvanePro/Services/Jump/DesktopLayer.h"

namespace corvane {

class FreedesktopFileManager final : public FileManager {
public:
    static constexpr int timeoutMilliseconds = 2000;

    // `commands` asks xdg-mime for the default folder handler.
    FreedesktopFileManager(std::shared_ptr<const CommandRunner> commands,
                           QDBusConnection bus = QDBusConnection::sessionBus());

    // Over the session bus, asking xdg-mime through real processes.
    static std::shared_ptr<FreedesktopFileManager> forThisDesktop();

    // Callable from any thread; the fallback opens the item on the main thread.
    bool reveal(const QString& path) const override;

private:
    bool hasFolderHandler() const;

    std::shared_ptr<const CommandRunner> commands_;
    QDBusConnection bus_;
};

}  // namespace corvane
