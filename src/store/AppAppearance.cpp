/*
 * Converts between AppAppearance and its text form; unknown text, including different capitals,
 * gives no value, so the caller picks the fallback.
 */
#include "store/AppAppearance.hpp"

namespace tallyglass {

std::optional<AppAppearance> appAppearanceFromRaw(std::string_view raw)
{
    if (raw == "system") {
        return AppAppearance::system;
    }
    if (raw == "light") {
        return AppAppearance::light;
    }
    if (raw == "dark") {
        return AppAppearance::dark;
    }
    return std::nullopt;
}

std::string_view rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::light:
        return "light";
    case AppAppearance::dark:
        return "dark";
    // Leaves the switch for the final return, which also covers values outside the enumerators.
    case AppAppearance::system:
        break;
    }
    return "system";
}

}  // namespace tallyglass
