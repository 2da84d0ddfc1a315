/*
 * Converts between instants and positions on a chart's day axis, and dresses a QCategoryAxis to
 * match. Both directions count from the UTC midnight of the first day, and the ticks use the same
 * whole-day positions, so marks, values and pointer readings agree.
 */
#include "ui/charts/DayAxis.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QCategoryAxis>
#include <QPen>

#include "core/model/DisplayModels.hpp"
#include "ui/charts/ChartStyle.hpp"

namespace tallyglass {

namespace {

constexpr double millisecondsPerDay = 86'400'000.0;

}  // namespace

double dayX(Instant instant, Instant firstDay)
{
    // Both instants are floored to their UTC day before subtracting, so 23:00 on the first day
    // gives 0 and 01:00 on the next gives 1, though only two hours lie between. An instant before
    // the first day gives a negative x.
    const auto days = std::chrono::floor<std::chrono::days>(instant) -
                      std::chrono::floor<std::chrono::days>(firstDay);
    return static_cast<double>(days.count());
}

Instant instantAtDayX(double x, Instant firstDay)
{
    const Instant start = utc::startOfDay(firstDay);
    if (!std::isfinite(x)) {
        return start;
    }
    // Beyond a few centuries the pointer is not on a chart; keep the arithmetic in range.
    const double clamped = std::clamp(x, -100'000.0, 100'000.0);
    // Rounded to the millisecond; x = 1.5 is noon of the second day.
    return start + std::chrono::milliseconds{static_cast<std::int64_t>(std::llround(clamped * millisecondsPerDay))};
}

QString dayAxisLabel(Instant day, const Locale& locale)
{
    return QString::fromStdString(UTCDateFormat::shortMonthDay(day, locale));
}

std::vector<DayTick> dayAxisTicks(Instant firstDay, int dayCount, int strideDays, const Locale& locale)
{
    std::vector<DayTick> ticks;
    const int stride = std::max(1, strideDays);
    const Instant start = utc::startOfDay(firstDay);
    for (int i = 0; i < dayCount; i += stride) {
        const Instant day = start + std::chrono::days{i};
        ticks.push_back({static_cast<double>(i), day, dayAxisLabel(day, locale)});
    }
    return ticks;
}

void applyDayAxis(QCategoryAxis& axis, const std::vector<DayTick>& ticks, int dayCount, bool gridLines, double lead)
{
    // QCategoryAxis ignores an appended label it already holds, so the old marks go first.
    for (const QString& label : axis.categoriesLabels()) {
        axis.remove(label);
    }
    const double start = -std::max(0.5, lead);
    // Seven days end at 6.5; no days count as one, which keeps the range from collapsing.
    const double end = std::max(1, dayCount) - 0.5;
    axis.setStartValue(start);
    axis.setRange(start, end);
    axis.setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (const DayTick& tick : ticks) {
        // The axis takes a mark only if its value lies beyond the previous one, so the ticks must
        // come in ascending order.
        axis.append(tick.label, tick.x);
    }
    axis.setLineVisible(false);
    axis.setMinorGridLineVisible(false);
    axis.setLabelsFont(chartAxisFont());
    axis.setLabelsBrush(chartAxisLabelColor());
    axis.setGridLineVisible(gridLines);
    QPen grid(chartPrimary(0.08), 0.5, Qt::CustomDashLine);
    grid.setDashPattern({2 / 0.5, 3 / 0.5});  // in pen widths
    axis.setGridLinePen(grid);
    axis.setTruncateLabels(false);
}

}  // namespace tallyglass
