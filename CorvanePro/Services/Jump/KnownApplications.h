#pragma once
// The host applications searched, in this order, for a window of a session whose host is not
// known: each by the identifier its Linux windows carry (desktop entry id or WM_CLASS).

#include <QLatin1StringView>
#include <array>

namespace corvane::KnownApplications {

inline constexpr QLatin1StringView gnomeTerminal{"org.gnome.Terminal"};
inline constexpr QLatin1StringView konsole{"org.kde.konsole"};
inline constexpr QLatin1StringView wezTerm{"org.wezfurlong.wezterm"};
inline constexpr QLatin1StringView kitty{"kitty"};

inline constexpr std::array<QLatin1StringView, 14> identifiers{
    QLatin1StringView{"t3code"},  // T3 Code
    gnomeTerminal,
    konsole,
    QLatin1StringView{"com.mitchellh.ghostty"},
    QLatin1StringView{"dev.warp.Warp"},
    QLatin1StringView{"Alacritty"},
    wezTerm,
    kitty,
    QLatin1StringView{"code"},      // Visual Studio Code
    QLatin1StringView{"cursor"},    // Cursor
    QLatin1StringView{"windsurf"},  // Windsurf
    QLatin1StringView{"dev.zed.Zed"},
    QLatin1StringView{"codex"},   // the Codex desktop application
    QLatin1StringView{"claude"},  // the Claude desktop application
};

}  // namespace corvane::KnownApplications
