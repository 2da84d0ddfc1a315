/*
 * Turns numbers and instants into text that follows the user's region while the words stay
 * English. A Locale derives two ICU ids from its own id when it is built, one for words and
 * patterns and one for number symbols, and the ICU helpers start from those. Decimals and
 * percentages run through formatted, dates through utcDateFormat; both keep finished formatters
 * per thread, while date patterns sit in one cache shared behind a mutex. Where ICU fails, these
 * texts fall back to plain formatting instead of raising an error.
 */
#include "core/model/LocaleFormat.hpp"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/measunit.h>
#include <unicode/region.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "core/model/LocaleFormatIcu.hpp"
#include "core/model/Numbers.hpp"

namespace tallyglass {

namespace {

// A function-local static is built on first use, so the current locale can be asked for even while
// other globals are still being initialized.
std::mutex& currentMutex()
{
    static std::mutex mutex;
    return mutex;
}

Locale& currentStorage()
{
    // The lambda runs once, on the first call; later changes to the environment are not seen. The
    // order of names is the precedence: with LC_ALL empty and LC_NUMERIC=de_DE.UTF-8, the second
    // name decides and LANG is never read.
    static Locale locale = [] {
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* value = std::getenv(name);
            // A variable set to the empty string counts as unset, so the search moves on to the
            // next name.
            if (value != nullptr && *value != '\0') {
                return Locale::fromEnvironmentValue(value);
            }
        }
        return Locale::fromEnvironmentValue("C");
    }();
    return locale;
}

// Building a pattern generator costs milliseconds, so the best pattern of each
// locale and skeleton is looked up once.
icu::UnicodeString bestPattern(const std::string& localeId, std::string_view skeleton)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, icu::UnicodeString> cache;
    // The lock is held through the build as well, so two threads asking for the same new pattern
    // build it once. The result is returned by value and stays valid after the lock is released.
    const std::lock_guard lock{mutex};
    auto key = std::make_pair(localeId, std::string{skeleton});
    if (const auto it = cache.find(key); it != cache.end()) {
        return it->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator{
        icu::DateTimePatternGenerator::createInstance(icu::Locale{localeId.c_str()}, status)};
    icu::UnicodeString pattern;
    if (U_SUCCESS(status) && generator) {
        pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(key.second), status);
    }
    // The fallback is cached too, so a skeleton ICU cannot resolve is not tried again for that
    // locale.
    if (U_FAILURE(status) || pattern.isEmpty()) {
        pattern = icu::UnicodeString::fromUTF8(key.second);
    }
    cache.emplace(std::move(key), pattern);
    return pattern;
}

// ICU's list of locales is copied into a set on the first call. Asking the list is needed because
// constructing an icu::Locale succeeds for well-formed ids that have no data behind them.
bool hasLocaleData(const std::string& id)
{
    static const std::set<std::string> available = [] {
        std::set<std::string> names;
        std::int32_t count = 0;
        const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
        for (std::int32_t i = 0; i < count; ++i) {
            names.emplace(locales[i].getName());
        }
        return names;
    }();
    return available.contains(id);
}

// Whether the locale's numeric dates put the month before the day (M/d/y,
// y/M/d) rather than after it (d/M/y).
bool writesMonthBeforeDay(const std::string& localeId)
{
    // The first unquoted month or day letter decides: "dd.MM.y" meets d first and gives false,
    // "y/M/d" meets M first and gives true. A pattern with neither gives false, which counts as
    // day first.
    const icu::UnicodeString pattern = bestPattern(localeId, "yMd");
    bool quoted = false;
    for (std::int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        // Text between apostrophes is literal, so letters in it must not be taken for fields. A
        // doubled apostrophe flips the flag twice and leaves it as it was.
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && (c == u'M' || c == u'L')) {
            return true;
        } else if (!quoted && c == u'd') {
            return false;
        }
    }
    return false;
}

// Climbs from the region to its containing continent and compares that with 150, the UN area code
// for Europe. A region code ICU does not know gives false, which leads the caller to international
// English.
bool isInEurope(const std::string& region)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Region* found = icu::Region::getInstance(region.c_str(), status);
    const icu::Region* continent = U_SUCCESS(status) && found ? found->getContainingRegion(URGN_CONTINENT) : nullptr;
    return continent != nullptr && std::string_view{continent->getRegionCode()} == "150";
}

// The two ids differ only when the words come from an English locale that is not the region's own.
struct FormattingIds {
    std::string formatting;
    std::string numberSymbols;
};

