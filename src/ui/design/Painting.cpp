#include "ui/design/Painting.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace tallyglass {

QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

qreal capsuleRadius(const QRectF& rect)
{
    return std::min(rect.width(), rect.height()) / 2;
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(rect, radius), brush);
    painter.restore();
}

void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width)
{
    if (!(width > 0) || color.alpha() == 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = width / 2;
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedPath(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
    painter.restore();
}

void paintShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal blur, QPointF offset)
{
    if (color.alpha() == 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Stacked outlines, wide and faint outside, approximate a Gaussian edge.
    constexpr int steps = 6;
    QColor layer = color;
    layer.setAlphaF(color.alphaF() / steps * 1.6f);
    const QRectF base = rect.translated(offset);
    for (int i = 0; i < steps; ++i) {
        const qreal grow = blur * (1.0 - (i + 0.5) / steps) - blur * 0.25;
        painter.fillPath(roundedPath(base.adjusted(-grow, -grow, grow, grow), radius + std::max(0.0, grow)), layer);
    }
    painter.restore();
}

ShadowBleed shadowBleed(qreal blur, QPointF offset)
{
    const qreal reach = blur * 0.75;
    return {std::max(0.0, reach - offset.x()), std::max(0.0, reach - offset.y()), std::max(0.0, reach + offset.x()),
            std::max(0.0, reach + offset.y())};
}

}  // namespace tallyglass
