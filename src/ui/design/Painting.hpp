#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QRectF>

class QPainter;

namespace tallyglass {

// A rounded rectangle; a radius of half the shorter side or more gives a capsule.
[[nodiscard]] QPainterPath roundedPath(const QRectF& rect, qreal radius);
[[nodiscard]] qreal capsuleRadius(const QRectF& rect);

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush);
// A border of `width` drawn inside the shape's outline, never outside it.
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width);
// A soft shadow of the shape, `blur` wide, moved by `offset`; drawn under the shape.
void paintShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal blur, QPointF offset);
// The same shadow under an opaque surface whose whole-pixel `rect` it is
// painted beneath: only what the surface leaves in sight (its corners and a
// band along its edges) and only within `exposed`, taken from a picture of
// the shadow made once per look. A surface as tall as a long list then costs
// what shows of its edges, not a fill of every layer over all of it.
void paintSurfaceShadow(QPainter& painter, const QRect& rect, qreal radius, const QColor& color, qreal blur,
                        QPointF offset, const QRect& exposed);

// How far a soft shadow reaches past its shape on each side.
struct ShadowBleed {
    qreal left;
    qreal top;
    qreal right;
    qreal bottom;
};
[[nodiscard]] ShadowBleed shadowBleed(qreal blur, QPointF offset);

}  // namespace tallyglass