// English words with the region's conventions, as an English-only program
// gets on a desktop set to another language: CLDR's English of the region
// where it has one, else the English that writes dates in the region's order
// (American for month first; European or international for day first) with
// the region's own number symbols and hour cycle.
FormattingIds formattingIdsFor(const std::string& id)
{
    const icu::Locale user{id.c_str()};
    const std::string language = user.getLanguage();
    // An id ICU cannot parse, or one without a language, gets the same conventions as the C
    // locale.
    if (id == "en_US_POSIX" || user.isBogus() || language.empty()) {
        return {"en_US_POSIX", "en_US_POSIX"};
    }
    if (language == "en") {
        return {id, id};
    }
    // An id may lack its region; likely subtags supply one, so "de" is treated as Germany. The
    // month order below is still read from the id as given.
    icu::Locale likely = user;
    UErrorCode status = U_ZERO_ERROR;
    likely.addLikelySubtags(status);
    const std::string region = U_SUCCESS(status) ? likely.getCountry() : std::string{};
    if (region.empty()) {
        return {"en_001", "en_001"};
    }
    if (const std::string english = "en_" + region; hasLocaleData(english)) {
        return {english, english};
    }
    // For fr_FR without an English of its own, the day comes first and the region is European, so
    // this gives "en_150"; the override below makes it "en_150@rg=frzzzz", and the symbols come
    // from "fr_FR@numbers=latn".
    std::string formatting = writesMonthBeforeDay(id) ? "en_US" : isInEurope(region) ? "en_150" : "en_001";
    // The override is written for two-letter regions only; an area such as 419 keeps the
    // conventions of the chosen English.
    if (region.size() == 2) {
        std::string lower = region;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        formatting += "@rg=" + lower + "zzzz";
    }
    // The numbers keyword keeps digits in 0-9 even where the region's language defaults to another
    // script, so they match the English words around them.
    return {std::move(formatting), std::string{likely.getLanguage()} + "_" + region + "@numbers=latn"};
}

}  // namespace

Locale::Locale(std::string id) : m_id(std::move(id))
{
    // Reads m_id because the parameter has already been moved from. Both derived ids depend on
    // m_id alone, which is why comparing ids is enough for equality and for the cache keys further
    // down.
    FormattingIds ids = formattingIdsFor(m_id);
    m_formattingId = std::move(ids.formatting);
    m_numberSymbolsId = std::move(ids.numberSymbols);
}

Locale Locale::fromEnvironmentValue(std::string_view value)
{
    // Cuts at the encoding or the modifier, whichever comes first: "sr_RS.UTF-8@latin" becomes
    // "sr_RS". With neither present, find_first_of returns npos and the whole value is kept.
    std::string id{value.substr(0, value.find_first_of(".@"))};
    if (id.empty() || id == "C" || id == "POSIX") {
        return Locale{"en_US_POSIX"};
    }
    return Locale{std::move(id)};
}

const Locale& Locale::current()
{
    const std::lock_guard lock{currentMutex()};
    return currentStorage();
}

void Locale::setCurrent(Locale locale)
{
    const std::lock_guard lock{currentMutex()};
    currentStorage() = std::move(locale);
}

icu::Locale icuFormattingLocale(const Locale& locale)
{
    return icu::Locale{locale.formattingId().c_str()};
}

icu::number::LocalizedNumberFormatter icuNumberFormatter(const Locale& locale)
{
    auto formatter = icu::number::NumberFormatter::withLocale(icuFormattingLocale(locale));
    // With equal ids the formatter already carries the right symbols, so loading them again is
    // skipped.
    if (locale.numberSymbolsId() == locale.formattingId()) {
        return formatter;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols{icu::Locale{locale.numberSymbolsId().c_str()}, status};
    // If the region's symbols cannot be loaded, the number is still formatted, with the marks of
    // the English locale.
    return U_SUCCESS(status) ? formatter.symbols(symbols) : formatter;
}

std::unique_ptr<icu::NumberFormat> icuClassicNumberFormat(const Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format{icu::NumberFormat::createInstance(icuFormattingLocale(locale), status)};
    if (U_FAILURE(status) || !format) {
        return nullptr;
    }
    // Symbols can be replaced only on a DecimalFormat, and createInstance promises no more than
    // the base class; a format of another type keeps its own symbols.
    if (auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get());
        decimal != nullptr && locale.numberSymbolsId() != locale.formattingId()) {
        UErrorCode symbolsStatus = U_ZERO_ERROR;
        const icu::DecimalFormatSymbols symbols{icu::Locale{locale.numberSymbolsId().c_str()}, symbolsStatus};
        if (U_SUCCESS(symbolsStatus)) {
            decimal->setDecimalFormatSymbols(symbols);
        }
    }
    return format;
}

