#pragma once

#include <memory>

#include <QObject>

#include "store/MonitorStore.hpp"

namespace tallyglass {

// The real services of this computer: the system keyring under the
// application's identifier, the OpenRouter client (20-second requests), the
// DeepSeek client, the local scanner of the user's home, the release feed
// (15-second requests), desktop notifications, the 30-second tick and
// logind's wake signal.
[[nodiscard]] MonitorStoreServices launchServices();

// The store the application runs on: the real services and the state file in
// the per-user application data folder, saved in the background.
[[nodiscard]] std::unique_ptr<MonitorStore> launchConfiguredMonitorStore(QObject* parent = nullptr);

}  // namespace tallyglass
