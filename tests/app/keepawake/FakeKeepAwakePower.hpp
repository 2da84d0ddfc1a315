/*
 * Replaces the system's power calls and clock with state that a test sets and reads. The backend
 * and the assertions it hands out share one FakePowerSystem through shared_ptr, so a test holding
 * the same pointer can make calls fail, change the battery and still read the counts after the
 * backend is destroyed. An acquire checks its failure switch, counts the acquisition and builds a
 * FakeAssertion, whose constructor raises the held count; a release or the destructor lowers it
 * once.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/keepawake/KeepAwakeClock.hpp"
#include "store/system/KeepAwakePowerBackend.hpp"

namespace tallyglass::test {

// What the fake system knows: which assertions are held, which calls fail, the battery.
struct FakePowerSystem {
    std::map<KeepAwakeAssertionKind, int> held;
    std::map<KeepAwakeAssertionKind, int> acquisitions;
    // Looked up with operator[], which inserts false for a kind not set yet, so acquiring succeeds
    // by default.
    std::map<KeepAwakeAssertionKind, bool> acquireFails;
    std::map<KeepAwakeAssertionKind, bool> releaseFails;
    std::optional<KeepAwakeBatteryState> battery;
    int batteryReads = 0;

    [[nodiscard]] int totalHeld() const
    {
        int total = 0;
        for (const auto& [kind, count] : held) {
            total += count;
        }
        return total;
    }
};

class FakeAssertion final : public KeepAwakeAssertion {
public:
    FakeAssertion(std::shared_ptr<FakePowerSystem> system, KeepAwakeAssertionKind kind)
        : m_system(std::move(system)), m_kind(kind)
    {
        ++m_system->held[m_kind];
    }
    // Ignores releaseFails: destroying an assertion gives it back even when release() would throw.
    ~FakeAssertion() override
    {
        if (m_holding) {
            --m_system->held[m_kind];
        }
    }
    FakeAssertion(const FakeAssertion&) = delete;
    FakeAssertion& operator=(const FakeAssertion&) = delete;

    void release() override
    {
        if (!m_holding) {
            return;
        }
        // Throws before m_holding changes, so a failed release can be tried again and the count
        // still shows the assertion as held.
        if (m_system->releaseFails[m_kind]) {
            throw KeepAwakePowerError(KeepAwakePowerError::endOperation,
                                      m_kind == KeepAwakeAssertionKind::system ? "system busy" : "display busy");
        }
        m_holding = false;
        --m_system->held[m_kind];
    }

private:
    std::shared_ptr<FakePowerSystem> m_system;
    KeepAwakeAssertionKind m_kind;
    bool m_holding = true;
};

class FakePowerBackend final : public KeepAwakePowerBackend {
public:
    explicit FakePowerBackend(std::shared_ptr<FakePowerSystem> system) : m_system(std::move(system)) {}

    std::unique_ptr<KeepAwakeAssertion> acquireAssertion(KeepAwakeAssertionKind kind) override
    {
        if (m_system->acquireFails[kind]) {
            throw KeepAwakePowerError(KeepAwakePowerError::startOperation, "denied");
        }
        // Reached only when the acquire is not refused, so denied attempts are not counted.
        ++m_system->acquisitions[kind];
        return std::make_unique<FakeAssertion>(m_system, kind);
    }

    std::optional<KeepAwakeBatteryState> batteryState() override
    {
        ++m_system->batteryReads;
        return m_system->battery;
    }

private:
    std::shared_ptr<FakePowerSystem> m_system;
};

// A clock the test moves by hand. Named apart from the store fakes' clock, which
// the page harness brings into the same test program.
class ManualKeepAwakeClock final : public KeepAwakeClock {
public:
    explicit ManualKeepAwakeClock(std::shared_ptr<double> seconds) : m_seconds(std::move(seconds)) {}
    [[nodiscard]] double now() const override { return *m_seconds; }

private:
    std::shared_ptr<double> m_seconds;
};

}  // namespace tallyglass::test
