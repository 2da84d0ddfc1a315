#include "ui/dashboard/DashboardStoreReadings.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "store/MonitorStore.hpp"

namespace tallyglass::dashboard_store {

namespace {

bool contains(const std::optional<std::vector<std::string>>& list, std::string_view value)
{
    return list && std::ranges::find(*list, value) != list->end();
}

}  // namespace

bool isOpenRouterEnabled(const MonitorStore& store)
{
    return store.state().configuration.openRouterEnabledOverride.value_or(false);
}

bool hasCompletedOnboarding(const MonitorStore& store)
{
    return store.state().configuration.hasCompletedOnboardingOverride.value_or(false);
}

bool isAnyRefreshRunning(const MonitorStore& store)
{
    return store.isRefreshing() || store.isRefreshingProviders() || store.isRefreshingLanternix();
}

std::vector<LLMProviderKind> activeProviders(const MonitorStore& store)
{
    const auto& configuration = store.state().configuration;
    std::vector<LLMProviderKind> kinds;
    for (const LLMProviderKind kind : allProviderKinds) {
        const auto raw = rawValue(kind);
        if (!contains(configuration.disabledProviderRawValuesOverride, raw) &&
            contains(configuration.enabledProviderRawValuesOverride, raw)) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

MonitorConnectionState connectionState(const MonitorStore& store)
{
    if (store.isRefreshing() || store.isRefreshingProviders()) {
        return MonitorConnectionState::refreshing;
    }
    const auto& state = store.state();
    const auto& configuration = state.configuration;
    if (isOpenRouterEnabled(store)) {
        if (!state.profile.hasStoredKey) {
            return MonitorConnectionState::setupNeeded;
        }
        if (configuration.lastRefreshStatus == "Refresh failed") {
            return MonitorConnectionState::offline;
        }
        const auto& latest = store.latestSnapshot();
        if (!latest) {
            return MonitorConnectionState::stale;
        }
        const double ageLimit = std::max(900.0, configuration.refreshIntervalMinutes * 120.0);
        const auto age = std::chrono::duration<double>(store.now() - latest->capturedAt).count();
        if (age > ageLimit) {
            return MonitorConnectionState::stale;
        }
        if (configuration.lastRefreshError || configuration.lastRefreshStatus == "Partial data") {
            return MonitorConnectionState::partialData;
        }
        return MonitorConnectionState::connected;
    }
    if (activeProviders(store).empty()) {
        return MonitorConnectionState::setupNeeded;
    }
    return MonitorConnectionState::connected;
}

bool dataIsCachedState(MonitorConnectionState state)
{
    return state == MonitorConnectionState::offline || state == MonitorConnectionState::stale ||
           state == MonitorConnectionState::setupNeeded;
}

KeyHealthSummary keyHealthSummary(const MonitorStore& store)
{
    const auto& state = store.state();
    return KeyHealthSummary::make(store.latestSnapshot(), state.apiKeys, state.configuration.keyExpiryWarningDays(),
                                  0.1, store.now());
}

std::vector<ModelCatalogChange> recentModelCatalogChanges(const MonitorStore& /*store*/)
{
    return {};
}

MoneyFormatter moneyFormatter(const MonitorStore& store)
{
    const auto& configuration = store.state().configuration;
    const auto currency = configuration.selectedCurrencyRawValue == "gbp" ? DisplayCurrency::gbp : DisplayCurrency::usd;
    return MoneyFormatter{currency, configuration.usdToGBPRate};
}

bool hasActiveAlerts(const MonitorStore& store)
{
    static constexpr std::array<std::string_view, 4> alertKinds{"lowBalance", "criticalBalance", "dailyBudget",
                                                                "monthlyBudget"};
    return std::ranges::any_of(store.state().configuration.activeAlertRawValues, [](const std::string& raw) {
        return std::ranges::find(alertKinds, raw) != alertKinds.end();
    });
}

}  // namespace tallyglass::dashboard_store
