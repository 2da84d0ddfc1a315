/*
 * Draws a series of days as areas, lines and bars sharing one day axis and one value axis, with a
 * hover reading on top. Changes to the data or the value axis go through rescale(), which finds
 * the value range and stretches the anchor series, and then restyle(), which applies axes and
 * colours and hands the days to the hover. A change of plot area instead reaches fitLabels(),
 * which refits the day labels to the new width. setDays() discards all layers and bars, so it has
 * to come before the calls that add them.
 */
#include "ui/charts/DayChart.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QGraphicsLayout>
#include <QChart>
#include <QLineSeries>
#include <QLinearGradient>

#include "ui/charts/ChartStyle.hpp"
#include "ui/charts/MonotoneCurve.hpp"
#include "ui/design/Appearance.hpp"

namespace tallyglass {

namespace {

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace

DayChart::DayChart(QWidget* parent) : QChartView(parent)
{
    m_chart = new QChart;
    setUpBareChart(*this, *m_chart, QMargins(0, 4, 4, 0));

    m_dayAxis = new QCategoryAxis;
    m_valueAxis = new QCategoryAxis;
    m_chart->addAxis(m_dayAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);

    // An invisible series spanning the whole plot: it gives the axes their
    // range and maps values to positions for bars and the hover.
    m_anchor = new QLineSeries;
    m_anchor->setPen(QPen(Qt::transparent, 0));
    m_chart->addSeries(m_anchor);
    m_anchor->attachAxis(m_dayAxis);
    // The bars and the hover keep this series as their reference, so rescale() replaces its points
    // and never the series itself.
    m_anchor->attachAxis(m_valueAxis);

    m_hover = std::make_unique<ChartHover>(this, m_anchor);
    connect(&Appearance::instance(), &Appearance::changed, this, &DayChart::restyle);
    // After the chart's layout, which the range must not change under it.
    connect(m_chart, &QChart::plotAreaChanged, this, &DayChart::fitLabels, Qt::QueuedConnection);
    // Comes last because it runs through restyle(), which needs both axes, the anchor and the
    // hover in place.
    setDays({}, 1);
}

DayChart::~DayChart()
{
    // The hover's overlay lives on the window; it goes with the hover.
    m_hover.reset();
}

// Starts the chart over for a new run of days. Series and bars returned earlier by addArea(),
// addLine() and addBars() are deleted here, so callers must not hold on to them.
void DayChart::setDays(std::vector<Instant> days, int strideDays)
{
    for (Layer& layer : m_layers) {
        m_chart->removeSeries(layer.series);
        // removeSeries() hands ownership back to the caller, hence the delete.
        delete layer.series;
    }
    m_layers.clear();
    for (BarMarks* bars : m_bars) {
        delete bars;
    }
    m_bars.clear();
    m_hoverValues.reset();
    m_days = std::move(days);
    m_stride = std::max(1, strideDays);
    m_ticks = m_days.empty() ? std::vector<DayTick>{}
                             : dayAxisTicks(m_days.front(), static_cast<int>(m_days.size()), m_stride);
    // The lead comes before the labels, since spacedDayLabels() measures from an axis that starts
    // at -m_lead.
    m_lead = wantedLead();
    m_drawnLabels = spacedDayLabels();
    rescale();
}

void DayChart::setDayGridLines(bool visible)
{
    m_dayGridLines = visible;
    restyle();
}

void DayChart::setValueAxis(int approximateMarks, ValueAxisLabel label, bool integerSteps, double shownPerValue)
{
    m_valueMarks = approximateMarks;
    m_valueLabel = std::move(label);
    m_integerSteps = integerSteps;
    m_shownPerValue = shownPerValue;
    rescale();
}

std::vector<QPointF> DayChart::curvePoints(const std::vector<double>& values) const
{
    std::vector<QPointF> points;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A value that is not finite is drawn as 0, so the curve still has a point for each day.
        points.emplace_back(static_cast<double>(i), finiteOrZero(values[i]));
    }
    return monotoneSamples(points, 10);
}

QAreaSeries* DayChart::addArea(const std::vector<double>& values, AdaptiveColor color, qreal topOpacity,
                               qreal bottomOpacity)
{
    auto* upper = new QLineSeries;
    for (const QPointF& p : curvePoints(values)) {
        upper->append(p);
    }
    auto* area = new QAreaSeries(upper);
    // The area does not own its boundary line by itself; as its child, the line is deleted along
    // with it in setDays().
    upper->setParent(area);
    m_chart->addSeries(area);
    // A series can be attached only to axes of the chart it is already in, so addSeries() comes
    // first.
    area->attachAxis(m_dayAxis);
    area->attachAxis(m_valueAxis);
    m_layers.push_back({Layer::Kind::area, values, color, topOpacity, bottomOpacity, area});
    styleLayer(m_layers.back());
    rescale();
    return area;
}

QLineSeries* DayChart::addLine(const std::vector<double>& values, AdaptiveColor color, qreal width)
{
    auto* line = new QLineSeries;
    for (const QPointF& p : curvePoints(values)) {
        line->append(p);
    }
    m_chart->addSeries(line);
    line->attachAxis(m_dayAxis);
    line->attachAxis(m_valueAxis);
    // For a line, the layer's first number is the pen width and the second is unused; for an area
    // they are the top and bottom opacities.
    m_layers.push_back({Layer::Kind::line, values, color, width, 0, line});
    styleLayer(m_layers.back());
    rescale();
    return line;
}

BarMarks* DayChart::addBars(const std::vector<double>& values, const BarMarkStyle& style)
{
    auto* bars = new BarMarks(m_chart, m_anchor, style);
    bars->setValues(values);
    m_bars.push_back(bars);
    rescale();
    return bars;
}

// Gives the hover's dot values of its own. They do not count towards the value range, which
// rescale() takes from layers and bars alone.
void DayChart::setHoverValues(std::vector<double> values)
{
    m_hoverValues = std::move(values);
    rescale();
}

// The layer's kind decides both the cast and the meaning of its two numbers, so it must match the
// series that was stored.
void DayChart::styleLayer(const Layer& layer)
{
    if (layer.kind == Layer::Kind::area) {
        auto* area = static_cast<QAreaSeries*>(layer.series);
        QLinearGradient fill(0, 0, 0, 1);
        // Coordinates from 0 to 1 run over the area's own bounding box, so the fade starts at the
        // curve's highest point whatever the plot's size.
        fill.setCoordinateMode(QGradient::ObjectBoundingMode);
        fill.setColorAt(0, chartColor(layer.color, layer.a));
        fill.setColorAt(1, chartColor(layer.color, layer.b));
        area->setBrush(fill);
        area->setPen(Qt::NoPen);
    } else {
        auto* line = static_cast<QLineSeries*>(layer.series);
        line->setPen(QPen(chartColor(layer.color), layer.a, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

void DayChart::restyle()
{
    applyDayAxis(*m_dayAxis, shownTicks(), static_cast<int>(m_days.size()), m_dayGridLines, m_lead);
    applyValueAxis(*m_valueAxis, m_scale, m_valueLabel);
    for (const Layer& layer : m_layers) {
        styleLayer(layer);
    }
    for (BarMarks* bars : m_bars) {
        // Bars resolve their colours and positions while painting, so a repaint picks up both a
        // new appearance and a new axis range.
        bars->update();
    }
    // The dot follows the explicit hover values if set, else the first layer added, else the first
    // bars.
    m_hover->setDays(m_days, m_hoverValues ? *m_hoverValues
                             : !m_layers.empty() ? m_layers.front().values
                             : !m_bars.empty()   ? m_bars.front()->values()
                                                 : std::vector<double>{});
}

double DayChart::wantedLead() const
{
    const double dayCount = std::max<double>(1, static_cast<double>(m_days.size()));
    return m_ticks.empty() ? 0.5
                           : bottomAxisLead(m_chart->plotArea().width(), dayCount - 0.5,
                                            axisLabelWidth(m_ticks.front().label), 0.5);
}

std::vector<bool> DayChart::spacedDayLabels() const
{
    const double dayCount = std::max<double>(1, static_cast<double>(m_days.size()));
    std::vector<AxisMark> marks;
    for (const DayTick& tick : m_ticks) {
        marks.push_back({tick.x, tick.label});
    }
    return spacedAxisLabels(m_chart->plotArea(), -m_lead, dayCount - 0.5, marks);
}

void DayChart::fitLabels()
{
    const double lead = wantedLead();
    // The tolerance keeps rounding noise from resetting the range.
    const bool leadMoved = std::abs(lead - m_lead) > 1e-6;
    m_lead = lead;
    std::vector<bool> drawn = spacedDayLabels();
    // The plot keeps its place as the range and the labels change, so this
    // settles at once.
    if (drawn != m_drawnLabels) {
        m_drawnLabels = std::move(drawn);
        // Changed labels mean rebuilding the marks, which sets the new lead too; a moved lead
        // alone needs only the range below.
        applyDayAxis(*m_dayAxis, shownTicks(), static_cast<int>(m_days.size()), m_dayGridLines, m_lead);
    } else if (leadMoved) {
        const double dayCount = std::max<double>(1, static_cast<double>(m_days.size()));
        m_dayAxis->setStartValue(-m_lead);
        m_dayAxis->setRange(-m_lead, dayCount - 0.5);
    }
}

std::vector<DayTick> DayChart::shownTicks() const
{
    std::vector<DayTick> shown = m_ticks;
    for (std::size_t i = 0; i < shown.size() && i < m_drawnLabels.size(); ++i) {
        if (!m_drawnLabels[i]) {
            // The mark and its grid line stay; the axis tells marks apart by
            // their text, so each blank is a different run of spaces.
            shown[i].label = QString(static_cast<qsizetype>(i + 1), QLatin1Char(' '));
        }
    }
    return shown;
}

void DayChart::rescale()
{
    // Both ends start at 0, so the range includes the zero line: values of 3 and 5 give 0 to 5,
    // and no values give 0 to 0.
    double low = 0;
    double high = 0;
    const auto take = [&low, &high](const std::vector<double>& values) {
        for (const double v : values) {
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    };
    for (const Layer& layer : m_layers) {
        take(layer.values);
    }
    for (const BarMarks* bars : m_bars) {
        take(bars->values());
    }
    // The scale has to be ready before restyle(), which lays out the value axis from it.
    m_scale = valueAxisScale(low, high, m_valueMarks, m_integerSteps, m_shownPerValue);
    m_anchor->clear();
    const double last = std::max<double>(1, static_cast<double>(m_days.size())) - 0.5;
    // Runs corner to corner over the days' slots; for seven days, x goes from -0.5 to 6.5.
    m_anchor->append(-0.5, m_scale.lower);
    m_anchor->append(last, m_scale.upper);
    restyle();
}

}  // namespace tallyglass
