#include "core/services/ResponseText.hpp"

#include <algorithm>
#include <cstdint>

#include <simdjson.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tallyglass {

std::optional<std::string> responseTextForError(std::string_view bytes)
{
    if (!simdjson::validate_utf8(bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    std::string text;
    std::size_t characters = 0;
    bool blank = false;  // white space since the last character kept
    for (std::int32_t offset = 0; offset < length && characters < maxResponseTextCharacters;) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(data, offset, length, c);
        if (u_isUWhiteSpace(c)) {
            blank = !text.empty();
            continue;
        }
        if (blank) {
            // A space is kept only with a character after it.
            if (characters + 2 > maxResponseTextCharacters) {
                break;
            }
            text += ' ';
            ++characters;
            blank = false;
        }
        text.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        ++characters;
    }
    return text;
}

}  // namespace tallyglass
