/*
 * Builds the whole card once, in the constructor, from a prepared look: the header with its range
 * picker first, then either an empty state or the headline, legend, chart and strip of figures.
 * The card has no setter, so new figures or another range need a new card; picking a segment only
 * reports the range through onRange. The day records are copied into m_points, which feeds the
 * plotted values, the axis dates and the hover callout, so one index means the same day in all of
 * them.
 */
#include "ui/openrouter/SpendTrendChart.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/cards/OpenRouterCardParts.hpp"
#include "ui/charts/ChartCallout.hpp"
#include "ui/charts/DayChart.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

SpendTrendCard::SpendTrendCard(const SpendTrendLook& look, TrendRange range, const MoneyFormatter& formatter,
                               std::function<void(TrendRange)> onRange, QWidget* parent)
    : CardSurface(22, 20, parent), m_points(look.points)
{
    setObjectName(QStringLiteral("spendTrendCard"));
    auto* column = contentLayout();
    column->setSpacing(16);
    QStringList titles;
    // A range that is not in allTrendRanges leaves this at 0, so the first segment is the one
    // selected.
    int current = 0;
    for (std::size_t i = 0; i < allTrendRanges.size(); ++i) {
        titles << QString::fromStdString(pickerTitle(allTrendRanges[i]));
        if (allTrendRanges[i] == range) {
            current = static_cast<int>(i);
        }
    }
    m_picker = new SegmentedControl(titles, current);
    m_picker->setAccessibleName(QStringLiteral("Chart range"));
    // Connected after the picker has its starting segment, so building the card does not report a
    // range. The bounds test keeps an index such as -1 out of the array, and an empty onRange is
    // skipped because calling one throws.
    connect(m_picker, &SegmentedControl::currentIndexChanged, this, [onRange](int index) {
        if (onRange && index >= 0 && index < static_cast<int>(allTrendRanges.size())) {
            onRange(allTrendRanges[static_cast<std::size_t>(index)]);
        }
    });
    column->addWidget(new CardHeader(QStringLiteral("Spend trend"), std::nullopt,
                                     new IconChip(QStringLiteral("waveform.path.ecg"), Brand::sky, 28, false),
                                     m_picker));
    // Leaving early here keeps the chart, total, badge and both legend keys null; the picker is
    // already in the header, so the user can still move to a range that has data.
    if (!look.populated) {
        auto* empty =
            new EmptyStateView(QStringLiteral("chart.xyaxis.line"), look.emptyTitle, look.emptyMessage, Brand::sky);
        empty->setMinimumHeight(230);
        m_emptyMessage = empty->messageView();
        column->addWidget(empty);
        return;
    }

    // Aligned on the first baseline: the total's.
    auto* headline = new QHBoxLayout;
    headline->setSpacing(12);
    auto* totals = new QVBoxLayout;
    totals->setSpacing(2);
    m_total = new TextView(look.total, systemFont(34, FontWeight::semibold));
    m_total->setMinimumScaleFactor(0.6);
    totals->addWidget(m_total);
    totals->addWidget(new TextView(look.totalCaption, styleFont(TextStyle::callout), SystemColors::secondaryLabel));
    totals->addStretch(1);
    headline->addLayout(totals);
    // The total's large type sets the line; the badge and the legend hand over their own first
    // baseline so that they can be lowered to meet it.
    const int baseline = textBaseline(m_total->font());
    if (look.change) {
        m_badge = new TrendBadge(*look.change);
        m_badge->setToolTip(look.changeHelp);
        addOnFirstBaseline(headline, m_badge, m_badge->firstBaseline(), baseline);
    }
    headline->addStretch(1);
    auto* legend = new QWidget;
    auto* keys = new QHBoxLayout(legend);
    keys->setContentsMargins(0, 0, 0, 0);
    keys->setSpacing(14);
    m_legend = {new ChartLegendKey(QStringLiteral("Total spend"), Brand::sky),
                new ChartLegendKey(QStringLiteral("BYOK"), Brand::teal)};
    for (ChartLegendKey* key : m_legend) {
        keys->addWidget(key, 0, Qt::AlignVCenter);
    }
    addOnFirstBaseline(headline, legend, m_legend.front()->firstBaseline(), baseline);
    column->addLayout(headline);

    // The area and line show both kinds of spend together, the bars the BYOK part alone: 1.50 of
    // OpenRouter usage and 0.50 of BYOK plot as 2.00 on the line and a bar of 0.50. Each day adds
    // one value to both lists, zeros included, which keeps them in step with the dates.
    std::vector<double> totalsPerDay;
    std::vector<double> byokPerDay;
    for (const ActivityDaySummary& day : m_points) {
        totalsPerDay.push_back(day.openRouterUsage + day.byokUsage);
        byokPerDay.push_back(day.byokUsage);
    }
    m_chart = new DayChart;
    m_chart->setFixedHeight(230);
    m_chart->setAccessibleName(QStringLiteral("Daily spend chart"));
    m_chart->setDays(dayDates(m_points), dayAxisStride(range));
    m_chart->setDayGridLines(true);
    // Marks at round amounts in the display currency, not converted round dollars.
    m_chart->setValueAxis(
        4, [formatter](double value) { return QString::fromStdString(formatter.string(value)); }, false,
        formatter.displayAmount(1));
    m_chart->addArea(totalsPerDay, Brand::sky, 0.16, 0);
    m_chart->addLine(totalsPerDay, Brand::sky, 2.75);
    // Only days with BYOK spend get a bar.
    m_chart->addBars(byokPerDay, BarMarkStyle{Brand::teal, 1, Brand::teal, 1, 0.5, 3, true});
    m_chart->setHoverValues(totalsPerDay);
    ChartHoverStyle hover;
    hover.ruleOpacity = 0.25;
    hover.pointColor = Brand::sky;
    hover.calloutGap = 6;
    m_chart->hover().setStyle(hover);
    // Hovering happens long after the constructor returns, so the callback owns copies of the
    // points and the formatter.
    m_chart->hover().setCallout(
        [points = m_points, formatter](std::size_t index) { return spendCallout(points[index], formatter); });
    column->addWidget(m_chart);
    column->addWidget(new StatStrip(look.strip));
}

}  // namespace tallyglass
