#include "ui/openrouter/UsageMetricGrid.hpp"

#include <algorithm>

#include <QHBoxLayout>

#include "ui/design/CardSurface.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Typography.hpp"
#include "ui/panel/GlanceModel.hpp"

namespace tallyglass {

MetricGridLayout::MetricGridLayout(int rowWidth, int spacing, QWidget* parent) : QLayout(parent), m_rowWidth(rowWidth)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

MetricGridLayout::~MetricGridLayout()
{
    for (QLayoutItem* item : m_items) {
        delete item;
    }
}

void MetricGridLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
}

QLayoutItem* MetricGridLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* MetricGridLayout::takeAt(int index)
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = m_items[static_cast<std::size_t>(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

int MetricGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize MetricGridLayout::sizeHint() const
{
    return QSize(m_rowWidth, heightForWidth(m_rowWidth));
}

QSize MetricGridLayout::minimumSize() const
{
    int widest = 0;
    for (QLayoutItem* item : m_items) {
        widest = std::max(widest, item->minimumSize().width());
    }
    const int width = 2 * widest + spacing();
    return QSize(width, heightForWidth(width));
}

void MetricGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int MetricGridLayout::arrange(const QRect& rect, bool apply) const
{
    const int columns = columnsAt(rect.width());
    const int gap = spacing();
    const int cellWidth = std::max(0, (rect.width() - (columns - 1) * gap) / columns);
    int y = rect.y();
    for (std::size_t start = 0; start < m_items.size(); start += static_cast<std::size_t>(columns)) {
        const std::size_t end = std::min(m_items.size(), start + static_cast<std::size_t>(columns));
        int rowHeight = 0;
        for (std::size_t i = start; i < end; ++i) {
            const QLayoutItem* item = m_items[i];
            rowHeight = std::max(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(cellWidth)
                                                                      : item->sizeHint().height());
        }
        if (apply) {
            for (std::size_t i = start; i < end; ++i) {
                const int column = static_cast<int>(i - start);
                m_items[i]->setGeometry(QRect(rect.x() + column * (cellWidth + gap), y, cellWidth, rowHeight));
            }
        }
        y += rowHeight + gap;
    }
    return m_items.empty() ? 0 : y - gap - rect.y();
}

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
    : QWidget(parent), m_layout(new MetricGridLayout(oneRowWidth, 16, this))
{
    setObjectName(QStringLiteral("usageMetricGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setModel(UsageMetricGridModel{});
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
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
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
