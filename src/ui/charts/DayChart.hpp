#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QChartView>

#include "core/model/Dates.hpp"
#include "ui/charts/ChartHover.hpp"
#include "ui/charts/ChartMarks.hpp"
#include "ui/charts/DayAxis.hpp"
#include "ui/charts/ValueAxis.hpp"
#include "ui/design/Brand.hpp"

class QAreaSeries;
class QCategoryAxis;
class QLineSeries;

namespace tallyglass {

// A chart of one value per UTC day, over Qt Charts: the day axis along the
// bottom, the value axis at the leading edge, and any mix of monotone areas,
// monotone lines and bars, drawn in the order they were added; the pointer's
// rule, dot and callout come from hover(). The chart is transparent, so it sits
// on its card. Colours follow the appearance.
//
//     auto* chart = new DayChart;
//     chart->setDays(days, dayAxisStride(range));
//     chart->setValueAxis(4, [&](double v) { return money(v); });
//     chart->addArea(totals, Brand::sky, 0.16, 0);
//     chart->addLine(totals, Brand::sky, 2.75);
//     chart->addBars(byok, {Brand::teal, 1, Brand::teal, 1, 0.5, 3, true});
//     chart->hover().setStyle({.ruleOpacity = 0.25, .pointColor = Brand::sky});
//     chart->hover().setCallout([&](std::size_t i) { return ChartCalloutContent{...}; });
class DayChart : public QChartView {
    Q_OBJECT
public:
    explicit DayChart(QWidget* parent = nullptr);
    ~DayChart() override;

    // The days in order (one mark per day, at x = 0, 1, ...) and the stride of
    // the labelled marks. Removes the marks added before.
    void setDays(std::vector<Instant> days, int strideDays);
    void setDayGridLines(bool visible);
    // About `approximateMarks` value marks from 0 to above the largest value
    // drawn; `integerSteps` for counts; `shownPerValue` for labels that show a
    // value converted (money in the display currency), see valueAxisScale.
    void setValueAxis(int approximateMarks, ValueAxisLabel label, bool integerSteps = false,
                      double shownPerValue = 1);

    // A filled area from 0 up to the monotone curve through the values, with a
    // vertical gradient of `color` from `topOpacity` to `bottomOpacity`.
    QAreaSeries* addArea(const std::vector<double>& values, AdaptiveColor color, qreal topOpacity,
                         qreal bottomOpacity);
    // The monotone curve through the values, `width` wide with round caps and joins.
    QLineSeries* addLine(const std::vector<double>& values, AdaptiveColor color, qreal width);
    BarMarks* addBars(const std::vector<double>& values, const BarMarkStyle& style);
    // The value the hover dot sits on for each day (the first line's values
    // unless set).
    void setHoverValues(std::vector<double> values);

    [[nodiscard]] ChartHover& hover() const { return *m_hover; }
    [[nodiscard]] const std::vector<Instant>& days() const { return m_days; }
    [[nodiscard]] const std::vector<DayTick>& dayTicks() const { return m_ticks; }
    [[nodiscard]] const ValueAxisScale& valueScale() const { return m_scale; }
    [[nodiscard]] QCategoryAxis* dayAxis() const { return m_dayAxis; }
    [[nodiscard]] QCategoryAxis* valueAxis() const { return m_valueAxis; }
    [[nodiscard]] const std::vector<BarMarks*>& bars() const { return m_bars; }

    [[nodiscard]] QSize sizeHint() const override { return {320, 160}; }

private:
    struct Layer {
        enum class Kind { area, line } kind;
        std::vector<double> values;
        AdaptiveColor color;
        qreal a;  // top opacity, or the line's width
        qreal b;  // bottom opacity
        QAbstractSeries* series;
    };
    void restyle();
    void rescale();
    // Fits the day labels to the plot's width: widens the room before the
    // first day when its label would reach the value labels at the plot's
    // leading edge, and leaves out the labels that would touch the one before.
    void fitLabels();
    [[nodiscard]] double wantedLead() const;
    [[nodiscard]] std::vector<bool> spacedDayLabels() const;
    [[nodiscard]] std::vector<DayTick> shownTicks() const;
    void styleLayer(const Layer& layer);
    [[nodiscard]] std::vector<QPointF> curvePoints(const std::vector<double>& values) const;

    QChart* m_chart;
    QCategoryAxis* m_dayAxis;
    QCategoryAxis* m_valueAxis;
    QLineSeries* m_anchor;
    std::unique_ptr<ChartHover> m_hover;
    std::vector<Instant> m_days;
    std::vector<DayTick> m_ticks;
    int m_stride = 1;
    double m_lead = 0.5;  // days before the first day's mark
    std::vector<bool> m_drawnLabels;  // per tick: whether its label is drawn
    bool m_dayGridLines = true;
    int m_valueMarks = 4;
    ValueAxisLabel m_valueLabel;
    bool m_integerSteps = false;
    double m_shownPerValue = 1;
    ValueAxisScale m_scale;
    std::vector<Layer> m_layers;
    std::vector<BarMarks*> m_bars;
    std::optional<std::vector<double>> m_hoverValues;
};

}  // namespace tallyglass
