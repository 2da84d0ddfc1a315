#include "app/tray/MenuBarLabelInputs.hpp"

#include <algorithm>

#include "app/keepawake/KeepAwakeController.hpp"
#include "store/MonitorStore.hpp"

namespace tallyglass {

MenuBarLabelInputs menuBarLabelInputs(const MonitorStore& store, const KeepAwakeController& awake)
{
    const auto& configuration = store.state().configuration;
    const std::vector<ProviderUsageSnapshot> providers = store.activeProviderSnapshots();
    MenuBarLabelInputs inputs;
    inputs.openRouterEnabled = configuration.openRouterEnabled();
    inputs.connectionState = store.connectionState();
    inputs.hasActiveAlerts = !store.activeAlerts().empty();
    inputs.hasActiveProviders = !store.activeProviders().empty();
    inputs.anyActiveProviderFailed = std::any_of(providers.begin(), providers.end(), [](const auto& snapshot) {
        return snapshot.status == ProviderStatus::error;
    });
    inputs.keepAwakeActive = awake.isActive();
    inputs.latestSnapshot = store.latestSnapshot();
    inputs.latestSpend = store.latestSpendWindows();
    inputs.menuBarModeRawValue = configuration.menuBarModeRawValue;
    inputs.moneyFormatter = store.moneyFormatter();
    return inputs;
}

}  // namespace tallyglass
