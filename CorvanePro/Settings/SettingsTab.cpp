/*
 * Maps each settings tab to the text and the symbol name shown for it. Both switches list every
 * enumerator and have no default, so a compiler that warns about unhandled enumerators can point
 * out a new tab that was given no text or symbol.
 */
#include "CorvanePro/Settings/SettingsTab.h"

namespace corvane {

QString label(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return QStringLiteral("General");
        case SettingsTab::notifications:
            return QStringLiteral("Notifications");
        case SettingsTab::folders:
            return QStringLiteral("Folders");
        case SettingsTab::pricing:
            return QStringLiteral("Pricing");
        case SettingsTab::permissions:
            return QStringLiteral("Permissions");
        case SettingsTab::about:
            return QStringLiteral("About");
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return {};
}

QString symbol(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return QStringLiteral("gearshape");
        case SettingsTab::notifications:
            return QStringLiteral("bell.badge");
        case SettingsTab::folders:
            return QStringLiteral("folder");
        case SettingsTab::pricing:
            return QStringLiteral("dollarsign.circle");
        case SettingsTab::permissions:
            return QStringLiteral("lock.shield");
        case SettingsTab::about:
            return QStringLiteral("info.circle");
    }
    return {};
}

}  // namespace corvane
