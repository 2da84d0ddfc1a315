#include "ui/charts/ChartStyle.hpp"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QLegend>
#include <QPainter>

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

int valueAxisLabelOverhang()
{
    // A label's box is its line and a hair of margin; the chart places it at
    // whole pixels, which can cost one more.
    return static_cast<int>(std::ceil(QFontMetricsF(chartAxisFont()).height() / 2 + 1));
}

void setUpBareChart(QChartView& view, QChart& chart, QMargins margins)
{
    margins.setTop(std::max(margins.top(), valueAxisLabelOverhang()));
    chart.legend()->hide();
    chart.setBackgroundVisible(false);
    chart.setPlotAreaBackgroundVisible(false);
    chart.setMargins(margins);
    chart.layout()->setContentsMargins(0, 0, 0, 0);
    chart.setBackgroundRoundness(0);
    chart.setAnimationOptions(QChart::NoAnimation);
    view.setChart(&chart);
    view.setRenderHint(QPainter::Antialiasing);
    view.setFrameShape(QFrame::NoFrame);
    view.setBackgroundBrush(Qt::transparent);
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.viewport()->setAutoFillBackground(false);
    view.setStyleSheet(QStringLiteral("background: transparent"));
    view.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The pointer picks a day; the keys do nothing in a chart, so Tab passes it by.
    view.setFocusPolicy(Qt::NoFocus);
}

}  // namespace tallyglass
