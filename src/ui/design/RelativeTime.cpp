#include "ui/design/RelativeTime.hpp"

#include <cmath>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace tallyglass {

namespace {

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string formatRelativeNamed(Instant date, Instant now, RelativeUnits units, const Locale& locale)
{
    const double seconds = secondsBetween(now, date);  // negative in the past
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
    const double offset = seconds < 0 ? -amount : amount;

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.id().c_str());
    icu::RelativeDateTimeFormatter formatter(icuLocale, nullptr,
                                             units == RelativeUnits::abbreviated ? UDAT_STYLE_SHORT : UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) {
        return {};
    }
    icu::UnicodeString text;
    formatter.format(offset, unit, text, status);
    return U_FAILURE(status) ? std::string{} : toUtf8(text);
}

std::string formatLocalDateTime(Instant date, const Locale& locale)
{
    const icu::Locale icuLocale(locale.id().c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium, icuLocale));
    if (!format) {
        return {};
    }
    icu::UnicodeString text;
    format->format(static_cast<UDate>(date.time_since_epoch().count()), text);
    return toUtf8(text);
}

}  // namespace tallyglass
