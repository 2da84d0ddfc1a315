/*
 * Builds the insight widgets of a provider page: ratio tiles, workspace rows, the DeepSeek balance
 * and the quota burn-down. Model functions first turn snapshots and history into display values,
 * and the builders then stack widgets on a CardSurface from top to bottom, leaving out sections
 * that have no data. Both history cards feed TimeSeriesChart, which measures its points once in
 * the constructor and afterwards only refits labels and colours when the plot area or the
 * appearance changes. The DeepSeek card also runs a timer that recomputes its header from the
 * clock.
 */
#include "ui/providers/InsightCards.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/charts/ChartCallout.hpp"
#include "ui/charts/ChartStyle.hpp"
#include "ui/design/AdaptiveGrid.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/MiddleElidedText.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/providers/ProviderWidgets.hpp"

namespace tallyglass {

namespace {

// The view is returned without a parent. It gets its owner when the layout it is added to belongs
// to a widget, so a caller that drops the result leaks it.
TextView* captionHeading(const QString& text)
{
    return new TextView(text, styleFont(TextStyle::caption, FontWeight::medium), SystemColors::secondaryLabel);
}

// A horizontal row without margins.
QHBoxLayout* plainRow(int spacing)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// One ratio tile of the efficiency card.
class EfficiencyTile : public QWidget {
public:
    explicit EfficiencyTile(const EfficiencyTileModel& model, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        auto* top = plainRow(8);
        auto* title = new TextView(model.title, styleFont(TextStyle::caption, FontWeight::medium),
                                   SystemColors::secondaryLabel);
        title->setMinimumScaleFactor(0.8);
        // The title takes the stretch, which leaves the value at its natural width against the
        // right edge.
        top->addWidget(title, 1);
        top->addWidget(new TextView(model.value, styleFont(TextStyle::callout, FontWeight::bold)));
        column->addLayout(top);
        column->addWidget(new CapsuleBar(model.progress, model.colors, 6, 0.08));
        auto* detail = new TextView(model.detail, styleFont(TextStyle::caption2), SystemColors::secondaryLabel);
        detail->setMinimumScaleFactor(0.8);
        column->addWidget(detail);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // Paints only the tile's background. Qt paints child widgets after their parent, so the texts
    // and the bar appear on top.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintInsetTile(painter, QRectF(rect()), 14, 0.04, 0.06);
    }
};

// Names one model: the badge keeps its own width and the name takes the rest. A long name is
// elided in the middle, which leaves both ends of the identifier readable.
class ModelChip : public QWidget {
public:
    ModelChip(const QString& model, AdaptiveColor tint, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 5, 8, 5);
        row->setSpacing(6);
        row->addWidget(new ModelBrandBadge(model, tint, 18), 0, Qt::AlignVCenter);
        row->addWidget(new MiddleElidedText(model, styleFont(TextStyle::caption, FontWeight::medium),
                                            SystemColors::primaryLabel),
                       1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved during painting instead of being stored, so the chip holds no
        // colour of its own that would need refreshing.
        fillRounded(painter, QRectF(rect()), 8, SystemColors::primaryLabel.resolved(0.045));
    }
};

// Picks the label form from the whole span, not from the instant, so that the marks of one chart
// read alike. A span of exactly 48 hours still gives times of day such as 14:05; 72 hours gives a
// month and day.
QString utcTimeLabel(Instant instant, double spanHours)
{
    return QString::fromStdString(formatUTCSkeleton(instant, spanHours > 48 ? "MMMd" : "Hm"));
}

}  // namespace

// --- Time chart ---

TimeSeriesChart::TimeSeriesChart(std::vector<Series> series, std::optional<std::pair<double, double>> fixedDomain,
                                 ValueAxisLabel label, bool dashedValueGrid, QWidget* parent)
    : QChartView(parent), m_series(std::move(series)), m_chart(new QChart), m_timeAxis(new QCategoryAxis),
      m_valueAxis(new QCategoryAxis), m_label(std::move(label)), m_dashedValueGrid(dashedValueGrid)
{
    // Room for the last time label, which is centred on the plot's right edge.
    setUpBareChart(*this, *m_chart, QMargins(0, 4, 22, 0));
    // Both axes join the chart before any series does, because a series can attach only to an axis
    // that its chart already holds. The chart then owns them.
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);

