#include "core/model/Json.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace tallyglass::json {

namespace {

// The lenient reading in force on this thread, if any.
thread_local LenientReading* t_lenient = nullptr;

// Where the parser stopped: the line, and the column in characters, of the
// byte it last read, or of the end when the text ran out. `byte` counts the
// bytes read, that one included. A line feed belongs to the line it ends.
std::string position(std::string_view text, std::size_t byte)
{
    const std::size_t at = std::min(byte - 1, text.size());
    const std::string_view before = text.substr(0, at);
    const auto newline = before.rfind('\n');
    const std::string_view lineBefore = newline == std::string_view::npos ? before : before.substr(newline + 1);
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const auto column = 1 + std::count_if(lineBefore.begin(), lineBefore.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;  // not a continuation byte
    });
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

LenientReading::LenientReading() : m_outer(t_lenient)
{
    t_lenient = this;
}

LenientReading::~LenientReading()
{
    if (m_outer != nullptr && m_changed) {
        m_outer->m_changed = true;
    }
    t_lenient = m_outer;
}

bool LenientReading::isOn()
{
    return t_lenient != nullptr;
}

void LenientReading::noteChange()
{
    if (t_lenient != nullptr) {
        t_lenient->m_changed = true;
    }
}

StrictReading::StrictReading() : m_suspended(t_lenient)
{
    t_lenient = nullptr;
}

StrictReading::~StrictReading()
{
    t_lenient = m_suspended;
}

Json parse(std::string_view text, std::stop_token stop)
{
    return parseWithList(text, {}, nullptr, std::move(stop));
}

Json parseWithList(std::string_view text, std::string_view listKey, ListElements* elements, std::stop_token stop)
{
    // Where the parse stands towards the list under `listKey` in the top
    // object, whose elements go to `elements` one at a time.
    enum class Place { elsewhere, afterKey, inList };
    Place place = Place::elsewhere;
    std::size_t index = 0;
    // Depths as the library counts them: the top value's events at 0, its
    // keys and the list at 1, the list's elements at 2.
    const auto seen = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // A body of tens of megabytes takes a second to parse, and many in a
        // debug build: an answer no longer wanted is not read to its end.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        if (elements == nullptr) {
            return true;
        }
        using Event = Json::parse_event_t;
        switch (place) {
        case Place::inList:
            if (depth == 1 && event == Event::array_end) {
                place = Place::elsewhere;
            } else if (depth == 2 && (event == Event::value || event == Event::object_end || event == Event::array_end)) {
                // Handed on and left out of the value, which keeps an empty
                // list in the elements' place: a long list never stands whole
                // as JSON values, which take many times the memory of its text
                // and a while to free.
                elements->element(parsed, index++);
                return false;
            }
            return true;
        case Place::afterKey:
            place = Place::elsewhere;
            if (depth == 1 && event == Event::array_start) {
                // A later list under the same key counts in its place, as it
                // would in the value.
                place = Place::inList;
                index = 0;
                elements->begin();
                return true;
            }
            break;
        case Place::elsewhere:
            break;
        }
        if (depth == 1 && event == Event::key && parsed.get_ref<const std::string&>() == listKey) {
            place = Place::afterKey;
        }
        return true;
    };
    try {
        if (elements == nullptr && !stop.stop_possible()) {
            return Json::parse(text.begin(), text.end());
        }
        return Json::parse(text.begin(), text.end(), seen);
    } catch (const Json::parse_error& e) {
        // The parser's own message quotes the bytes it last read, which may be
        // any part of the body, and names its own internals: only the place is
        // kept.
        throw DecodingError({}, e.byte > 0 ? "isn't valid JSON (" + position(text, e.byte) + ")" : "isn't valid JSON");
    } catch (const Json::out_of_range&) {
        // A number beyond the range of a double.
        throw DecodingError({}, "holds a number too large to read");
    } catch (const Json::exception&) {
        throw DecodingError({}, "isn't valid JSON");
    }
}

}  // namespace tallyglass::json
