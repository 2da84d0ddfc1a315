#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/model/Errors.hpp"

// The keep-awake controller's only contact with the operating system. These are
// interfaces only (no out-of-line code); they sit below both the platform
// adapters that implement them and the shell that uses them.
namespace tallyglass {

enum class KeepAwakeAssertionKind {
    system,   // the machine does not idle-sleep
    display,  // the display does not idle-blank
};

// The name shown to the user by the system's power tools while the assertion is held.
[[nodiscard]] inline const char* assertionName(KeepAwakeAssertionKind kind)
{
    switch (kind) {
    case KeepAwakeAssertionKind::system:
        return "Tallyglass: user requested keep awake";
    case KeepAwakeAssertionKind::display:
        return "Tallyglass: user requested display awake";
    }
    return "Tallyglass: user requested keep awake";
}

struct KeepAwakeBatteryState {
    bool onBattery = false;
    // Charge of the internal batteries, rounded down; absent when none reports a
    // usable capacity.
    std::optional<int> percent;

    friend bool operator==(const KeepAwakeBatteryState&, const KeepAwakeBatteryState&) = default;
};

// A power assertion could not be taken or given back. `operation` is
// "start keep awake" or "end keep awake"; `reason` is what the system answered
// (a D-Bus error name, for instance).
class KeepAwakePowerError : public UserFacingError {
public:
    KeepAwakePowerError(std::string operation, std::string reason)
        : m_operation(std::move(operation)), m_reason(std::move(reason))
    {
    }

    [[nodiscard]] const std::string& operation() const { return m_operation; }
    [[nodiscard]] const std::string& reason() const { return m_reason; }

    [[nodiscard]] std::string errorDescription() const override
    {
        return "The system could not " + m_operation + " (" + m_reason + ").";
    }

    static constexpr const char* startOperation = "start keep awake";
    static constexpr const char* endOperation = "end keep awake";

private:
    std::string m_operation;
    std::string m_reason;
};

// A held power assertion. release() throws KeepAwakePowerError on failure and
// keeps holding, so a later call retries; after a successful release the object
// holds nothing and further releases succeed at once. Releasing is safe from any
// thread. An object dropped while still holding gives its assertion back.
class KeepAwakeAssertion {
public:
    virtual ~KeepAwakeAssertion() = default;
    virtual void release() = 0;

protected:
    KeepAwakeAssertion() = default;
    KeepAwakeAssertion(const KeepAwakeAssertion&) = default;
    KeepAwakeAssertion& operator=(const KeepAwakeAssertion&) = default;
};

class KeepAwakePowerBackend {
public:
    virtual ~KeepAwakePowerBackend() = default;
    // Throws KeepAwakePowerError when the system refuses.
    [[nodiscard]] virtual std::unique_ptr<KeepAwakeAssertion> acquireAssertion(KeepAwakeAssertionKind kind) = 0;
    // Absent when the system gives no power-source information; never throws.
    [[nodiscard]] virtual std::optional<KeepAwakeBatteryState> batteryState() = 0;

protected:
    KeepAwakePowerBackend() = default;
    KeepAwakePowerBackend(const KeepAwakePowerBackend&) = default;
    KeepAwakePowerBackend& operator=(const KeepAwakePowerBackend&) = default;
};

}  // namespace tallyglass
