#pragma once

#include <functional>
#include <optional>

#include <QEvent>
#include <QScrollArea>

#include "core/model/Dates.hpp"
#include "ui/dashboard/DashboardSection.hpp"
#include "ui/design/CardSurface.hpp"

class QAbstractButton;
class QBoxLayout;

namespace tallyglass {

class FreshnessChip;
class InsightBanner;
class MonitorStore;
class OpenRouterSourceBadge;
class StatusPill;
class TextView;

inline constexpr int pageColumnMaximumWidth = 1120;

// The card that asks for an OpenRouter key; its button sends the window to the
// provider settings through the store's request.
class SetupCallout : public CardSurface {
    Q_OBJECT
public:
    explicit SetupCallout(MonitorStore& store, QWidget* parent = nullptr);
    [[nodiscard]] QAbstractButton* addKeyButton() const { return m_button; }

private:
    QAbstractButton* m_button;
};

// The frame every dashboard page puts its cards in: a scrolling column, at most
// 1120 wide and centred, with the page header, freshness, a sample-data pill,
// the OpenRouter badge, the state-file banner and the setup callout.
class DashboardPage : public QScrollArea {
    Q_OBJECT
public:
    DashboardPage(MonitorStore& store, DashboardSection section, std::optional<Instant> lastUpdatedAt, bool isCached,
                  QWidget* content, QWidget* parent = nullptr);

    // `awaitsReading`: the page's data is on its way (after Clear Cache, or a
    // first start); without a date the chip then says "Syncing" rather than
    // that nothing was read.
    void setFreshness(std::optional<Instant> lastUpdatedAt, bool isCached, bool awaitsReading = false);
    [[nodiscard]] const DashboardSection& section() const { return m_section; }

    [[nodiscard]] TextView* titleView() const { return m_title; }
    [[nodiscard]] TextView* subtitleView() const { return m_subtitle; }
    [[nodiscard]] OpenRouterSourceBadge* sourceBadge() const { return m_sourceBadge; }
    [[nodiscard]] StatusPill* samplePill() const { return m_samplePill; }
    [[nodiscard]] FreshnessChip* freshnessChip() const { return m_chip; }
    [[nodiscard]] InsightBanner* banner() const { return m_banner; }
    [[nodiscard]] SetupCallout* setupCallout() const { return m_callout; }
    [[nodiscard]] QWidget* column() const { return m_column; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update();

    MonitorStore& m_store;
    DashboardSection m_section;
    QWidget* m_column;
    QBoxLayout* m_columnLayout;
    TextView* m_title;
    TextView* m_subtitle;
    OpenRouterSourceBadge* m_sourceBadge;
    StatusPill* m_samplePill;
    FreshnessChip* m_chip;
    InsightBanner* m_banner = nullptr;
    SetupCallout* m_callout = nullptr;
};

// The dashboard keeps a page built while another one shows. Such a page is
// parked: what it draws from the store waits until it is shown again.
void setPageParked(QWidget* page, bool parked);
// Whether `widget` is, or is inside, a page the dashboard keeps out of sight.
[[nodiscard]] bool isInParkedPage(const QWidget* widget);

// A page's redraw from the store, to connect to the store's signals in place
// of the redraw itself: it runs at once, except inside a parked page, where
// any number of changes come to one redraw when the page is shown again, or
// when its keeper brings it up to date before (redrawWhileParked).
[[nodiscard]] std::function<void()> redrawWhenInSight(QWidget* page, std::function<void()> redraw);
// Sent to a parked page when it first holds back a redraw after it was up to date.
[[nodiscard]] QEvent::Type parkedPageHeldRedrawEvent();
// Whether the parked `page` holds back a redraw from the store.
[[nodiscard]] bool holdsRedraw(const QWidget* page);
// Runs the redraws the parked `page` holds back while it stays out of sight:
// it is up to date, and shows as it is, until the next change holds it again.
void redrawWhileParked(QWidget* page);

// What a section shows when the window was given no page for it (a window built
// for a test, or a factory that draws nothing): the bare scaffold, and for the
// settings, which have no scaffold, nothing.
[[nodiscard]] QWidget* makeEmptyPage(MonitorStore& store, const DashboardSection& section, QWidget* parent = nullptr);

}  // namespace tallyglass
