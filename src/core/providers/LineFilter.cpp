/*
 * Looks for the earliest place in a text where one of a few short byte strings starts, and from
 * that picks out the lines that hold one. The constructor checks the markers and derives the byte
 * tables; a search then runs the block compare that the stored level selects. Each block compare
 * yields a bit mask of candidate starts, which a full memcmp then confirms or rejects, lowest
 * first. Loads may run past the text but must stay within what the caller declared readable: the
 * 16- and 32-byte searches finish over a zero-padded copy, the 64-byte ones mask their loads.
 * Other processors use memmem.
 */
#include "core/providers/LineFilter.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tallyglass {

namespace {

using Marker = LineFilter::Marker;
constexpr std::size_t npos = LineFilter::npos;

// The length check has to come first: a candidate can owe its agreeing bytes to what lies after
// the text. With 10 bytes of text and a marker of 4, a start at 8 gives 12 > 10 and is refused
// before memcmp runs.
bool matchesAt(std::string_view text, std::size_t at, const Marker& marker)
{
    return at + marker.text.size() <= text.size()
           && std::memcmp(text.data() + at, marker.text.data(), marker.text.size()) == 0;
}

// Whether one of the markers in `which` (bit k: marker k) starts at `at`.
bool anyMatchesAt(std::string_view text, std::size_t at, const Marker* markers, unsigned which)
{
    // Each round clears the lowest set bit, so 0b0110 tries marker 1 and then marker 2. Which
    // marker matches does not matter to the callers, so the first hit ends the loop.
    for (; which != 0; which &= which - 1) {
        if (matchesAt(text, at, markers[__builtin_ctz(which)])) {
            return true;
        }
    }
    return false;
}

// Runs one memmem over the whole text per marker, so its cost grows with their number, unlike a
// block compare that stops at the first hit of any.
std::size_t findPortable(std::string_view text, const Marker* markers, std::size_t count)
{
    std::size_t first = npos;
    for (std::size_t k = 0; k < count; ++k) {
        const auto* at = static_cast<const char*>(
            ::memmem(text.data(), text.size(), markers[k].text.data(), markers[k].text.size()));
        if (at != nullptr) {
            // npos is the largest std::size_t, so the first hit replaces it without a special
            // case.
            first = std::min(first, static_cast<std::size_t>(at - text.data()));
        }
    }
    return first;
}

#if defined(__x86_64__)

// The block compares below hand each block's candidates (starts where the
// compared bytes agree with some marker) to this, lowest start first, so the
// first match found is the first in the text.
template <std::size_t Markers>
std::size_t firstMatch(std::string_view text, std::size_t base, std::uint64_t any,
                       const std::array<std::uint64_t, Markers>& masks, const Marker* markers, std::size_t count)
{
    // Bit n of `any` stands for the start `base + n`, and clearing the lowest bit each round walks
    // the starts upwards.
    for (; any != 0; any &= any - 1) {
        const auto offset = static_cast<unsigned>(__builtin_ctzll(any));
        unsigned which = 0;
        for (std::size_t k = 0; k < count; ++k) {
            // Turns the masks around: they hold one bit per start for each marker, while
            // anyMatchesAt wants one bit per marker for a single start. If only masks[2] has bit 5
            // set, offset 5 gives 0b100.
            which |= static_cast<unsigned>((masks[k] >> offset) & 1U) << k;
        }
        if (anyMatchesAt(text, base + offset, markers, which)) {
            return base + offset;
        }
    }
    // Every candidate of this block was a false one; the caller goes on with the next block.
    return npos;
}

// 16 bytes at a time, which every x86-64 has. Looks at the starts whose loads
// stay within `readable`; `done` tells where it stopped.
std::size_t blocksSse2(std::string_view text, std::size_t readable, const Marker* markers, std::size_t count,
                       std::size_t longest, std::size_t& done)
{
    constexpr std::size_t block = 16;
    const char* data = text.data();
    done = 0;
    // Too little room for even one block with its furthest load. Leaving here also keeps the
    // subtraction for `end` from wrapping around, and `done` at 0 leaves the whole text to the
    // caller.
    if (readable < longest + block) {
        return npos;
    }
    __m128i firsts[8];
    __m128i middles[8];
    __m128i lasts[8];
    for (std::size_t k = 0; k < count; ++k) {
        firsts[k] = _mm_set1_epi8(markers[k].text.front());
        middles[k] = _mm_set1_epi8(markers[k].text[markers[k].middle]);
        lasts[k] = _mm_set1_epi8(markers[k].text.back());
    }
    // The furthest load of a block starts longest - 1 bytes in and takes 16 more. With 100
    // readable bytes and a longest marker of 10, `end` is 75: the last block starts at 64 and its
    // furthest load ends at byte 88.
    const std::size_t end = std::min(readable - longest - block + 1, text.size());
    std::size_t i = 0;
    for (; i < end; i += block) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        std::array<std::uint64_t, 8> masks{};
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const auto& marker = markers[k];
            const __m128i middle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + marker.middle));
            // Byte n of all three loads belongs to the same start i + n, because each load is
            // shifted by the position its byte has in the marker. A marker of 9 bytes is loaded at
            // i, i + 4 and i + 8.
            const __m128i last =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + marker.text.size() - 1));
            const __m128i agree =
                _mm_and_si128(_mm_cmpeq_epi8(here, firsts[k]),
                              _mm_and_si128(_mm_cmpeq_epi8(middle, middles[k]), _mm_cmpeq_epi8(last, lasts[k])));
            masks[k] = static_cast<unsigned>(_mm_movemask_epi8(agree));
            any |= masks[k];
        }
        if (any != 0) {
            if (const auto at = firstMatch(text, i, any, masks, markers, count); at != npos) {
                return at;
            }
        }
    }
    // All starts below this have been examined. It can exceed the text's size, since the last
    // block may begin inside the text and end beyond it.
    done = i;
    return npos;
}

