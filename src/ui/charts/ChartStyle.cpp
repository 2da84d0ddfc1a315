#include "ui/charts/ChartStyle.hpp"

#include "ui/design/Appearance.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

QFont chartAxisFont()
{
    return styleFont(TextStyle::caption, FontWeight::medium);
}

QColor chartAxisLabelColor()
{
    return Brand::supportingInk.resolve(Appearance::current());
}

QColor chartPrimary(qreal opacity)
{
    // The primary colour itself, without the label style's own translucency.
    return (Appearance::current() == ColorScheme::dark ? SystemColors::white : SystemColors::black)
        .resolve(Appearance::current(), opacity);
}

QColor chartColor(const AdaptiveColor& color, qreal opacity)
{
    return color.resolve(Appearance::current(), opacity);
}

}  // namespace tallyglass
