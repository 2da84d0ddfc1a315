#pragma once

#include <optional>
#include <string_view>

namespace tallyglass {

// The colour scheme the user picked; stored by raw value in the configuration.
enum class AppAppearance {
    system,
    light,
    dark,
};

// Absent for text that names no appearance.
[[nodiscard]] std::optional<AppAppearance> appAppearanceFromRaw(std::string_view raw);
[[nodiscard]] std::string_view rawValue(AppAppearance appearance);

}  // namespace tallyglass
