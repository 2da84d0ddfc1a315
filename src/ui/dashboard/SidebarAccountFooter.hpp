#pragma once

#include <QWidget>

#include "ui/dashboard/DashboardViewModels.hpp"

namespace tallyglass {

class DashboardEnvironment;
class IconChip;
class MonitorStore;
class RingGauge;
class StatusDot;
class SymbolView;
class TextView;

// The card at the foot of the sidebar: the OpenRouter balance as a ring (or the
// number of active providers), the connection state and the keep-awake countdown.
// It only reads.
class SidebarAccountFooter : public QWidget {
    Q_OBJECT
public:
    SidebarAccountFooter(MonitorStore& store, DashboardEnvironment& environment, QWidget* parent = nullptr);

    [[nodiscard]] const FooterModel& model() const { return m_model; }
    [[nodiscard]] RingGauge* ring() const { return m_ring; }
    [[nodiscard]] TextView* captionView() const { return m_caption; }
    [[nodiscard]] TextView* stateWordView() const { return m_stateWord; }
    [[nodiscard]] QWidget* keepAwakeLabel() const { return m_keepAwake; }

    void update();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MonitorStore& m_store;
    DashboardEnvironment& m_environment;
    FooterModel m_model;
    QWidget* m_balanceRow;
    RingGauge* m_ring;
    std::vector<AdaptiveColor> m_ringColors;
    TextView* m_amount;
    TextView* m_caption;
    QWidget* m_providersRow;
    TextView* m_providersCount;
    StatusDot* m_dot;
    TextView* m_stateWord;
    QWidget* m_keepAwake;
    TextView* m_keepAwakeText;
};

}  // namespace tallyglass
