#include "core/providers/LineFilter.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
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

#if defined(__x86_64__)

// The block compare, 16 bytes at a time (every x86-64 has SSE2) or 32 with
// AVX2. Returns the offset up to which every start has been looked at.
template <class Marker>
std::size_t blocksSse2(std::string_view text, std::size_t readable, const Marker* markers, std::size_t count,
                       std::size_t longest, bool& found)
{
    constexpr std::size_t block = 16;
    const char* data = text.data();
    std::size_t i = 0;
    if (readable < longest + block) {
        return 0;
    }
    __m128i firsts[8];
    __m128i middles[8];
    __m128i lasts[8];
    for (std::size_t k = 0; k < count; ++k) {
        firsts[k] = _mm_set1_epi8(markers[k].text.front());
        middles[k] = _mm_set1_epi8(markers[k].text[markers[k].middle]);
        lasts[k] = _mm_set1_epi8(markers[k].text.back());
    }
    // Every load stays within the text.
    // Every load stays within what is readable; starts past the text are not
    // looked at, nor markers running past its end.
    const std::size_t end = std::min(readable - longest - block + 1, text.size());
    for (; i < end; i += block) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        for (std::size_t k = 0; k < count; ++k) {
            const auto& marker = markers[k];
            const __m128i middle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + marker.middle));
            const __m128i last =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + marker.text.size() - 1));
            const __m128i agree =
                _mm_and_si128(_mm_cmpeq_epi8(here, firsts[k]),
                              _mm_and_si128(_mm_cmpeq_epi8(middle, middles[k]), _mm_cmpeq_epi8(last, lasts[k])));
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(agree));
            while (mask != 0) {
                const auto offset = static_cast<std::size_t>(__builtin_ctz(mask));
                if (i + offset + marker.text.size() <= text.size()
                    && std::memcmp(data + i + offset, marker.text.data(), marker.text.size()) == 0) {
                    found = true;
                    return i;
                }
                mask &= mask - 1;
            }
        }
    }
    return i;
}

template <class Marker>
__attribute__((target("avx2"))) std::size_t blocksAvx2(std::string_view text, std::size_t readable,
                                                       const Marker* markers, std::size_t count, std::size_t longest,
                                                       bool& found)
{
    constexpr std::size_t block = 32;
    const char* data = text.data();
    std::size_t i = 0;
    if (readable < longest + block) {
        return 0;
    }
    __m256i firsts[8];
    __m256i middles[8];
    __m256i lasts[8];
    bool sameFirst = true;
    for (std::size_t k = 0; k < count; ++k) {
        firsts[k] = _mm256_set1_epi8(markers[k].text.front());
        middles[k] = _mm256_set1_epi8(markers[k].text[markers[k].middle]);
        lasts[k] = _mm256_set1_epi8(markers[k].text.back());
        sameFirst = sameFirst && markers[k].text.front() == markers[0].text.front();
    }
    // Every load stays within what is readable; starts past the text are not
    // looked at, nor markers running past its end.
    const std::size_t end = std::min(readable - longest - block + 1, text.size());
    for (; i < end; i += block) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        auto firstMask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, firsts[0])));
        if (sameFirst && firstMask == 0) {
            continue;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const auto& marker = markers[k];
            if (!sameFirst && k > 0) {
                firstMask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, firsts[k])));
            }
            const __m256i middle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + marker.middle));
            const __m256i last =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + marker.text.size() - 1));
            const __m256i agree =
                _mm256_and_si256(_mm256_cmpeq_epi8(middle, middles[k]), _mm256_cmpeq_epi8(last, lasts[k]));
            auto mask = static_cast<unsigned>(_mm256_movemask_epi8(agree)) & firstMask;
            while (mask != 0) {
                const auto offset = static_cast<std::size_t>(__builtin_ctz(mask));
                if (i + offset + marker.text.size() <= text.size()
                    && std::memcmp(data + i + offset, marker.text.data(), marker.text.size()) == 0) {
                    found = true;
                    return i;
                }
                mask &= mask - 1;
            }
        }
    }
    return i;
}

