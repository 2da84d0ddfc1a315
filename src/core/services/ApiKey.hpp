#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyglass {

// The text without leading and trailing whitespace and line breaks: ASCII
// blanks and the Unicode spaces and line separators.
[[nodiscard]] std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

// A bearer key as typed or stored, made ready for an "Authorization" header:
// trimmed at both ends, and absent when nothing remains or when a control
// character (any C0 character or DEL) is left inside it, which would otherwise
// start a header line of its own. Callers treat absent like a missing key and
// send nothing.
[[nodiscard]] std::optional<std::string> usableAPIKey(std::string_view key);

}  // namespace tallyglass
