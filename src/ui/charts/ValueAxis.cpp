#include "ui/charts/ValueAxis.hpp"

#include <algorithm>
#include <cmath>

#include <QCategoryAxis>
#include <QPen>

#include "ui/charts/ChartStyle.hpp"

namespace tallyglass {

namespace {

// The smallest of 1, 2, 2.5, 5 and 10 times a power of ten that is at least `raw`.
double niceStep(double raw)
{
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (factor * magnitude >= raw * (1 - 1e-12)) {
            return factor * magnitude;
        }
    }
    return 10 * magnitude;
}

}  // namespace

ValueAxisScale valueAxisScale(double minimum, double maximum, int approximateMarks, bool integerSteps,
                              double shownPerValue)
{
    // The marks are chosen among the values as shown, then brought back.
    const double factor = std::isfinite(shownPerValue) && shownPerValue > 0 ? shownPerValue : 1.0;
    const double shownMinimum = minimum * factor;
    const double shownMaximum = maximum * factor;
    double low = std::isfinite(shownMinimum) ? std::min(shownMinimum, 0.0) : 0.0;
    double high = std::isfinite(shownMaximum) ? std::max(shownMaximum, 0.0) : 0.0;
    if (high - low <= 0) {
        // Nothing but zeros: a unit range keeps the baseline at the bottom.
        high = 1;
    }
    const int intervals = std::max(1, approximateMarks - 1);
    double step = niceStep((high - low) / intervals);
    if (integerSteps) {
        step = std::max(step, 1.0);
        step = std::round(step);
    }
    ValueAxisScale scale;
    scale.lower = std::floor(low / step + 1e-9) * step;
    scale.upper = std::ceil(high / step - 1e-9) * step;
    if (scale.lower == 0) {
        scale.lower = 0;  // never -0
    }
    const auto count = static_cast<int>(std::llround((scale.upper - scale.lower) / step));
    for (int i = 0; i <= count; ++i) {
        const double mark = scale.lower + step * i;
        scale.marks.push_back(std::abs(mark) < step * 1e-9 ? 0.0 : mark / factor);
    }
    scale.lower /= factor;
    scale.upper /= factor;
    return scale;
}

void applyValueAxis(QCategoryAxis& axis, const ValueAxisScale& scale, const ValueAxisLabel& label)
{
    for (const QString& old : axis.categoriesLabels()) {
        axis.remove(old);
    }
    axis.setStartValue(scale.lower);
    axis.setRange(scale.lower, scale.upper);
    axis.setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The axis keys its marks by text; two marks that read the same (a compact
    // "1.2K" twice) stay apart by an invisible suffix.
    QStringList used;
    for (const double mark : scale.marks) {
        QString text = label ? label(mark) : QString::number(mark);
        while (used.contains(text)) {
            text += QChar(0x200B);
        }
        used.push_back(text);
        axis.append(text, mark);
    }
    axis.setLineVisible(false);
    axis.setMinorGridLineVisible(false);
    axis.setGridLineVisible(true);
    axis.setGridLinePen(QPen(chartPrimary(0.07), 0.5));
    axis.setLabelsFont(chartAxisFont());
    axis.setLabelsBrush(chartAxisLabelColor());
    axis.setTruncateLabels(false);
}

}  // namespace tallyglass
