#include "core/model/Json.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <unicode/utf8.h>

namespace tallyglass::json {

namespace {

// The parser quotes the bytes it last read, which may be any bytes of the body;
// the message goes into error texts that are stored as JSON strings, so each
// ill-formed sequence becomes U+FFFD.
std::string wellFormedUTF8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::string out;
    out.reserve(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) {
            out += "\uFFFD";
        } else {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        }
    }
    return out;
}

}  // namespace

Json parse(std::string_view text)
{
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        // Syntax errors, and numbers too large for a double, which the parser
        // reports as out of range.
        throw DecodingError({}, "The data isn't valid JSON: " + wellFormedUTF8(e.what()));
    }
}

}  // namespace tallyglass::json
