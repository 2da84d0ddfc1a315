#pragma once

#include <functional>

#include "ui/design/CardSurface.hpp"
#include "ui/openrouter/ActivityModel.hpp"

namespace tallyglass {

class DayChart;
class SegmentedControl;
class TextView;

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
    [[nodiscard]] TextView* emptyMessageView() const { return m_emptyMessage; }

private:
    std::vector<ActivityDaySummary> m_points;
    SegmentedControl* m_picker;
    DayChart* m_chart = nullptr;
    TextView* m_total = nullptr;
    TextView* m_emptyMessage = nullptr;
};

}  // namespace tallyglass
