#pragma once

#include <stdexcept>

#include <QDBusConnection>
#include <QString>

#include "store/MonitorNotificationSending.hpp"

namespace tallyglass {

// A desktop notification the notification service refused or never answered.
class DesktopNotificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Desktop notifications through org.freedesktop.Notifications on the session
// bus. Notifications are allowed whenever a notification service runs or can be
// started; there is no per-application consent to ask for.
class SystemMonitorNotifications final : public MonitorNotificationSending {
public:
    explicit SystemMonitorNotifications(QDBusConnection sessionBus);

    QCoro::Task<MonitorNotificationPermission> permission() override;
    QCoro::Task<> post(std::string title, std::string body, std::string identifier) override;
    QCoro::Task<bool> requestAuthorization() override;

private:
    QCoro::Task<bool> serverRendersMarkup();

    QDBusConnection m_bus;
};

}  // namespace tallyglass