// The same search and the same meaning of `done` as blocksSse2, with 32-byte blocks and a shortcut
// for markers that share their first byte. The target attribute allows AVX2 instructions in this
// function alone, so it may run only where detectLevel found them.
__attribute__((target("avx2"))) std::size_t blocksAvx2(std::string_view text, std::size_t readable,
                                                       const Marker* markers, std::size_t count, std::size_t longest,
                                                       std::size_t& done)
{
    constexpr std::size_t block = 32;
    const char* data = text.data();
    done = 0;
    if (readable < longest + block) {
        return npos;
    }
    __m256i firsts[8];
    __m256i middles[8];
    __m256i lasts[8];
    // When all markers begin with the same byte, as quoted JSON keys do, one compare can rule out
    // a block for all of them and spare the loads for middle and last.
    bool sameFirst = true;
    for (std::size_t k = 0; k < count; ++k) {
        firsts[k] = _mm256_set1_epi8(markers[k].text.front());
        middles[k] = _mm256_set1_epi8(markers[k].text[markers[k].middle]);
        lasts[k] = _mm256_set1_epi8(markers[k].text.back());
        sameFirst = sameFirst && markers[k].text.front() == markers[0].text.front();
    }
    const std::size_t end = std::min(readable - longest - block + 1, text.size());
    std::size_t i = 0;
    for (; i < end; i += block) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        // The intrinsic returns an int whose sign bit stands for start 31; taken as unsigned, it
        // widens to 64 bits without filling the upper half.
        auto firstMask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, firsts[0])));
        if (sameFirst && firstMask == 0) {
            continue;
        }
        std::array<std::uint64_t, 8> masks{};
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const auto& marker = markers[k];
            // The mask for marker 0 was computed above, and with a shared first byte it serves the
            // others too.
            if (!sameFirst && k > 0) {
                firstMask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, firsts[k])));
            }
            const __m256i middle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + marker.middle));
            const __m256i last =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + marker.text.size() - 1));
            const __m256i agree =
                _mm256_and_si256(_mm256_cmpeq_epi8(middle, middles[k]), _mm256_cmpeq_epi8(last, lasts[k]));
            masks[k] = static_cast<unsigned>(_mm256_movemask_epi8(agree)) & firstMask;
            any |= masks[k];
        }
        if (any != 0) {
            if (const auto at = firstMatch(text, i, any, masks, markers, count); at != npos) {
                return at;
            }
        }
    }
    done = i;
    return npos;
}

// The bytes of a 64-byte load at `at` that lie within `readable`; a masked
// load never touches the others, so the last blocks need no copy.
inline std::uint64_t readableMask(std::size_t at, std::size_t readable)
{
    // The loads for a marker's later bytes can begin past the end in the last blocks; without this
    // the subtraction would wrap around and the mask would admit all 64 bytes.
    if (at >= readable) {
        return 0;
    }
    const std::size_t left = readable - at;
    // Shifting a 64-bit value by 64 is undefined, so a full block gets its mask directly. With 3
    // bytes left the result is 0b111.
    return left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
}

