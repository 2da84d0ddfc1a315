#pragma once

#include <QDBusConnection>

#include "store/ScheduleSources.hpp"

namespace tallyglass {

// The store's wake source: logind announces PrepareForSleep(false) on the
// system bus once the machine has resumed, and the store then looks at its
// schedule as on a tick.
class LogindWakeObserver final : public EventSource {
    Q_OBJECT

public:
    explicit LogindWakeObserver(QDBusConnection systemBus, QObject* parent = nullptr);
    ~LogindWakeObserver() override;

    // Subscribes to logind; without a system bus the source stays inactive and
    // never fires.
    void start() override;
    void stop() override;
    [[nodiscard]] bool isActive() const override { return m_observing; }

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    QDBusConnection m_bus;
    bool m_observing = false;
};

}  // namespace tallyglass
