/*
 * Makes, parses and prints 128-bit identifiers, and stores them in JSON as text. Parsing accepts
 * both letter cases and printing uses upper case, so lower-case text comes back changed in case
 * but equal in value.
 */
#include "core/model/Uuid.hpp"

#include <random>

#include "core/model/Json.hpp"

namespace tallyglass {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Offsets in the 36-character text, not in the bytes; uuidString() places the same hyphens by byte
// index.
bool isHyphenPosition(std::size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

Uuid Uuid::random()
{
    // One device per thread, because a shared one would need locking.
    thread_local std::random_device device;
    Bytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t b = 0; b < 4; ++b) {
            // Each 32-bit word fills four bytes, lowest first, so four words fill all 16.
            bytes[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
    }
    // The high bits are overwritten after filling: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF
    // in byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid{bytes};
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // Reading i + 1 stays in range because every group between hyphens has an even length; the
        // last pair starts at 34. A misplaced hyphen is no digit and gives -1.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[out++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return Uuid{bytes};
}

std::string Uuid::uuidString() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // Bytes 4, 6, 8 and 10 begin at text offsets 9, 14, 19 and 24, just after the hyphens
        // fromString() expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kDigits[m_bytes[i] >> 4]);
        text.push_back(kDigits[m_bytes[i] & 0x0F]);
    }
    return text;
}

namespace json {

Uuid Coder<Uuid>::decode(const Json& v)
{
    if (!v.is_string()) {
        throw DecodingError({}, "isn't text");
    }
    const auto uuid = Uuid::fromString(v.get_ref<const std::string&>());
    if (!uuid) {
        throw DecodingError({}, "isn't a UUID");
    }
    return *uuid;
}

Json Coder<Uuid>::encode(const Uuid& v)
{
    return v.uuidString();
}

}  // namespace json

}  // namespace tallyglass
