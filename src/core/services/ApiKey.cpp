#include "core/services/ApiKey.hpp"

#include <algorithm>
#include <array>

namespace tallyglass {

namespace {

// UTF-8 forms of the Unicode white space that is not ASCII.
constexpr std::array<std::string_view, 19> unicodeSpaces{
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Length of the white space at the start of `text`, 0 when none.
std::size_t spaceAtFront(std::string_view text)
{
    if (!text.empty() && isAsciiSpace(text.front())) {
        return 1;
    }
    const auto it = std::find_if(unicodeSpaces.begin(), unicodeSpaces.end(),
                                 [text](std::string_view space) { return text.starts_with(space); });
    return it == unicodeSpaces.end() ? 0 : it->size();
}

std::size_t spaceAtBack(std::string_view text)
{
    if (!text.empty() && isAsciiSpace(text.back())) {
        return 1;
    }
    const auto it = std::find_if(unicodeSpaces.begin(), unicodeSpaces.end(),
                                 [text](std::string_view space) { return text.ends_with(space); });
    return it == unicodeSpaces.end() ? 0 : it->size();
}

}  // namespace

std::string_view trimmingWhitespaceAndNewlines(std::string_view text)
{
    for (std::size_t n = spaceAtFront(text); n != 0; n = spaceAtFront(text)) {
        text.remove_prefix(n);
    }
    for (std::size_t n = spaceAtBack(text); n != 0; n = spaceAtBack(text)) {
        text.remove_suffix(n);
    }
    return text;
}

std::optional<std::string> usableAPIKey(std::string_view key)
{
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(key);
    const bool hasControl = std::any_of(trimmed.begin(), trimmed.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
    if (trimmed.empty() || hasControl) {
        return std::nullopt;
    }
    return std::string{trimmed};
}

}  // namespace tallyglass
