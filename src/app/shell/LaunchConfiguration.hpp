#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include <QDBusConnection>

#include "store/MonitorStore.hpp"

namespace tallyglass {

// The folders searched for installed desktop applications of the AI tools.
[[nodiscard]] std::vector<std::filesystem::path> applicationFolders();

// The store's real services: the system keyring under the application's
// identifier, the OpenRouter (20 s), DeepSeek and release-feed (15 s) clients
// over one HTTP transport, the local scanner on the user's home, desktop
// notifications, the 30-second tick and logind's wake signal.
[[nodiscard]] MonitorStoreServices launchServices(QDBusConnection sessionBus, QDBusConnection systemBus);

// The store as the application runs it: the state file in the per-user data
// folder, the real services, the schedule on.
[[nodiscard]] std::unique_ptr<MonitorStore> launchConfiguredStore();

}  // namespace tallyglass
