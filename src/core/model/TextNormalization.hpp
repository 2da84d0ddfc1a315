#pragma once

#include <string>
#include <string_view>

namespace tallyglass {

// The text without leading and trailing Unicode white space (line breaks
// included). Invalid UTF-8 at either end is kept as it is.
[[nodiscard]] std::string trimmingWhitespaceAndNewlines(std::string_view text);

// Unicode lower case, independent of the user's locale.
[[nodiscard]] std::string lowercased(std::string_view text);

}  // namespace tallyglass
