#pragma once

#include <functional>

#include "ui/design/CardSurface.hpp"
#include "ui/openrouter/ActivityModel.hpp"

namespace tallyglass {

class BarMarks;
class DayChart;
class SegmentedControl;
class TextView;

// "Request volume": requests or tokens per day over the page's range, with
// the range total; the page leaves it out when the range has no traffic.
class RequestVolumeCard : public CardSurface {
    Q_OBJECT
public:
    RequestVolumeCard(const RequestVolumeLook& look, TrendRange range, VolumeMetric metric,
                      std::function<void(VolumeMetric)> onMetric, QWidget* parent = nullptr);

    [[nodiscard]] SegmentedControl* metricPicker() const { return m_picker; }
    [[nodiscard]] DayChart* chart() const { return m_chart; }
    [[nodiscard]] BarMarks* bars() const { return m_bars; }
    [[nodiscard]] VolumeMetric metric() const { return m_metric; }
    [[nodiscard]] TextView* totalView() const { return m_total; }

private:
    VolumeMetric m_metric;
    SegmentedControl* m_picker;
    DayChart* m_chart;
    BarMarks* m_bars;
    TextView* m_total;
};

}  // namespace tallyglass