// Blocks starting before this have every load (reaching `reach` bytes past
// the block's start) within what is readable; the rest load under a mask.
inline std::size_t wholeBlocksEnd(std::size_t size, std::size_t readable, std::size_t reach)
{
    // With 200 readable bytes, a reach of 8 and a text at least that long this gives 129, so the
    // blocks at 0, 64 and 128 load whole; the last of them ends exactly at 128 + 8 + 64 = 200.
    // Zero means that every block is loaded under a mask.
    return readable >= reach + 64 ? std::min(size, readable - reach - 64 + 1) : 0;
}

// `Whole` is settled at compile time, so the loop over whole blocks spends nothing on working out
// a mask.
template <bool Whole>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i loadBlock(const char* data, std::size_t at,
                                                                                   std::size_t readable)
{
    if constexpr (Whole) {
        (void)readable;
        return _mm512_loadu_si512(data + at);
    } else {
        // Bytes outside the mask read as zero. A marker containing a zero byte could seem to agree
        // with them, but the length check in matchesAt rejects such a start.
        return _mm512_maskz_loadu_epi8(readableMask(at, readable), data + at);
    }
}

// The starts of the block at `at` that lie within the text.
inline std::uint64_t startsMask(std::size_t at, std::size_t size)
{
    // Needs `at` below `size`, which the loops ensure. A text of 70 bytes leaves 6 starts in the
    // block at 64, and the readable bytes after them yield no candidates.
    const std::size_t left = size - at;
    return left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
}

// One marker, the readers' usual case (without the table lookup): its three
// compares with nothing kept per marker, so that it all stays in registers.
struct OneMarker {
    const Marker& marker;
    const char* data;
    // `size` limits where a match may start, `readable` what may be loaded; the second is never
    // the smaller.
    std::size_t size;
    std::size_t readable;

    template <bool Whole>
    __attribute__((target("avx512f,avx512bw"), always_inline)) std::uint64_t candidates(std::size_t i, __m512i first,
                                                                                       __m512i middle,
                                                                                       __m512i end) const
    {
        // Tests the first byte alone, so a block without it costs one load and one compare.
        const std::uint64_t any =
            _mm512_mask_cmpeq_epi8_mask(startsMask(i, size), loadBlock<Whole>(data, i, readable), first);
        if (any == 0) {
            return 0;
        }
        // Each compare runs only on the starts that passed the one before, so a set bit means that
        // all three bytes agree.
        return _mm512_mask_cmpeq_epi8_mask(
            _mm512_mask_cmpeq_epi8_mask(any, loadBlock<Whole>(data, i + marker.middle, readable), middle),
            loadBlock<Whole>(data, i + marker.text.size() - 1, readable), end);
    }
};

// Needs no `done` and no copied tail, because masked loads carry it to the end of the text.
__attribute__((target("avx512f,avx512bw"))) std::size_t findOneAvx512(std::string_view text, std::size_t readable,
                                                                     const Marker& marker)
{
    const OneMarker one{marker, text.data(), text.size(), readable};
    const __m512i first = _mm512_set1_epi8(marker.text.front());
    const __m512i middle = _mm512_set1_epi8(marker.text[marker.middle]);
    const __m512i end = _mm512_set1_epi8(marker.text.back());
    // The reach is the offset of the marker's last byte, the furthest of the three loads.
    const std::size_t wholeEnd = wholeBlocksEnd(text.size(), readable, marker.text.size() - 1);
    for (std::size_t i = 0; i < text.size(); i += 64) {
        std::uint64_t any = i < wholeEnd ? one.candidates<true>(i, first, middle, end)
                                         : one.candidates<false>(i, first, middle, end);
        // With a single marker there is no set of markers to gather per start, so the candidates
        // are checked here directly instead of through firstMatch.
        for (; any != 0; any &= any - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(any));
            if (matchesAt(text, at, marker)) {
                return at;
            }
        }
    }
    return npos;
}

// Several markers, each compared on its own (without the table lookup).
struct EachMarker {
    const Marker* markers;
    std::size_t count;
    const char* data;
    std::size_t size;
    std::size_t readable;
    bool sameFirst;

