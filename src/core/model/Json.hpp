#pragma once

// Strict JSON coding of the core's records over nlohmann::json:
// - a required key must be present with a value of the right JSON type;
// - an optional key may be missing or null (absent); a wrong type still fails;
// - absent optionals are omitted on writing, never written as null;
// - lists are all or nothing; integers must be integral and in range;
// - enumerations are written as their raw string;
// - a failure names the key.
// What the program stored itself is read leniently instead (LenientReading).
// Record headers include <nlohmann/json_fwd.hpp> only; their .cpp files include
// this header.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/Dates.hpp"
#include "core/model/Errors.hpp"

namespace tallyglass {

using Json = nlohmann::json;

// A value that does not match its record. The text names the key path and
// says what is wrong in plain words, for the user may read it.
class DecodingError : public UserFacingError {
public:
    // `problem` says what is wrong with the value at `path`, as in "is
    // missing" or "isn't a number"; with no path it is said of the data.
    explicit DecodingError(std::string path, std::string problem)
        : m_path(std::move(path)), m_problem(std::move(problem)) {}
    // A failure told in a sentence of its own.
    [[nodiscard]] static DecodingError withText(std::string path, std::string sentence)
    {
        DecodingError error{std::move(path), std::move(sentence)};
        error.m_sentence = true;
        return error;
    }
    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] std::string errorDescription() const override
    {
        if (m_sentence) {
            return m_problem;
        }
        return (m_path.empty() ? std::string{"The data"} : "The value of \"" + m_path + "\"") + " " + m_problem + ".";
    }
    // The same failure seen from the enclosing object or array.
    [[nodiscard]] DecodingError nested(std::string_view outer) const
    {
        std::string path{outer};
        if (!m_path.empty()) {
            path += m_path.front() == '[' ? m_path : "." + m_path;
        }
        DecodingError error{std::move(path), m_problem};
        error.m_sentence = m_sentence;
        return error;
    }

private:
    std::string m_path;
    std::string m_problem;
    bool m_sentence = false;
};

// Raw string values of an enumeration. Specialise with
//   static std::optional<E> fromRaw(std::string_view);
//   static std::string_view toRaw(E);
template <typename E>
struct EnumRaw;

namespace json {

// Reading a file the program wrote itself (the state file), where one value an
// earlier version or a hand left unreadable should cost that value and not
// the rest. While one lives on a thread, decoding on that thread:
// - holds a number that does not read as its field needs: a fraction at its
//   whole part (toward zero), one beyond the field's range at the nearest end
//   of it, and anything else (missing or null where required, text, true, a
//   list) at the field's fallback, zero unless the record names another,
//   where required, or leaves it out where optional;
// - leaves out an optional value of any other kind that does not read;
// - leaves out an element of a list that does not read; the others keep
//   their order.
// A required value of another kind that does not read still fails its
// record, and a value that is not a list where a list is needed fails too.
// Everything else, the servers' answers above all, is read strictly.
class LenientReading {
public:
    LenientReading();
    ~LenientReading();
    LenientReading(const LenientReading&) = delete;
    LenientReading& operator=(const LenientReading&) = delete;

    // Whether anything was held or left out while this lived.
    [[nodiscard]] bool changedAnything() const { return m_changed; }

    // Whether decoding on this thread is lenient now.
    [[nodiscard]] static bool isOn();
    // Tells the lenient reading in force, if any, that a record's own decoder
    // held or left out something.
    static void noteChange();

private:
    LenientReading* m_outer;
    bool m_changed = false;
};

// Inside a lenient reading, reads strictly for as long as it lives: for a
// record that is read whole or not at all, whose failure the reader meets.
class StrictReading {
public:
    StrictReading();
    ~StrictReading();
    StrictReading(const StrictReading&) = delete;
    StrictReading& operator=(const StrictReading&) = delete;

private:
    LenientReading* m_suspended;
};

template <typename T>
struct Coder;

template <>
struct Coder<bool> {
    static bool decode(const Json& v)
    {
        if (!v.is_boolean()) {
            throw DecodingError({}, "isn't true or false");
        }
        return v.get<bool>();
    }
    static Json encode(bool v) { return v; }
};

template <>
struct Coder<std::string> {
    static std::string decode(const Json& v)
    {
        if (!v.is_string()) {
            throw DecodingError({}, "isn't text");
        }
        return v.get<std::string>();
    }
    static Json encode(const std::string& v) { return v; }
};

template <>
struct Coder<double> {
    static double decode(const Json& v)
    {
        if (!v.is_number()) {
            throw DecodingError({}, "isn't a number");
        }
        return v.get<double>();
    }
    static Json encode(double v)
    {
        // JSON has no NaN or infinity; writing one would give null and make the
        // file unreadable later, so it is refused at the source.
        if (!std::isfinite(v)) {
            throw std::invalid_argument("refusing to encode a non-finite number");
        }
        return v;
    }
};

template <>
struct Coder<std::int64_t> {
    static std::int64_t decode(const Json& v)
    {
        if (v.is_number_integer()) {
            if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
                throw DecodingError({}, "is out of range");
            }
            return v.get<std::int64_t>();
        }
        if (v.is_number_float()) {
            const double d = v.get<double>();
            // 2^63 is exactly representable; anything at or past it is out of range.
            if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
                throw DecodingError({}, "isn't a whole number");
            }
            return static_cast<std::int64_t>(d);
        }
        throw DecodingError({}, "isn't a whole number");
    }
    static Json encode(std::int64_t v) { return v; }
};

