#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "core/model/Dates.hpp"
#include "core/model/LocaleFormat.hpp"

class QCategoryAxis;

namespace tallyglass {

// Charts over UTC days place each day at x = its whole days after the chart's
// first day: day 0 at 0, day 1 at 1. The plot spans half a day beyond the
// first and the last day, so every day owns a slot of width 1 centred on its
// mark. The labels are ours, in UTC: QDateTimeAxis would label local days.

// The x of the UTC day holding `instant`.
[[nodiscard]] double dayX(Instant instant, Instant firstDay);
// The instant at `x`: the first day's midnight plus x days (fractions included).
[[nodiscard]] Instant instantAtDayX(double x, Instant firstDay);

// "Dec 15": the label under a day mark.
[[nodiscard]] QString dayAxisLabel(Instant day, const Locale& locale = Locale::current());

struct DayTick {
    double x = 0;
    Instant day{};
    QString label;

    friend bool operator==(const DayTick&, const DayTick&) = default;
};
// One mark every `strideDays` days (at least 1), from the first day on, over
// `dayCount` days.
[[nodiscard]] std::vector<DayTick> dayAxisTicks(Instant firstDay, int dayCount, int strideDays,
                                                const Locale& locale = Locale::current());

// Sets `axis` up as the day axis: range, marks with their labels in the caption
// font at medium weight in the supporting ink, and dashed grid lines (0.5 wide,
// 2 on 3 off, primary colour at 0.08) when `gridLines` is set. The range starts
// `lead` days before the first day's mark (half a day: its slot) and ends half
// a day after the last. Colours are those of the appearance in force; call
// again after it changes.
void applyDayAxis(QCategoryAxis& axis, const std::vector<DayTick>& ticks, int dayCount, bool gridLines,
                  double lead = 0.5);

}  // namespace tallyglass
