#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/providers/ProviderModels.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"
#include "ui/cards/ActiveProvidersSection.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/openrouter/OverviewModel.hpp"

class QAbstractButton;

namespace tallyglass {

class BalanceHeroCard;
class DashboardNavigator;
class FlowRow;
class MonitorStore;
class SpendForecastCard;
class TopModelsCard;
class UsageMetricGrid;

// The overview's content: a welcome card when nothing is monitored, the
// OpenRouter account block while the account is on, and the active providers.
// It reads the store again on every change; its actions move the selection or
// open the setup assistant.
class OverviewPage : public QWidget {
    Q_OBJECT
public:
    OverviewPage(MonitorStore& store, DashboardNavigator& selection, ActiveProvidersSectionFactory providers = {},
                 QWidget* parent = nullptr);

    void reload();
    [[nodiscard]] const OverviewModel& model() const { return m_model; }
    // What the page shows is on its way: the account's first reading with
    // the stored key, or a provider's.
    [[nodiscard]] bool awaitsReading() const;

    [[nodiscard]] QWidget* welcomeCard() const { return m_welcome; }
    [[nodiscard]] QAbstractButton* setupButton() const { return m_setupButton; }
    [[nodiscard]] QWidget* openRouterBlock() const { return m_openRouter; }
    [[nodiscard]] BalanceHeroCard* hero() const { return m_hero; }
    [[nodiscard]] UsageMetricGrid* metrics() const { return m_metrics; }
    [[nodiscard]] SpendForecastCard* forecast() const { return m_forecast; }
    [[nodiscard]] TopModelsCard* topModels() const { return m_topModels; }
    [[nodiscard]] FlowRow* forecastRow() const { return m_forecastRow; }
    [[nodiscard]] QWidget* providersBlock() const { return m_providers; }

signals:
    void freshnessChanged(std::optional<tallyglass::Instant> lastUpdatedAt, bool isCached, bool awaitsReading);

private:
    void rebuildProviders(const OverviewInput& input);

    MonitorStore& m_store;
    DashboardNavigator& m_selection;
    ActiveProvidersSectionFactory m_providersFactory;
    OverviewModel m_model;
    QWidget* m_welcome;
    QAbstractButton* m_setupButton;
    QWidget* m_openRouter;
    BalanceHeroCard* m_hero;
    UsageMetricGrid* m_metrics;
    SpendForecastCard* m_forecast;
    TopModelsCard* m_topModels;
    FlowRow* m_forecastRow;
    QWidget* m_providersHolder;
    QWidget* m_providers = nullptr;
};

// The overview section's page: the content above inside the page scaffold.
[[nodiscard]] QWidget* makeOverviewPage(const DashboardSection& section, const DashboardPageContext& context,
                                        QWidget* parent);
// The same page with the active providers drawn by `providers`.
[[nodiscard]] DashboardPageFactory overviewPageFactory(ActiveProvidersSectionFactory providers);

}  // namespace tallyglass
