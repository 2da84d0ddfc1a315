#pragma once

#include <optional>
#include <string>

#include "core/model/Dates.hpp"
#include "core/model/LocaleFormat.hpp"

namespace tallyglass {

// How long the unit names of a relative time are: "5 min. ago" or "5 minutes ago".
enum class RelativeUnits { abbreviated, full };

// A reading's date as far as it can be told at `now`: none when it lies
// further ahead of the clock than two clocks may differ by (the 30 seconds
// that still read "just now"). Such a date came from a clock that was ahead:
// the reading was taken at some time past that no text can name, so every
// text that dates a reading shows it as it shows a reading without a date.
[[nodiscard]] std::optional<Instant> knownReadingDate(std::optional<Instant> date, Instant now);

// Whether a reading of `date` reads "just now" at `now`: within 30 seconds
// either way. Data kept from before (`isCached`) tells its age instead, however
// young; only a date ahead of the clock, whose age no text can tell, reads
// "just now" there too.
[[nodiscard]] bool readsJustNow(Instant date, Instant now, bool isCached);

// `date` told relative to `now` with named forms where the language has them
// ("yesterday"), in the largest whole unit that fits. A date after `now` is
// told as `now` is; neither reads "now", which would call a reading of the
// past present: under a second it is "0 sec. ago".
[[nodiscard]] std::string formatRelativeNamed(Instant date, Instant now, RelativeUnits units,
                                              const Locale& locale = Locale::current());

// The same with numbers only ("1 day ago", never "yesterday").
[[nodiscard]] std::string formatRelativeNumeric(Instant date, Instant now, RelativeUnits units,
                                                const Locale& locale = Locale::current());

// An abbreviated date and the standard time in the user's locale and time zone,
// such as "Dec 15, 2026, 11:30:00 PM".
[[nodiscard]] std::string formatLocalDateTime(Instant date, const Locale& locale = Locale::current());

// The same with the short time, such as "Dec 15, 2026, 11:30 PM".
[[nodiscard]] std::string formatLocalDateShortTime(Instant date, const Locale& locale = Locale::current());

// The abbreviated date alone, such as "Dec 15, 2026".
[[nodiscard]] std::string formatLocalDate(Instant date, const Locale& locale = Locale::current());

}  // namespace tallyglass
