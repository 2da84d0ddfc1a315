#include "core/model/LocaleFormat.hpp"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "core/model/Numbers.hpp"

namespace tallyglass {

namespace {

std::mutex& currentMutex()
{
    static std::mutex mutex;
    return mutex;
}

Locale& currentStorage()
{
    static Locale locale = [] {
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* value = std::getenv(name);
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
    if (U_FAILURE(status) || pattern.isEmpty()) {
        pattern = icu::UnicodeString::fromUTF8(key.second);
    }
    cache.emplace(std::move(key), pattern);
    return pattern;
}

}  // namespace

Locale::Locale(std::string id) : m_id(std::move(id)) {}

Locale Locale::fromEnvironmentValue(std::string_view value)
{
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

namespace {

// Building a formatter costs far more than formatting with one, and pages
// format thousands of figures at a time: each thread keeps the formatters it
// has built, as ICU's formatters are not all safe to share between threads.
const icu::number::LocalizedNumberFormatter& decimalFormatter(const std::string& localeId, int fractionDigits)
{
    thread_local std::map<std::pair<std::string, int>, icu::number::LocalizedNumberFormatter> formatters;
    auto key = std::make_pair(localeId, fractionDigits);
    if (const auto it = formatters.find(key); it != formatters.end()) {
        return it->second;
    }
    return formatters
        .emplace(std::move(key), icu::number::NumberFormatter::withLocale(icu::Locale{localeId.c_str()})
                                     .precision(icu::number::Precision::fixedFraction(fractionDigits))
                                     .roundingMode(UNUM_ROUND_HALFEVEN))
        .first->second;
}

// A date format of `skeleton` in UTC; none when ICU cannot build one.
icu::SimpleDateFormat* utcDateFormat(const std::string& localeId, std::string_view skeleton)
{
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::SimpleDateFormat>> formats;
    auto key = std::make_pair(localeId, std::string{skeleton});
    if (const auto it = formats.find(key); it != formats.end()) {
        return it->second.get();
    }
    static const std::unique_ptr<icu::TimeZone> utcZone{icu::TimeZone::createTimeZone("UTC")};
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(bestPattern(localeId, skeleton),
                                                          icu::Locale{localeId.c_str()}, status);
    if (U_FAILURE(status)) {
        format.reset();
    } else {
        format->setTimeZone(*utcZone);
    }
    return formats.emplace(std::move(key), std::move(format)).first->second.get();
}

}  // namespace

std::string formatDecimal(double value, int fractionDigits, const Locale& locale)
{
    if (!std::isfinite(value)) {
        return formatFixedC(value, fractionDigits);
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = decimalFormatter(locale.id(), fractionDigits).formatDouble(value, status);
    std::string out;
    if (U_SUCCESS(status)) {
        formatted.toString(status).toUTF8String(out);
    }
    if (U_FAILURE(status)) {
        return formatFixedC(value, fractionDigits);
    }
    return out;
}

std::string formatUTCSkeleton(Instant instant, std::string_view skeleton, const Locale& locale)
{
    icu::SimpleDateFormat* format = utcDateFormat(locale.id(), skeleton);
    if (format == nullptr) {
        return formatDay(instant);
    }
    icu::UnicodeString text;
    format->format(static_cast<UDate>(instant.time_since_epoch().count()), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace tallyglass
