#pragma once

// Where every ICU formatter of a Locale starts, for the files that format with
// ICU themselves. Nothing else names an ICU locale.

#include <memory>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "core/model/LocaleFormat.hpp"

namespace tallyglass {

// The locale's words and date patterns.
[[nodiscard]] icu::Locale icuFormattingLocale(const Locale& locale);

// A number formatter in the locale's words with its region's digits, decimal
// mark and grouping; callers add notation, precision or unit.
[[nodiscard]] icu::number::LocalizedNumberFormatter icuNumberFormatter(const Locale& locale);

// The same as a classic NumberFormat, for ICU classes that take one; none when
// ICU cannot build it.
[[nodiscard]] std::unique_ptr<icu::NumberFormat> icuClassicNumberFormat(const Locale& locale);

// The locale's best date pattern for a CLDR skeleton ("yMMMdjmm"); the
// skeleton itself when ICU has none.
[[nodiscard]] icu::UnicodeString icuBestPattern(const Locale& locale, std::string_view skeleton);

}  // namespace tallyglass
