/*
 * Draws three small gauges: a capsule bar, a ring and a sparkline. The bar and the ring keep the
 * value asked for apart from the value on screen; an animation moves the second towards the first
 * and repaints at each step. Their geometry comes from free functions that clamp the input, so
 * painting does not meet a fraction outside 0 to 1. The sparkline does not animate: each paint
 * scales its values into a plot box, joins the points with a curve that does not overshoot them,
 * and adds the optional fill and end mark.
 */
#include "ui/design/Gauges.hpp"

#include <algorithm>
#include <cmath>

#include <QConicalGradient>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include "ui/design/Painting.hpp"

namespace tallyglass {

// NaN and both infinities become 0, so an infinite ratio reads as empty, not full.
double clampFraction(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    return std::clamp(value, 0.0, 1.0);
}

// The fill is never shorter than the bar is high, so its two round ends always fit: at 2% of a 120
// by 6 bar it is 6 wide, not 2.4. Zero progress gets that width too, so callers must check the
// visible flag before drawing.
CapsuleFill capsuleBarFill(double progress, qreal barWidth, qreal height)
{
    const qreal width = std::max(barWidth * clampFraction(progress), height);
    return {std::min(width, std::max(barWidth, height)), progress > 0};
}

CapsuleBar::CapsuleBar(double progress, std::vector<AdaptiveColor> colors, qreal height, qreal trackOpacity,
                       QWidget* parent)
    : QWidget(parent), m_progress(progress), m_drawn(clampFraction(progress)), m_colors(std::move(colors)),
      m_height(height), m_trackOpacity(trackOpacity)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation.setDuration(600);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_drawn = v.toDouble();
        update();
    });
}

void CapsuleBar::setProgress(double progress)
{
    m_progress = progress;
    m_animation.stop();
    if (isVisible()) {
        // Starting from the width now on screen lets a change in mid-animation carry on without a
        // jump. A hidden bar skips the animation and takes the new value at once.
        m_animation.setStartValue(m_drawn);
        m_animation.setEndValue(clampFraction(progress));
        m_animation.start();
    } else {
        m_drawn = clampFraction(progress);
    }
    update();
}

QSize CapsuleBar::sizeHint() const
{
    return {120, static_cast<int>(std::ceil(m_height))};
}

QSize CapsuleBar::minimumSizeHint() const
{
    // The shortest capsule is a circle, as wide as it is high.
    return {static_cast<int>(std::ceil(m_height)), static_cast<int>(std::ceil(m_height))};
}

void paintCapsuleBar(QPainter& painter, const QRectF& bar, double drawn, double progress,
                     const std::vector<AdaptiveColor>& colors, qreal trackOpacity)
{
    const qreal height = bar.height();
    fillRounded(painter, bar, capsuleRadius(bar), SystemColors::primaryLabel.resolved(trackOpacity));
    // The drawn width follows the animation; the visibility follows the value asked for.
    const CapsuleFill fill = capsuleBarFill(drawn, bar.width(), height);
    // Testing the requested value makes the fill vanish at once when progress drops to 0, though
    // the drawn value is still on its way down. The test for no colours also guards front() below.
    if (!capsuleBarFill(progress, bar.width(), height).visible || colors.empty()) {
        return;
    }
    const QRectF filled(bar.left(), bar.top(), fill.width, height);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    // The ramp runs across the filled part, leading to trailing.
    gradient.setFinalStop(filled.topRight());
    // A single colour needs its own branch, because the even spacing below would divide by zero.
    // Three colours land at 0, 0.5 and 1.
    if (colors.size() == 1) {
        gradient.setColorAt(0, colors.front().resolved());
        gradient.setColorAt(1, colors.front().resolved());
    } else {
        for (std::size_t i = 0; i < colors.size(); ++i) {
            gradient.setColorAt(static_cast<qreal>(i) / static_cast<qreal>(colors.size() - 1), colors[i].resolved());
        }
    }
    fillRounded(painter, filled, capsuleRadius(filled), gradient);
}

void CapsuleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCapsuleBar(painter, QRectF(0, (height() - m_height) / 2, width(), m_height), m_drawn, m_progress, m_colors,
                    m_trackOpacity);
}

RingArc ringArc(double displayed)
{
    const double f = clampFraction(displayed);
    // The gradient spans at least one degree even when the sweep is smaller, so its stops do not
    // all fall on one position. A value of 0.001 sweeps 0.36 degrees with a gradient of 1; 0.25
    // gives 90 for both.
    return {f * 360.0, std::max(f * 360.0, 1.0)};
}

RingGauge::RingGauge(double progress, qreal lineWidth, std::vector<AdaptiveColor> colors, QWidget* label,
                     QWidget* parent)
    : QWidget(parent), m_progress(progress), m_lineWidth(lineWidth), m_colors(std::move(colors)), m_label(label)
{
    if (label != nullptr) {
        label->setParent(this);
    }
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_displayed = v.toDouble();
        update();
    });
}

QSize RingGauge::sizeHint() const
{
    return {64, 64};
}

// Moves the ring from the value now displayed to the target, so a sweep that interrupts another
// continues from where that one stood.
void RingGauge::animateTo(double target, int durationMs, int delayMs)
{
    m_animation.stop();
    // Keyframes of an earlier sweep would otherwise survive into this one.
    m_animation.setKeyValues({});
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    // A delay is a flat stretch at the start of the same animation.
    const int total = durationMs + delayMs;
    m_animation.setDuration(total);
    m_animation.setStartValue(m_displayed);
    m_animation.setEndValue(target);
    if (delayMs > 0) {
        const double start = m_displayed;
        const double delayShare = static_cast<double>(delayMs) / total;
        // The easing must be linear here, since the keys already carry the curve and a second
        // easing would bend both them and the delay. With a delay of 100 and a duration of 400 the
        // flat part ends at 0.2; sample 12 then sits at 0.6 and is 87.5% of the way to the target.
        m_animation.setEasingCurve(QEasingCurve::Linear);
        m_animation.setKeyValueAt(0, start);
        m_animation.setKeyValueAt(delayShare, start);
        // Ease out after the delay, sampled as a few keys.
        constexpr int samples = 24;
        const QEasingCurve ease(QEasingCurve::OutCubic);
        for (int i = 1; i <= samples; ++i) {
            const double t = static_cast<double>(i) / samples;
            m_animation.setKeyValueAt(delayShare + (1 - delayShare) * t, start + (target - start) * ease.valueForProgress(t));
        }
    }
    m_animation.start();
}

void RingGauge::setProgress(double progress)
{
    m_progress = progress;
    if (!m_shown) {
        return;  // the first showing sweeps to whatever the value is then
    }
    animateTo(clampFraction(progress), changeDurationMs, 0);
}

void RingGauge::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing sweeps up from zero. Hiding and showing the ring again leaves it as
    // it is.
    if (!m_shown) {
        m_shown = true;
        m_displayed = 0;
        animateTo(clampFraction(m_progress), firstShowDurationMs, firstShowDelayMs);
    }
}

bool RingGauge::event(QEvent* event)
{
    // The centre is placed by hand, not by a layout: when its content asks
    // for other room (a text set after the ring got its size), place it anew.
    if (event->type() == QEvent::LayoutRequest) {
        placeLabel();
    }
    return QWidget::event(event);
}

void RingGauge::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLabel();
}

void RingGauge::placeLabel()
{
    QWidget* label = m_label.data();
    if (label == nullptr) {
        return;
    }
    // The stroke width is rounded up so that the label's box stays clear of a fractional stroke:
    // 5.5 takes 6 pixels from each side. A label that asks for more than the remaining room is cut
    // down to it.
    const int lw = static_cast<int>(std::ceil(m_lineWidth));
    const QRect inner = rect().adjusted(lw, lw, -lw, -lw);
    QRect box(QPoint(0, 0), label->sizeHint().boundedTo(inner.size()));
    box.moveCenter(inner.center());
    label->setGeometry(box);
}

void RingGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const QRectF frame((width() - side) / 2, (height() - side) / 2, side, side);
    // Inset by half the stroke so the stroke stays inside the frame.
    const qreal inset = m_lineWidth / 2;
    const QRectF track = frame.adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(SystemColors::primaryLabel.resolved(0.08), m_lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(track);

    const RingArc arc = ringArc(m_displayed);
    if (!(arc.sweepDegrees > 0) || m_colors.empty()) {
        return;
    }
    // Conical gradients run counter-clockwise from three o'clock; the ring grows
    // clockwise from twelve, so positions are mirrored.
    QConicalGradient gradient(track.center(), 90);
    const qreal span = arc.gradientDegrees / 360.0;
    // Position 1 is twelve o'clock and the arc runs down from there to `gap`. At a quarter full
    // the gap is 0.75: the first colour sits at 1, the last at 0.75, and the middle one of three
    // at 0.875.
    const qreal gap = std::max(0.0, 1.0 - span);
    const auto color = [this](std::size_t i) { return m_colors[std::min(i, m_colors.size() - 1)].resolved(); };
    gradient.setColorAt(0, color(0));
    // The round caps reach past both ends of the arc, into the unfilled part. Half of that part
    // takes the first colour for the cap at twelve, and the other half takes the last colour for
    // the leading cap, with a sharp change between them.
    if (gap > 0) {
        gradient.setColorAt(gap / 2, color(0));
        gradient.setColorAt(std::min(gap / 2 + 1e-4, gap), color(m_colors.size() - 1));
    }
    const std::size_t n = m_colors.size();
    for (std::size_t i = 0; i < n; ++i) {
        const qreal along = n == 1 ? 0 : static_cast<qreal>(i) / static_cast<qreal>(n - 1);
        gradient.setColorAt(std::clamp(1.0 - along * span, gap, 1.0), color(i));
    }
    QPen pen(QBrush(gradient), m_lineWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Qt angles are counter-clockwise in sixteenths of a degree.
    painter.drawArc(track, 90 * 16, -static_cast<int>(std::lround(arc.sweepDegrees * 16)));
}

std::optional<SparklineScale> sparklineScale(const std::vector<double>& values)
{
    // A single value would make xMax zero, by which sparklinePoints divides.
    if (values.size() < 2) {
        return std::nullopt;
    }
    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) {
        return std::nullopt;
    }
    const double peak = *std::max_element(values.begin(), values.end());
    // The extra 15% leaves room above the peak. The floor keeps yMax above zero when no value is,
    // so a row of zeros lies on the bottom edge instead of dividing by zero.
    const double yMax = std::max(peak * 1.15, 0.0001);
    if (!std::isfinite(yMax)) {
        return std::nullopt;
    }
    return SparklineScale{static_cast<double>(values.size() - 1), yMax};
}

// Spreads the values evenly across the box and flips y, since widget coordinates grow downwards.
// Values 0, 50 and 100 in a 120 by 36 box have a yMax of 115 and land at x 0, 60 and 120, with y
// at 36, about 20.3 and about 4.7.
std::vector<QPointF> sparklinePoints(const std::vector<double>& values, const QRectF& box)
{
    const auto scale = sparklineScale(values);
    if (!scale) {
        return {};
    }
    std::vector<QPointF> points;
    points.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double x = box.left() + box.width() * static_cast<double>(i) / scale->xMax;
        const double y = box.bottom() - box.height() * (values[i] / scale->yMax);
        points.emplace_back(x, y);
    }
    return points;
}

qreal sparklineMarkRadius()
{
    return std::sqrt(28.0 / M_PI);
}

QRectF sparklinePlot(const QRectF& bounds, bool highlightsLast)
{
    if (!highlightsLast) {
        return bounds;
    }
    // One point past the mark's radius, so that not even its soft edge meets
    // the frame.
    const qreal reach = sparklineMarkRadius() + 1;
    // The peak sits this share of the plot's height below its top.
    constexpr qreal headroom = 1 - 1 / 1.15;
    const qreal height = bounds.height() - reach;
    // Solves top + headroom × (height − top) = reach, so the plot moves down only as far as the
    // mark needs. With bounds 36 high the headroom is enough and top is 0; at 20 high it comes to
    // about 2.2.
    const qreal top = std::max(0.0, (reach - headroom * height) / (1 - headroom));
    return bounds.adjusted(0, top, -reach, -reach);
}

