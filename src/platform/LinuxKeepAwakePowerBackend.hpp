#pragma once

#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QList>
#include <QVariant>
#include <QVariantMap>

#include "store/system/KeepAwakePowerBackend.hpp"

namespace tallyglass {

// Keep-awake on a Linux desktop. The machine is kept from idle sleep by a logind
// inhibitor ("sleep:idle", mode "block") on the system bus: the file descriptor
// logind hands back is the assertion, and closing it gives it back. The display
// is kept on through org.freedesktop.ScreenSaver on the session bus. Battery
// readings come from UPower on the system bus; without UPower there is none.
class LinuxKeepAwakePowerBackend final : public KeepAwakePowerBackend {
public:
    LinuxKeepAwakePowerBackend(QDBusConnection systemBus, QDBusConnection sessionBus);

    [[nodiscard]] std::unique_ptr<KeepAwakeAssertion> acquireAssertion(KeepAwakeAssertionKind kind) override;
    [[nodiscard]] std::optional<KeepAwakeBatteryState> batteryState() override;

private:
    [[nodiscard]] std::unique_ptr<KeepAwakeAssertion> inhibitSleep();
    [[nodiscard]] std::unique_ptr<KeepAwakeAssertion> inhibitScreenSaver();

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
};

// The battery state from UPower's OnBattery property and the properties of its
// devices (org.freedesktop.UPower.Device): the charge of the batteries that
// power the machine, summed over their energies. No state unless OnBattery is a
// Boolean.
[[nodiscard]] std::optional<KeepAwakeBatteryState> batteryStateFromUPower(const QVariant& onBattery,
                                                                          const QList<QVariantMap>& devices);

}  // namespace tallyglass
