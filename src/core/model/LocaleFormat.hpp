#pragma once

#include <string>
#include <string_view>

#include "core/model/Dates.hpp"

namespace tallyglass {

// The user's locale, resolved once from the environment (LC_ALL, LC_NUMERIC,
// LANG) and passed explicitly wherever text depends on it. Nothing here reads the
// process's C locale or time zone.
//
// Tallyglass speaks English only, so it writes as an English program does in
// the user's region: relative times, month and weekday names and short units
// ("K", "M", "sec.") are English words, while digits, the decimal mark,
// grouping, the order of date parts and the hour cycle follow the region. This
// class alone decides which locale that is; every formatter starts from it.
class Locale {
public:
    // `id` names the user's locale as the environment does, without its
    // encoding: "de_DE", "en_GB", "ja_JP".
    explicit Locale(std::string id);
    // "en_US" for "en_US.UTF-8", "en_US_POSIX" for "C" or "POSIX".
    [[nodiscard]] static Locale fromEnvironmentValue(std::string_view value);
    [[nodiscard]] static const Locale& current();
    // For tests and for an explicit choice made at start-up, before any thread reads it.
    static void setCurrent(Locale locale);

    [[nodiscard]] const std::string& id() const { return m_id; }
    // The ICU locale texts are written in: the user's own for English,
    // English of the region where CLDR has it ("en_DE" under de_DE), else the
    // English whose dates run in the region's order, told the region for its
    // hour cycle ("en_150@rg=frzzzz" under fr_FR, "en_US@rg=jpzzzz" under ja_JP).
    [[nodiscard]] const std::string& formattingId() const { return m_formattingId; }
    // The ICU locale whose digits, decimal mark and grouping separator numbers
    // take: the formatting locale itself, or the region's own in Latin digits
    // where the formatting locale is not of the region ("fr_FR@numbers=latn").
    [[nodiscard]] const std::string& numberSymbolsId() const { return m_numberSymbolsId; }

    friend bool operator==(const Locale& a, const Locale& b) { return a.m_id == b.m_id; }

private:
    std::string m_id;
    std::string m_formattingId;
    std::string m_numberSymbolsId;
};

// A number in the locale's decimal mark and grouping, with exactly
// `fractionDigits` fraction digits, rounded to nearest with ties to even.
[[nodiscard]] std::string formatDecimal(double value, int fractionDigits, const Locale& locale = Locale::current());

// Percentage points in the locale's percent form, with exactly
// `fractionDigits` fraction digits, rounded as formatDecimal rounds: "8%",
// "8 %" under de_DE (a no-break space), "12,4%" under fr_FR. Every
// percentage a person reads is written here, so a ring and its caption, a
// badge and a notification write the figure alike.
[[nodiscard]] std::string formatPercent(double percentPoints, int fractionDigits,
                                        const Locale& locale = Locale::current());

// An instant formatted with a CLDR skeleton (for example "MMMd") in the locale's
// field order and names, always in UTC.
[[nodiscard]] std::string formatUTCSkeleton(Instant instant, std::string_view skeleton,
                                            const Locale& locale = Locale::current());

}  // namespace tallyglass
