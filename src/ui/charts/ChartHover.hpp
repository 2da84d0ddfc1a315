#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "core/model/Dates.hpp"
#include "core/model/LocaleFormat.hpp"
#include "ui/charts/ChartCallout.hpp"
#include "ui/design/Brand.hpp"

class QAbstractSeries;
class QChartView;

namespace tallyglass {

// The day a chart selects for the pointer at `selected`: the one whose date is
// nearest in absolute time, walking from the first; a later day replaces the
// current one only when strictly nearer, so a tie keeps the earlier day. None
// without a selection or without days.
[[nodiscard]] std::optional<std::size_t> nearestDayIndex(const std::vector<Instant>& days,
                                                         std::optional<Instant> selected);

// "Tue, Dec 15": the callout's title for a day.
[[nodiscard]] QString calloutTitle(Instant day, const Locale& locale = Locale::current());

// What a chart's callout is placed against, all in one set of coordinates.
struct CalloutFrame {
    QRectF plot;
    QRect chart;
    // Where the callout may go: what shows of the card around the chart, short of its edge.
    QRect room;
    // The card's own texts and controls, which the callout never covers.
    std::vector<QRect> keepClear;
    // Between the callout's bottom and the top of the plot, when it stands above.
    qreal gap = 6;
    // Between the rule and a callout beside it.
    qreal clearance = 0;
};

// Where a callout of `size` goes for the day at `ruleX`: centred on the rule,
// `gap` above the plot, kept inside the chart across, when that lies in the
// room and clear of the card's texts and controls. Otherwise it stands inside
// the plot beside the rule, level with the plot's top (within the room),
// `clearance` away so that it hides neither the rule nor the dot: on the right
// when there is space, else on the left, else centred on the rule.
[[nodiscard]] QPoint calloutPosition(QSize size, qreal ruleX, const CalloutFrame& frame);

struct ChartHoverStyle {
    // The vertical rule across the plot at the selected day, in the primary
    // colour at this opacity; 0 keeps the rule invisible but the callout on it.
    qreal ruleOpacity = 0.25;
    qreal ruleWidth = 1;
    // The dot on the selected value; none draws no dot.
    std::optional<AdaptiveColor> pointColor;
    qreal pointSymbolSize = 70;  // the dot's area in square points
    // How much of the day's slot the selected day's bar takes, for a chart of
    // bars; a callout beside the rule keeps clear of it as of the dot.
    qreal barWidth = 0;
    // Between the callout's bottom and the top of the plot.
    qreal calloutGap = 6;
};

// The pointer's reading of a day chart: it turns the pointer into a selected
// date, picks the nearest day, and draws the rule, the dot and the callout above
// the plot at that day, kept inside the chart horizontally; where that would
// cover the text or controls of the card around the chart, the callout stands
// inside the plot beside the rule instead (calloutPosition). Leaving the
// chart clears the selection, and so does a scroll (or any move of the chart
// inside its window).
class ChartHover : public QObject {
    Q_OBJECT
public:
    using CalloutBuilder = std::function<ChartCalloutContent(std::size_t index)>;

    // `reference` is a series on the chart's day and value axes, used to map
    // values to positions.
    ChartHover(QChartView* view, QAbstractSeries* reference, QObject* parent = nullptr);
    ~ChartHover() override;

    // The days in chart order (x = dayX of each against the first) and the
    // value the dot sits on for each.
    void setDays(std::vector<Instant> days, std::vector<double> values);
    void setStyle(const ChartHoverStyle& style);
    void setCallout(CalloutBuilder builder);

    // What the pointer does, callable directly (tests, the keyboard).
    void setSelectedDate(std::optional<Instant> date);
    [[nodiscard]] std::optional<Instant> selectedDate() const { return m_selectedDate; }
    [[nodiscard]] std::optional<std::size_t> selectedIndex() const { return m_selectedIndex; }
    // The date under a point of the view, from the chart's day axis.
    [[nodiscard]] std::optional<Instant> dateAt(QPointF viewPoint) const;

    // Where things are drawn, in the overlay's coordinates (tests look here).
    [[nodiscard]] ChartCallout* callout() const { return m_callout; }
    [[nodiscard]] QWidget* overlay() const { return m_overlay; }
    [[nodiscard]] std::optional<QPointF> pointPosition() const;
    [[nodiscard]] std::optional<qreal> ruleX() const;
    [[nodiscard]] const ChartHoverStyle& style() const { return m_style; }

signals:
    void selectionChanged(std::optional<std::size_t> index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureOverlay();
    void place();
    [[nodiscard]] QPointF toOverlay(QPointF scenePoint) const;
    // How far a callout beside the rule stands from it.
    [[nodiscard]] qreal calloutClearance() const;

    QPointer<QChartView> m_view;
    QPointer<QAbstractSeries> m_reference;
    QPointer<QWidget> m_overlay;
    QPointer<ChartCallout> m_callout;
    std::vector<Instant> m_days;
    std::vector<double> m_values;
    ChartHoverStyle m_style;
    CalloutBuilder m_builder;
    std::optional<Instant> m_selectedDate;
    std::optional<std::size_t> m_selectedIndex;
};

}  // namespace tallyglass