    // The bounds run over all series together, so that lines with different starting times share
    // one origin and stay aligned.
    std::optional<Instant> first;
    std::optional<Instant> last;
    double low = 0;
    double high = 0;
    bool any = false;
    for (const Series& s : m_series) {
        for (const auto& [at, value] : s.points) {
            first = first ? std::min(*first, at) : at;
            last = last ? std::max(*last, at) : at;
            // A non-finite value still widens the time bounds above, but it is kept out of the
            // value bounds, where a NaN or infinity would spoil the scale.
            if (std::isfinite(value)) {
                low = any ? std::min(low, value) : value;
                high = any ? std::max(high, value) : value;
                any = true;
            }
        }
    }
    // With no points at all, the origin is the default Instant and the span falls to the floor
    // below, so the axes still get a usable range.
    m_first = first.value_or(Instant{});
    const double spanMs = first ? static_cast<double>((*last - *first).count()) : 0.0;
    // Milliseconds become hours: samples 90 minutes apart give 5,400,000 / 3,600,000 = 1.5. The
    // floor of one minute covers a single sample, or several at the same instant, whose span of 0
    // would put all the time marks on one spot.
    m_spanHours = std::max(spanMs / 3'600'000.0, 1.0 / 60.0);
    if (fixedDomain) {
        m_scale.lower = fixedDomain->first;
        m_scale.upper = fixedDomain->second;
        // Four equal steps give five marks, both ends included: a domain of 0 to 100 has a step of
        // 25 and marks at 0, 25, 50, 75 and 100.
        const double step = (m_scale.upper - m_scale.lower) / 4.0;
        for (int i = 0; i <= 4; ++i) {
            m_scale.marks.push_back(m_scale.lower + step * i);
        }
    } else {
        // Zero is kept in the bounds passed on, so positive data is measured from a zero baseline:
        // balances between 12 and 30 ask for a scale over 0 to 30. Without finite values both
        // bounds are 0.
        m_scale = valueAxisScale(std::min(low, 0.0), high, 4);
    }

    for (const Series& s : m_series) {
        auto* line = new QLineSeries;
        for (const auto& [at, value] : s.points) {
            const double x = static_cast<double>((at - m_first).count()) / 3'600'000.0;
            // A non-finite value is plotted at 0, so the line has a point at that time and Qt
            // Charts receives no NaN.
            line->append(x, std::isfinite(value) ? value : 0.0);
        }
        if (s.showsArea) {
            auto* area = new QAreaSeries(line);
            // Only the area is added to the chart, not this boundary line. Making the area its
            // parent gives the line an owner that lives exactly as long as it is needed.
            line->setParent(area);
            m_chart->addSeries(area);
            area->attachAxis(m_timeAxis);
            area->attachAxis(m_valueAxis);
            // The order of m_drawn is a contract with restyle(), which walks it beside m_series:
            // an area followed by its line for a series with an area, a single line otherwise.
            // Adding another drawn item here means reading it there as well.
            m_drawn.push_back(area);
            // The line over the area.
            auto* top = new QLineSeries;
            // The points are copied because the boundary line stays with the area. Adding the copy
            // after the area puts it in front of the fill.
            for (const QPointF& p : line->points()) {
                top->append(p);
            }
            m_chart->addSeries(top);
            top->attachAxis(m_timeAxis);
            top->attachAxis(m_valueAxis);
            m_drawn.push_back(top);
        } else {
            m_chart->addSeries(line);
            line->attachAxis(m_timeAxis);
            line->attachAxis(m_valueAxis);
            m_drawn.push_back(line);
        }
    }
    connect(&Appearance::instance(), &Appearance::changed, this, &TimeSeriesChart::restyle);
    // After the chart's layout, which the range must not change under it.
    connect(m_chart, &QChart::plotAreaChanged, this, &TimeSeriesChart::fitLabels, Qt::QueuedConnection);
    // One flag for each of the four time marks. All start as drawn, so restyle() can run before
    // the plot has been laid out; fitLabels() compares its first result with this.
    m_drawnLabels.assign(4, true);
    restyle();
}