    // Returns the union of the per-marker masks and leaves the single ones in `masks` for
    // firstMatch. On the early return `masks` stays untouched, so it may be used only when the
    // result is not zero.
    template <bool Whole>
    __attribute__((target("avx512f,avx512bw"), always_inline)) std::uint64_t candidates(
        std::size_t i, const __m512i* firsts, const __m512i* middles, const __m512i* lasts,
        std::array<std::uint64_t, 8>& masks) const
    {
        const std::uint64_t starts = startsMask(i, size);
        const __m512i here = loadBlock<Whole>(data, i, readable);
        __mmask64 firstMask = _mm512_mask_cmpeq_epi8_mask(starts, here, firsts[0]);
        if (sameFirst && firstMask == 0) {
            return 0;
        }
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const auto& marker = markers[k];
            if (!sameFirst && k > 0) {
                firstMask = _mm512_mask_cmpeq_epi8_mask(starts, here, firsts[k]);
            }
            const __m512i middle = loadBlock<Whole>(data, i + marker.middle, readable);
            const __m512i last = loadBlock<Whole>(data, i + marker.text.size() - 1, readable);
            masks[k] = _mm512_mask_cmpeq_epi8_mask(_mm512_mask_cmpeq_epi8_mask(firstMask, middle, middles[k]), last,
                                                   lasts[k]);
            any |= masks[k];
        }
        return any;
    }
};

__attribute__((target("avx512f,avx512bw"))) std::size_t findAvx512(std::string_view text, std::size_t readable,
                                                                  const Marker* markers, std::size_t count,
                                                                  std::size_t longest)
{
    if (count == 1) {
        return findOneAvx512(text, readable, markers[0]);
    }
    // Eight entries suffice because the constructor admits no more markers than that.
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
    const EachMarker each{markers, count, text.data(), text.size(), readable, sameFirst};
    // The longest marker sets one limit for all, so shorter ones may go over to masked loads a
    // block earlier than they need to.
    const std::size_t wholeEnd = wholeBlocksEnd(text.size(), readable, longest - 1);
    for (std::size_t i = 0; i < text.size(); i += 64) {
        std::array<std::uint64_t, 8> masks{};
        const std::uint64_t any = i < wholeEnd ? each.candidates<true>(i, firsts, middles, lasts, masks)
                                               : each.candidates<false>(i, firsts, middles, lasts, masks);
        if (any != 0) {
            if (const auto at = firstMatch(text, i, any, masks, markers, count); at != npos) {
                return at;
            }
        }
    }
    return npos;
}

// Several markers at once: for each of the first `Prefix` byte positions one
// lookup gives, per start, the markers that have that byte there; a start is a
// candidate where one marker has all of them. The cost no longer grows with
// the number of markers.
template <std::size_t Prefix>
struct TableLookup {
    const char* data;
    std::size_t readable;

    template <bool Whole>
    __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) __m512i agree(std::size_t i,
                                                                                       const __m512i* lows,
                                                                                       const __m512i* highs) const
    {
        // Each text byte is used as an index of seven bits: bit 6 picks `lows` or `highs`, the six
        // below pick the place in it. For 'a' (0x61) that is entry 33 of `highs`. Bit 7 is
        // ignored, so 0xE1 looks the same as 'a' here and has to be told apart by the full
        // compare.
        __m512i agree = _mm512_permutex2var_epi8(lows[0], loadBlock<Whole>(data, i, readable), highs[0]);
        for (std::size_t j = 1; j < Prefix; ++j) {
            // Loading at i + j lines up byte j of each start, and the AND keeps a marker's bit
            // only if that marker has a fitting byte at every position so far.
            agree = _mm512_and_si512(
                agree, _mm512_permutex2var_epi8(lows[j], loadBlock<Whole>(data, i + j, readable), highs[j]));
        }
        return agree;
    }
};

