/*
 * Turns a permission into fixed text; the switch has no default, so compilers can warn about an
 * enumerator without a case.
 */
#include "store/MonitorNotificationSending.hpp"

namespace tallyglass {

std::string notificationPermissionText(MonitorNotificationPermission permission)
{
    switch (permission) {
    case MonitorNotificationPermission::allowed:
        return std::string("Allowed");
    case MonitorNotificationPermission::denied:
        return std::string("Not allowed in system settings");
    case MonitorNotificationPermission::notDetermined:
        return std::string("Not requested");
    case MonitorNotificationPermission::unavailable:
        return std::string("No notification service on this desktop");
    }
    // Reached only by a value outside the enumerators, which then reads as denied.
    return std::string("Not allowed in system settings");
}

}  // namespace tallyglass
