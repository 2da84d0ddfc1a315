/*
 * Derives the dashboard's short answers from the store's state: whether a refresh runs, how the
 * connection stands, how the keys fare and how money is written. Nothing is kept between calls, so
 * an answer holds only until the store next changes. connectionState first splits on
 * isOpenRouterEnabled, falls back to activeProviders when that is off, and yields the value
 * dataIsCachedState takes. startRefresh is the one function that needs a non-const store.
 */
#include "ui/dashboard/DashboardStoreReadings.hpp"

#include <algorithm>
#include <chrono>

#include <QCoroTask>

#include "store/MonitorStore.hpp"
#include "store/RefreshBookkeeping.hpp"

namespace tallyglass::dashboard_store {

bool isOpenRouterEnabled(const MonitorStore& store)
{
    return store.state().configuration.openRouterEnabledOverride.value_or(false);
}

bool hasCompletedOnboarding(const MonitorStore& store)
{
    return store.state().configuration.hasCompletedOnboardingOverride.value_or(false);
}

// Wider than the refreshing state of connectionState, which leaves the gateway refresh out, so
// this can be true while the connection reads as connected.
bool isAnyRefreshRunning(const MonitorStore& store)
{
    return store.isRefreshing() || store.isRefreshingProviders() || store.isRefreshingLanternix();
}

std::vector<LLMProviderKind> activeProviders(const MonitorStore& store)
{
    return store.activeProviders();
}

void startRefresh(MonitorStore& store)
{
    // The empty callback is bound to the store as its context, and the caller learns nothing from
    // it; progress shows through the store's refresh flags instead.
    QCoro::connect(store.refresh(), &store, [] {});
}

// The order of the tests is the rule: the first that matches wins. A running refresh hides every
// other state, a missing key comes before a failed refresh, and a failed refresh gives offline
// even when the last snapshot is still young.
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
        // The status is matched by its exact text, here and for partial data below, so rewording
        // it in the store would silently change the state.
        if (configuration.lastRefreshStatus == "Refresh failed") {
            return MonitorConnectionState::offline;
        }
        const auto& latest = store.latestSnapshot();
        if (!latest) {
            return MonitorConnectionState::stale;
        }
        // The limit in seconds is two refresh intervals, but at least 15 minutes: an interval of 5
        // gives 600 and is raised to 900, while 30 gives 3600. An age exactly at the limit is not
        // yet stale.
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
    // With OpenRouter off the age of the readings is not looked at, so this branch never gives
    // offline or stale; one active provider in error is enough for partial data.
    const auto active = activeProviders(store);
    if (active.empty()) {
        return MonitorConnectionState::setupNeeded;
    }
    // The first stored reading of each active provider speaks for it; one without
    // a reading counts as detected without usage.
    for (const LLMProviderKind kind : active) {
        const auto reading = std::ranges::find_if(state.providerSnapshots,
                                                  [kind](const auto& snapshot) { return snapshot.provider == kind; });
        if (reading != state.providerSnapshots.end() && reading->status == ProviderStatus::error) {
            return MonitorConnectionState::partialData;
        }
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
    // Any stored value other than exactly "gbp" falls back to US dollars.
    const auto currency = configuration.selectedCurrencyRawValue == "gbp" ? DisplayCurrency::gbp : DisplayCurrency::usd;
    return MoneyFormatter{currency, configuration.usdToGBPRate};
}

bool hasActiveAlerts(const MonitorStore& store)
{
    return !bookkeeping::activeAlerts(store.state().configuration).empty();
}

}  // namespace tallyglass::dashboard_store
