#pragma once

#include <vector>

#include "core/model/DisplayModels.hpp"
#include "core/model/KeyHealth.hpp"
#include "core/model/ModelCatalogChanges.hpp"
#include "core/providers/ProviderModels.hpp"
#include "store/MonitorConnectionState.hpp"

namespace tallyglass {

class MonitorStore;

// What the dashboard reads of the store that the store does not publish yet. Each
// reading follows the store's own rule over the state it already holds; once the
// store offers the member, the reading forwards to it and the interim parts go.
namespace dashboard_store {

// The store's own six connection states.
using MonitorConnectionState = tallyglass::MonitorConnectionState;

// Only a stored true counts as on.
[[nodiscard]] bool isOpenRouterEnabled(const MonitorStore& store);
[[nodiscard]] bool hasCompletedOnboarding(const MonitorStore& store);
// Any of the OpenRouter, provider or gateway refreshes runs.
[[nodiscard]] bool isAnyRefreshRunning(const MonitorStore& store);

// Enabled kinds in display order.
[[nodiscard]] std::vector<LLMProviderKind> activeProviders(const MonitorStore& store);
// Starts the store's refresh of everything it watches and keeps no handle to it.
void startRefresh(MonitorStore& store);
[[nodiscard]] MonitorConnectionState connectionState(const MonitorStore& store);
// The pages show their data as cached while the connection is offline, stale or not set up.
[[nodiscard]] bool dataIsCachedState(MonitorConnectionState state);
[[nodiscard]] KeyHealthSummary keyHealthSummary(const MonitorStore& store);
// Newest first. The store keeps no catalog changes yet, so this is empty.
[[nodiscard]] std::vector<ModelCatalogChange> recentModelCatalogChanges(const MonitorStore& store);
[[nodiscard]] MoneyFormatter moneyFormatter(const MonitorStore& store);
// Any budget or balance alert is active.
[[nodiscard]] bool hasActiveAlerts(const MonitorStore& store);

}  // namespace dashboard_store
}  // namespace tallyglass
