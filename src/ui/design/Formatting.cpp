/*
 * Turns counts and percentages into display text for a locale, with a dash for values that cannot
 * be shown. Computed counts and house percentages are rounded to a range-checked 64-bit integer
 * before they are formatted, and the optional overloads unwrap into the double ones.
 * localePercentText alone leaves the rounding to ICU. The ICU formatters are cached per thread, so
 * threads share none of them. Two plain text helpers stand apart from the numbers.
 */
#include "ui/design/Formatting.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include "core/model/CompactNumberFormat.hpp"
#include "core/model/LocaleFormatIcu.hpp"

namespace tallyglass {

namespace {

// Takes over the status of the formatting call before it, so a failure there or in toString comes
// out as an empty string and callers need a single check.
QString fromICU(const icu::number::FormattedNumber& formatted, UErrorCode& status)
{
    std::string out;
    if (U_SUCCESS(status)) {
        formatted.toString(status).toUTF8String(out);
    }
    return U_SUCCESS(status) ? QString::fromStdString(out) : QString{};
}

enum class NumberStyle { integer, percentOfFraction };

// Building a formatter costs far more than formatting with one, and a list
// formats thousands of figures: each thread keeps the ones it built.
const icu::number::LocalizedNumberFormatter& formatterFor(const Locale& locale, NumberStyle style)
{
    // Keyed by locale and style together, so a change of locale builds a new entry. A std::map
    // leaves its nodes in place as it grows, so references returned earlier stay valid.
    thread_local std::map<std::pair<std::string, NumberStyle>, icu::number::LocalizedNumberFormatter> formatters;
    auto key = std::make_pair(locale.id(), style);
    if (const auto it = formatters.find(key); it != formatters.end()) {
        return it->second;
    }
    auto formatter = icuNumberFormatter(locale);
    switch (style) {
    case NumberStyle::integer:
        break;
    case NumberStyle::percentOfFraction:
        // ICU's percent unit does not multiply by itself, hence the scale: 0.375 becomes 37.5,
        // which ICU's default half-even rounding makes 38.
        formatter = formatter.unit(icu::MeasureUnit::getPercent())
                        .scale(icu::number::Scale::powerOfTen(2))
                        .precision(icu::number::Precision::integer());
        break;
    }
    return formatters.emplace(std::move(key), std::move(formatter)).first->second;
}

// Float products such as 0.145 × 100 land a hair below the half they stand
// for; nine decimal places is far finer than any figure a card shows.
double withoutRepresentationError(double value)
{
    constexpr double scale = 1e9;
    // 0.145 × 100 scales to a hair under 14,500,000,000, rounds to that whole number and divides
    // back to 14.5. A value too large to scale is returned as it came.
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) {
        return value;
    }
    return std::round(scaled) / scale;
}

}  // namespace

std::optional<std::int64_t> roundedHalfAwayFromZero(double value)
{
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double rounded = std::round(value);  // halves away from zero
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // The two tests differ because -2^63 itself fits in the result while 2^63 does not. Casting a
    // double outside this range is undefined behaviour.
    if (rounded >= limit || rounded < -limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

QString compactCountText(std::int64_t value, const Locale& locale)
{
    return QString::fromStdString(formatCompactInteger(value, locale));
}

QString compactCountText(double value, const Locale& locale)
{
    const auto whole = roundedHalfAwayFromZero(value);
    return whole ? compactCountText(*whole, locale) : missingValueText;
}

QString compactCountText(std::optional<double> value, const Locale& locale)
{
    return value ? compactCountText(*value, locale) : missingValueText;
}

QString integerText(std::int64_t value, const Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = formatterFor(locale, NumberStyle::integer).formatInt(value, status);
    const QString text = fromICU(formatted, status);
    // When ICU fails, the bare digits still show the exact count, only without the locale's
    // grouping.
    return text.isEmpty() ? QString::number(value) : text;
}

QString integerText(double value, const Locale& locale)
{
    const auto whole = roundedHalfAwayFromZero(value);
    return whole ? integerText(*whole, locale) : missingValueText;
}

std::optional<std::int64_t> wholePercent(double percentPoints)
{
    return roundedHalfAwayFromZero(withoutRepresentationError(percentPoints));
}

QString wholePercentText(double percentPoints, const Locale& locale)
{
    const auto whole = wholePercent(percentPoints);
    if (!whole) {
        return missingValueText;
    }
    // Zero decimals leave the formatter nothing to round. The trip through an integer also drops a
    // negative zero, so -0.4 reaches it as plain 0.
    return QString::fromStdString(formatPercent(static_cast<double>(*whole), 0, locale));
}

QString wholePercentText(std::optional<double> percentPoints, const Locale& locale)
{
    return percentPoints ? wholePercentText(*percentPoints, locale) : missingValueText;
}

QString wholePercentTextFromFraction(double fraction, const Locale& locale)
{
    return wholePercentText(fraction * 100, locale);
}

QString localePercentText(double fraction, const Locale& locale)
{
    if (!std::isfinite(fraction)) {
        return missingValueText;
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = formatterFor(locale, NumberStyle::percentOfFraction).formatDouble(fraction, status);
    const QString text = fromICU(formatted, status);
    return text.isEmpty() ? missingValueText : text;
}

QString plainText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString capitalizedWords(const QString& text)
{
    QString out = text;
    bool atWordStart = true;
    for (QChar& c : out) {
        if (c.isLetterOrNumber()) {
            // A digit counts as part of a word, so "gpt-4o mini" becomes "Gpt-4o Mini".
            c = atWordStart ? c.toUpper() : c.toLower();
            atWordStart = false;
        } else {
            atWordStart = true;
        }
    }
    return out;
}

}  // namespace tallyglass
