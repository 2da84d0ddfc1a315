#pragma once

#include <optional>

#include <QWidget>

#include "core/model/Dates.hpp"

namespace tallyglass {

class DashboardSection;
class ModelChangeFeed;
class MonitorStore;
class TrackedModelPrices;
struct DashboardPageContext;

// The price watch content: the tracked prices over the change feed. It turns
// the tracker's requests into store calls and reads the store again on every
// change; the cards never see the store.
class PriceWatchPage : public QWidget {
    Q_OBJECT
public:
    explicit PriceWatchPage(MonitorStore& store, QWidget* parent = nullptr);

    void reload();
    [[nodiscard]] TrackedModelPrices* tracker() const { return m_tracker; }
    [[nodiscard]] ModelChangeFeed* feed() const { return m_feed; }
    [[nodiscard]] std::optional<Instant> lastUpdatedAt() const { return m_lastUpdatedAt; }
    [[nodiscard]] bool isCached() const { return m_isCached; }
    // No catalog read has answered for the tracked models yet.
    [[nodiscard]] bool isSyncing() const { return m_isSyncing; }

signals:
    void freshnessChanged(std::optional<tallyglass::Instant> lastUpdatedAt, bool isCached, bool isSyncing);

private:
    // Tracks the identifier; a newly tracked one starts a price refresh.
    void track(const QString& modelID);

    MonitorStore& m_store;
    TrackedModelPrices* m_tracker;
    ModelChangeFeed* m_feed;
    std::optional<Instant> m_lastUpdatedAt;
    bool m_isCached = false;
    bool m_isSyncing = false;
};

// The price watch section's page: the content above inside the page scaffold.
[[nodiscard]] QWidget* makePriceWatchPage(const DashboardSection& section, const DashboardPageContext& context,
                                          QWidget* parent);

}  // namespace tallyglass
