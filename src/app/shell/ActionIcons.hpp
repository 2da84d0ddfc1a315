#pragma once

#include <string_view>

#include <QIcon>

namespace tallyglass {

// A named symbol as a menu or toolbar icon, in the palette's text colour.
[[nodiscard]] QIcon symbolIcon(std::string_view name);

}  // namespace tallyglass
