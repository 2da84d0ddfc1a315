#pragma once

#include "app/tray/MenuBarLabel.hpp"

namespace tallyglass {

class MonitorStore;
class KeepAwakeController;

// What the tray label reads of the store and of keep-awake, gathered in one
// place. The store does not publish its connection state and money formatter
// yet; until it does, these readings follow its rules over the state it holds
// and then forward to its members.
namespace tray_store {

[[nodiscard]] bool isOpenRouterEnabled(const MonitorStore& store);
[[nodiscard]] MonitorConnectionState connectionState(const MonitorStore& store);
[[nodiscard]] MoneyFormatter moneyFormatter(const MonitorStore& store);
[[nodiscard]] MenuBarLabelInputs labelInputs(const MonitorStore& store, const KeepAwakeController& awake);

}  // namespace tray_store

}  // namespace tallyglass
