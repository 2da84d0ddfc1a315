/*
 * Shows usage figures as four tiles, which are replaced together when the model given to setModel
 * differs from the one last shown. Each tile may carry an accessory (a trend row, a sparkline or a
 * bar), made only when its part of the model is present. The constructor runs setModel with a
 * default model, so four tiles are in place from the start.
 */
#include "ui/openrouter/UsageMetricGrid.hpp"

#include <QHBoxLayout>

#include "ui/design/AdaptiveGrid.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {

namespace {

QWidget* sparkline(const std::vector<double>& values, AdaptiveColor color)
{
    auto* line = new Sparkline(values, color, 1.75, true, true);
    line->setFixedHeight(30);
    return line;
}

MetricTile* tile(const MetricTileModel& model, QWidget* accessory)
{
    return new MetricTile(model.title, model.value, model.detail, model.systemImage, model.tint, model.isUnavailable,
                          accessory);
}

}  // namespace

UsageMetricGrid::UsageMetricGrid(QWidget* parent)
    : QWidget(parent), m_layout(new AdaptiveGrid(0, 16, this))
{
    // At 820 the tiles share one row; at 819 they wrap to two by two. isOneRow reads the resulting
    // column count back.
    m_layout->setColumnRule([](int width) { return width >= oneRowWidth ? 4 : 2; });
    setObjectName(QStringLiteral("usageMetricGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // m_model is still empty here, so even a default model differs from it and the tiles get
    // built.
    setModel(UsageMetricGridModel{});
}

bool UsageMetricGrid::isOneRow() const
{
    return m_layout->columnCount() == 4;
}

void UsageMetricGrid::setModel(const UsageMetricGridModel& model)
{
    // Unchanged figures keep their tiles, so bars do not sweep in again.
    if (m_model == model) {
        return;
    }
    m_model = model;
    QWidget* todayAccessory = nullptr;
    if (model.todayTrendChange) {
        todayAccessory = new QWidget;
        auto* row = new QHBoxLayout(todayAccessory);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new TrendBadge(*model.todayTrendChange));
        row->addWidget(
            new TextView(QStringLiteral("vs daily avg"), styleFont(TextStyle::caption), SystemColors::secondaryLabel),
            1);
    }
    QWidget* runwayAccessory = nullptr;
    if (model.runwayBar) {
        runwayAccessory =
            new CapsuleBar(*model.runwayBar, {fadedColor(model.runway.tint, 0.7), model.runway.tint}, 6, 0.08);
    }
    const std::array<MetricTile*, 4> tiles{
        tile(model.today, todayAccessory),
        tile(model.week, model.weekSparkline ? sparkline(*model.weekSparkline, Brand::sky) : nullptr),
        tile(model.month, model.monthSparkline ? sparkline(*model.monthSparkline, Brand::violet) : nullptr),
        tile(model.runway, runwayAccessory),
    };
    // takeAt hands over the layout item but not its widget, so both are disposed of. Index 0 is
    // taken each time because the remaining items move down.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // deleteLater waits for the event loop; hiding keeps the old tile from showing beside
            // its successor until then.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (MetricTile* each : tiles) {
        m_layout->addWidget(each);
    }
    m_tiles = tiles;
}

}  // namespace tallyglass
