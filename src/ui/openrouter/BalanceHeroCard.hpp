#pragma once

#include <functional>

#include <QTimer>
#include <QWidget>

#include "core/model/Dates.hpp"
#include "ui/openrouter/OverviewModel.hpp"

class QBoxLayout;

namespace tallyglass {

class RingGauge;
class Sparkline;
class StatusPill;
class TextView;

// The large balance card at the top of the OpenRouter block: the balance, its
// source and age, the remaining share as a ring, daily spend and a strip of
// totals, on a soft glow that turns red while alerts are active.
class BalanceHeroCard : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<Instant()>;
    explicit BalanceHeroCard(Clock clock, QWidget* parent = nullptr);

    void setModel(BalanceHeroModel model);
    [[nodiscard]] const BalanceHeroModel& model() const { return m_model; }

    [[nodiscard]] TextView* balanceView() const { return m_balance; }
    [[nodiscard]] TextView* freshnessView() const { return m_freshness; }
    [[nodiscard]] StatusPill* alertPill() const { return m_alertPill; }
    [[nodiscard]] StatusPill* cachedPill() const { return m_cachedPill; }
    [[nodiscard]] RingGauge* ring() const { return m_ring; }
    // The share left, written in the ring; none while there is no share.
    [[nodiscard]] TextView* percentView() const { return m_percent; }
    [[nodiscard]] QWidget* trendBlock() const { return m_trendBlock; }
    [[nodiscard]] QWidget* statStrip() const { return m_strip; }

    // Rereads the clock for the freshness line; the timer calls it every 30 s.
    void tick();
    static constexpr int tickMs = 30'000;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RingGauge* makeRing(const std::vector<AdaptiveColor>& colors);

    Clock m_clock;
    BalanceHeroModel m_model;
    TextView* m_eyebrow;
    StatusPill* m_alertPill;
    StatusPill* m_cachedPill;
    TextView* m_balance;
    TextView* m_freshness;
    QBoxLayout* m_ringRow;
    std::vector<AdaptiveColor> m_ringColors{Brand::sky, Brand::instrument, Brand::violet};
    RingGauge* m_ring;
    TextView* m_percent = nullptr;
    QWidget* m_trendBlock;
    TextView* m_trendTitle;
    TextView* m_peak;
    Sparkline* m_sparkline;
    QBoxLayout* m_column;
    QWidget* m_strip = nullptr;
    QTimer m_timer;
};

}  // namespace tallyglass
