#pragma once

#include <QDBusConnection>
#include <QObject>

namespace tallyglass {

// Tells when the machine has woken from sleep: logind announces
// PrepareForSleep(false) on the system bus once it has resumed.
class LogindWakeObserver : public QObject {
    Q_OBJECT

public:
    explicit LogindWakeObserver(QDBusConnection systemBus, QObject* parent = nullptr);
    ~LogindWakeObserver() override;

    // False when the bus refused the subscription; no wake is reported then.
    [[nodiscard]] bool isObserving() const { return m_observing; }

signals:
    void didWake();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    QDBusConnection m_bus;
    bool m_observing = false;
};

}  // namespace tallyglass
