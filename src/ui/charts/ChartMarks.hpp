#pragma once

#include <vector>

#include <QGraphicsObject>
#include <QPointer>

#include "ui/design/Brand.hpp"

class QAbstractSeries;
class QChart;

namespace tallyglass {

// How a chart's bars look: a vertical gradient from the top colour to the
// bottom one (the same colour twice for a plain bar), a share of the day's slot
// as width, rounded corners, and whether a bar of 0 is left out.
struct BarMarkStyle {
    AdaptiveColor top = Brand::sky;
    qreal topOpacity = 1;
    AdaptiveColor bottom = Brand::sky;
    qreal bottomOpacity = 1;
    qreal widthFraction = 0.5;
    qreal cornerRadius = 3;
    bool skipsZero = true;
};

// The rectangle of a bar for the day at `x` with `value`, in chart values:
// centred on the day, from 0 to the value.
[[nodiscard]] QRectF barValueRect(double x, double value, qreal widthFraction);

// Bars drawn over a Qt chart's plot, one per day at x = 0, 1, 2 ..., mapped
// through `reference` (a series on the chart's axes). Qt's bar series cannot
// share a value x axis with lines, so the bars are drawn here.
class BarMarks : public QGraphicsObject {
    Q_OBJECT
public:
    BarMarks(QChart* chart, QAbstractSeries* reference, BarMarkStyle style);

    void setValues(std::vector<double> values);
    // One opacity per bar (missing ones are 1), for dimming all but one.
    void setOpacities(std::vector<qreal> opacities);
    void setStyle(const BarMarkStyle& style);
    [[nodiscard]] const std::vector<double>& values() const { return m_values; }
    // Where each drawn bar lies in the chart's coordinates; a skipped bar is empty.
    [[nodiscard]] std::vector<QRectF> barRects() const;

    [[nodiscard]] QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPointer<QChart> m_chart;
    QPointer<QAbstractSeries> m_reference;
    BarMarkStyle m_style;
    std::vector<double> m_values;
    std::vector<qreal> m_opacities;
};

}  // namespace tallyglass
