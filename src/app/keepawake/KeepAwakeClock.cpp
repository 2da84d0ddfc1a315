/*
 * Measures elapsed seconds by subtracting the reading taken at construction from a fresh one.
 */
#include "app/keepawake/KeepAwakeClock.hpp"

#include <ctime>

namespace tallyglass {

namespace {

double bootTimeSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

SystemKeepAwakeClock::SystemKeepAwakeClock() : m_origin(bootTimeSeconds()) {}

double SystemKeepAwakeClock::now() const
{
    const double elapsed = bootTimeSeconds() - m_origin;
    // A difference below zero is reported as 0.
    return elapsed > 0 ? elapsed : 0;
}

}  // namespace tallyglass
