/*
 * Assembles the real services and hands them to the store the application runs on.
 * launchConfiguredStore() supplies the two D-Bus connections and the state file's place,
 * launchServices() builds each service from the build settings and these connections, and
 * applicationFolders() tells the provider scanner where to look. The buses are parameters of
 * launchServices(), so a caller can pass other connections.
 */
#include "app/shell/LaunchConfiguration.hpp"

#include <QStandardPaths>

#include "core/providers/LocalProviderScanner.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "core/services/DeepSeekClient.hpp"
#include "core/services/GitHubReleaseChecker.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "platform/KeychainStore.hpp"
#include "platform/LogindWakeObserver.hpp"
#include "platform/SystemMonitorNotifications.hpp"
#include "store/BuildSettings.hpp"
#include "store/MonitorNotificationSending.hpp"

namespace tallyglass {

std::vector<std::filesystem::path> applicationFolders()
{
    std::vector<std::filesystem::path> folders;
    const QString userApplications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // Qt returns an empty string when it cannot determine the location; adding that would put an
    // empty path in the list. The fixed folders after it are added without checking that they
    // exist.
    if (!userApplications.isEmpty()) {
        folders.emplace_back(userApplications.toStdString());
    }
    folders.emplace_back("/opt");
    folders.emplace_back("/usr/share/applications");
    folders.emplace_back("/usr/local/share/applications");
    return folders;
}

MonitorStoreServices launchServices(QDBusConnection sessionBus, QDBusConnection systemBus)
{
    // One transport goes to the three network clients below, held by shared pointers because none
    // of them is its single owner.
    const auto transport = std::make_shared<CurlHttpTransport>();
    MonitorStoreServices services;
    services.keychain = std::make_shared<KeychainStore>(std::string{build::applicationIdentifier});
    services.client = std::make_shared<OpenRouterClient>(build::openRouterBaseURL(), transport,
                                                         OpenRouterClient::defaultRequestTimeout);
    services.deepSeekClient = std::make_shared<DeepSeekClient>(transport, build::deepSeekBaseURL());
    services.releaseChecker = std::make_shared<GitHubReleaseChecker>(build::releaseFeedURL(), transport,
                                                                     GitHubReleaseChecker::defaultRequestTimeout);
    services.providerScanner =
        std::make_shared<LocalProviderScanner>(LocalProviderScanner::systemOptions(applicationFolders()));
    // Desktop notifications belong to the user's session bus and logind to the system bus. Both
    // parameters have the same type, so the compiler would not notice if they were swapped.
    services.notifications = std::make_shared<SystemMonitorNotifications>(std::move(sessionBus));
    services.tickSource = std::make_shared<TimerTickSource>();
    services.wakeSource = std::make_shared<LogindWakeObserver>(std::move(systemBus));
    return services;
}

std::unique_ptr<MonitorStore> launchConfiguredStore()
{
    // Qt returns a connection object even when a bus cannot be reached, so a missing bus does not
    // stop the store from being made at this point.
    return std::make_unique<MonitorStore>(MonitorStore::defaultStateURL(), std::nullopt,
                                          launchServices(QDBusConnection::sessionBus(), QDBusConnection::systemBus()),
                                          true);
}

}  // namespace tallyglass