// Asks how many hours the axis must start before the first time, given the plot's width and the
// measured width of the first label. The current lead is not an input, so a repeated call at the
// same width gives the same answer and fitLabels() does not chase its own changes.
double TimeSeriesChart::wantedLead() const
{
    return bottomAxisLead(m_chart->plotArea().width(), m_spanHours,
                          axisLabelWidth(utcTimeLabel(m_first, m_spanHours)), 0);
}

QString TimeSeriesChart::markLabel(int mark) const
{
    // The four marks split the span into thirds: 6 hours puts them at 0, 2, 4 and 6. The offset is
    // then cut down to whole milliseconds.
    const double x = m_spanHours * mark / 3.0;
    const Instant at = m_first + std::chrono::milliseconds(static_cast<std::int64_t>(x * 3'600'000.0));
    return utcTimeLabel(at, m_spanHours);
}

// Reads m_leadHours, so the lead must be up to date before the call. It offers the full text of
// all four marks, including those currently left out, which lets a dropped label return once the
// plot is wide enough.
std::vector<bool> TimeSeriesChart::spacedLabels() const
{
    std::vector<AxisMark> marks;
    for (int i = 0; i <= 3; ++i) {
        marks.push_back({m_spanHours * i / 3.0, markLabel(i)});
    }
    return spacedAxisLabels(m_chart->plotArea(), -m_leadHours, m_spanHours, marks);
}

// Runs after each change of the plot area. The new lead is stored before the labels are spaced,
// because the lead changes how many pixels an hour takes up and so which labels collide.
void TimeSeriesChart::fitLabels()
{
    const double lead = wantedLead();
    const bool leadMoved = std::abs(lead - m_leadHours) > 1e-9;
    m_leadHours = lead;
    std::vector<bool> drawn = spacedLabels();
    // The plot keeps its place as the range and the labels change, so this
    // settles at once.
    if (drawn != m_drawnLabels) {
        // restyle() reads both the new flags and the new lead, so this branch needs no range
        // update of its own.
        m_drawnLabels = std::move(drawn);
        restyle();
    } else if (leadMoved) {
        // With the same labels drawn, moving the range is enough and the categories need not be
        // built again. The tolerance above keeps rounding noise from counting as a move.
        m_timeAxis->setStartValue(-m_leadHours);
        m_timeAxis->setRange(-m_leadHours, m_spanHours);
    }
}

