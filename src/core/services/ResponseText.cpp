#include "core/services/ResponseText.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

#include <simdjson.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace tallyglass {

namespace {

// What stands in for a character that must not reach a label: visible, so the
// text does not pretend the server sent nothing there, and inert.
constexpr std::string_view replacement = "\uFFFD";

// Characters that act instead of showing: terminal escapes, bells and NULs,
// and the bidirectional controls that reorder what follows them on screen.
bool isHidden(UChar32 c)
{
    return u_charType(c) == U_CONTROL_CHAR || u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL) != 0;
}

struct BreakDeleter {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextDeleter {
    void operator()(UText* text) const { utext_close(text); }
};

// The last grapheme boundary of `text` at or before the byte offset `at`, so
// that a cut there keeps a letter together with its marks.
std::size_t graphemeBoundaryAtOrBefore(const std::string& text, std::size_t at)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UText, TextDeleter> utext{
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status)};
    const std::unique_ptr<UBreakIterator, BreakDeleter> breaks{ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status)};
    if (U_FAILURE(status)) {
        return at;
    }
    ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status)) {
        return at;
    }
    const auto offset = static_cast<std::int32_t>(at);
    if (ubrk_isBoundary(breaks.get(), offset) != 0) {
        return at;
    }
    const std::int32_t before = ubrk_preceding(breaks.get(), offset);
    return before == UBRK_DONE ? 0 : static_cast<std::size_t>(before);
}

}  // namespace

std::optional<std::string> responseTextForError(std::string_view bytes)
{
    if (!simdjson::validate_utf8(bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    std::string text;
    std::size_t characters = 0;
    // Where the text ends once it holds the most characters it may keep.
    std::size_t cap = 0;
    const auto put = [&](std::string_view character) {
        text.append(character);
        if (++characters == maxResponseTextCharacters) {
            cap = text.size();
        }
    };
    bool blank = false;  // white space since the last character kept
    // One character beyond the most is read, to tell whether the cut would
    // fall inside a grapheme.
    for (std::int32_t offset = 0; offset < length && characters <= maxResponseTextCharacters;) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(data, offset, length, c);
        if (u_isUWhiteSpace(c)) {
            blank = !text.empty();
            continue;
        }
        if (blank) {
            // A space is kept only with a character after it.
            put(" ");
            blank = false;
        }
        put(isHidden(c) ? replacement
                        : bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
    if (characters > maxResponseTextCharacters) {
        text.resize(graphemeBoundaryAtOrBefore(text, cap));
        if (text.ends_with(' ')) {
            text.pop_back();
        }
    }
    return text;
}

}  // namespace tallyglass
