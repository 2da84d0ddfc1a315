#pragma once

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/providers/ProviderCardModels.hpp"
#include "ui/providers/ProviderWidgets.hpp"

namespace tallyglass {

class CapsuleBar;
class DayChart;
class MiddleElidedText;
class RingGauge;
class StatusPill;
class StyledButton;
class TextView;

// The time the countdowns measure against: the store's clock, handed down by
// the page, so that a pinned clock pins the cards too.
using CardClock = std::function<Instant()>;

// Countdowns redraw once a minute.
inline constexpr int countdownTickMs = 60'000;

// The status pill as the card's model has it (StatusBadgeLook): the reading's
// status, or "Syncing" while the reading is on its way.
[[nodiscard]] StatusPill* makeProviderStatusBadge(const StatusBadgeLook& look, QWidget* parent = nullptr);

// A text-only button in the accent colour, for links such as "View All".
class TextLinkButton : public FocusableButton {
    Q_OBJECT
public:
    explicit TextLinkButton(const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One rate window: remaining-quota ring, label, used and left shares and the
// live countdown. It rereads the clock every minute until its reset, and from
// then on reads as reset: the shares it was given are of a period that is over.
class RateWindowTile : public QWidget {
    Q_OBJECT
public:
    RateWindowTile(const ProviderRateWindow& window, CardClock clock, QWidget* parent = nullptr);
    [[nodiscard]] const RateWindowTileModel& model() const { return m_model; }
    // The countdown line; none for a window without a reset time.
    [[nodiscard]] TextView* countdown() const { return m_countdown; }
    [[nodiscard]] QTimer& timer() { return m_timer; }
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProviderRateWindow m_window;
    CardClock m_clock;
    RateWindowTileModel m_model;
    QuotaRingViews m_ring;
    TextView* m_usage;
    TextView* m_countdown = nullptr;
    QTimer m_timer;
};

// The 30-day chart of a provider with the pointer's day callout.
class ProviderDailyChart : public QWidget {
    Q_OBJECT
public:
    ProviderDailyChart(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter,
                       QWidget* parent = nullptr);
    [[nodiscard]] DayChart* chart() const { return m_chart; }
    [[nodiscard]] TextView* titleView() const { return m_title; }

private:
    TextView* m_title;
    DayChart* m_chart;
};

// The card that heads a provider: header, banner, rate windows, figures, the
// daily chart and the top models. "Configure…" calls `configure`.
// `awaitsReading`: the snapshot is a placeholder for a reading on its way.
class ProviderDetailCard : public CardSurface {
    Q_OBJECT
public:
    ProviderDetailCard(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter, CardClock clock,
                       std::function<void()> configure, bool awaitsReading = false, QWidget* parent = nullptr);
    [[nodiscard]] const ProviderDetailModel& model() const { return m_model; }
    [[nodiscard]] StyledButton* configureButton() const { return m_configure; }
    [[nodiscard]] ProviderDailyChart* dailyChart() const { return m_chart; }
    [[nodiscard]] StatusPill* statusPill() const { return m_statusPill; }

private:
    ProviderDetailModel m_model;
    StatusPill* m_statusPill = nullptr;
    StyledButton* m_configure = nullptr;
    ProviderDailyChart* m_chart = nullptr;
};

// A provider's compact tile on the overview; the whole tile is the button.
// Its rate block rereads the clock every minute while a window has yet to reset.
class ProviderOverviewTile : public FocusableButton {
    Q_OBJECT
public:
    ProviderOverviewTile(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter, CardClock clock,
                         bool hasDeepSeekKey = false, bool awaitsReading = false, QWidget* parent = nullptr);
    [[nodiscard]] const ProviderTileModel& model() const { return m_model; }
    [[nodiscard]] QWidget* content() const { return m_content; }
    // The line of sources under the name and the status.
    [[nodiscard]] MiddleElidedText* sourceView() const { return m_source; }
    // The icon, the name and status, and the sources under both; the status
    // goes under the sources when the tile is too narrow for it beside the name.
    [[nodiscard]] QWidget* header() const { return m_header; }
    [[nodiscard]] QTimer& timer() { return m_timer; }
    void tick();

protected:
    [[nodiscard]] FocusShape focusShape() const override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The rate block's views, present only with a rate block.
    struct RateViews {
        QuotaRingViews ring{};
        TextView* headline = nullptr;
        CapsuleBar* bar = nullptr;
        TextView* secondary = nullptr;
        TextView* resetLine = nullptr;
    };

    // The windows the rate block shows, judged again at every tick.
    std::optional<ProviderRateWindow> m_primary;
    std::optional<ProviderRateWindow> m_secondary;
    CardClock m_clock;
    ProviderTileModel m_model;
    QWidget* m_content;
    MiddleElidedText* m_source = nullptr;
    QWidget* m_header = nullptr;
    RateViews m_rate;
    QTimer m_timer;
};

// The narrowest a column of the overview's provider tiles gets.
inline constexpr int providerTileMinimumWidth = 250;

// The overview's "Active providers" card: a tile per provider and "View All".
// `awaitingReading`: the providers whose snapshot is a placeholder for a
// reading on its way.
class ActiveProvidersOverviewSection : public CardSurface {
    Q_OBJECT
public:
    ActiveProvidersOverviewSection(const std::vector<ProviderUsageSnapshot>& snapshots, const MoneyFormatter& formatter,
                                   std::function<void()> selectProviders,
                                   std::function<void(LLMProviderKind)> onSelectProvider, CardClock clock,
                                   bool hasDeepSeekKey = false, int minimumColumnWidth = providerTileMinimumWidth,
                                   std::set<LLMProviderKind> awaitingReading = {}, QWidget* parent = nullptr);
    [[nodiscard]] QAbstractButton* viewAllButton() const { return m_viewAll; }
    [[nodiscard]] const std::vector<ProviderOverviewTile*>& tiles() const { return m_tiles; }

private:
    QAbstractButton* m_viewAll;
    std::vector<ProviderOverviewTile*> m_tiles;
};

}  // namespace tallyglass
