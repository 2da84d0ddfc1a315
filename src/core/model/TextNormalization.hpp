#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallyglass {

// The text without leading and trailing Unicode white space (line breaks
// included). Invalid UTF-8 at either end is kept as it is.
[[nodiscard]] std::string trimmingWhitespaceAndNewlines(std::string_view text);

// Unicode lower case, independent of the user's locale.
[[nodiscard]] std::string lowercased(std::string_view text);

// Whether textWithin would return the text unchanged.
[[nodiscard]] bool isTextWithin(std::string_view text, std::size_t maxBytes);

// The text made fit to keep in a file of known size: valid UTF-8 whose C0
// control characters and DEL, and each byte that is not UTF-8, are U+FFFD, cut
// between two characters to at most maxBytes bytes. Written as JSON it takes
// at most twice its bytes and the two quotes: a quote or a backslash is the
// only character that is escaped.
[[nodiscard]] std::string textWithin(std::string_view text, std::size_t maxBytes);

}  // namespace tallyglass
