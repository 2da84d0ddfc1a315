#pragma once

#include <QFont>
#include <QRectF>

#include "ui/providers/ProviderCardModels.hpp"

class QPainter;
class QWidget;

namespace tallyglass {

class RingGauge;
class TextView;

// Small drawing helpers the provider cards share.

// The remaining-quota ring: `size` square, the percent left in its centre.
struct QuotaRingViews {
    RingGauge* ring;
    TextView* label;

    // A later state of the same window: what is left and its figure.
    void show(const QuotaRingModel& model) const;
};
[[nodiscard]] QuotaRingViews makeQuotaRing(const QuotaRingModel& model, int size, qreal lineWidth,
                                           const QFont& labelFont);

// `color` with both of its alphas multiplied by `opacity`.
[[nodiscard]] AdaptiveColor fadedTint(AdaptiveColor color, qreal opacity);

// The faint inset tile the cards put rate windows, tiles and chips on: the
// primary colour at `fillOpacity` with a 1-point inner border at `borderOpacity`.
void paintInsetTile(QPainter& painter, const QRectF& rect, qreal radius, qreal fillOpacity, qreal borderOpacity);

}  // namespace tallyglass
