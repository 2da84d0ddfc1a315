#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tallyglass {

// A 128-bit identifier written in its canonical 36-character form.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;
    constexpr explicit Uuid(const Bytes& bytes) : m_bytes(bytes) {}

    // A random (version 4) identifier from the system's entropy source.
    [[nodiscard]] static Uuid random();
    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", read in either case; nothing else.
    [[nodiscard]] static std::optional<Uuid> fromString(std::string_view text);

    // Upper-case hexadecimal digits with hyphens, 36 characters.
    [[nodiscard]] std::string uuidString() const;
    [[nodiscard]] const Bytes& bytes() const { return m_bytes; }

    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes m_bytes{};
};

// Where new identifiers come from; tests pass a deterministic one.
using UuidGenerator = std::function<Uuid()>;

namespace json {
template <typename T> struct Coder;

// Stored as its canonical text.
template <> struct Coder<Uuid> {
    static Uuid decode(const nlohmann::json& v);
    static nlohmann::json encode(const Uuid& v);
};
}  // namespace json

}  // namespace tallyglass