template <>
struct Coder<int> {
    static int decode(const Json& v)
    {
        const std::int64_t wide = Coder<std::int64_t>::decode(v);
        if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
            throw DecodingError({}, "is out of range");
        }
        return static_cast<int>(wide);
    }
    static Json encode(int v) { return v; }
};

// Stored dates: ISO 8601 internet date-time text, whole seconds, UTC.
template <>
struct Coder<Instant> {
    static Instant decode(const Json& v)
    {
        if (!v.is_string()) {
            throw DecodingError({}, "isn't a date");
        }
        const auto parsed = parseInternetDateTime(v.get_ref<const std::string&>());
        if (!parsed) {
            throw DecodingError({}, "isn't a date");
        }
        return *parsed;
    }
    static Json encode(Instant v) { return formatInternetDateTime(v); }
};

template <typename T>
struct Coder<std::vector<T>> {
    static std::vector<T> decode(const Json& v)
    {
        if (!v.is_array()) {
            throw DecodingError({}, "isn't a list");
        }
        std::vector<T> out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            try {
                out.push_back(Coder<T>::decode(v[i]));
            } catch (const DecodingError& e) {
                if (!LenientReading::isOn()) {
                    throw e.nested("[" + std::to_string(i) + "]");
                }
                LenientReading::noteChange();
            }
        }
        return out;
    }
    static Json encode(const std::vector<T>& v)
    {
        Json out = Json::array();
        for (const auto& item : v) {
            out.push_back(Coder<T>::encode(item));
        }
        return out;
    }
};

// Enumerations through EnumRaw.
template <typename E>
    requires std::is_enum_v<E>
struct Coder<E> {
    static E decode(const Json& v)
    {
        if (!v.is_string()) {
            throw DecodingError({}, "isn't text");
        }
        const auto value = EnumRaw<E>::fromRaw(v.get_ref<const std::string&>());
        if (!value) {
            throw DecodingError({}, "isn't one this version knows");
        }
        return *value;
    }
    static Json encode(E v) { return std::string{EnumRaw<E>::toRaw(v)}; }
};

// Records: any type with ADL from_json/to_json (declared next to the record).
template <typename T>
    requires std::is_class_v<T>
struct Coder<T> {
    static T decode(const Json& v)
    {
        if (!v.is_object()) {
            throw DecodingError({}, "isn't an object");
        }
        T out{};
        from_json(v, out);
        return out;
    }
    static Json encode(const T& v)
    {
        Json out;
        to_json(out, v);
        return out;
    }
};

// Decodes a whole value (an object, array, ...) as T.
template <typename T>
[[nodiscard]] T decode(const Json& v)
{
    return Coder<T>::decode(v);
}

template <typename T>
[[nodiscard]] Json encode(const T& v)
{
    return Coder<T>::encode(v);
}

namespace detail {

// The numbers a lenient reading holds rather than fails.
template <typename T>
concept HeldNumber = std::same_as<T, double> || std::same_as<T, std::int64_t> || std::same_as<T, int>;

// What `v` holds of a T: any number for a double (JSON has no other); for an
// integer, the whole part toward zero, at the nearest end of the range
// beyond it; none when `v` is no number.
template <HeldNumber T>
[[nodiscard]] std::optional<T> nearestNumber(const Json& v)
{
    if (!v.is_number()) {
        return std::nullopt;
    }
    if constexpr (std::same_as<T, double>) {
        return v.get<double>();
    } else {
        constexpr T least = std::numeric_limits<T>::min();
        constexpr T most = std::numeric_limits<T>::max();
        if (v.is_number_unsigned()) {
            const auto value = v.get<std::uint64_t>();
            return value > static_cast<std::uint64_t>(most) ? most : static_cast<T>(value);
        }
        if (v.is_number_integer()) {
            return static_cast<T>(std::clamp<std::int64_t>(v.get<std::int64_t>(), least, most));
        }
        // Finite: JSON has no other numbers. As doubles the ends of the range
        // are exact, but for the top of 64 bits, which rounds up to 2^63,
        // beyond it: a whole number below it converts.
        const double whole = std::trunc(v.get<double>());
        if (whole >= static_cast<double>(most)) {
            return most;
        }
        if (whole <= static_cast<double>(least)) {
            return least;
        }
        return static_cast<T>(whole);
    }
}

}  // namespace detail

