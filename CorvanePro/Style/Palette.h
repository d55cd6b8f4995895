#pragma once
// The program's named colours (statuses, agents, the panel) and the text and surface colours of
// the standard look, which follow the widget's palette as the system's colours would.

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringView>
#include <optional>

#include "CorvaneKit/Model/AgentKind.h"
#include "CorvaneKit/Model/SessionStatus.h"

namespace corvane {

struct Palette {
    // "WorkingColor", "WaitingColor", "DoneColor", "ErroredColor", "ClaudeColor", "CodexColor",
    // "GeminiColor", "MarletColor"; none for any other name.
    static std::optional<QColor> named(QStringView name);
    static QString colorName(SessionStatus status);
    static QString colorName(AgentKind agent);
    static QColor status(SessionStatus status);
    static QColor agent(AgentKind agent);
    static QColor marlet();

    // White at the given opacity, the text colours of the dark panel.
    static QColor white(double opacity);
    static QColor withOpacity(QColor color, double opacity);

    // The standard look, read from a widget's palette.
    static QColor primary(const QPalette& palette);
    static QColor secondary(const QPalette& palette);
    static QColor tertiary(const QPalette& palette);
    static QColor separator(const QPalette& palette);
    // The second level of the window background, behind cards.
    static QColor secondaryBackground(const QPalette& palette);
    static QColor accent(const QPalette& palette);

    // The dark appearance of the tray popup.
    static QPalette dark();
    // A fixed light appearance over Fusion, so renders do not depend on the desktop's theme.
    static QPalette light();
};

}  // namespace corvane
