#pragma once

#include <functional>
#include <vector>

#include <QString>

class QCategoryAxis;

namespace tallyglass {

// The value axis of a chart: from 0 (or a round value below the data) to a
// round value above it, marked at a round step chosen so about
// `approximateMarks` marks fall in the data's range.
struct ValueAxisScale {
    double lower = 0;
    double upper = 1;
    std::vector<double> marks;

    friend bool operator==(const ValueAxisScale&, const ValueAxisScale&) = default;
};
// `minimum` and `maximum` are the data's extremes; values that are not finite
// are ignored. `integerSteps` keeps the step at 1 or more, for counts.
// `shownPerValue` turns a drawn value into the one its label shows (dollars
// into the display currency): the step is chosen among shown values, so the
// marks read round as shown; the scale stays in drawn values. A factor that is
// not a finite number above 0 counts as 1.
[[nodiscard]] ValueAxisScale valueAxisScale(double minimum, double maximum, int approximateMarks,
                                            bool integerSteps = false, double shownPerValue = 1);

// The mark's text, supplied by the chart: money, a compact count, a plain count.
using ValueAxisLabel = std::function<QString(double value)>;

// Sets `axis` up as the value axis: the scale's range and marks, each with a
// solid grid line 0.5 wide in the primary colour at 0.07 and the caller's label
// in the caption font at medium weight in the supporting ink. Colours are those
// of the appearance in force; call again after it changes.
void applyValueAxis(QCategoryAxis& axis, const ValueAxisScale& scale, const ValueAxisLabel& label);

}  // namespace tallyglass
