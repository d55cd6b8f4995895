/*
 * Describes the application behind a window, matches identifiers against it and hashes the key for
 * remembered process lookups.
 */
#include "CorvanePro/Services/Jump/HostApplication.h"

#include "CorvaneKit/Support/Hashing.h"
#include "CorvanePro/Services/Jump/DesktopLayer.h"

namespace corvane {

HostApplication HostApplication::of(const DesktopWindow& window) {
    HostApplication app;
    app.pid = window.pid;
    app.wmInstance = window.wmInstance;
    app.wmClass = window.wmClass;
    app.desktopID = window.desktopID;
    app.localizedName = window.applicationName;
    app.identifier = !window.desktopID.isEmpty() ? window.desktopID
                     : !window.wmClass.isEmpty() ? window.wmClass
                                                 : window.wmInstance;
    return app;
}

bool HostApplication::hasIdentifier(const QString& id) const {
    // Without this check an empty id would match any application with just one empty field, such
    // as one that has a class but no desktop entry.
    if (id.isEmpty()) return identifier.isEmpty();
    for (const QString* own : {&desktopID, &wmClass, &wmInstance}) {
        if (own->compare(id, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QString HostApplication::displayName() const {
    return localizedName.isEmpty() ? QStringLiteral("app") : localizedName;
}

}  // namespace corvane

std::size_t std::hash<corvane::HostProcessKey>::operator()(
    const corvane::HostProcessKey& key) const noexcept {
    // Uses the same two fields as the key's equality, so equal keys hash alike; a field added to
    // one must be added to the other.
    std::size_t seed = 0;
    corvane::hashAppend(seed, key.pid);
    corvane::hashAppend(seed, key.startedAt);
    return seed;
}
