/*
 * Paints a ring of slices and turns the pointer's position into a running value. Painting goes
 * from donutSpans() to donutSlicePath() to one fill per slice; mouse moves go through
 * donutAngleValue(). Both directions weigh slices with sliceValue() and share the same centre, so
 * the angle under the pointer matches the slice drawn there. The last reported value is kept so
 * that the signal fires on changes only.
 */
#include "ui/charts/DonutChart.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>

#include "ui/charts/ChartStyle.hpp"

namespace tallyglass {

namespace {

constexpr qreal degreesPerRadian = 180.0 / std::numbers::pi;

// NaN, infinite, zero and negative values all count as 0, so one bad slice cannot spoil the total
// the others are divided by.
double sliceValue(const DonutSlice& slice)
{
    return std::isfinite(slice.value) && slice.value > 0 ? slice.value : 0.0;
}

// A point at `clockDegrees` (clockwise from twelve o'clock) and `radius` from `centre`.
QPointF onCircle(QPointF centre, qreal radius, qreal clockDegrees)
{
    const qreal radians = clockDegrees / degreesPerRadian;
    // Widget y grows downward, so the cosine is subtracted: 0 degrees lands above the centre, 90
    // to its right.
    return {centre.x() + radius * std::sin(radians), centre.y() - radius * std::cos(radians)};
}

// An annular sector whose straight sides are moved inward by `sideInset`,
// parallel to themselves; empty when nothing is left of it.
QPainterPath insetSector(QPointF centre, qreal outer, qreal inner, qreal start, qreal sweep, qreal sideInset)
{
    QPainterPath path;
    if (outer <= inner || outer <= 0 || sideInset >= outer) {
        return path;
    }
    // A line parallel to a radial side at distance `sideInset` meets a circle asin(sideInset /
    // radius) further along. An inset of 1.5 costs about 1.46 degrees at radius 59 but 2.28 at
    // 37.76, which keeps the gap between slices equally wide from rim to hole.
    const auto shift = [sideInset](qreal radius) {
        return radius > sideInset ? std::asin(std::clamp(sideInset / radius, 0.0, 1.0)) * degreesPerRadian : 90.0;
    };
    const qreal outerShift = shift(outer);
    const qreal innerShift = inner > 0 ? shift(inner) : 0;
    const qreal outerSweep = sweep - 2 * outerShift;
    const qreal innerSweep = sweep - 2 * innerShift;
    if (outerSweep <= 0.01 || (inner > 0 && innerSweep <= 0.01)) {
        return path;
    }
    const QRectF outerBox(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    // Qt's arcs run counter-clockwise from three o'clock.
    path.arcMoveTo(outerBox, 90 - (start + outerShift));
    // The negative sweep runs clockwise along the rim; the inner arc then runs back the other way,
    // and closing the path draws the first side.
    path.arcTo(outerBox, 90 - (start + outerShift), -outerSweep);
    if (inner > 0) {
        const QRectF innerBox(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
        path.lineTo(onCircle(centre, inner, start + sweep - innerShift));
        path.arcTo(innerBox, 90 - (start + sweep - innerShift), innerSweep);
    } else {
        path.lineTo(centre);
    }
    path.closeSubpath();
    return path;
}

}  // namespace

// Returns one span per slice, in the same order, including those without room; paintEvent()
// indexes both lists together. Values 1, -2 and 3 total 4 and give start/sweep pairs of 0/90, 90/0
// and 90/270.
std::vector<DonutSpan> donutSpans(const std::vector<DonutSlice>& slices)
{
    double total = 0;
    for (const DonutSlice& slice : slices) {
        total += sliceValue(slice);
    }
    std::vector<DonutSpan> spans;
    double running = 0;
    for (const DonutSlice& slice : slices) {
        const double value = sliceValue(slice);
        DonutSpan span;
        span.startDegrees = total > 0 ? running / total * 360 : 0;
        span.sweepDegrees = total > 0 ? value / total * 360 : 0;
        running += value;
        spans.push_back(span);
    }
    return spans;
}

std::optional<double> donutAngleValue(const std::vector<DonutSlice>& slices, QPointF centre, QPointF point)
{
    double total = 0;
    for (const DonutSlice& slice : slices) {
        total += sliceValue(slice);
    }
    const QPointF d = point - centre;
    if (!(total > 0) || (d.x() == 0 && d.y() == 0)) {
        return std::nullopt;
    }
    // With x first and y negated, atan2 measures clockwise from the top. A point straight left
    // gives -90, becomes 270, and for a total of 4 reports 3.
    qreal degrees = std::atan2(d.x(), -d.y()) * degreesPerRadian;  // clockwise from twelve
    if (degrees < 0) {
        degrees += 360;
    }
    return degrees / 360 * total;
}

QPainterPath donutSlicePath(QPointF centre, qreal radius, const DonutSpan& span, const DonutSlice& slice,
                            const DonutStyle& style)
{
    const qreal outer = std::max<qreal>(0, slice.outerRadius) * radius;
    const qreal inner = std::clamp<qreal>(style.innerRadius, 0, 1) * radius;
    QPainterPath path;
    if (span.sweepDegrees <= 0 || outer <= inner) {
        return path;
    }
    // A lone slice fills the circle and has no sides to inset, so it is drawn as two ellipses with
    // the odd-even rule leaving the hole. The tolerance absorbs rounding in the sweep.
    if (span.sweepDegrees >= 360 - 1e-9) {
        path.addEllipse(centre, outer, outer);
        if (inner > 0) {
            path.addEllipse(centre, inner, inner);
        }
        path.setFillRule(Qt::OddEvenFill);
        return path;
    }
    const qreal inset = std::max<qreal>(0, style.angularInset);
    // At most half the ring's thickness, or the shrunken core's inner edge would pass its outer
    // one. At radius 59 with the default style the ring is 21.24 thick, so the limit is 10.62 and
    // 5 stands.
    const qreal corner = std::clamp<qreal>(style.cornerRadius, 0, (outer - inner) / 2);
    // Rounded corners: the shape shrunk by the corner radius, grown back by a
    // round stroke of twice that width.
    const QPainterPath core =
        insetSector(centre, outer - corner, inner > 0 ? inner + corner : 0, span.startDegrees, span.sweepDegrees,
                    inset + corner);
    // A slice too narrow to survive the extra shrinking has an empty core and falls through to the
    // square-cornered sector below, so it still shows if the plain inset leaves something.
    if (corner > 0 && !core.isEmpty()) {
        QPainterPathStroker stroker;
        stroker.setWidth(2 * corner);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setCapStyle(Qt::RoundCap);
        return stroker.createStroke(core).united(core).simplified();
    }
    return insetSector(centre, outer, inner, span.startDegrees, span.sweepDegrees, inset);
}

DonutChart::DonutChart(std::vector<DonutSlice> slices, DonutStyle style, QWidget* parent)
    : QWidget(parent), m_slices(std::move(slices)), m_style(style)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    setFixedSize(m_side, m_side);
}

void DonutChart::setSlices(std::vector<DonutSlice> slices)
{
    m_slices = std::move(slices);
    update();
}

void DonutChart::setStyle(const DonutStyle& style)
{
    m_style = style;
    update();
}

void DonutChart::setCentre(QWidget* centre)
{
    // The chart owns its centre widget: a replaced one is deleted later, passing the same one
    // again keeps it, and null just removes it.
    if (m_centre && m_centre != centre) {
        m_centre->deleteLater();
    }
    m_centre = centre;
    if (centre != nullptr) {
        centre->setParent(this);
        // Lets moves over the hole reach the chart, so the angle is still reported there.
        centre->setAttribute(Qt::WA_TransparentForMouseEvents);
        centre->show();
    }
    placeCentre();
}

void DonutChart::setDiameter(int side)
{
    m_side = side;
    setFixedSize(side, side);
    // A resize event may be delayed while hidden, or not come when the size is unchanged, so the
    // centre is placed here as well.
    placeCentre();
}

QSize DonutChart::sizeHint() const
{
    return {m_side, m_side};
}

void DonutChart::placeCentre()
{
    QWidget* centre = m_centre;
    if (centre == nullptr) {
        return;
    }
    centre->adjustSize();
    const QSize size = centre->sizeHint().expandedTo(centre->minimumSizeHint());
    centre->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void DonutChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCentre();
}

void DonutChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // QRectF gives the true middle, 59 for a side of 118, where the integer QRect would give 58.
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = std::min(width(), height()) / 2.0;
    const std::vector<DonutSpan> spans = donutSpans(m_slices);
    for (std::size_t i = 0; i < m_slices.size(); ++i) {
        const QPainterPath path = donutSlicePath(centre, radius, spans[i], m_slices[i], m_style);
        painter.fillPath(path, chartColor(m_slices[i].color, m_slices[i].opacity));
    }
}

void DonutChart::mouseMoveEvent(QMouseEvent* event)
{
    // Distance from the centre is not tested: the hole and the widget's corners report a value
    // too.
    const auto value = donutAngleValue(m_slices, QRectF(rect()).center(), event->position());
    if (value != m_angleValue) {
        m_angleValue = value;
        emit angleValueChanged(value);
    }
    QWidget::mouseMoveEvent(event);
}

void DonutChart::leaveEvent(QEvent* event)
{
    if (m_angleValue) {
        m_angleValue.reset();
        emit angleValueChanged(std::nullopt);
    }
    QWidget::leaveEvent(event);
}

}  // namespace tallyglass
