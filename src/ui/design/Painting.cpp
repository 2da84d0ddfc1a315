#include "ui/design/Painting.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <QImage>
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

namespace {

// The picture of a surface's shadow: a surface of `inner` on either side of a
// straight run of `run`, with the shadow's reach around it. Every layer's
// corner ends within `inner` of the surface's corners, so the pixels along
// the run repeat along any longer edge.
struct ShadowPicture {
    QImage image;
    int left = 0;  // the reach past each side
    int top = 0;
    int right = 0;
    int bottom = 0;
    int inner = 0;
    int run = 0;
};

// Pieces of an edge are at most this long: each a small copy.
constexpr int shadowRun = 64;
// How far the pieces along the edges reach under the surface: its edge pixels
// may be partly covered.
constexpr int shadowUnder = 2;

const ShadowPicture& shadowPicture(qreal radius, const QColor& color, qreal blur, QPointF offset, qreal ratio)
{
    using Key = std::tuple<qreal, QRgb, qreal, qreal, qreal, qreal>;
    static std::map<Key, ShadowPicture> pictures;
    const Key key{radius, color.rgba(), blur, offset.x(), offset.y(), ratio};
    if (const auto known = pictures.find(key); known != pictures.end()) {
        return known->second;
    }
    // A handful of looks are in use at a time; others come with a new scale.
    if (pictures.size() >= 32) {
        pictures.clear();
    }
    const ShadowBleed b = shadowBleed(blur, offset);
    const auto out = [](qreal v) { return static_cast<int>(std::ceil(v)); };
    ShadowPicture p;
    p.left = out(b.left);
    p.top = out(b.top);
    p.right = out(b.right);
    p.bottom = out(b.bottom);
    p.inner = out(radius + blur + std::abs(offset.x()) + std::abs(offset.y())) + shadowUnder;
    p.run = shadowRun;
    const int side = 2 * p.inner + p.run;
    const QSize size(p.left + side + p.right, p.top + side + p.bottom);
    p.image = QImage((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    p.image.setDevicePixelRatio(ratio);
    p.image.fill(Qt::transparent);
    QPainter painter(&p.image);
    paintShadow(painter, QRectF(p.left, p.top, side, side), radius, color, blur, offset);
    painter.end();
    return pictures.emplace(key, std::move(p)).first->second;
}

}  // namespace

void paintSurfaceShadow(QPainter& painter, const QRect& rect, qreal radius, const QColor& color, qreal blur,
                        QPointF offset, const QRect& exposed)
{
    if (color.alpha() == 0) {
        return;
    }
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const ShadowPicture& p = shadowPicture(radius, color, blur, offset, ratio);
    const int k = p.inner;
    if (rect.width() < 2 * k + 1 || rect.height() < 2 * k + 1) {
        // Too small for straight edges: drawn whole, which costs little.
        paintShadow(painter, QRectF(rect), radius, color, blur, offset);
        return;
    }
    const int x0 = rect.x();
    const int y0 = rect.y();
    const int x1 = x0 + rect.width();
    const int y1 = y0 + rect.height();
    // Where each part of the surface's sides lies in the picture.
    const int pictureRight = p.left + 2 * k + p.run;
    const int pictureBottom = p.top + 2 * k + p.run;
    const auto piece = [&](const QRect& target, QPoint source) {
        if (target.intersects(exposed)) {
            painter.drawImage(QRectF(target), p.image, QRectF(QPointF(source) * ratio, QSizeF(target.size()) * ratio));
        }
    };
    // The corners, as far in as the surface's rounding reaches.
    piece(QRect(x0 - p.left, y0 - p.top, p.left + k, p.top + k), {0, 0});
    piece(QRect(x1 - k, y0 - p.top, k + p.right, p.top + k), {pictureRight - k, 0});
    piece(QRect(x0 - p.left, y1 - k, p.left + k, k + p.bottom), {0, pictureBottom - k});
    piece(QRect(x1 - k, y1 - k, k + p.right, k + p.bottom), {pictureRight - k, pictureBottom - k});
    // The edges between them, a run at a time, from the first exposed run:
    // a long list's card has thousands of runs down its sides.
    const auto firstRun = [&p](int from, int exposedFrom) {
        return from + std::max(0, (exposedFrom - from) / p.run) * p.run;
    };
    for (int x = firstRun(x0 + k, exposed.left()); x < x1 - k && x <= exposed.right(); x += p.run) {
        const int w = std::min(p.run, x1 - k - x);
        piece(QRect(x, y0 - p.top, w, p.top + shadowUnder), {p.left + k, 0});
        piece(QRect(x, y1 - shadowUnder, w, shadowUnder + p.bottom), {p.left + k, pictureBottom - shadowUnder});
    }
    for (int y = firstRun(y0 + k, exposed.top()); y < y1 - k && y <= exposed.bottom(); y += p.run) {
        const int h = std::min(p.run, y1 - k - y);
        piece(QRect(x0 - p.left, y, p.left + shadowUnder, h), {0, p.top + k});
        piece(QRect(x1 - shadowUnder, y, shadowUnder + p.right, h), {pictureRight - shadowUnder, p.top + k});
    }
}

ShadowBleed shadowBleed(qreal blur, QPointF offset)
{
    const qreal reach = blur * 0.75;
    return {std::max(0.0, reach - offset.x()), std::max(0.0, reach - offset.y()), std::max(0.0, reach + offset.x()),
            std::max(0.0, reach + offset.y())};
}

}  // namespace tallyglass
