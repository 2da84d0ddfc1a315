#include "core/providers/LineFilter.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallyglass {

LineFilter::LineFilter(std::initializer_list<std::string_view> markers)
{
    if (markers.size() > m_markers.size()) {
        throw std::invalid_argument("too many markers");
    }
    for (const auto marker : markers) {
        if (marker.size() < 2 || marker.size() > 64) {
            throw std::invalid_argument("marker length out of range");
        }
        m_markers[m_count++] = Marker{marker, marker.size() / 2};
        m_longest = std::max(m_longest, marker.size());
    }
}

namespace {

bool anyByMemmem(std::string_view text, const auto& markers, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        const auto marker = markers[k].text;
        if (::memmem(text.data(), text.size(), marker.data(), marker.size()) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool LineFilter::anyIn(std::string_view text) const
{
#if defined(__SSE2__)
    constexpr std::size_t block = 16;
    const char* data = text.data();
    std::size_t i = 0;
    // Every load stays within the text: blocks start while the longest marker
    // still fits after a whole block.
    if (text.size() >= m_longest + block) {
        __m128i firsts[8];
        __m128i middles[8];
        __m128i lasts[8];
        for (std::size_t k = 0; k < m_count; ++k) {
            const auto& marker = m_markers[k];
            firsts[k] = _mm_set1_epi8(marker.text.front());
            middles[k] = _mm_set1_epi8(marker.text[marker.middle]);
            lasts[k] = _mm_set1_epi8(marker.text.back());
        }
        const std::size_t end = text.size() - m_longest - block + 1;
        for (; i < end; i += block) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            for (std::size_t k = 0; k < m_count; ++k) {
                const auto& marker = m_markers[k];
                const __m128i middle =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + marker.middle));
                const __m128i last =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + marker.text.size() - 1));
                const __m128i agree = _mm_and_si128(
                    _mm_cmpeq_epi8(here, firsts[k]),
                    _mm_and_si128(_mm_cmpeq_epi8(middle, middles[k]), _mm_cmpeq_epi8(last, lasts[k])));
                auto mask = static_cast<unsigned>(_mm_movemask_epi8(agree));
                while (mask != 0) {
                    const auto offset = static_cast<std::size_t>(__builtin_ctz(mask));
                    if (std::memcmp(data + i + offset, marker.text.data(), marker.text.size()) == 0) {
                        return true;
                    }
                    mask &= mask - 1;
                }
            }
        }
    }
    // Markers starting in the rest, which is shorter than a block and the
    // longest marker.
    return anyByMemmem(text.substr(i), m_markers, m_count);
#else
    return anyByMemmem(text, m_markers, m_count);
#endif
}

}  // namespace tallyglass
