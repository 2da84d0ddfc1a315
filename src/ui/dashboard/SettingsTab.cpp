/*
 * Converts settings tabs to strings and back through one switch, and folds the tab without a
 * sidebar row onto one that has it.
 */
#include "ui/dashboard/SettingsTab.hpp"

namespace tallyglass {

std::string_view rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return "general";
    case SettingsTab::providers:
        return "providers";
    case SettingsTab::models:
        return "models";
    case SettingsTab::budgets:
        return "budgets";
    case SettingsTab::keepAwake:
        return "keepAwake";
    case SettingsTab::about:
        return "about";
    case SettingsTab::data:
        return "data";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "general";
}

std::optional<SettingsTab> settingsTabFromRaw(std::string_view raw)
{
    // Searching through rawValue keeps both directions in step, provided that a new tab also
    // enters allSettingsTabs.
    for (const SettingsTab tab : allSettingsTabs) {
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

SettingsTab sidebarTab(SettingsTab tab)
{
    return tab == SettingsTab::data ? SettingsTab::general : tab;
}

}  // namespace tallyglass
