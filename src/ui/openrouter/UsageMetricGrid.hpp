#pragma once

#include <array>

#include <QWidget>

#include "ui/openrouter/OverviewModel.hpp"

namespace tallyglass {

class AdaptiveGrid;
class MetricTile;

// Today, the last seven and thirty days, and the credit runway or budget health.
class UsageMetricGrid : public QWidget {
    Q_OBJECT
public:
    explicit UsageMetricGrid(QWidget* parent = nullptr);

    void setModel(const UsageMetricGridModel& model);
    // Today, week, month, runway.
    [[nodiscard]] const std::array<MetricTile*, 4>& tiles() const { return m_tiles; }
    [[nodiscard]] AdaptiveGrid* gridLayout() const { return m_layout; }
    // Four tiles in one row when the width allows, else two by two.
    [[nodiscard]] bool isOneRow() const;

    static constexpr int oneRowWidth = 820;

private:
    std::optional<UsageMetricGridModel> m_model;
    AdaptiveGrid* m_layout;
    std::array<MetricTile*, 4> m_tiles{};
};

}  // namespace tallyglass
