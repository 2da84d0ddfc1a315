#pragma once

#include <cstdint>
#include <string>

#include "core/model/LocaleFormat.hpp"

namespace tallyglass {

// A whole count in the locale's short compact notation: "999", "1.5K", "12K",
// "3.4M". Token counts are shown this way wherever space is tight.
[[nodiscard]] std::string formatCompactInteger(std::int64_t value, const Locale& locale = Locale::current());

}  // namespace tallyglass
