#pragma once

#include <array>
#include <optional>
#include <string>

namespace tallyglass {

// The activity range shared by the activity page's charts; its raw value is a
// number of days.
enum class TrendRange { week = 7, fortnight = 14, month = 30 };

inline constexpr std::array<TrendRange, 3> allTrendRanges{TrendRange::week, TrendRange::fortnight, TrendRange::month};

[[nodiscard]] constexpr int rawValue(TrendRange range) { return static_cast<int>(range); }
// Exactly 7, 14 or 30.
[[nodiscard]] std::optional<TrendRange> trendRangeFromRawValue(int days);
// The range a stored number of days stands for: 7 and 14 the shorter ranges,
// any other number the 30-day range.
[[nodiscard]] TrendRange trendRangeFromStoredDays(int days);
// "7D", "14D", "30D".
[[nodiscard]] std::string pickerTitle(TrendRange range);
// Days the trend must hold for a comparison with the previous range: 14, 28, 60.
[[nodiscard]] constexpr int previousPeriodNeeds(TrendRange range) { return 2 * rawValue(range); }
// Days between two day-axis marks: 1, 2, 5.
[[nodiscard]] int dayAxisStride(TrendRange range);

}  // namespace tallyglass