icu::UnicodeString icuBestPattern(const Locale& locale, std::string_view skeleton)
{
    return bestPattern(locale.formattingId(), skeleton);
}

namespace {

// Building a formatter costs far more than formatting with one, and pages
// format thousands of figures at a time: each thread keeps the formatters it
// has built, as ICU's formatters are not all safe to share between threads.
enum class DecimalKind { plain, percent };

const icu::number::LocalizedNumberFormatter& decimalFormatter(const Locale& locale, int fractionDigits,
                                                              DecimalKind kind)
{
    // Entries are never removed, and inserting into a std::map does not move existing ones, so the
    // returned reference stays valid for the life of the thread.
    thread_local std::map<std::tuple<std::string, int, DecimalKind>, icu::number::LocalizedNumberFormatter> formatters;
    auto key = std::make_tuple(locale.id(), fractionDigits, kind);
    if (const auto it = formatters.find(key); it != formatters.end()) {
        return it->second;
    }
    // With two fraction digits 0.125 becomes 0.12 and 0.375 becomes 0.38, each tie going to the
    // even digit.
    auto formatter = icuNumberFormatter(locale)
                         .precision(icu::number::Precision::fixedFraction(fractionDigits))
                         .roundingMode(UNUM_ROUND_HALFEVEN);
    if (kind == DecimalKind::percent) {
        // The percent unit adds the sign and its spacing without multiplying by 100.
        formatter = formatter.unit(icu::MeasureUnit::getPercent());
    }
    return formatters.emplace(std::move(key), std::move(formatter)).first->second;
}

std::string formatted(double value, int fractionDigits, DecimalKind kind, const Locale& locale)
{
    const std::string suffix = kind == DecimalKind::percent ? "%" : "";
    // Infinities and NaN skip ICU, whose symbols for them vary by locale, and come out as "inf",
    // "-inf" or "nan", with a percent sign where asked for.
    if (!std::isfinite(value)) {
        return formatFixedC(value, fractionDigits) + suffix;
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto number = decimalFormatter(locale, fractionDigits, kind).formatDouble(value, status);
    std::string out;
    if (U_SUCCESS(status)) {
        number.toString(status).toUTF8String(out);
    }
    // One check covers both steps, as a failure in either formatDouble or toString leaves its code
    // in status.
    if (U_FAILURE(status)) {
        return formatFixedC(value, fractionDigits) + suffix;
    }
    return out;
}

// A date format of `skeleton` in UTC; none when ICU cannot build one.
icu::SimpleDateFormat* utcDateFormat(const Locale& locale, std::string_view skeleton)
{
    // The map owns the formats and callers borrow the pointer. SimpleDateFormat changes its
    // internal calendar while formatting, so it must stay on the thread that built it.
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::SimpleDateFormat>> formats;
    auto key = std::make_pair(locale.id(), std::string{skeleton});
    if (const auto it = formats.find(key); it != formats.end()) {
        return it->second.get();
    }
    static const std::unique_ptr<icu::TimeZone> utcZone{icu::TimeZone::createTimeZone("UTC")};
    UErrorCode status = U_ZERO_ERROR;
    auto format =
        std::make_unique<icu::SimpleDateFormat>(icuBestPattern(locale, skeleton), icuFormattingLocale(locale), status);
    if (U_FAILURE(status)) {
        // The null is stored under the key as well, so a failed build is not repeated and later
        // calls go straight to the caller's fallback.
        format.reset();
    } else {
        // Without this the format would use the process's default time zone and could show a
        // neighboring day.
        format->setTimeZone(*utcZone);
    }
    return formats.emplace(std::move(key), std::move(format)).first->second.get();
}

}  // namespace

std::string formatDecimal(double value, int fractionDigits, const Locale& locale)
{
    return formatted(value, fractionDigits, DecimalKind::plain, locale);
}

// The value is already in percentage points: 12.4 is written as 12.4 percent, not 1240.
std::string formatPercent(double percentPoints, int fractionDigits, const Locale& locale)
{
    return formatted(percentPoints, fractionDigits, DecimalKind::percent, locale);
}

std::string formatUTCSkeleton(Instant instant, std::string_view skeleton, const Locale& locale)
{
    icu::SimpleDateFormat* format = utcDateFormat(locale, skeleton);
    if (format == nullptr) {
        return formatDay(instant);
    }
    icu::UnicodeString text;
    // UDate counts milliseconds since the Unix epoch and the tick count is passed unscaled, so
    // this relies on Instant ticking in milliseconds.
    format->format(static_cast<UDate>(instant.time_since_epoch().count()), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace tallyglass
