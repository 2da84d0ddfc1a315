#pragma once

#include <QColor>
#include <QFont>

#include "ui/design/Brand.hpp"

namespace tallyglass {

// The looks the charts share, resolved for the appearance in force.
[[nodiscard]] QFont chartAxisFont();           // caption, medium weight
[[nodiscard]] QColor chartAxisLabelColor();    // the supporting ink
[[nodiscard]] QColor chartPrimary(qreal opacity);  // the primary text colour at `opacity`
[[nodiscard]] QColor chartColor(const AdaptiveColor& color, qreal opacity = 1.0);

}  // namespace tallyglass
