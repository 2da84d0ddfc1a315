#pragma once

#include "ui/settings/SettingsPages.hpp"

namespace tallyglass {

inline constexpr const char* keepAwakePageFooter =
    "Keep awake prevents idle sleep so scheduled refreshes keep running. It never changes your power settings.";

// The Keep Awake tab: the shell's keep-awake controls with their preferences,
// acting on the one keep-awake run the panel and the toolbar show as well.
[[nodiscard]] QWidget* makeKeepAwakePage(const SettingsPageContext& context, QWidget* parent);

}  // namespace tallyglass
