/*
 * Assembles what the application runs on: launchServices builds the concrete services, and
 * launchConfiguredMonitorStore passes them to a new store and then turns on background saving.
 */
#include "platform/LaunchConfiguration.hpp"

#include <chrono>
#include <string>

#include <QDBusConnection>

#include "core/providers/LocalProviderScanner.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "core/services/DeepSeekClient.hpp"
#include "core/services/GitHubReleaseChecker.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "platform/KeychainStore.hpp"
#include "platform/LogindWakeObserver.hpp"
#include "platform/SystemMonitorNotifications.hpp"
#include "store/BuildSettings.hpp"

namespace tallyglass {

MonitorStoreServices launchServices()
{
    // One transport is shared by the OpenRouter, DeepSeek and release clients, so a change to it
    // affects all three.
    const auto transport = std::make_shared<CurlHttpTransport>();
    MonitorStoreServices services;
    // Only the service name is given, so the account names are the constructor's defaults.
    // Changing the identifier would make keys saved under the old one impossible to find.
    services.keychain = std::make_shared<KeychainStore>(std::string{build::applicationIdentifier});
    services.client =
        std::make_shared<OpenRouterClient>(build::openRouterBaseURL(), transport, std::chrono::seconds{20});
    services.deepSeekClient = std::make_shared<DeepSeekClient>(transport, build::deepSeekBaseURL());
    // Desktop applications that ship outside the package manager land in /opt;
    // the scanner also looks in ~/Applications by itself.
    services.providerScanner = std::make_shared<LocalProviderScanner>(LocalProviderScanner::systemOptions({"/opt"}));
    services.releaseChecker =
        std::make_shared<GitHubReleaseChecker>(build::releaseFeedURL(), transport, std::chrono::seconds{15});
    services.notifications = std::make_shared<SystemMonitorNotifications>(QDBusConnection::sessionBus());
    services.now = systemNow;
    services.tickSource = std::make_shared<TimerTickSource>();
    // logind is reached over the system bus, while the desktop notifications above use the user's
    // session bus.
    services.wakeSource = std::make_shared<LogindWakeObserver>(QDBusConnection::systemBus());
    return services;
}

std::unique_ptr<MonitorStore> launchConfiguredMonitorStore(QObject* parent)
{
    auto store = std::make_unique<MonitorStore>(MonitorStore::defaultStateURL(), std::nullopt, launchServices(),
                                                /*scheduleAutomatically=*/true, parent);
    // Set before the store is returned, so the caller receives it already saving in the
    // background.
    store->saveInBackground();
    return store;
}

}  // namespace tallyglass
