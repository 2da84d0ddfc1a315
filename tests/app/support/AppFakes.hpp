/*
 * Builds a MonitorStore and a KeepAwakeController on fakes that write what happens to them into a
 * log the test owns. The fakes hold that log by shared pointer, so passing the same one to
 * makeStore() and makeKeepAwake() gives one list in which the order across both can be compared.
 * Time stands still: the store's clock returns the instant it was built with, and the keep-awake
 * clock reads 0.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/keepawake/KeepAwakeClock.hpp"
#include "app/keepawake/KeepAwakeController.hpp"
#include "store/system/KeepAwakePowerBackend.hpp"
#include "store/MonitorStore.hpp"
#include "store/support/StoreFakes.hpp"
#include "store/ScheduleSources.hpp"
#include "support/TestTime.hpp"

namespace tallyglass::apptest {

// What happened, in order, across the fakes of one test.
using EventLog = std::shared_ptr<std::vector<std::string>>;

// A schedule source that notes when the store starts and stops it.
class LoggingEventSource final : public EventSource {
public:
    LoggingEventSource(EventLog log, std::string name) : m_log(std::move(log)), m_name(std::move(name)) {}
    void start() override
    {
        m_active = true;
        m_log->push_back(m_name + " started");
    }
    void stop() override
    {
        m_active = false;
        m_log->push_back(m_name + " stopped");
    }
    [[nodiscard]] bool isActive() const override { return m_active; }

private:
    EventLog m_log;
    std::string m_name;
    bool m_active = false;
};

// A store on fakes that writes no file; its tick source logs "tick started"
// and "tick stopped".
inline std::unique_ptr<MonitorStore> makeStore(EventLog log, Instant now = test::at("2026-12-15T12:00:00Z"),
                                               PersistedMonitorState state = {},
                                               std::shared_ptr<APIKeyStorage> keychain = nullptr)
{
    MonitorStoreServices services;
    // A test passes its own storage to have keys in place beforehand; otherwise the store gets an
    // empty one to itself.
    services.keychain = keychain ? std::move(keychain) : std::make_shared<test::InMemoryKeyStorage>();
    // Captured by value, so the store sees the same instant at each call. To test a later time,
    // build another store.
    services.now = [now] { return now; };
    services.tickSource = std::make_shared<LoggingEventSource>(log, "tick");
    services.wakeSource = std::make_shared<SilentEventSource>();
    return std::make_unique<MonitorStore>(std::nullopt, std::move(state), std::move(services), true);
}

// Power assertions that log their taking and releasing.
class LoggingAssertion final : public KeepAwakeAssertion {
public:
    LoggingAssertion(EventLog log, std::string name) : m_log(std::move(log)), m_name(std::move(name)) {}
    void release() override
    {
        // A second release logs nothing, so the log holds at most one "released" per assertion.
        // Destruction is not logged here, so an assertion dropped without release() leaves a
        // "taken" with no counterpart.
        if (m_holding) {
            m_holding = false;
            m_log->push_back(m_name + " released");
        }
    }

private:
    EventLog m_log;
    std::string m_name;
    // True from the start, because the backend creates the object at the moment it logs the
    // taking.
    bool m_holding = true;
};

// Each call makes a new assertion on the same log, so several can be held at once. A kind other
// than system is logged as a display assertion.
class LoggingPowerBackend final : public KeepAwakePowerBackend {
public:
    explicit LoggingPowerBackend(EventLog log) : m_log(std::move(log)) {}
    std::unique_ptr<KeepAwakeAssertion> acquireAssertion(KeepAwakeAssertionKind kind) override
    {
        const std::string name = kind == KeepAwakeAssertionKind::system ? "system assertion" : "display assertion";
        m_log->push_back(name + " taken");
        return std::make_unique<LoggingAssertion>(m_log, name);
    }
    // Reports no battery state, so code under test sees no charge level.
    std::optional<KeepAwakeBatteryState> batteryState() override { return std::nullopt; }

private:
    EventLog m_log;
};

// Two readings are 0 apart, so a duration measured with this clock does not run out.
class StillClock final : public KeepAwakeClock {
public:
    [[nodiscard]] double now() const override { return 0; }
};

// A keep-awake controller that never ticks on its own.
inline std::unique_ptr<KeepAwakeController> makeKeepAwake(EventLog log)
{
    return std::make_unique<KeepAwakeController>(std::make_unique<StillClock>(),
                                                 std::make_unique<LoggingPowerBackend>(std::move(log)), false);
}

}  // namespace tallyglass::apptest
