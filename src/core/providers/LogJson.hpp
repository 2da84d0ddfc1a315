#pragma once

// Small typed reads of simdjson values with the lenient rules of the local log
// readers: a value of another type reads as absent, never as an error. Only
// for the readers' .cpp files (the core links simdjson privately).

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "core/model/Dates.hpp"
#include "core/model/Numbers.hpp"
#include "core/providers/LogLineReader.hpp"

namespace tallyglass::logjson {

namespace od = simdjson::ondemand;

// Nothing but white space follows what has been read of the document.
inline bool atEnd(od::document& doc)
{
    const char* location = nullptr;
    return doc.current_location().get(location) == simdjson::OUT_OF_BOUNDS;
}

// A double that holds an integral value a signed 64-bit count can take.
inline std::optional<std::int64_t> integralDouble(double value)
{
    if (!std::isfinite(value) || std::trunc(value) != value) {
        return std::nullopt;
    }
    return checkedInt64(value);
}

inline std::optional<double> number(od::value value)
{
    od::json_type type{};
    if (value.type().get(type) || type != od::json_type::number) {
        return std::nullopt;
    }
    double out = 0;
    if (value.get_double().get(out) || !std::isfinite(out)) {
        return std::nullopt;
    }
    return out;
}

// A JSON number with an integral value within the signed 64-bit range.
inline std::optional<std::int64_t> integer(od::value value)
{
    od::json_type type{};
    if (value.type().get(type) || type != od::json_type::number) {
        return std::nullopt;
    }
    od::number_type kind{};
    if (value.get_number_type().get(kind)) {
        return std::nullopt;
    }
    if (kind == od::number_type::signed_integer) {
        std::int64_t out = 0;
        if (value.get_int64().get(out)) {
            return std::nullopt;
        }
        return out;
    }
    if (kind == od::number_type::floating_point_number) {
        double out = 0;
        if (value.get_double().get(out)) {
            return std::nullopt;
        }
        return integralDouble(out);
    }
    return std::nullopt;
}

inline std::optional<std::string_view> string(od::value value)
{
    od::json_type type{};
    if (value.type().get(type) || type != od::json_type::string) {
        return std::nullopt;
    }
    std::string_view out;
    if (value.get_string().get(out)) {
        return std::nullopt;
    }
    return out;
}

inline std::optional<bool> boolean(od::value value)
{
    od::json_type type{};
    if (value.type().get(type) || type != od::json_type::boolean) {
        return std::nullopt;
    }
    bool out = false;
    if (value.get_bool().get(out)) {
        return std::nullopt;
    }
    return out;
}

inline bool isObject(od::value value)
{
    od::json_type type{};
    return !value.type().get(type) && type == od::json_type::object;
}

// Iterates the members of an object; false when the JSON is malformed.
template <class F>
bool eachMember(od::object object, F&& onMember)
{
    for (auto member : object) {
        std::string_view key;
        od::value value;
        if (member.error() || member.unescaped_key().get(key) || member.value().get(value)) {
            return false;
        }
        if (!onMember(key, value)) {
            return false;
        }
    }
    return true;
}

template <class F>
bool ifObject(od::value value, F&& onMember, bool* wasObject = nullptr)
{
    if (!isObject(value)) {
        return true;
    }
    od::object object;
    if (value.get_object().get(object)) {
        return false;
    }
    if (wasObject) {
        *wasObject = true;
    }
    return eachMember(object, std::forward<F>(onMember));
}

// Iterates the members of one log line; false unless the line is one
// well-formed object. `text` is followed by LogLineReader::kPadding readable
// bytes.
template <class F>
bool eachLineMember(od::parser& parser, std::string_view text, F&& onMember)
{
    od::document doc;
    if (parser.iterate(text.data(), text.size(), text.size() + LogLineReader::kPadding).get(doc)) {
        return false;
    }
    od::object object;
    if (doc.get_object().get(object)) {
        return false;
    }
    return eachMember(object, std::forward<F>(onMember)) && atEnd(doc);
}

// Epoch seconds, or milliseconds when the value is above 1e12.
inline std::optional<Instant> epochTimestamp(double value)
{
    return instantFromUnixSeconds(value > 1e12 ? value / 1000.0 : value);
}

inline std::optional<Instant> textTimestamp(std::string_view text)
{
    return parseInternetDateTime(text, FractionalSeconds::optional);
}

// An ISO 8601 internet date-time text or an epoch number.
inline std::optional<Instant> timestamp(od::value value)
{
    od::json_type type{};
    if (value.type().get(type)) {
        return std::nullopt;
    }
    if (type == od::json_type::string) {
        const auto text = string(value);
        return text ? textTimestamp(*text) : std::nullopt;
    }
    if (type == od::json_type::number) {
        const auto seconds = number(value);
        return seconds ? epochTimestamp(*seconds) : std::nullopt;
    }
    return std::nullopt;
}

// The same reads on the fully validated DOM, used for whole documents.
namespace dom {

namespace sd = simdjson::dom;

inline std::optional<double> number(sd::element value)
{
    if (!value.is_number()) {
        return std::nullopt;
    }
    double out = 0;
    if (value.get_double().get(out) || !std::isfinite(out)) {
        return std::nullopt;
    }
    return out;
}

inline std::optional<std::int64_t> integer(sd::element value)
{
    if (value.is_int64()) {
        return value.get_int64().value_unsafe();
    }
    if (value.type() == sd::element_type::DOUBLE) {
        return integralDouble(value.get_double().value_unsafe());
    }
    return std::nullopt;
}

inline std::optional<std::string_view> string(sd::element value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    return value.get_string().value_unsafe();
}

inline std::optional<Instant> timestamp(sd::element value)
{
    if (const auto text = string(value)) {
        return textTimestamp(*text);
    }
    if (const auto seconds = number(value)) {
        return epochTimestamp(*seconds);
    }
    return std::nullopt;
}

// The member `key` of `object`, when present (null included).
inline std::optional<sd::element> member(sd::object object, std::string_view key)
{
    sd::element out;
    if (object.at_key(key).get(out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace dom

}  // namespace tallyglass::logjson
