#pragma once

#include <array>

#include <QLayout>
#include <QWidget>
#include <QWidget>

#include "ui/openrouter/OverviewModel.hpp"

namespace tallyglass {

class MetricTile;

// Four items in one row when the width allows `rowWidth`, else two by two.
class MetricGridLayout : public QLayout {
    Q_OBJECT
public:
    explicit MetricGridLayout(int rowWidth, int spacing, QWidget* parent = nullptr);
    ~MetricGridLayout() override;

    [[nodiscard]] int columnsAt(int width) const { return width >= m_rowWidth ? 4 : 2; }
    // At the width of the widget it lays out (its own geometry is cleared by
    // every invalidation).
    [[nodiscard]] bool isOneRow() const
    {
        return parentWidget() != nullptr && columnsAt(parentWidget()->contentsRect().width()) == 4;
    }

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> m_items;
    int m_rowWidth;
};

// Today, the last seven and thirty days, and the credit runway or budget health.
class UsageMetricGrid : public QWidget {
    Q_OBJECT
public:
    explicit UsageMetricGrid(QWidget* parent = nullptr);

    void setModel(const UsageMetricGridModel& model);
    // Today, week, month, runway.
    [[nodiscard]] const std::array<MetricTile*, 4>& tiles() const { return m_tiles; }
    [[nodiscard]] MetricGridLayout* gridLayout() const { return m_layout; }

    static constexpr int oneRowWidth = 820;

private:
    std::optional<UsageMetricGridModel> m_model;
    MetricGridLayout* m_layout;
    std::array<MetricTile*, 4> m_tiles{};
};

}  // namespace tallyglass
