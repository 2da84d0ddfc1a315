#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>

namespace tallyglass {

// Finds a few short markers in log text in one pass: the readers' pre-filter,
// run over every byte of every log, so that only the lines that hold a marker
// are ever split off and parsed.
//
// By what the processor has, each block of 64, 32 or 16 bytes is compared at
// once: against three bytes of each marker (its first, middle and last), or,
// with AVX-512 VBMI, against the first four bytes of all markers together
// through one table lookup per byte position. Only where those agree is the
// whole marker compared.
// Markers are 2 to 64 bytes long and hold no line feed; at most eight.
class LineFilter {
public:
    // The instruction sets the block compare can use, from the least.
    enum class Level { sse2, avx2, avx512, avx512vbmi };

    static constexpr std::size_t npos = std::string_view::npos;

    LineFilter(std::initializer_list<std::string_view> markers);
    // With a given level (at most bestLevel()), so tests reach every path.
    LineFilter(std::initializer_list<std::string_view> markers, Level level);

    [[nodiscard]] static Level bestLevel();

    // Where the first marker in `text` starts (the lowest offset of any), or
    // npos. `readableAfter` bytes after the text may be read (never matched),
    // which spares copying its last bytes.
    [[nodiscard]] std::size_t find(std::string_view text, std::size_t readableAfter = 0) const;

    [[nodiscard]] bool anyIn(std::string_view text, std::size_t readableAfter = 0) const
    {
        return find(text, readableAfter) != npos;
    }

    // Calls `onLine` for each line of `text` (split at line feeds) that holds a
    // marker, in order. Lines without one are passed over at the speed of the
    // block compare, never split off.
    void forEachMarkedLine(std::string_view text, std::size_t readableAfter,
                           const std::function<void(std::string_view)>& onLine) const;

    struct Marker {
        std::string_view text;
        std::size_t middle = 0;
    };

private:
    std::array<Marker, 8> m_markers{};
    std::size_t m_count = 0;
    std::size_t m_longest = 0;
    Level m_level = Level::sse2;
    // For the table lookup: per byte position, which markers have which byte
    // there (bit k for marker k, indexed by the byte's low seven bits).
    static constexpr std::size_t kPrefix = 4;
    std::size_t m_prefix = 0;  // positions compared, at most kPrefix
    std::array<std::array<std::uint8_t, 128>, kPrefix> m_tables{};
};

}  // namespace tallyglass
