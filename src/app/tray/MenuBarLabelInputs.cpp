#include "app/tray/MenuBarLabelInputs.hpp"

#include "app/keepawake/KeepAwakeController.hpp"
#include "store/MonitorStore.hpp"

namespace tallyglass {

MenuBarLabelInputs menuBarLabelInputs(const MonitorStore& store, const KeepAwakeController& awake)
{
    const auto& configuration = store.state().configuration;
    MenuBarLabelInputs inputs;
    inputs.openRouterEnabled = configuration.openRouterEnabled();
    inputs.connectionState = store.connectionState();
    inputs.hasActiveAlerts = !store.activeAlerts().empty();
    inputs.hasActiveProviders = !store.activeProviders().empty();
    // The same test as the connection state's partial data, so that the mark
    // and the state word agree.
    inputs.isProviderDataMissing = store.isProviderDataMissing();
    inputs.keepAwakeActive = awake.isActive();
    inputs.latestSnapshot = store.latestSnapshot();
    inputs.latestSpend = store.latestSpendWindows();
    inputs.menuBarModeRawValue = configuration.menuBarModeRawValue;
    inputs.moneyFormatter = store.moneyFormatter();
    inputs.now = store.now();
    return inputs;
}

}  // namespace tallyglass