// `Prefix` must not exceed the shortest marker's length, since the tables hold nothing for a
// marker beyond m_prefix positions; find chooses it accordingly.
template <std::size_t Prefix>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t findByTable(
    std::string_view text, std::size_t readable, const Marker* markers,
    const std::array<std::array<std::uint8_t, 128>, 4>& tables)
{
    __m512i lows[Prefix];
    __m512i highs[Prefix];
    for (std::size_t j = 0; j < Prefix; ++j) {
        lows[j] = _mm512_loadu_si512(tables[j].data());
        highs[j] = _mm512_loadu_si512(tables[j].data() + 64);
    }
    const TableLookup<Prefix> lookup{text.data(), readable};
    // Only the first `Prefix` positions are loaded in blocks, so the reach does not depend on how
    // long the markers are.
    const std::size_t wholeEnd = wholeBlocksEnd(text.size(), readable, Prefix - 1);
    for (std::size_t i = 0; i < text.size(); i += 64) {
        const __m512i agree =
            i < wholeEnd ? lookup.template agree<true>(i, lows, highs) : lookup.template agree<false>(i, lows, highs);
        // Gives one bit per byte that is not zero, that is, per start where at least one marker is
        // still possible, and drops the starts after the text.
        std::uint64_t any = _mm512_test_epi8_mask(agree, agree) & startsMask(i, text.size());
        if (any == 0) {
            continue;
        }
        std::array<std::uint8_t, 64> which{};
        // Stored only for blocks with a candidate. Each byte already is the set of markers for its
        // start, in the form anyMatchesAt takes.
        _mm512_storeu_si512(which.data(), agree);
        for (; any != 0; any &= any - 1) {
            const auto offset = static_cast<unsigned>(__builtin_ctzll(any));
            if (anyMatchesAt(text, i + offset, markers, which[offset])) {
                return i + offset;
            }
        }
    }
    return npos;
}

LineFilter::Level detectLevel()
{
    // Prepares the data that the checks below read, in case this runs before the runtime's own
    // constructors have done so.
    __builtin_cpu_init();
    // The byte-wise compares need BW on top of F. A processor with F alone is therefore treated by
    // whether it has AVX2.
    if (__builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0) {
        return __builtin_cpu_supports("avx512vbmi") != 0 ? LineFilter::Level::avx512vbmi : LineFilter::Level::avx512;
    }
    return __builtin_cpu_supports("avx2") != 0 ? LineFilter::Level::avx2 : LineFilter::Level::sse2;
}

// 16- or 32-byte blocks up to where the loads would leave what is readable,
// then the same over a copy of the rest padded with zero bytes.
template <class Blocks>
std::size_t findWithCopiedTail(Blocks blocks, std::string_view text, std::size_t readable, const Marker* markers,
                               std::size_t count, std::size_t longest)
{
    std::size_t done = 0;
    // When the blocks covered every start, npos is the final answer. A marker that begins before
    // `done` and ends after it was already found, because candidates are confirmed against the
    // whole text.
    if (const auto at = blocks(text, readable, markers, count, longest, done); at != npos || done >= text.size()) {
        return at;
    }
    // The rest is shorter than a block and the longest marker (never more
    // than 95 bytes, since the loop runs while a whole block and marker fit).
    const std::string_view rest = text.substr(done);
    constexpr std::size_t room = 64 + 32;
    // Keeps the memcpy below within its buffer whatever the block size and marker lengths are.
    if (rest.size() > room) {
        const auto at = findPortable(rest, markers, count);
        return at == npos ? npos : done + at;
    }
    // The zero half gives the second run enough room to reach every start: with 32-byte blocks and
    // a marker of 64 its `end` limit is 192 - 64 - 32 + 1 = 97, more than the 95 bytes that can
    // remain. That is why its own `done` can be ignored.
    std::array<char, 2 * room> padded{};
    std::memcpy(padded.data(), rest.data(), rest.size());
    std::size_t ignored = 0;
    const auto at = blocks(std::string_view(padded.data(), rest.size()), padded.size(), markers, count, longest,
                           ignored);
    return at == npos ? npos : done + at;
}

#endif

}  // namespace

LineFilter::Level LineFilter::bestLevel()
{
#if defined(__x86_64__)
    // The processor is asked once; the initialization of a local static is thread-safe.
    static const Level best = detectLevel();
    return best;
#else
    // Only a label here, since find does not look at the level without x86-64. As the lowest one
    // it makes the constructor refuse all others.
    return Level::sse2;
#endif
}

LineFilter::LineFilter(std::initializer_list<std::string_view> markers) : LineFilter(markers, bestLevel()) {}

