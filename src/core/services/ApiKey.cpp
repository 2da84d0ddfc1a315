/*
 * Turns a typed or stored key into one fit for a header line, or into nothing.
 */
#include "core/services/ApiKey.hpp"

#include <algorithm>

#include "core/model/TextNormalization.hpp"

namespace tallyglass {

std::optional<std::string> usableAPIKey(std::string_view key)
{
    std::string trimmed = trimmingWhitespaceAndNewlines(key);
    // Tested after trimming, so a newline at the end passes while one inside refuses the key.
    const bool hasControl = std::any_of(trimmed.begin(), trimmed.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
    if (trimmed.empty() || hasControl) {
        return std::nullopt;
    }
    return trimmed;
}

}  // namespace tallyglass
