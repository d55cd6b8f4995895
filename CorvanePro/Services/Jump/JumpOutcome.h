#pragma once
// What a jump did, with the one-line message the views show for it.

#include <QLatin1StringView>
#include <QString>

namespace corvane {

struct JumpOutcome {
    enum class Kind { switchedTab, broughtWindow, opened, revealedFolder, notFound };

    // Appended to the `opened` message when windows cannot be raised on this desktop.
    static constexpr QLatin1StringView accessibilityHint{
        ". Use an X11 desktop with an EWMH window manager to jump to the exact window."};

    Kind kind = Kind::notFound;
    // The application's name for switchedTab, broughtWindow and opened; empty otherwise.
    QString applicationName;
    // True only on opened and revealedFolder when windows cannot be raised.
    bool needsAccessibility = false;

    static JumpOutcome switchedTab(QString name) { return {Kind::switchedTab, name, false}; }
    static JumpOutcome broughtWindow(QString name) { return {Kind::broughtWindow, name, false}; }
    static JumpOutcome opened(QString name, bool needsAccessibility) {
        return {Kind::opened, name, needsAccessibility};
    }
    static JumpOutcome revealedFolder(bool needsAccessibility) {
        return {Kind::revealedFolder, {}, needsAccessibility};
    }
    static JumpOutcome notFound() { return {}; }

    QString message() const;

    bool operator==(const JumpOutcome&) const = default;
};

}  // namespace corvane