// Reapplies everything that depends on colours, fonts or label choice, using stored state alone.
// It can therefore run any number of times: from the constructor, on an appearance change and from
// fitLabels(). The plotted points are not touched.
void TimeSeriesChart::restyle()
{
    applyValueAxis(*m_valueAxis, m_scale, m_label);
    if (m_dashedValueGrid) {
        // Set after applyValueAxis so that the dashed pen has the last word on the grid lines.
        // Dash lengths count in pen widths, so 6 at a width of 0.5 makes dashes and gaps of 3.
        QPen grid(chartPrimary(0.10), 0.5, Qt::CustomDashLine);
        grid.setDashPattern({6, 6});
        m_valueAxis->setGridLinePen(grid);
    }

    // About four time marks, labelled in UTC.
    for (const QString& existing : m_timeAxis->categoriesLabels()) {
        // categoriesLabels() returns a list of its own, so removing entries from the axis does not
        // disturb the loop. Old entries have to go first, since the axis refuses a label it
        // already holds.
        m_timeAxis->remove(existing);
    }
    m_timeAxis->setRange(-m_leadHours, m_spanHours);
    m_timeAxis->setStartValue(-m_leadHours);
    // Each category ends at its mark's time. Placing the label on that value, not in the middle of
    // the category, puts the text at the exact time it states.
    m_timeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (int i = 0; i <= 3; ++i) {
        const double x = m_spanHours * i / 3.0;
        const auto mark = static_cast<std::size_t>(i);
        // A mark without a flag counts as drawn, so a short vector shows a label instead of
        // reading past the end.
        const bool drawn = mark >= m_drawnLabels.size() || m_drawnLabels[mark];
        // Category labels must be unique; a zero-width space keeps repeats
        // apart, and a left-out label is a run of spaces of its own length.
        const QString text =
            drawn ? markLabel(i) + QString(i, QChar(0x200B)) : QString(static_cast<qsizetype>(i + 1), QLatin1Char(' '));
        // Marks must be appended in rising order, because the axis ignores a category that does
        // not end beyond the previous one. The minimum span keeps the four values apart. Mark 2 is
        // appended with two zero-width spaces when drawn, or as three plain spaces when left out.
        m_timeAxis->append(text, x);
    }
    m_timeAxis->setLabelsFont(chartAxisFont());
    m_timeAxis->setLabelsColor(chartAxisLabelColor());
    m_timeAxis->setGridLineVisible(false);
    m_timeAxis->setLineVisible(false);
    m_timeAxis->setTickCount(0);

    std::size_t drawn = 0;
    for (const Series& s : m_series) {
        if (s.showsArea) {
            // The casts are unchecked and rely on the constructor having filled m_drawn in the
            // same order, with the same showsArea choices.
            auto* area = static_cast<QAreaSeries*>(m_drawn[drawn++]);
            QLinearGradient fill(0, 0, 0, 1);
            // The gradient's 0 to 1 runs over the area's own bounds, so the fade reaches from top
            // to bottom at any chart size.
            fill.setCoordinateMode(QGradient::ObjectBoundingMode);
            fill.setColorAt(0, chartColor(s.color, 0.32));
            fill.setColorAt(1, chartColor(s.color, 0.02));
            area->setBrush(fill);
            // An outline would also trace the sides and the base of the area; the separate line
            // series already draws the upper edge.
            area->setPen(Qt::NoPen);
        }
        auto* line = static_cast<QLineSeries*>(m_drawn[drawn++]);
        line->setPen(QPen(chartColor(s.color), s.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

// --- Chips and composition ---

QWidget* modelChipsSection(const std::vector<std::string>& models, AdaptiveColor tint)
{
    const ModelChipsModel model = modelChipsModel(models);
    // Returned without a parent, so the layout that the caller adds it to must take it over.
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(captionHeading(model.caption));
    auto* holder = new QWidget;
    auto* grid = new AdaptiveGrid(150, 8, holder);
    grid->setVerticalSpacing(8);
    for (const QString& chip : model.chips) {
        grid->addWidget(new ModelChip(chip, tint));
    }
    column->addWidget(holder);
    return section;
}

CompositionBar::CompositionBar(double toppedUp, double granted, QWidget* parent)
    : QWidget(parent), m_toppedUp(toppedUp), m_granted(granted)
{
    // The corner radius of 4 in paintEvent is half of this height, which makes the ends fully
    // round. The two numbers belong together.
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Worked out from the present width on each call, so the result is out of date after a resize and
// should not be kept.
CompositionWidths CompositionBar::widths() const
{
    return compositionWidths(m_toppedUp, m_granted, width());
}

void CompositionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CompositionWidths w = widths();
    const qreal h = height();
    if (w.toppedUp > 0) {
        fillRounded(painter, QRectF(0, 0, w.toppedUp, h), 4, Brand::indigo().resolved());
    }
    // The granted part is anchored to the right edge: 50 wide in a bar of 200, it starts at 150.
    // Any width the two parts do not use stays unpainted between them, and a part of zero width is
    // skipped.
    if (w.granted > 0) {
        fillRounded(painter, QRectF(width() - w.granted, 0, w.granted, h), 4, Brand::teal.resolved());
    }
}

// --- Efficiency & telemetry ---

QWidget* makeProviderEfficiencyCard(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter,
                                    QWidget* parent)
{
    const EfficiencyCardModel model = efficiencyCardModel(snapshot, formatter);
    // Decided before any widget exists, so returning nullptr leaves nothing to clean up.
    if (!model.visible) {
        return nullptr;
    }
    auto* surface = new CardSurface(22, 20, parent);
    QVBoxLayout* stack = surface->contentLayout();
    stack->setSpacing(16);

    // Stays null when there is neither a plan nor a reached cap, so the header gets no trailing
    // widget instead of an empty one.
    QWidget* pills = nullptr;
    if (model.planPill || model.showsSpendCapPill) {
        pills = new QWidget;
        auto* row = new QHBoxLayout(pills);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        if (model.planPill) {
            row->addWidget(new StatusPill(*model.planPill, model.tint), 0, Qt::AlignVCenter);
        }
        if (model.showsSpendCapPill) {
            row->addWidget(new StatusPill(QStringLiteral("Spend cap reached"), Brand::danger,
                                          QStringLiteral("exclamationmark.triangle.fill")),
                           0, Qt::AlignVCenter);
        }
    }
    stack->addWidget(new CardHeader(QStringLiteral("Efficiency & telemetry"),
                                    QStringLiteral("Cache savings, reasoning mix & session activity"),
                                    new IconChip(QStringLiteral("gauge.with.dots.needle.67percent"), model.tint, 28,
                                                 false),
                                    pills));
    if (model.historicalBanner) {
        stack->addWidget(
            new InsightBanner(*model.historicalBanner, QStringLiteral("clock.arrow.circlepath"), Brand::amber));
    }
    if (!model.summary.empty()) {
        stack->addWidget(new StatStrip(model.summary));
    }
    // The holder is created only when there are tiles, because a visible but empty widget would
    // still cost the stack one more spacing of 16.
    if (!model.tiles.empty()) {
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("efficiencyTileGrid"));
        auto* grid = new AdaptiveGrid(220, 12, holder);
        grid->setVerticalSpacing(12);
        grid->setFillsRows(true);
        for (const EfficiencyTileModel& tile : model.tiles) {
            grid->addWidget(new EfficiencyTile(tile));
        }
        stack->addWidget(holder);
    }
    if (!model.effortRows.empty()) {
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        section->addWidget(captionHeading(QStringLiteral("Reasoning effort")));
        for (const EffortRowModel& effort : model.effortRows) {
            auto* row = plainRow(10);
            auto* name = new TextView(effort.effort, styleFont(TextStyle::callout, FontWeight::medium));
            // The fixed widths of name and figures make the bars start and end at the same place
            // in each row, so their lengths can be compared. In a row 500 wide the bar gets 500 -
            // 72 - 120 - 2 × 10 = 288.
            name->setFixedWidth(72);
            name->setMinimumScaleFactor(0.75);
            row->addWidget(name, 0, Qt::AlignVCenter);
            row->addWidget(new CapsuleBar(effort.progress, {fadedTint(model.tint, 0.75), model.tint}, 6, 0.08), 1,
                           Qt::AlignVCenter);
            auto* figures = new TextView(effort.figures, styleFont(TextStyle::caption), SystemColors::secondaryLabel);
            figures->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            figures->setFixedWidth(120);
            row->addWidget(figures, 0, Qt::AlignVCenter);
            section->addLayout(row);
        }
        stack->addLayout(section);
    }
    return surface;
}

// --- Top workspaces ---

QWidget* makeProviderProjectsCard(const std::vector<ProviderProjectBreakdown>& projects, AdaptiveColor tint,
                                  const MoneyFormatter& formatter, QWidget* parent)
{
    if (projects.empty()) {
        return nullptr;
    }
    auto* surface = new CardSurface(22, 20, parent);
    QVBoxLayout* stack = surface->contentLayout();
    stack->setSpacing(14);
    stack->addWidget(new CardHeader(QStringLiteral("Top workspaces"),
                                    QStringLiteral("Folder names only · grouped by token volume"),
                                    new IconChip(QStringLiteral("folder.fill"), tint, 28, false)));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(10);
    for (const ProjectRowModel& project : projectRows(projects, formatter)) {
        auto* entry = new QVBoxLayout;
        entry->setSpacing(5);
        auto* line = plainRow(8);
        line->addWidget(new SymbolView(QStringLiteral("folder"), pixelSize(TextStyle::caption), tint,
                                       FontWeight::semibold),
                        0, Qt::AlignVCenter);
        auto* name = new TextView(project.name, styleFont(TextStyle::callout, FontWeight::semibold));
        name->setMinimumScaleFactor(0.85);
        line->addWidget(name, 1);
        line->addSpacing(8);
        line->addWidget(new TextView(project.counts, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
        line->addWidget(new TextView(project.tokens, styleFont(TextStyle::caption, FontWeight::medium),
                                     SystemColors::secondaryLabel));
        // Without a cost there is no placeholder, and the token text then closes the row at the
        // right edge.
        if (project.cost) {
            line->addWidget(new TextView(*project.cost, styleFont(TextStyle::callout, FontWeight::semibold)));
        }
        entry->addLayout(line);
        entry->addWidget(new CapsuleBar(project.progress, {tint}, 5, 0.08));
        rows->addLayout(entry);
    }
    stack->addLayout(rows);
    return surface;
}

// --- DeepSeek ---

DeepSeekInsightsCard::DeepSeekInsightsCard(const ProviderUsageSnapshot& snapshot,
                                           const std::vector<DeepSeekBalanceSample>& history,
                                           const MoneyFormatter& formatter, CardClock clock, QWidget* parent)
    : CardSurface(22, 20, parent), m_model(deepSeekCardModel(snapshot, history, formatter)), m_clock(std::move(clock))
{
    QVBoxLayout* stack = contentLayout();
    stack->setSpacing(16);
    // A card given no clock uses the default Instant, here and in tick(), so its header is
    // computed for the same moment each time.
    const OffPeakHeaderModel header = offPeakHeaderModel(m_clock ? m_clock() : Instant{});
    m_pill = new StatusPill(header.pill, header.pillColor, header.pillSymbol);
    m_header = new CardHeader(QStringLiteral("DeepSeek balance & pricing"), header.subtitle,
                              new IconChip(QStringLiteral("waveform.path.ecg"), Brand::indigo(), 28, false), m_pill);
    stack->addWidget(m_header);
    // The timer is a member, so it stops when the card is destroyed and cannot call tick() on a
    // dead object.
    m_timer.setInterval(countdownTickMs);
    connect(&m_timer, &QTimer::timeout, this, &DeepSeekInsightsCard::tick);
    m_timer.start();

    // The header and the timer are already in place here, so a card without insights ends as a
    // header that still updates. tick() must touch nothing built below this point.
    if (!m_model.hasInsights) {
        return;
    }
    if (m_model.composition) {
        auto* section = new QVBoxLayout;
        section->setSpacing(6);
        auto* line = plainRow(8);
        line->addWidget(captionHeading(QStringLiteral("Credit composition")));
        line->addStretch(1);
        line->addWidget(new TextView(*m_model.composition, styleFont(TextStyle::caption), SystemColors::secondaryLabel));
        section->addLayout(line);
        section->addWidget(new CompositionBar(m_model.toppedUp, m_model.granted));
        stack->addLayout(section);
    }
    stack->addWidget(new StatStrip(m_model.stats));
    if (m_model.showsChart) {
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        section->addWidget(captionHeading(QStringLiteral("Recorded balance history")));
        TimeSeriesChart::Series series;
        series.name = QStringLiteral("Balance");
        series.color = Brand::indigo();
        series.lineWidth = 2;
        series.showsArea = true;
        series.points = m_model.chartPoints;
        // The label function copies the currency and the formatter, because the chart calls for
        // labels again on later restyles, when the constructor's reference may no longer be valid.
        // Passing no fixed domain fits the value axis to the balances.
        auto* chart = new TimeSeriesChart(
            {series}, std::nullopt,
            [currency = m_model.currency, formatter](double value) {
                return deepSeekChartAxisLabel(value, currency, formatter);
            },
            true);
        chart->setFixedHeight(150);
        section->addWidget(chart);
        stack->addLayout(section);
    } else {
        stack->addWidget(new InsightBanner(QStringLiteral("Balance history chart will appear automatically after a "
                                                          "second balance poll records a spend delta."),
                                           QStringLiteral("chart.xyaxis.line"), Brand::indigo()));
    }
    if (!m_model.models.empty()) {
        stack->addWidget(modelChipsSection(m_model.models, Brand::indigo()));
    }
}

// Recomputes the header from the clock instead of counting down, so a late or missed tick causes
// no drift. A header without a subtitle view still gets its pill updated.
void DeepSeekInsightsCard::tick()
{
    const OffPeakHeaderModel header = offPeakHeaderModel(m_clock ? m_clock() : Instant{});
    if (m_header->subtitleView() != nullptr) {
        m_header->subtitleView()->setText(header.subtitle);
    }
    m_pill->setStatus(header.pill, header.pillColor, header.pillSymbol);
}

// --- Antigravity quota pace ---

QWidget* makeAntigravityQuotaPaceCard(const ProviderUsageSnapshot& snapshot,
                                      const std::vector<ProviderQuotaSample>& history, Instant now, QWidget* parent)
{
    const QuotaPaceCardModel model = quotaPaceCardModel(snapshot, history, now);
    if (!model.visible) {
        return nullptr;
    }
    auto* surface = new CardSurface(22, 20, parent);
    QVBoxLayout* stack = surface->contentLayout();
    stack->setSpacing(16);
    StatusPill* pill = nullptr;
    if (model.burnPill) {
        pill = new StatusPill(*model.burnPill, model.pillColor, model.pillSymbol);
    }
    stack->addWidget(new CardHeader(QStringLiteral("Quota burn-down & models"),
                                    QStringLiteral("Live Antigravity quota pace & available models"),
                                    new IconChip(QStringLiteral("chart.line.downtrend.xyaxis"), Brand::sky, 28, false),
                                    pill));
    if (model.projected) {
        stack->addWidget(new InsightBanner(QStringLiteral("At your current burn rate, your primary 5h quota is "
                                                          "projected to reach ") +
                                               wholePercentText(0.0) + QStringLiteral(" before the next reset."),
                                           QStringLiteral("exclamationmark.triangle.fill"), Brand::warning));
    }
    if (model.showsChart) {
        // One line per window, in the order the windows first appear.
        std::vector<TimeSeriesChart::Series> series;
        for (const ProviderQuotaSample& sample : model.history) {
            // Series are matched by their cleaned label, so samples whose labels become equal
            // share a line. Labels A, B, A give A two points and B one.
            const QString label = plainText(sample.windowLabel);
            auto it = std::find_if(series.begin(), series.end(),
                                   [&label](const TimeSeriesChart::Series& s) { return s.name == label; });
            if (it == series.end()) {
                TimeSeriesChart::Series s;
                s.name = label;
                // The colour follows the position in the list, and the legend below reads it from
                // the same series, so key and line agree.
                s.color = Brand::seriesColor(static_cast<int>(series.size()));
                s.lineWidth = 2;
                series.push_back(s);
                // push_back may move the vector's storage, which would leave the old iterator
                // invalid, so it is taken again.
                it = series.end() - 1;
            }
            // Points keep the order of the model's history. Series expects time order, so the
            // history must already be sorted by time within each window.
            it->points.emplace_back(sample.capturedAt, sample.remainingPercent);
        }
        // The chart gets a copy of the series because the legend still reads them afterwards. The
        // fixed domain of 0 to 100 keeps a remaining 50 percent at mid-height whatever the data
        // covers.
        auto* chart = new TimeSeriesChart(
            series, std::make_pair(0.0, 100.0), [](double value) { return integerText(value); }, false);
        chart->setFixedHeight(150);
        stack->addWidget(chart);
        auto* legend = new QWidget;
        auto* row = new QHBoxLayout(legend);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        for (const TimeSeriesChart::Series& s : series) {
            row->addWidget(new ChartLegendKey(s.name, s.color));
        }
        // The closing stretch takes the spare width, which keeps the legend keys together at the
        // left.
        row->addStretch(1);
        stack->addWidget(legend);
    }
    if (!model.models.empty()) {
        stack->addWidget(modelChipsSection(model.models, Brand::sky));
    }
    return surface;
}

}  // namespace tallyglass