// A required number; read leniently, one that does not read at all is taken
// as `fallback`.
template <detail::HeldNumber T>
[[nodiscard]] T required(const Json& object, std::string_view key, T fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        if (!LenientReading::isOn()) {
            throw DecodingError(std::string{key}, "is missing");
        }
        LenientReading::noteChange();
        return fallback;
    }
    try {
        return Coder<T>::decode(*it);
    } catch (const DecodingError& e) {
        if (!LenientReading::isOn()) {
            throw e.nested(key);
        }
        LenientReading::noteChange();
        return detail::nearestNumber<T>(*it).value_or(fallback);
    }
}

// Required key: present, not null, of the right type.
template <typename T>
[[nodiscard]] T required(const Json& object, std::string_view key)
{
    if constexpr (detail::HeldNumber<T>) {
        return required<T>(object, key, T{});
    } else {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) {
            throw DecodingError(std::string{key}, "is missing");
        }
        try {
            return Coder<T>::decode(*it);
        } catch (const DecodingError& e) {
            throw e.nested(key);
        }
    }
}

// Optional key: missing or null reads as absent; a wrong type fails.
template <typename T>
[[nodiscard]] std::optional<T> optional(const Json& object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    try {
        return Coder<T>::decode(*it);
    } catch (const DecodingError& e) {
        if (!LenientReading::isOn()) {
            throw e.nested(key);
        }
        LenientReading::noteChange();
        if constexpr (detail::HeldNumber<T>) {
            return detail::nearestNumber<T>(*it);
        } else {
            return std::nullopt;
        }
    }
}

template <typename T>
void put(Json& object, std::string_view key, const T& value)
{
    object[std::string{key}] = Coder<T>::encode(value);
}

// Absent optionals are omitted, never written as null.
template <typename T>
void put(Json& object, std::string_view key, const std::optional<T>& value)
{
    if (value) {
        object[std::string{key}] = Coder<T>::encode(*value);
    }
}

// Parses JSON text; a syntax error becomes a DecodingError that says where.
// Once `stop` is requested the parse ends with CancellationError.
[[nodiscard]] Json parse(std::string_view text, std::stop_token stop = {});

// Takes the elements of a list that parseWithList reads one at a time.
class ListElements {
public:
    virtual ~ListElements() = default;
    // The list begins; again when its key comes twice, the last one counting.
    virtual void begin() = 0;
    virtual void element(const Json& value, std::size_t index) = 0;
};

// As parse, but the elements of the list under `listKey` in the top object go
// to `elements` as they are read, and the value holds an empty list in their
// place: a long list never stands whole as JSON values.
[[nodiscard]] Json parseWithList(std::string_view text, std::string_view listKey, ListElements* elements,
                                 std::stop_token stop = {});

}  // namespace json

// Decodes text as T with the strict rules above; once `stop` is requested,
// the parse ends with CancellationError.
template <typename T> [[nodiscard]] T decodeJson(std::string_view text, std::stop_token stop = {})
{
    return json::decode<T>(json::parse(text, std::move(stop)));
}

// As decodeJson, for a wrapper whose only field, `data`, is a list held under
// "data": each element is decoded as soon as it is read, so that a long list
// takes little more memory than its records, and a stop finds little to free.
template <typename Wrapper> [[nodiscard]] Wrapper decodeJsonList(std::string_view text, std::stop_token stop = {})
{
    using Item = typename decltype(Wrapper::data)::value_type;
    class Items final : public json::ListElements {
    public:
        std::vector<Item> items;
        // The first element that fails, as the whole value would name it.
        std::optional<DecodingError> failure;

        void begin() override
        {
            items.clear();
            failure.reset();
        }
        void element(const Json& value, std::size_t index) override
        {
            if (failure) {
                return;
            }
            try {
                items.push_back(json::Coder<Item>::decode(value));
            } catch (const DecodingError& e) {
                failure = e.nested("[" + std::to_string(index) + "]").nested("data");
            }
        }
    };
    Items items;
    // What the wrapper asks of "data", but its elements, is asked of the
    // value, which holds an empty list in their place.
    Wrapper wrapper = json::decode<Wrapper>(json::parseWithList(text, "data", &items, std::move(stop)));
    if (items.failure) {
        throw *items.failure;
    }
    wrapper.data = std::move(items.items);
    return wrapper;
}

}  // namespace tallyglass
