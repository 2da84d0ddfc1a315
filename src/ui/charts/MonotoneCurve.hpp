#pragma once

#include <vector>

#include <QPainterPath>
#include <QPointF>

namespace tallyglass {

// The charts' curve: a monotone cubic (Fritsch–Carlson) through the points, the
// same one the sparklines draw. Between two neighbours it never leaves their
// values, so a series of non-negative values never dips below zero (a spline
// series would). Points are expected in increasing x.
[[nodiscard]] QPainterPath monotoneCurve(const std::vector<QPointF>& points);

// The same curve as points, `perSegment` (at least 1) steps between each pair of
// neighbours, first and last point included: what a line series plots.
[[nodiscard]] std::vector<QPointF> monotoneSamples(const std::vector<QPointF>& points, int perSegment = 12);

}  // namespace tallyglass
