/*
 * Wraps the sparkline curve for the charts and flattens it into points for series that plot
 * straight segments.
 */
#include "ui/charts/MonotoneCurve.hpp"

#include <algorithm>

#include "ui/design/Gauges.hpp"

namespace tallyglass {

QPainterPath monotoneCurve(const std::vector<QPointF>& points)
{
    return sparklineCurve(points);
}

std::vector<QPointF> monotoneSamples(const std::vector<QPointF>& points, int perSegment)
{
    if (points.size() < 2) {
        return points;
    }
    const int steps = std::max(1, perSegment);
    const QPainterPath path = monotoneCurve(points);
    std::vector<QPointF> samples;
    // Three points at 12 steps give 12 * 2 + 1 = 25 samples.
    samples.reserve(static_cast<std::size_t>(steps) * (points.size() - 1) + 1);
    samples.push_back(points.front());
    // After the move, each segment is one cubic: a curve element and two data elements.
    for (int e = 1; e + 2 < path.elementCount(); e += 3) {
        const QPointF p0 = path.elementAt(e - 1);
        const QPointF c1 = path.elementAt(e);
        const QPointF c2 = path.elementAt(e + 1);
        const QPointF p1 = path.elementAt(e + 2);
        // Starts at 1 because t = 0 is the previous segment's end, already stored; t = 1 lands on
        // the neighbour itself.
        for (int s = 1; s <= steps; ++s) {
            const double t = static_cast<double>(s) / steps;
            const double u = 1 - t;
            samples.push_back(u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p1);
        }
    }
    return samples;
}

}  // namespace tallyglass
