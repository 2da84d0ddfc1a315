#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "core/model/LocaleFormat.hpp"

namespace tallyglass {

// Number texts shared by every card. Counts and percentages are never converted
// to the display currency; money goes through the store's MoneyFormatter.
// Nothing here hands a NaN or an infinity to an integer conversion: such a value
// reads as the missing-value dash.

// What a card shows where a value is missing.
inline const QString missingValueText = QStringLiteral("—");

// A double rounded to the nearest whole number, halves away from zero (12.5 is
// 13, -12.5 is -13). None when the value is not finite or does not fit.
[[nodiscard]] std::optional<std::int64_t> roundedHalfAwayFromZero(double value);

// A token count in the locale's compact-name notation: "999", "1.2K", "3.4M".
[[nodiscard]] QString compactCountText(std::int64_t value, const Locale& locale = Locale::current());
// The same for a computed count: rounded first, the dash when not finite.
[[nodiscard]] QString compactCountText(double value, const Locale& locale = Locale::current());
[[nodiscard]] QString compactCountText(std::optional<double> value, const Locale& locale = Locale::current());

// A request or model count in the locale's default integer format: "1,204".
[[nodiscard]] QString integerText(std::int64_t value, const Locale& locale = Locale::current());
// Rounded halves away from zero; the dash when not finite.
[[nodiscard]] QString integerText(double value, const Locale& locale = Locale::current());

// A whole percentage from percentage points, halves away from zero: 12.5 gives
// "13%", -12.5 gives "-13%"; the dash when not finite. The tiny error a fraction
// picks up on its way to points (0.145 × 100 is 14.4999…) is taken off first,
// so a value meant as a half still rounds up.
[[nodiscard]] QString wholePercentText(double percentPoints, const Locale& locale = Locale::current());
[[nodiscard]] QString wholePercentText(std::optional<double> percentPoints,
                                       const Locale& locale = Locale::current());
// The same from a fraction: 0.125 gives "13%".
[[nodiscard]] QString wholePercentTextFromFraction(double fraction, const Locale& locale = Locale::current());
// The whole number alone, for texts that place the sign themselves.
[[nodiscard]] std::optional<std::int64_t> wholePercent(double percentPoints);

// A fraction as the locale's own percent format with its default rounding
// (halves to even: 0.125 gives "12%", 0.375 gives "38%"). Only for the places
// that ask for the locale's rounding rather than the house rule above.
[[nodiscard]] QString localePercentText(double fraction, const Locale& locale = Locale::current());

// Text from outside (model, key and provider names, server error lines) as a
// QString. Such text is only ever drawn as plain text, never as markup.
[[nodiscard]] QString plainText(std::string_view text);

// Each word's first letter upper-case and the rest lower-case.
[[nodiscard]] QString capitalizedWords(const QString& text);

}  // namespace tallyglass
