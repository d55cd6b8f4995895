/*
 * Turns an outcome into the one line of text shown for it, using the application's name only for
 * the kinds that carry one.
 */
#include "CorvanePro/Services/Jump/JumpOutcome.h"

namespace corvane {

QString JumpOutcome::message() const {
    switch (kind) {
        case Kind::switchedTab:
            return QStringLiteral("Switched to the ") + applicationName + QStringLiteral(" tab");
        case Kind::broughtWindow:
            return QStringLiteral("Brought the ") + applicationName +
                   QStringLiteral(" window forward");
        case Kind::opened:
            // The hint begins with its own full stop, so it follows the name directly, as in
            // "Opened kitty. Use an X11 desktop".
            return QStringLiteral("Opened ") + applicationName +
                   (needsAccessibility ? QString(accessibilityHint) : QString());
        case Kind::revealedFolder:
            return QStringLiteral(
                "No open window found, so the project folder is shown in the file manager");
        case Kind::notFound:
            return QStringLiteral("Could not find where this session runs");
    }
    // Reached only if kind holds a value outside the enumeration.
    return {};
}

}  // namespace corvane
