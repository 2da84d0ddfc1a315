#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tallyglass {

// The settings pages, in declaration order; raw values equal the case names.
enum class SettingsTab {
    general,
    providers,
    models,
    budgets,
    keepAwake,
    about,
    data,
};

inline constexpr std::array<SettingsTab, 7> allSettingsTabs{
    SettingsTab::general,   SettingsTab::providers, SettingsTab::models, SettingsTab::budgets,
    SettingsTab::keepAwake, SettingsTab::about,     SettingsTab::data,
};

// The tabs that have a row of their own in the dashboard's sidebar.
inline constexpr std::array<SettingsTab, 6> sidebarSettingsTabs{
    SettingsTab::general, SettingsTab::providers, SettingsTab::models,
    SettingsTab::budgets, SettingsTab::keepAwake, SettingsTab::about,
};

[[nodiscard]] std::string_view rawValue(SettingsTab tab);
// Exact, case-sensitive; none for anything else.
[[nodiscard]] std::optional<SettingsTab> settingsTabFromRaw(std::string_view raw);
// The tab whose sidebar row stands for this one: data is shown under General.
[[nodiscard]] SettingsTab sidebarTab(SettingsTab tab);

}  // namespace tallyglass
