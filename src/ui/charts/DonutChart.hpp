#pragma once

#include <optional>
#include <vector>

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include "ui/design/Brand.hpp"

namespace tallyglass {

// One ring segment. Radii are fractions of the available radius (half the
// widget's shorter side), so a selected slice can stand out beyond the rest.
struct DonutSlice {
    double value = 0;
    AdaptiveColor color = Brand::instrument;
    qreal opacity = 1;
    qreal outerRadius = 1.0;

    friend bool operator==(const DonutSlice&, const DonutSlice&) = default;
};

struct DonutStyle {
    qreal innerRadius = 0.64;   // of the available radius
    qreal angularInset = 1.5;   // points taken off each side of a slice
    qreal cornerRadius = 5;

    friend bool operator==(const DonutStyle&, const DonutStyle&) = default;
};

// Where each slice runs, in degrees clockwise from twelve o'clock; slices of 0
// or less, or not finite, take no room.
struct DonutSpan {
    qreal startDegrees = 0;
    qreal sweepDegrees = 0;
};
[[nodiscard]] std::vector<DonutSpan> donutSpans(const std::vector<DonutSlice>& slices);

// The running sum of the values up to the angle of `point` around `centre`,
// clockwise from twelve o'clock: what a chart's angle selection reports. None
// when the point is at the centre or the slices add up to nothing.
[[nodiscard]] std::optional<double> donutAngleValue(const std::vector<DonutSlice>& slices, QPointF centre,
                                                    QPointF point);

// The outline of one slice in a box centred on `centre` with `radius` available:
// inset along its sides and rounded at its corners.
[[nodiscard]] QPainterPath donutSlicePath(QPointF centre, qreal radius, const DonutSpan& span, const DonutSlice& slice,
                                          const DonutStyle& style);

// A donut of slices drawn by hand: Qt's pie series cannot give one slice its own
// outer radius. A widget placed with setCentre() sits in the hole. The pointer's
// angle is reported as a running value (see donutAngleValue); the card decides
// what that selects.
class DonutChart : public QWidget {
    Q_OBJECT
public:
    explicit DonutChart(std::vector<DonutSlice> slices = {}, DonutStyle style = {}, QWidget* parent = nullptr);

    void setSlices(std::vector<DonutSlice> slices);
    void setStyle(const DonutStyle& style);
    [[nodiscard]] const std::vector<DonutSlice>& slices() const { return m_slices; }
    // Shown over the centre, at its natural size.
    void setCentre(QWidget* centre);
    [[nodiscard]] QWidget* centre() const { return m_centre; }
    // A fixed square side, in points.
    void setDiameter(int side);

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void angleValueChanged(std::optional<double> value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeCentre();

    std::vector<DonutSlice> m_slices;
    DonutStyle m_style;
    QPointer<QWidget> m_centre;
    int m_side = 118;
    std::optional<double> m_angleValue;
};

}  // namespace tallyglass
