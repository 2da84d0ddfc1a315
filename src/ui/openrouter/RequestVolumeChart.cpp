/*
 * Builds the request volume card for one range and one metric, entirely in the constructor.
 * Picking the other metric only calls onMetric; the chart keeps its values, so showing the new
 * choice takes a new card. Hovering stays inside the card: the chart's selection changes the bars'
 * opacities and picks the day for the callout.
 */
#include "ui/openrouter/RequestVolumeChart.hpp"

#include <QHBoxLayout>

#include "ui/charts/DayChart.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

// The position is the picker's segment index: 0 for requests, 1 for tokens. A new order or a third
// metric also needs the initial index and the index check in the constructor changed.
constexpr VolumeMetric metrics[] = {VolumeMetric::requests, VolumeMetric::tokens};
// Of the day's slot.
constexpr qreal volumeBarWidth = 0.62;

}  // namespace

RequestVolumeCard::RequestVolumeCard(const RequestVolumeLook& look, TrendRange range, VolumeMetric metric,
                                     std::function<void(VolumeMetric)> onMetric, QWidget* parent)
    : CardSurface(22, 20, parent), m_metric(metric)
{
    setObjectName(QStringLiteral("requestVolumeCard"));
    auto* column = contentLayout();
    column->setSpacing(16);
    auto* trailing = new QWidget;
    auto* accessory = new QHBoxLayout(trailing);
    accessory->setContentsMargins(0, 0, 0, 0);
    accessory->setSpacing(12);
    m_total =
        new TextView(look.totalText, styleFont(TextStyle::callout, FontWeight::medium), SystemColors::secondaryLabel);
    accessory->addWidget(m_total);
    QStringList titles;
    for (VolumeMetric each : metrics) {
        titles << metricTitle(each);
    }
    // The initial segment is set before the signal is connected, so building the card does not
    // call onMetric.
    m_picker = new SegmentedControl(titles, metric == VolumeMetric::tokens ? 1 : 0);
    m_picker->setAccessibleName(QStringLiteral("Volume metric"));
    // The callback is captured by value because it outlives the constructor's parameter. It may be
    // empty, and an index such as -1 must not reach the array.
    connect(m_picker, &SegmentedControl::currentIndexChanged, this, [onMetric](int index) {
        if (onMetric && (index == 0 || index == 1)) {
            onMetric(metrics[index]);
        }
    });
    accessory->addWidget(m_picker);
    column->addWidget(new CardHeader(QStringLiteral("Request volume"), look.subtitle,
                                     new IconChip(QStringLiteral("arrow.up.arrow.down"), Brand::violet, 28, false),
                                     trailing));

    // One value per day in the order of look.days, so an index means the same day in the bars, the
    // callout and the opacities.
    std::vector<double> values;
    for (const ActivityDaySummary& day : look.days) {
        values.push_back(static_cast<double>(volumeValue(day, metric)));
    }
    m_chart = new DayChart;
    m_chart->setFixedHeight(160);
    m_chart->setAccessibleName(look.chartAccessibleName);
    m_chart->setDays(dayDates(look.days), dayAxisStride(range));
    m_chart->setDayGridLines(false);
    m_chart->setValueAxis(
        3, [metric](double value) { return volumeAxisText(value, metric); }, true);
    m_bars =
        m_chart->addBars(values, BarMarkStyle{Brand::violet, 1, Brand::instrument, 0.7, volumeBarWidth, 4, false});
    m_chart->setHoverValues(values);
    ChartHoverStyle hover;
    hover.ruleOpacity = 0;  // the rule only carries the callout
    hover.pointColor = std::nullopt;
    hover.barWidth = volumeBarWidth;
    hover.calloutGap = 0;
    m_chart->hover().setStyle(hover);
    // The days are copied into the closure, since `look` is only a reference and may be gone when
    // the pointer reaches the chart.
    m_chart->hover().setCallout(
        [days = look.days, metric](std::size_t index) { return volumeCallout(days[index], metric); });
    // Each change sets the opacity of all bars, so the previously selected one is updated too.
    // With 4 days and index 2 selected, volumeBarOpacity is asked for 0 to 3; an empty selection
    // goes through the same loop.
    connect(&m_chart->hover(), &ChartHover::selectionChanged, this,
            [this, count = look.days.size()](std::optional<std::size_t> selected) {
                std::vector<qreal> opacities;
                for (std::size_t i = 0; i < count; ++i) {
                    opacities.push_back(volumeBarOpacity(i, selected));
                }
                m_bars->setOpacities(std::move(opacities));
            });
    column->addWidget(m_chart);
}

}  // namespace tallyglass
