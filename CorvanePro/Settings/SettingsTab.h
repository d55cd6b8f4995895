#pragma once
// The six tabs of the settings window, in the order they are shown.

#include <QString>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "CorvaneKit/Support/RawValue.h"

namespace corvane {

enum class SettingsTab { general, notifications, folders, pricing, permissions, about };

template <>
struct EnumCases<SettingsTab> {
    static constexpr std::array<std::pair<SettingsTab, std::string_view>, 6> cases{{
        {SettingsTab::general, "general"},
        {SettingsTab::notifications, "notifications"},
        {SettingsTab::folders, "folders"},
        {SettingsTab::pricing, "pricing"},
        {SettingsTab::permissions, "permissions"},
        {SettingsTab::about, "about"},
    }};
};

// "General" ... "About".
QString label(SettingsTab tab);
// The symbol of the tab's item: "gearshape", "bell.badge", "folder", "dollarsign.circle",
// "lock.shield", "info.circle".
QString symbol(SettingsTab tab);

}  // namespace corvane
