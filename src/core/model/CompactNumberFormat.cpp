/*
 * Formats a count through ICU's compact notation, with plain decimal digits as the fallback.
 */
#include "core/model/CompactNumberFormat.hpp"

#include <map>
#include <string>

#include <unicode/numberformatter.h>

#include "core/model/LocaleFormatIcu.hpp"

namespace tallyglass {

std::string formatCompactInteger(std::int64_t value, const Locale& locale)
{
    // Built once per thread and locale: building costs far more than formatting.
    thread_local std::map<std::string, icu::number::LocalizedNumberFormatter> formatters;
    // Keyed by locale id, so a change of locale adds a formatter instead of reusing the previous
    // one.
    auto found = formatters.find(locale.id());
    if (found == formatters.end()) {
        found =
            formatters.emplace(locale.id(), icuNumberFormatter(locale).notation(icu::number::Notation::compactShort()))
                .first;
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = found->second.formatInt(value, status);
    std::string out;
    if (U_SUCCESS(status)) {
        formatted.toString(status).toUTF8String(out);
    }
    // Both ICU steps report into the same status, so one test covers either failing; 1500 then
    // comes out as "1500".
    if (U_FAILURE(status) || out.empty()) {
        return std::to_string(value);
    }
    return out;
}

}  // namespace tallyglass
