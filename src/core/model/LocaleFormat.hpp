#pragma once

#include <string>
#include <string_view>

#include "core/model/Dates.hpp"

namespace tallyglass {

// The user's locale, resolved once from the environment (LC_ALL, LC_NUMERIC,
// LANG) and passed explicitly wherever text depends on it. Nothing here reads the
// process's C locale or time zone.
class Locale {
public:
    explicit Locale(std::string id);
    // "en_US" for "en_US.UTF-8", "en_US_POSIX" for "C" or "POSIX".
    [[nodiscard]] static Locale fromEnvironmentValue(std::string_view value);
    [[nodiscard]] static const Locale& current();
    // For tests and for an explicit choice made at start-up, before any thread reads it.
    static void setCurrent(Locale locale);

    [[nodiscard]] const std::string& id() const { return m_id; }
    friend bool operator==(const Locale&, const Locale&) = default;

private:
    std::string m_id;
};

// A number in the locale's decimal mark and grouping, with exactly
// `fractionDigits` fraction digits, rounded to nearest with ties to even.
[[nodiscard]] std::string formatDecimal(double value, int fractionDigits, const Locale& locale = Locale::current());

// An instant formatted with a CLDR skeleton (for example "MMMd") in the locale's
// field order and names, always in UTC.
[[nodiscard]] std::string formatUTCSkeleton(Instant instant, std::string_view skeleton,
                                            const Locale& locale = Locale::current());

}  // namespace tallyglass