// Keeps views of the markers, not copies, so their text must outlive the filter; string literals
// do.
LineFilter::LineFilter(std::initializer_list<std::string_view> markers, Level level) : m_level(level)
{
    // Besides m_markers, the register arrays of the searches and the one byte per table entry have
    // room for eight markers.
    if (markers.size() > m_markers.size()) {
        throw std::invalid_argument("too many markers");
    }
    // Relies on the levels being declared in ascending order. Running a higher one would execute
    // instructions that the processor does not know.
    if (level > bestLevel()) {
        throw std::invalid_argument("the processor lacks this level");
    }
    std::size_t shortest = kPrefix;
    for (const auto marker : markers) {
        // The smallest table lookup compares two positions, and the upper limit is what bounds the
        // rest that findWithCopiedTail has to copy.
        if (marker.size() < 2 || marker.size() > 64) {
            throw std::invalid_argument("marker length out of range");
        }
        // A marker of 9 bytes gets middle 4. For one of 2 bytes it is 1, the last byte, which is
        // then simply compared twice.
        m_markers[m_count++] = Marker{marker, marker.size() / 2};
        m_longest = std::max(m_longest, marker.size());
        shortest = std::min(shortest, marker.size());
    }
    // No marker is shorter than this, so the loop below can index each of them without a check.
    // Markers of 9 and 3 bytes give 3.
    m_prefix = shortest;
    for (std::size_t k = 0; k < m_count; ++k) {
        for (std::size_t j = 0; j < m_prefix; ++j) {
            // The lookup drops the top bit of the text's bytes, so it must be dropped here as
            // well, or markers with bytes from 0x80 up would not be found.
            const auto byte = static_cast<unsigned char>(m_markers[k].text[j]) & 0x7FU;
            // Markers that share a byte share the entry: if markers 0 and 2 both start with a
            // quote (0x22), m_tables[0][0x22] becomes 0b101.
            m_tables[j][byte] = static_cast<std::uint8_t>(m_tables[j][byte] | (1U << k));
        }
    }
}

std::size_t LineFilter::find(std::string_view text, std::size_t readableAfter) const
{
    // Must precede the searches, some of which read the first marker unconditionally.
    if (m_count == 0) {
        return npos;
    }
#if defined(__x86_64__)
    // The caller vouches for these extra bytes; a number too high would let the loads leave the
    // memory it owns.
    const std::size_t readable = text.size() + readableAfter;
    switch (m_level) {
    case Level::avx512vbmi:
        // Even for one marker: four whole bytes let far fewer candidates
        // through than three scattered ones (in Claude's logs, the search
        // for "assistant" took less than half the time).
        switch (m_prefix) {
        case 2:
            return findByTable<2>(text, readable, m_markers.data(), m_tables);
        case 3:
            return findByTable<3>(text, readable, m_markers.data(), m_tables);
        default:
            return findByTable<4>(text, readable, m_markers.data(), m_tables);
        }
    case Level::avx512:
        return findAvx512(text, readable, m_markers.data(), m_count, m_longest);
    case Level::avx2:
        return findWithCopiedTail(blocksAvx2, text, readable, m_markers.data(), m_count, m_longest);
    case Level::sse2:
        break;
    }
    return findWithCopiedTail(blocksSse2, text, readable, m_markers.data(), m_count, m_longest);
#else
    (void)readableAfter;
    return findPortable(text, m_markers.data(), m_count);
#endif
}

void LineFilter::forEachMarkedLine(std::string_view text, std::size_t readableAfter,
                                   const std::function<void(std::string_view)>& onLine) const
{
    const char* data = text.data();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The shortened view still ends where `text` does, so `readableAfter` stays right for it.
        const std::size_t hit = find(text.substr(pos), readableAfter);
        if (hit == npos) {
            return;
        }
        const std::size_t at = pos + hit;
        const auto* before = static_cast<const char*>(::memrchr(data + pos, '\n', at - pos));
        // `pos` is 0 or just after a line feed, so if none lies between it and the hit, the line
        // starts at `pos`.
        const std::size_t start = before != nullptr ? static_cast<std::size_t>(before - data) + 1 : pos;
        const auto* after = static_cast<const char*>(std::memchr(data + at, '\n', text.size() - at));
        const std::size_t end = after != nullptr ? static_cast<std::size_t>(after - data) : text.size();
        // The view points into `text` and leaves out the line feed.
        onLine(text.substr(start, end - start));
        // Going on after the line hands it over once, however many markers it holds. In
        // "ab\ncXYd\nef" the marker "XY" hits at 4, the line spans 3 to 7 and the search resumes
        // at 8. A last line without a line feed puts `pos` past the end, which stops the loop.
        pos = end + 1;
    }
}

}  // namespace tallyglass