QPainterPath sparklineCurve(const std::vector<QPointF>& points)
{
    QPainterPath path;
    if (points.empty()) {
        return path;
    }
    path.moveTo(points.front());
    const std::size_t n = points.size();
    if (n == 1) {
        return path;
    }
    // Fritsch–Carlson tangents keep the curve within each pair of neighbours.
    std::vector<double> slope(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double dx = points[i + 1].x() - points[i].x();
        slope[i] = dx != 0 ? (points[i + 1].y() - points[i].y()) / dx : 0;
    }
    std::vector<double> tangent(n);
    tangent[0] = slope[0];
    tangent[n - 1] = slope[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Where the slope changes sign or is flat on one side, the tangent is level, so a peak or
        // dip stays exactly at its point. Slopes of 2 and 4 give 3; slopes of 2 and -1 give 0.
        tangent[i] = slope[i - 1] * slope[i] <= 0 ? 0 : (slope[i - 1] + slope[i]) / 2;
    }
    // Runs left to right, because each step may shrink the tangent that the next one reads.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (slope[i] == 0) {
            tangent[i] = tangent[i + 1] = 0;
            continue;
        }
        const double a = tangent[i] / slope[i];
        const double b = tangent[i + 1] / slope[i];
        const double h = a * a + b * b;
        // Tangents too steep for their segment are scaled back together to a length of 3, in units
        // of its slope. For a slope of 1 with tangents 1 and 5, h is 26 and they become about 0.59
        // and 2.94.
        if (h > 9) {
            const double t = 3 / std::sqrt(h);
            tangent[i] = t * a * slope[i];
            tangent[i + 1] = t * b * slope[i];
        }
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // A cubic Bézier with its control points a third of the way in from each end has exactly
        // the tangents computed above.
        const double dx = (points[i + 1].x() - points[i].x()) / 3;
        path.cubicTo(QPointF(points[i].x() + dx, points[i].y() + tangent[i] * dx),
                     QPointF(points[i + 1].x() - dx, points[i + 1].y() - tangent[i + 1] * dx), points[i + 1]);
    }
    return path;
}

Sparkline::Sparkline(std::vector<double> values, AdaptiveColor color, qreal lineWidth, bool showsFill,
                     bool highlightsLast, QWidget* parent)
    : QWidget(parent), m_values(std::move(values)), m_color(color), m_lineWidth(lineWidth), m_showsFill(showsFill),
      m_highlightsLast(highlightsLast)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Sparkline::setValues(std::vector<double> values)
{
    m_values = std::move(values);
    update();
}

QSize Sparkline::sizeHint() const
{
    return {120, 36};
}

void Sparkline::paintEvent(QPaintEvent*)
{
    const std::vector<QPointF> points = sparklinePoints(m_values, sparklinePlot(rect(), m_highlightsLast));
    // Fewer than two values, or one that is not finite, leave the widget blank.
    if (points.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.resolved();
    const QPainterPath line = sparklineCurve(points);
    if (m_showsFill) {
        QPainterPath area = line;
        // The area closes along the widget's bottom edge, not the plot's, so the fill also covers
        // the strip kept free for the mark.
        area.lineTo(points.back().x(), height());
        area.lineTo(points.front().x(), height());
        area.closeSubpath();
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, withOpacity(color, 0.16));
        gradient.setColorAt(1, withOpacity(color, 0));
        painter.fillPath(area, gradient);
    }
    painter.setPen(QPen(color, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    if (m_highlightsLast) {
        // A mark of 28 square points, as a circle of the same area.
        const qreal r = sparklineMarkRadius();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Drawn last so that the disc covers the end of the line.
        painter.drawEllipse(points.back(), r, r);
    }
}

}  // namespace tallyglass
