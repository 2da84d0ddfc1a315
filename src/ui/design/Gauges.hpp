#pragma once

#include <optional>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "ui/design/Brand.hpp"

class QPainter;

namespace tallyglass {

// A fraction held to 0...1; anything that is not a finite number is 0.
[[nodiscard]] double clampFraction(double value);

struct CapsuleFill {
    qreal width;   // at least the bar's height, so any visible fill is a full circle
    bool visible;  // only a progress above 0 shows a fill
};
[[nodiscard]] CapsuleFill capsuleBarFill(double progress, qreal barWidth, qreal height);

// A capsule of `bar` over a faint track, filled to `drawn` with a gradient of
// `colors`, for views that paint their own rows. `progress`, the value asked
// for, decides whether any fill shows (drawn follows it while animating).
void paintCapsuleBar(QPainter& painter, const QRectF& bar, double drawn, double progress,
                     const std::vector<AdaptiveColor>& colors, qreal trackOpacity);

// A horizontal progress capsule with a gradient fill over a faint track.
class CapsuleBar : public QWidget {
    Q_OBJECT
public:
    CapsuleBar(double progress, std::vector<AdaptiveColor> colors, qreal height = 6, qreal trackOpacity = 0.08,
               QWidget* parent = nullptr);
    void setProgress(double progress);
    [[nodiscard]] double progress() const { return m_progress; }
    // The width drawn now as a fraction; it follows the progress through the animation.
    [[nodiscard]] double drawn() const { return m_drawn; }
    [[nodiscard]] QVariantAnimation& animation() { return m_animation; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress;
    double m_drawn;
    std::vector<AdaptiveColor> m_colors;
    qreal m_height;
    qreal m_trackOpacity;
    QVariantAnimation m_animation;
};

// The sweep of a ring in degrees clockwise from twelve o'clock, and the span its
// colour ramp covers (never under one degree).
struct RingArc {
    qreal sweepDegrees;
    qreal gradientDegrees;
};
[[nodiscard]] RingArc ringArc(double displayed);

// A progress ring that sweeps in when first shown, with any widget in its centre.
class RingGauge : public QWidget {
    Q_OBJECT
public:
    RingGauge(double progress, qreal lineWidth, std::vector<AdaptiveColor> colors, QWidget* label = nullptr,
              QWidget* parent = nullptr);
    void setProgress(double progress);
    [[nodiscard]] double progress() const { return m_progress; }
    // The fraction drawn now; it follows the progress through the animations.
    [[nodiscard]] double displayed() const { return m_displayed; }
    // The sweep, for snapshots and for tests that step it by hand.
    [[nodiscard]] QVariantAnimation& animation() { return m_animation; }
    [[nodiscard]] QSize sizeHint() const override;

    static constexpr int firstShowDelayMs = 100;
    static constexpr int firstShowDurationMs = 1100;
    static constexpr int changeDurationMs = 800;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void animateTo(double target, int durationMs, int delayMs);
    void placeLabel();

    double m_progress;
    double m_displayed = 0;
    qreal m_lineWidth;
    std::vector<AdaptiveColor> m_colors;
    QPointer<QWidget> m_label;
    bool m_shown = false;
    QVariantAnimation m_animation;
};

struct SparklineScale {
    double xMax;  // number of values - 1
    double yMax;  // the peak with 15 % headroom, never 0
};
// None when there is nothing to draw: fewer than two values or a value that is
// not a finite number.
[[nodiscard]] std::optional<SparklineScale> sparklineScale(const std::vector<double>& values);
// Where each value lands in `box` (x from the left edge to the right edge, y up from the bottom).
[[nodiscard]] std::vector<QPointF> sparklinePoints(const std::vector<double>& values, const QRectF& box);
// The radius of the mark on the last point: a circle of 28 square points.
[[nodiscard]] qreal sparklineMarkRadius();
// The box the series is plotted in, within a sparkline's `bounds`: all of it,
// unless the last point is marked; then the mark stays whole (with a point to
// spare) at the right edge, on the baseline and at the peak.
[[nodiscard]] QRectF sparklinePlot(const QRectF& bounds, bool highlightsLast);
// A smooth curve through the points that never overshoots them (monotone cubic).
[[nodiscard]] QPainterPath sparklineCurve(const std::vector<QPointF>& points);

// A bare line chart of a short series, with an optional fill and last-point mark.
class Sparkline : public QWidget {
    Q_OBJECT
public:
    Sparkline(std::vector<double> values, AdaptiveColor color, qreal lineWidth = 1.5, bool showsFill = true,
              bool highlightsLast = false, QWidget* parent = nullptr);
    void setValues(std::vector<double> values);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> m_values;
    AdaptiveColor m_color;
    qreal m_lineWidth;
    bool m_showsFill;
    bool m_highlightsLast;
};

}  // namespace tallyglass
