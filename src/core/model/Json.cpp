#include "core/model/Json.hpp"

#include <algorithm>

namespace tallyglass::json {

namespace {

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

Json parse(std::string_view text)
{
    try {
        return Json::parse(text.begin(), text.end());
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
