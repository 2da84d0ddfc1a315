#pragma once

#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>

#include "core/model/Dates.hpp"

namespace tallyglass {

// The store's clock. It may be called from any thread.
using Clock = std::function<Instant()>;

[[nodiscard]] Instant systemNow();

// Something that tells the store to look at its schedule: the repeating tick,
// the machine's wake from sleep. Tests fire them by hand.
class EventSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts reporting; a second start changes nothing.
    virtual void start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;

signals:
    void fired();
};

// The repeating schedule tick on the main thread's event loop.
class TimerTickSource final : public EventSource {
    Q_OBJECT

public:
    explicit TimerTickSource(std::chrono::milliseconds interval = std::chrono::seconds{30}, QObject* parent = nullptr);

    void start() override;
    void stop() override;
    [[nodiscard]] bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

// Never fires: for systems without a wake signal, and for stores that do not
// schedule.
class SilentEventSource final : public EventSource {
    Q_OBJECT

public:
    using EventSource::EventSource;

    void start() override { m_active = true; }
    void stop() override { m_active = false; }
    [[nodiscard]] bool isActive() const override { return m_active; }

private:
    bool m_active = false;
};

}  // namespace tallyglass
