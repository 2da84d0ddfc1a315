#pragma once

#include "app/tray/MenuBarLabel.hpp"

namespace tallyglass {

class MonitorStore;
class KeepAwakeController;

// What the tray label reads of the store and of keep-awake.
[[nodiscard]] MenuBarLabelInputs menuBarLabelInputs(const MonitorStore& store, const KeepAwakeController& awake);

}  // namespace tallyglass
