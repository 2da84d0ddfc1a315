#pragma once

#include <vector>

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QRectF>
#include <QString>

#include "ui/design/Brand.hpp"

class QChart;
class QChartView;

namespace tallyglass {

// The looks the charts share, resolved for the appearance in force.
[[nodiscard]] QFont chartAxisFont();               // caption, medium weight
[[nodiscard]] QColor chartAxisLabelColor();        // the supporting ink
[[nodiscard]] QColor chartPrimary(qreal opacity);  // the primary text colour at `opacity`
[[nodiscard]] QColor chartColor(const AdaptiveColor& color, qreal opacity = 1.0);
// How far the top value label stands above the plot: the value axis centres
// its labels on their marks, so half a label's box.
[[nodiscard]] int valueAxisLabelOverhang();

// The room, in pixels, between a bottom axis label and its neighbours: the
// value labels at the leading edge and the labels beside it.
inline constexpr qreal axisLabelGap = 3;
// How far, in the bottom axis' units, its range starts before the first mark,
// so that the mark's label, centred on it and `labelWidth` wide, begins
// axisLabelGap right of the plot's leading edge, clear of the value labels
// beside the plot, whose lowest one reaches below it; never less than
// `minimumLead`. `span` runs from the first mark to the axis' end; the plot is
// `plotWidth` wide. A plot too narrow for any lead keeps `minimumLead`.
[[nodiscard]] double bottomAxisLead(qreal plotWidth, double span, qreal labelWidth, double minimumLead);
// The width of an axis label's box as the chart draws it, with a pixel to spare.
[[nodiscard]] qreal axisLabelWidth(const QString& text);
// Which labels along an axis are drawn, in order, each `widths[i]` wide and
// centred on `centres[i]` (pixels, ascending): one that would come within
// axisLabelGap of the last one drawn is left out, and the next is tried.
[[nodiscard]] std::vector<bool> spacedAxisLabels(const std::vector<qreal>& centres, const std::vector<qreal>& widths);
// The same for the marks of a bottom axis from `axisStart` to `axisEnd`,
// drawn across `plot`: each mark's label centred on its value.
struct AxisMark {
    double value = 0;
    QString label;
};
[[nodiscard]] std::vector<bool> spacedAxisLabels(const QRectF& plot, double axisStart, double axisEnd,
                                                 const std::vector<AxisMark>& marks);

// Puts `chart` in `view` with nothing of its own drawn around the plot: no
// legend, background, frame or animation, so the chart sits on its card, and
// no stop for Tab. The top margin is at least the value labels' overhang, so
// the top one is whole.
void setUpBareChart(QChartView& view, QChart& chart, QMargins margins);

}  // namespace tallyglass
