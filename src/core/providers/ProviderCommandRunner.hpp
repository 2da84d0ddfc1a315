#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tallyglass {

// Runs a local tool and hands back what it printed. Blocks the calling thread
// until the run is over, the time-out passed or `stop` was asked (the program
// ending: the tool is stopped at once and nothing is returned); never throws.
class ProviderCommandRunning {
public:
    virtual ~ProviderCommandRunning() = default;

    // The bytes the program wrote to standard output, only when it exited by
    // itself with status 0 and printed something; nothing otherwise.
    [[nodiscard]] virtual std::optional<std::string> run(const std::filesystem::path& executable,
                                                         const std::vector<std::string>& arguments,
                                                         double timeoutSeconds, std::stop_token stop) const = 0;
};

// Starts the program in a process group of its own with standard input and
// standard error on the null device, reads its standard output and stops the
// whole group when the time-out passes: SIGTERM first, SIGKILL after a short
// grace; a stop stops the group with SIGKILL at once. The child is reaped
// before the call returns and is never signalled after that.
class ProcessCommandRunner final : public ProviderCommandRunning {
public:
    struct Limits {
        // A time-out below this (or not a number) is raised to it.
        double minimumTimeoutSeconds = 0.5;
        // Longer requests are cut to this, so the deadline stays representable.
        double maximumTimeoutSeconds = 24.0 * 3600.0;
        std::chrono::milliseconds killGrace{1000};
        // Output past this is a failed run: the group is stopped and nothing
        // is returned.
        std::size_t maximumOutputBytes = 16U * 1024U * 1024U;
    };

    ProcessCommandRunner() = default;
    explicit ProcessCommandRunner(Limits limits) : m_limits(limits) {}

    [[nodiscard]] std::optional<std::string> run(const std::filesystem::path& executable,
                                                 const std::vector<std::string>& arguments,
                                                 double timeoutSeconds, std::stop_token stop) const override;

private:
    Limits m_limits;
};

}  // namespace tallyglass
