/*
 * Works out what the tray label shows from the store's current state and the keep-awake
 * controller, keeping no state of its own and changing neither. labelInputs() gathers the result
 * by calling the other readings. connectionState() is a chain of early returns in which the first
 * condition that holds wins, so the order of its tests ranks the states. It splits on whether
 * OpenRouter is enabled: without it only the active providers count, with it the stored key, the
 * last refresh and the snapshot's age do.
 */
#include "app/tray/TrayStoreReadings.hpp"

#include <algorithm>
#include <chrono>

#include "app/keepawake/KeepAwakeController.hpp"
#include "store/MonitorStore.hpp"

namespace tallyglass::tray_store {

bool isOpenRouterEnabled(const MonitorStore& store)
{
    // An override that was never set counts as off.
    return store.state().configuration.openRouterEnabledOverride.value_or(false);
}

namespace {

bool hasActiveProviders(const MonitorStore& store)
{
    return !store.activeProviders().empty();
}

// Whether the stored reading of an active provider (the first one stored for
// it) says it failed. A provider without a reading has not failed.
bool anyActiveProviderFailed(const MonitorStore& store)
{
    const auto& snapshots = store.state().providerSnapshots;
    for (const LLMProviderKind provider : store.activeProviders()) {
        const auto found = std::find_if(snapshots.begin(), snapshots.end(),
                                        [provider](const ProviderUsageSnapshot& s) { return s.provider == provider; });
        if (found != snapshots.end() && found->status == ProviderStatus::error) {
            return true;
        }
    }
    return false;
}

}  // namespace

MonitorConnectionState connectionState(const MonitorStore& store)
{
    // Tested first, so a refresh under way hides every other state, a missing key included.
    if (store.isRefreshing() || store.isRefreshingProviders()) {
        return MonitorConnectionState::refreshing;
    }
    const auto& state = store.state();
    const auto& configuration = state.configuration;
    if (!isOpenRouterEnabled(store)) {
        if (!hasActiveProviders(store)) {
            return MonitorConnectionState::setupNeeded;
        }
        return anyActiveProviderFailed(store) ? MonitorConnectionState::partialData
                                              : MonitorConnectionState::connected;
    }
    if (!state.profile.hasStoredKey) {
        return MonitorConnectionState::setupNeeded;
    }
    // The status is matched by its exact text, here and for "Partial data" below, so rewording it
    // where it is written would lose the state. Being tested before the snapshot, a failed refresh
    // reads as offline even when a recent snapshot is held.
    if (configuration.lastRefreshStatus == "Refresh failed") {
        return MonitorConnectionState::offline;
    }
    const auto& latest = store.latestSnapshot();
    if (!latest) {
        return MonitorConnectionState::stale;
    }
    // Two refresh intervals in seconds, but at least 15 minutes: an interval of 5 minutes gives
    // 600 and is raised to 900, one of 30 minutes gives 3600.
    const double limitSeconds = std::max(900.0, configuration.refreshIntervalMinutes * 120.0);
    const auto age = std::chrono::duration<double>(store.now() - latest->capturedAt).count();
    if (age > limitSeconds) {
        return MonitorConnectionState::stale;
    }
    if (configuration.lastRefreshError || configuration.lastRefreshStatus == "Partial data") {
        return MonitorConnectionState::partialData;
    }
    return MonitorConnectionState::connected;
}

MoneyFormatter moneyFormatter(const MonitorStore& store)
{
    const auto& configuration = store.state().configuration;
    // The comparison is exact, so whatever is not "gbp" in lower case shows dollars.
    const DisplayCurrency currency =
        configuration.selectedCurrencyRawValue == "gbp" ? DisplayCurrency::gbp : DisplayCurrency::usd;
    return MoneyFormatter{currency, configuration.usdToGBPRate};
}

MenuBarLabelInputs labelInputs(const MonitorStore& store, const KeepAwakeController& awake)
{
    MenuBarLabelInputs inputs;
    inputs.openRouterEnabled = isOpenRouterEnabled(store);
    inputs.connectionState = connectionState(store);
    inputs.hasActiveAlerts = !store.state().configuration.activeAlertRawValues.empty();
    inputs.hasActiveProviders = hasActiveProviders(store);
    inputs.anyActiveProviderFailed = anyActiveProviderFailed(store);
    inputs.keepAwakeActive = awake.isActive();
    inputs.latestSnapshot = store.latestSnapshot();
    inputs.menuBarModeRawValue = store.state().configuration.menuBarModeRawValue;
    inputs.moneyFormatter = moneyFormatter(store);
    return inputs;
}

}  // namespace tallyglass::tray_store
