#include "ui/charts/ChartStyle.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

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

double bottomAxisLead(qreal plotWidth, double span, qreal labelWidth, double minimumLead)
{
    const double minimum = std::max(0.0, minimumLead);
    // From the plot's edge to the first mark, in pixels.
    const qreal needed = labelWidth / 2 + axisLabelGap;
    if (!(span > 0) || !(plotWidth > 2 * needed)) {
        return minimum;
    }
    // lead / (lead + span) of the plot lies before the first mark.
    return std::max(minimum, needed * span / (plotWidth - needed));
}

qreal axisLabelWidth(const QString& text)
{
    // The chart draws a label as a text item, with a hair of margin around the line.
    return std::ceil(QFontMetricsF(chartAxisFont()).horizontalAdvance(text)) + 3;
}

std::vector<bool> spacedAxisLabels(const std::vector<qreal>& centres, const std::vector<qreal>& widths)
{
    std::vector<bool> drawn(centres.size(), false);
    std::optional<qreal> lastEnd;
    for (std::size_t i = 0; i < centres.size() && i < widths.size(); ++i) {
        const qreal start = centres[i] - widths[i] / 2;
        if (!lastEnd || start >= *lastEnd + axisLabelGap) {
            drawn[i] = true;
            lastEnd = centres[i] + widths[i] / 2;
        }
    }
    return drawn;
}

std::vector<bool> spacedAxisLabels(const QRectF& plot, double axisStart, double axisEnd,
                                   const std::vector<AxisMark>& marks)
{
    const double length = axisEnd - axisStart;
    std::vector<qreal> centres;
    std::vector<qreal> widths;
    for (const AxisMark& mark : marks) {
        centres.push_back(plot.left() + (length > 0 ? (mark.value - axisStart) / length * plot.width() : 0));
        widths.push_back(axisLabelWidth(mark.label));
    }
    return spacedAxisLabels(centres, widths);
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
