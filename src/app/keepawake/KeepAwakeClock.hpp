#pragma once

namespace tallyglass {

// Seconds since the clock's own origin; never goes backwards.
class KeepAwakeClock {
public:
    virtual ~KeepAwakeClock() = default;
    [[nodiscard]] virtual double now() const = 0;

protected:
    KeepAwakeClock() = default;
    KeepAwakeClock(const KeepAwakeClock&) = default;
    KeepAwakeClock& operator=(const KeepAwakeClock&) = default;
};

// Counts on CLOCK_BOOTTIME, which keeps running while the machine is suspended:
// a session whose deadline passed during sleep ends at the first tick after wake.
class SystemKeepAwakeClock final : public KeepAwakeClock {
public:
    SystemKeepAwakeClock();
    [[nodiscard]] double now() const override;

    // Seconds on the boot-time clock at construction.
    [[nodiscard]] double origin() const { return m_origin; }

private:
    double m_origin;
};

}  // namespace tallyglass
