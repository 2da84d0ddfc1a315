#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyglass {

// A bearer key as typed or stored, made ready for an "Authorization" header:
// trimmed at both ends, and absent when nothing remains or when a control
// character (any C0 character or DEL) is left inside it, which would otherwise
// start a header line of its own. Callers treat absent like a missing key and
// send nothing.
[[nodiscard]] std::optional<std::string> usableAPIKey(std::string_view key);

}  // namespace tallyglass
