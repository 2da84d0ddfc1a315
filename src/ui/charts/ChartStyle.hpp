#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>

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

// Puts `chart` in `view` with nothing of its own drawn around the plot: no
// legend, background, frame or animation, so the chart sits on its card, and
// no stop for Tab. The top margin is at least the value labels' overhang, so
// the top one is whole.
void setUpBareChart(QChartView& view, QChart& chart, QMargins margins);

}  // namespace tallyglass
