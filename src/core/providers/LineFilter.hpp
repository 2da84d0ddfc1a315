#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace tallyglass {

// Tells in one pass over a line whether it holds any of a few short markers:
// the readers' pre-filter, run over every byte of every log. Each block of
// 16, 32 or 64 bytes (by what the processor has) is compared at once against
// three bytes of each marker (its first, middle and last); only where all
// three agree is the whole marker compared.
// Markers are 2 to 64 bytes long; at most eight.
class LineFilter {
public:
    LineFilter(std::initializer_list<std::string_view> markers);

    // `readableAfter` bytes after the text may be read (never matched), which
    // spares copying its last bytes.
    [[nodiscard]] bool anyIn(std::string_view text, std::size_t readableAfter = 0) const;

private:
    struct Marker {
        std::string_view text;
        std::size_t middle = 0;
    };
    std::array<Marker, 8> m_markers{};
    std::size_t m_count = 0;
    std::size_t m_longest = 0;
};

}  // namespace tallyglass
