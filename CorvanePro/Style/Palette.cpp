/*
 * Colours come from two places: a fixed table searched by name, and the roles of a widget's
 * palette. Statuses and agents are first turned into a name and then looked up. The text shades
 * are the window text colour at reduced opacity, so they follow whichever palette the widget has,
 * including the two complete ones built at the end.
 */
#include "CorvanePro/Style/Palette.h"

#include <array>
#include <utility>

namespace corvane {
namespace {

// Red, green and blue only; `fromRgb` makes the result opaque, so no alpha is written here.
constexpr std::array<std::pair<const char16_t*, QRgb>, 8> namedColors{{
    {u"WorkingColor", 0x34d399},
    {u"WaitingColor", 0xffa94d},
    {u"DoneColor", 0x8e9bb0},
    {u"ErroredColor", 0xff6b6b},
    {u"ClaudeColor", 0xd97757},
    {u"CodexColor", 0x14a38b},
    {u"GeminiColor", 0x5b7cfa},
    {u"MarletColor", 0x0b0b0e},
}};

// A name without a row gives a glaring magenta instead of an invalid colour. The empty name that
// `colorName` returns for a value outside its cases ends here too.
QColor require(QStringView name) { return Palette::named(name).value_or(QColor(Qt::magenta)); }

}  // namespace

std::optional<QColor> Palette::named(QStringView name) {
    for (const auto& [key, rgb] : namedColors) {
        if (name == QStringView(key)) return QColor::fromRgb(rgb);
    }
    return std::nullopt;
}

QString Palette::colorName(SessionStatus status) {
    // There is no default branch, so a compiler that checks switches can point out a status added
    // later.
    switch (status) {
        case SessionStatus::working:
            return QStringLiteral("WorkingColor");
        case SessionStatus::waiting:
            return QStringLiteral("WaitingColor");
        case SessionStatus::done:
            return QStringLiteral("DoneColor");
        case SessionStatus::errored:
            return QStringLiteral("ErroredColor");
    }
    return {};
}

QString Palette::colorName(AgentKind agent) {
    // A new agent needs a case here and a row in the table; without either it is drawn magenta.
    switch (agent) {
        case AgentKind::claude:
            return QStringLiteral("ClaudeColor");
        case AgentKind::codex:
            return QStringLiteral("CodexColor");
        case AgentKind::gemini:
            return QStringLiteral("GeminiColor");
    }
    return {};
}

QColor Palette::status(SessionStatus status) { return require(colorName(status)); }
QColor Palette::agent(AgentKind agent) { return require(colorName(agent)); }
QColor Palette::marlet() {
    // Looked up once and then kept, as the table cannot change.
    static const QColor color = require(u"MarletColor");
    return color;
}

QColor Palette::white(double opacity) { return withOpacity(Qt::white, opacity); }

QColor Palette::withOpacity(QColor color, double opacity) {
    // Multiplies the alpha the colour already has: one at 0.5 taken at 0.4 ends at 0.2. The
    // parameter is a copy, so the caller's colour stays as it was.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor Palette::primary(const QPalette& palette) { return palette.color(QPalette::WindowText); }
// Opacity rather than a fixed grey keeps the shade readable over both light and dark windows.
QColor Palette::secondary(const QPalette& palette) { return withOpacity(primary(palette), 0.58); }
QColor Palette::tertiary(const QPalette& palette) { return withOpacity(primary(palette), 0.32); }
QColor Palette::separator(const QPalette& palette) { return withOpacity(primary(palette), 0.22); }

QColor Palette::secondaryBackground(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    // The step goes towards the middle from either end. The window of `dark` has a lightness of
    // about 30 and is brightened by 35 percent; that of `light`, about 245, is divided by 1.06.
    return window.lightness() < 128 ? window.lighter(135) : window.darker(106);
}

QColor Palette::accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QPalette Palette::dark() {
    QPalette palette;
    const QColor window(0x1c, 0x1c, 0x21);
    const QColor text(0xf2, 0xf2, 0xf5);
    // `setColor` without a group fills the active, inactive and disabled groups alike, so disabled
    // text is not dimmed by this palette.
    palette.setColor(QPalette::Window, window);
    // Surfaces are steps from the window colour: fields lie darker, then alternate rows, buttons
    // and tooltips grow lighter in that order.
    palette.setColor(QPalette::Base, window.darker(120));
    palette.setColor(QPalette::AlternateBase, window.lighter(120));
    palette.setColor(QPalette::Button, window.lighter(130));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    // The two tooltip roles are what the filter in ToolTips copies when a widget asks for its tip.
    palette.setColor(QPalette::ToolTipBase, window.lighter(140));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, QColor(0x4c, 0x8d, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, withOpacity(text, 0.4));
    return palette;
}

QPalette Palette::light() {
    QPalette palette;
    const QColor window(0xf4, 0xf4, 0xf6);
    const QColor text(0x1d, 0x1d, 0x1f);
    palette.setColor(QPalette::Window, window);
    // Fields are lighter than the window here, the reverse of `dark`, where they are darker.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, window.darker(104));
    palette.setColor(QPalette::Button, QColor(0xfb, 0xfb, 0xfc));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xeb));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, withOpacity(text, 0.4));
    return palette;
}

}  // namespace corvane
