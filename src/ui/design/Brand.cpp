#include "ui/design/Brand.hpp"

#include <algorithm>

#include "ui/design/Appearance.hpp"

namespace tallyglass {

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QColor AdaptiveColor::resolve(ColorScheme scheme, qreal opacity) const
{
    return withOpacity(QColor::fromRgba(value(scheme)), opacity);
}

QColor AdaptiveColor::resolved(qreal opacity) const
{
    return resolve(Appearance::current(), opacity);
}

}  // namespace tallyglass
