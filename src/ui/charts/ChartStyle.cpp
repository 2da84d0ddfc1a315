#include "ui/charts/ChartStyle.hpp"

#include <QChart>
#include <QChartView>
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

void setUpBareChart(QChartView& view, QChart& chart, QMargins margins)
{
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
}

}  // namespace tallyglass
