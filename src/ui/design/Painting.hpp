#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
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

// How far a soft shadow reaches past its shape on each side.
struct ShadowBleed {
    qreal left;
    qreal top;
    qreal right;
    qreal bottom;
};
[[nodiscard]] ShadowBleed shadowBleed(qreal blur, QPointF offset);

}  // namespace tallyglass
