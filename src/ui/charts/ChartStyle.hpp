#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>

#include "ui/design/Brand.hpp"

class QChart;
class QChartView;

namespace tallyglass {

// The looks the charts share, resolved for the appearance in force.
[[nodiscard]] QFont chartAxisFont();           // caption, medium weight
[[nodiscard]] QColor chartAxisLabelColor();    // the supporting ink
[[nodiscard]] QColor chartPrimary(qreal opacity);  // the primary text colour at `opacity`
[[nodiscard]] QColor chartColor(const AdaptiveColor& color, qreal opacity = 1.0);

// Puts `chart` in `view` with nothing of its own drawn around the plot: no
// legend, background, frame or animation, so the chart sits on its card.
void setUpBareChart(QChartView& view, QChart& chart, QMargins margins);

}  // namespace tallyglass
