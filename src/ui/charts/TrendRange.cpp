/*
 * Maps the trend ranges to and from day counts, and to their picker titles and axis strides.
 */
#include "ui/charts/TrendRange.hpp"

namespace tallyglass {

std::optional<TrendRange> trendRangeFromRawValue(int days)
{
    for (const TrendRange range : allTrendRanges) {
        if (rawValue(range) == days) {
            return range;
        }
    }
    return std::nullopt;
}

TrendRange trendRangeFromStoredDays(int days)
{
    switch (days) {
    case 7: return TrendRange::week;
    case 14: return TrendRange::fortnight;
    default: return TrendRange::month;
    }
}

std::string pickerTitle(TrendRange range)
{
    return std::to_string(rawValue(range)) + "D";
}

int dayAxisStride(TrendRange range)
{
    switch (range) {
    case TrendRange::week: return 1;
    case TrendRange::fortnight: return 2;
    case TrendRange::month: return 5;
    }
    // Reached only by a value cast from a number outside the enumerators; it gets the month's
    // stride.
    return 5;
}

}  // namespace tallyglass
