#pragma once

#include <string>

#include <QCoroTask>

namespace tallyglass {

// Whether the store may post notifications, as the settings page reports it.
enum class MonitorNotificationPermission {
    allowed,
    denied,
    notDetermined,
    unavailable,
};

// The permission in the words of the settings page's permission line.
[[nodiscard]] std::string notificationPermissionText(MonitorNotificationPermission permission);

// The store's way out to the user's notifications. It knows nothing of alerts
// or texts: it reports the permission, asks for it, and posts one notification
// at once.
class MonitorNotificationSending {
public:
    MonitorNotificationSending() = default;
    MonitorNotificationSending(const MonitorNotificationSending&) = delete;
    MonitorNotificationSending& operator=(const MonitorNotificationSending&) = delete;
    virtual ~MonitorNotificationSending() = default;

    // Never fails.
    virtual QCoro::Task<MonitorNotificationPermission> permission() = 0;
    // Throws when the notification could not be handed to the system.
    virtual QCoro::Task<> post(std::string title, std::string body, std::string identifier) = 0;
    // Asks the user where the system has such a question; throws the system's error.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
};

}  // namespace tallyglass
