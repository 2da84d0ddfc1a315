/*
 * Cleans up UTF-8 text by decoding it with ICU one code point at a time, so that no cut falls
 * inside a character. ICU's macros index with 32-bit integers, hence the clamps to INT32_MAX. They
 * report malformed bytes as a negative code point, which each loop tests for.
 */
#include "core/model/TextNormalization.hpp"

#include <algorithm>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tallyglass {

std::string trimmingWhitespaceAndNewlines(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        // Moves on only once the character is known to be white space, so the first one kept is
        // not skipped.
        start = next;
    }
    std::int32_t end = length;
    // Walks back no further than start; text of white space alone leaves start equal to length,
    // skips this loop and gives an empty string.
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
// ICU's decoding macro casts the C way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
        U8_PREV(bytes, start, previous, c);
#pragma GCC diagnostic pop
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    return std::string{text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))};
}

std::string lowercased(std::string_view text)
{
    bool ascii = true;
    for (const char c : text) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    // Pure ASCII needs no ICU conversion; one byte of 0x80 or above sends the whole text through
    // it.
    if (ascii) {
        std::string out{text};
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(
        icu::StringPiece{text.data(), static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX))})
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

namespace {

constexpr std::string_view replacement = "\uFFFD";

bool isControl(UChar32 c)
{
    return c < 0x20 || c == 0x7F;
}

}  // namespace

bool isTextWithin(std::string_view text, std::size_t maxBytes)
{
    if (text.size() > maxBytes) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0 || isControl(c)) {
            return false;
        }
    }
    return true;
}

std::string textWithin(std::string_view text, std::size_t maxBytes)
{
    if (isTextWithin(text, maxBytes)) {
        return std::string{text};
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::string kept;
    for (std::int32_t offset = 0; offset < length;) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        const std::string_view character =
            c < 0 || isControl(c)
                ? replacement
                : text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start));
        // Measured with the replacement's three bytes, not the one it may stand for. With maxBytes
        // 4, "a", a tab and "b" keep "a" and U+FFFD (1 + 3 bytes), and "b" would make 5. Stopping
        // here, rather than trying later shorter characters, keeps the result a prefix.
        if (kept.size() + character.size() > maxBytes) {
            break;
        }
        kept.append(character);
    }
    return kept;
}

}  // namespace tallyglass
