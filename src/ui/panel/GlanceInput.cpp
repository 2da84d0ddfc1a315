#include "ui/panel/GlanceModel.hpp"

#include "store/MonitorStore.hpp"

namespace tallyglass {

namespace {

// One reading per active provider. The store keeps no provider readings yet, so
// each active provider shows as present without usage, as a provider that was
// never scanned does.
std::vector<ProviderUsageSnapshot> activeProviderSnapshots(const MonitorStore& store)
{
    std::vector<ProviderUsageSnapshot> snapshots;
    for (const LLMProviderKind kind : dashboard_store::activeProviders(store)) {
        snapshots.push_back(ProviderUsageSnapshot::empty(kind, store.now(), ProviderStatus::detectedNoUsage, "Enabled",
                                                         std::nullopt, std::nullopt));
    }
    return snapshots;
}

}  // namespace

GlanceInput GlanceInput::from(const MonitorStore& store)
{
    GlanceInput input;
    input.openRouterOn = dashboard_store::isOpenRouterEnabled(store);
    input.latestSnapshot = store.latestSnapshot();
    input.hasStoredKey = store.state().profile.hasStoredKey;
    input.hasActiveAlerts = dashboard_store::hasActiveAlerts(store);
    input.connectionState = dashboard_store::connectionState(store);
    input.providerSnapshots = activeProviderSnapshots(store);
    input.hasActiveProviders = !input.providerSnapshots.empty();
    input.moneyFormatter = dashboard_store::moneyFormatter(store);
    input.isRefreshing = store.isRefreshing();
    input.isRefreshingProviders = store.isRefreshingProviders();
    return input;
}

}  // namespace tallyglass
