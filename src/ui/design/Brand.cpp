/*
 * Turns a dark and light pair into one QColor by picking the side for a scheme and then scaling
 * its alpha through withOpacity.
 */
#include "ui/design/Brand.hpp"

#include <algorithm>
#include <cmath>

#include "ui/design/Appearance.hpp"

namespace tallyglass {

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return color;
}

AdaptiveColor fadedColor(AdaptiveColor color, qreal opacity)
{
    const auto fade = [opacity](QRgb argb) {
        // Rounds to the nearest step: alpha 217 at opacity 0.5 gives 108.5, stored as 109.
        const int alpha = static_cast<int>(std::lround(qAlpha(argb) * std::clamp(opacity, 0.0, 1.0)));
        return qRgba(qRed(argb), qGreen(argb), qBlue(argb), alpha);
    };
    return AdaptiveColor{fade(color.dark), fade(color.light)};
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
