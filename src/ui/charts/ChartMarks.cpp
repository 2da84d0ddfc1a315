/*
 * Paints one bar per value on top of a Qt chart's plot. The setters store their data and ask for a
 * repaint; paint() then has barRects() work out the geometry afresh, mapping each bar from chart
 * values to positions through the reference series. Nothing mapped is cached, so a repaint is
 * enough to follow a changed axis range.
 */
#include "ui/charts/ChartMarks.hpp"

#include <algorithm>
#include <cmath>

#include <QAbstractSeries>
#include <QChart>
#include <QLinearGradient>
#include <QPainter>

#include "ui/charts/ChartStyle.hpp"
#include "ui/design/Painting.hpp"

namespace tallyglass {

// Puts the larger value at the top edge, so the height is negative until barRects() normalizes the
// mapped corners. At x = 2 with width 0.5, a value of 3 spans (1.75, 3) to (2.25, 0), and -3 spans
// (1.75, 0) to (2.25, -3).
QRectF barValueRect(double x, double value, qreal widthFraction)
{
    const double half = std::clamp(widthFraction, 0.0, 1.0) / 2;
    return QRectF(QPointF(x - half, std::max(value, 0.0)), QPointF(x + half, std::min(value, 0.0)));
}

BarMarks::BarMarks(QChart* chart, QAbstractSeries* reference, BarMarkStyle style)
    : m_chart(chart), m_reference(reference), m_style(style)
{
    setZValue(10);  // above the series, like marks listed after them
    setParentItem(chart);
    if (chart != nullptr) {
        // boundingRect() is the plot area itself, so the scene must hear of it whenever the plot
        // moves or resizes.
        connect(chart, &QChart::plotAreaChanged, this, [this] {
            prepareGeometryChange();
            update();
        });
    }
}

void BarMarks::setValues(std::vector<double> values)
{
    m_values = std::move(values);
    update();
}

void BarMarks::setOpacities(std::vector<qreal> opacities)
{
    m_opacities = std::move(opacities);
    update();
}

void BarMarks::setStyle(const BarMarkStyle& style)
{
    m_style = style;
    update();
}

QRectF BarMarks::boundingRect() const
{
    return m_chart ? m_chart->plotArea() : QRectF{};
}

std::vector<QRectF> BarMarks::barRects() const
{
    std::vector<QRectF> rects;
    if (!m_chart || !m_reference) {
        return rects;
    }
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const double value = std::isfinite(m_values[i]) ? m_values[i] : 0.0;
        if (m_style.skipsZero && value == 0) {
            // An empty rectangle holds the skipped day's place, since paint() pairs rectangles
            // with opacities by index.
            rects.emplace_back();
            continue;
        }
        const QRectF inValues = barValueRect(static_cast<double>(i), value, m_style.widthFraction);
        const QPointF a = m_chart->mapToPosition(inValues.topLeft(), m_reference);
        const QPointF b = m_chart->mapToPosition(inValues.bottomRight(), m_reference);
        rects.push_back(QRectF(a, b).normalized());
    }
    return rects;
}

void BarMarks::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_chart) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(m_chart->plotArea());
    const std::vector<QRectF> rects = barRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QRectF& bar = rects[i];
        // Passes over skipped bars, and also bars of 0 when the style keeps them, as those have no
        // height.
        if (bar.height() <= 0 || bar.width() <= 0) {
            continue;
        }
        painter->setOpacity(i < m_opacities.size() ? m_opacities[i] : 1.0);
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0, chartColor(m_style.top, m_style.topOpacity));
        fill.setColorAt(1, chartColor(m_style.bottom, m_style.bottomOpacity));
        fillRounded(*painter, bar, m_style.cornerRadius, fill);
    }
    painter->restore();
}

}  // namespace tallyglass
