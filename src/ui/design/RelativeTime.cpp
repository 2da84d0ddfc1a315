#include "ui/design/RelativeTime.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include "core/model/LocaleFormatIcu.hpp"

namespace tallyglass {

namespace {

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The largest whole unit that fits the distance, and the count of it, negative
// (or a negative zero, which reads as now) as the date is past.
struct RelativeAmount {
    double offset;
    URelativeDateTimeUnit unit;
};

RelativeAmount relativeAmount(Instant date, Instant now)
{
    // Every date told so is a reading's, and none was taken in the future:
    // one dated ahead came from a clock that was ahead, and reads as now.
    const double seconds = std::min(secondsBetween(now, date), 0.0);
    const double magnitude = std::fabs(seconds);
    struct Step {
        double length;
        URelativeDateTimeUnit unit;
    };
    constexpr Step steps[] = {
        {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH}, {7.0 * 86400, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},          {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
    };
    double amount = std::trunc(magnitude);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Step& step : steps) {
        if (magnitude >= step.length) {
            amount = std::trunc(magnitude / step.length);
            unit = step.unit;
            break;
        }
    }
    return {-amount, unit};
}

enum class RelativeForms { named, numeric };

std::string formatRelative(Instant date, Instant now, RelativeUnits units, RelativeForms forms, const Locale& locale)
{
    const RelativeAmount relative = relativeAmount(date, now);
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icuFormattingLocale(locale), icuClassicNumberFormat(locale).release(),
                                             units == RelativeUnits::abbreviated ? UDAT_STYLE_SHORT : UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) {
        return {};
    }
    icu::UnicodeString text;
    // The named form of no distance at all is "now".
    if (forms == RelativeForms::named && !(relative.unit == UDAT_REL_UNIT_SECOND && relative.offset == 0)) {
        formatter.format(relative.offset, relative.unit, text, status);
    } else {
        formatter.formatNumeric(relative.offset, relative.unit, text, status);
    }
    return U_FAILURE(status) ? std::string{} : toUtf8(text);
}

}  // namespace

std::optional<Instant> knownReadingDate(std::optional<Instant> date, Instant now)
{
    if (date && secondsBetween(now, *date) >= 30) {
        return std::nullopt;
    }
    return date;
}

bool readsJustNow(Instant date, Instant now, bool isCached)
{
    const double age = secondsBetween(date, now);
    return std::fabs(age) < 30 && (!isCached || age < 0);
}

std::string formatRelativeNamed(Instant date, Instant now, RelativeUnits units, const Locale& locale)
{
    return formatRelative(date, now, units, RelativeForms::named, locale);
}

std::string formatRelativeNumeric(Instant date, Instant now, RelativeUnits units, const Locale& locale)
{
    return formatRelative(date, now, units, RelativeForms::numeric, locale);
}

namespace {

// In the user's time zone. Skeletons rather than the locale's fixed styles,
// so that the hour cycle follows the region ("21:30" under ja_JP) where the
// English in use would write "9:30 PM". Empty when the locale has no such format.
std::string formatLocal(Instant date, std::string_view skeleton, const Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::SimpleDateFormat format(icuBestPattern(locale, skeleton), icuFormattingLocale(locale), status);
    if (U_FAILURE(status)) {
        return {};
    }
    icu::UnicodeString text;
    format.format(static_cast<UDate>(date.time_since_epoch().count()), text);
    return toUtf8(text);
}

}  // namespace

std::string formatLocalDateTime(Instant date, const Locale& locale)
{
    return formatLocal(date, "yMMMdjmmss", locale);
}

std::string formatLocalDateShortTime(Instant date, const Locale& locale)
{
    return formatLocal(date, "yMMMdjmm", locale);
}

std::string formatLocalDate(Instant date, const Locale& locale)
{
    return formatLocal(date, "yMMMd", locale);
}

}  // namespace tallyglass
