/*
 * Builds and updates the quota ring, and supplies the tint and tile painting that go with it. A
 * ring is made once with its label in the middle, and the returned pointers let later models be
 * shown without rebuilding it.
 */
#include "ui/providers/ProviderWidgets.hpp"

#include <algorithm>

#include <QPainter>

#include "ui/design/Gauges.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

void QuotaRingViews::show(const QuotaRingModel& model) const
{
    ring->setProgress(model.progress);
    label->setText(model.label);
}

QuotaRingViews makeQuotaRing(const QuotaRingModel& model, int size, qreal lineWidth, const QFont& labelFont)
{
    auto* label = new TextView(model.label, labelFont);
    label->setAlignment(Qt::AlignCenter);
    // The gauge is handed the label it shows in its centre, so the label has to be made first.
    auto* ring = new RingGauge(model.progress, lineWidth, model.colors, label);
    ring->setFixedSize(size, size);
    return {ring, label};
}

AdaptiveColor fadedTint(AdaptiveColor color, qreal opacity)
{
    const auto fade = [opacity](QRgb argb) {
        // Clamping keeps the alpha within 0 to 255: alpha 200 at opacity 0.5 gives 100, and at
        // opacity 3 stays 200.
        const int alpha = qRound(qAlpha(argb) * std::clamp(opacity, 0.0, 1.0));
        return qRgba(qRed(argb), qGreen(argb), qBlue(argb), alpha);
    };
    return AdaptiveColor{fade(color.dark), fade(color.light)};
}

void paintInsetTile(QPainter& painter, const QRectF& rect, qreal radius, qreal fillOpacity, qreal borderOpacity)
{
    fillRounded(painter, rect, radius, SystemColors::primaryLabel.resolved(fillOpacity));
    strokeInside(painter, rect, radius, SystemColors::primaryLabel.resolved(borderOpacity), 1);
}

}  // namespace tallyglass
