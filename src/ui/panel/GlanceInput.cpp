/*
 * Copies what the panel needs out of the store in one pass, so the model code works on plain
 * values. Provider snapshots are fetched once and hasActiveProviders is derived from that copy, so
 * list and flag cannot disagree.
 */
#include "ui/panel/GlanceModel.hpp"

#include "store/MonitorStore.hpp"

namespace tallyglass {

GlanceInput GlanceInput::from(const MonitorStore& store)
{
    const AppConfiguration& configuration = store.state().configuration;
    GlanceInput input;
    input.openRouterOn = configuration.openRouterEnabled();
    input.latestSnapshot = store.latestSnapshot();
    const auto spend = store.latestSpendWindows();
    // With no spend windows to consult, the key limit counts as not restarted.
    input.keyLimitHasReset = spend && spend->keyLimitHasReset;
    input.hasStoredKey = store.state().profile.hasStoredKey;
    // A budget alert of a day or month that has ended is no longer shown.
    input.hasActiveAlerts = !store.activeAlerts().empty();
    input.connectionState = store.connectionState();
    input.providerSnapshots = store.activeProviderSnapshots();
    input.hasActiveProviders = !input.providerSnapshots.empty();
    input.providersAwaitingReading = store.providersAwaitingReading();
    input.providersUpdatedAt = store.latestProviderDataCapturedAt();
    input.moneyFormatter = store.moneyFormatter();
    input.isRefreshing = store.isRefreshing();
    input.isRefreshingProviders = store.isRefreshingProviders();
    // Later steps judge rate windows by this one instant rather than by a clock of their own.
    input.now = store.now();
    return input;
}

}  // namespace tallyglass
