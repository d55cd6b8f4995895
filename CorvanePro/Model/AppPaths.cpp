/*
 * Puts the support folder under the generic data location that Qt reports, or under .local/share
 * in the home folder when Qt reports none; no folder is created.
 */
#include "CorvanePro/Model/AppPaths.h"

#include <QStandardPaths>

#include "CorvaneKit/Support/HomeFolder.h"

namespace corvane {

AppPaths AppPaths::standard() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const std::filesystem::path base = data.isEmpty()
                                           ? std::filesystem::path(homeFolder()) / ".local/share"
                                           : std::filesystem::path(data.toStdString());
    return {base / "Corvane Pro"};
}

}  // namespace corvane