template <class Marker>
__attribute__((target("avx512f,avx512bw"))) std::size_t blocksAvx512(std::string_view text, std::size_t readable,
                                                                   const Marker* markers, std::size_t count,
                                                                   std::size_t longest, bool& found)
{
    constexpr std::size_t block = 64;
    const char* data = text.data();
    std::size_t i = 0;
    if (readable < longest + block) {
        return 0;
    }
    __m512i firsts[8];
    __m512i middles[8];
    __m512i lasts[8];
    bool sameFirst = true;
    for (std::size_t k = 0; k < count; ++k) {
        firsts[k] = _mm512_set1_epi8(markers[k].text.front());
        middles[k] = _mm512_set1_epi8(markers[k].text[markers[k].middle]);
        lasts[k] = _mm512_set1_epi8(markers[k].text.back());
        sameFirst = sameFirst && markers[k].text.front() == markers[0].text.front();
    }
    // Every load stays within what is readable; starts past the text are not
    // looked at, nor markers running past its end.
    const std::size_t end = std::min(readable - longest - block + 1, text.size());
    for (; i < end; i += block) {
        const __m512i here = _mm512_loadu_si512(data + i);
        __mmask64 firstMask = _mm512_cmpeq_epi8_mask(here, firsts[0]);
        if (sameFirst && firstMask == 0) {
            continue;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const auto& marker = markers[k];
            if (!sameFirst && k > 0) {
                firstMask = _mm512_cmpeq_epi8_mask(here, firsts[k]);
            }
            const __m512i middle = _mm512_loadu_si512(data + i + marker.middle);
            const __m512i last = _mm512_loadu_si512(data + i + marker.text.size() - 1);
            auto mask = static_cast<std::uint64_t>(_mm512_mask_cmpeq_epi8_mask(
                _mm512_mask_cmpeq_epi8_mask(firstMask, middle, middles[k]), last, lasts[k]));
            while (mask != 0) {
                const auto offset = static_cast<std::size_t>(__builtin_ctzll(mask));
                if (i + offset + marker.text.size() <= text.size()
                    && std::memcmp(data + i + offset, marker.text.data(), marker.text.size()) == 0) {
                    found = true;
                    return i;
                }
                mask &= mask - 1;
            }
        }
    }
    return i;
}

const bool kHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}();

const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

#endif

}  // namespace

bool LineFilter::anyIn(std::string_view text, std::size_t readableAfter) const
{
#if defined(__x86_64__)
    bool found = false;
    const std::size_t readable = text.size() + readableAfter;
    const std::size_t done =
        kHasAvx512 ? blocksAvx512(text, readable, m_markers.data(), m_count, m_longest, found)
        : kHasAvx2 ? blocksAvx2(text, readable, m_markers.data(), m_count, m_longest, found)
                   : blocksSse2(text, readable, m_markers.data(), m_count, m_longest, found);
    if (found || done >= text.size()) {
        return found;
    }
    // Markers starting in the rest, which is shorter than a block and the
    // longest marker: the same compare over a copy padded with zero bytes,
    // which no marker holds.
    const std::string_view rest = text.substr(done);
    constexpr std::size_t room = 64 + 32;
    std::array<char, 2 * room> padded{};
    if (rest.size() > room) {
        return anyByMemmem(rest, m_markers, m_count);
    }
    std::memcpy(padded.data(), rest.data(), rest.size());
    const std::string_view view(padded.data(), padded.size());
    if (kHasAvx2) {
        blocksAvx2(view, view.size(), m_markers.data(), m_count, m_longest, found);
    } else {
        blocksSse2(view, view.size(), m_markers.data(), m_count, m_longest, found);
    }
    return found;
#else
    (void)readableAfter;
    return anyByMemmem(text, m_markers, m_count);
#endif
}

}  // namespace tallyglass
