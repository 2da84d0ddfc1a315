#include "core/model/CompactNumberFormat.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace tallyglass {

std::string formatCompactInteger(std::int64_t value, const Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale{locale.id().c_str()})
                               .notation(icu::number::Notation::compactShort());
    const auto formatted = formatter.formatInt(value, status);
    std::string out;
    if (U_SUCCESS(status)) {
        formatted.toString(status).toUTF8String(out);
    }
    if (U_FAILURE(status) || out.empty()) {
        return std::to_string(value);
    }
    return out;
}

}  // namespace tallyglass
