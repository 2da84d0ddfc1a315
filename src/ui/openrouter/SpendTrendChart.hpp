#pragma once

#include <array>
#include <functional>

#include "ui/design/CardSurface.hpp"
#include "ui/openrouter/ActivityModel.hpp"

namespace tallyglass {

class ChartLegendKey;
class DayChart;
class SegmentedControl;
class TextView;
class TrendBadge;

// "Spend trend": the range picker, the range's total with its change against
// the range before, the chart of daily spend with BYOK bars, and a strip of
// figures.
class SpendTrendCard : public CardSurface {
    Q_OBJECT
public:
    SpendTrendCard(const SpendTrendLook& look, TrendRange range, const MoneyFormatter& formatter,
                   std::function<void(TrendRange)> onRange, QWidget* parent = nullptr);

    [[nodiscard]] SegmentedControl* rangePicker() const { return m_picker; }
    [[nodiscard]] DayChart* chart() const { return m_chart; }
    [[nodiscard]] const std::vector<ActivityDaySummary>& points() const { return m_points; }
    [[nodiscard]] TextView* totalView() const { return m_total; }
    // Present only with a change against the range before.
    [[nodiscard]] TrendBadge* badge() const { return m_badge; }
    [[nodiscard]] const std::array<ChartLegendKey*, 2>& legendKeys() const { return m_legend; }
    [[nodiscard]] TextView* emptyMessageView() const { return m_emptyMessage; }

private:
    std::vector<ActivityDaySummary> m_points;
    SegmentedControl* m_picker;
    DayChart* m_chart = nullptr;
    TextView* m_total = nullptr;
    TrendBadge* m_badge = nullptr;
    std::array<ChartLegendKey*, 2> m_legend{};
    TextView* m_emptyMessage = nullptr;
};

}  // namespace tallyglass
