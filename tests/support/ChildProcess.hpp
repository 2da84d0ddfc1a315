#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace tallyglass::test {

// Longer than any child of a test takes; one still running then is stuck.
inline constexpr std::chrono::milliseconds childDeadline{std::chrono::seconds{30}};

// Waits for `child` to end and returns its wait status. A child still running
// at the deadline is killed and gives nothing, as does a failed wait.
std::optional<int> waitStatusWithin(pid_t child, std::chrono::milliseconds deadline);

// Runs `work` in a forked copy of this process, which then exits with 0, and
// returns how the copy ended (a wait status), or nothing when it could not be
// started or did not end by the deadline. For work that may end a process.
// The copy holds only the calling thread, so `work` keeps to system calls and
// to code that takes no lock another thread may hold (no allocation, no Qt):
// anything more runs as a ChildWork.
template <typename Work>
std::optional<int> waitStatusOfChild(Work&& work, std::chrono::milliseconds deadline = childDeadline)
{
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        work();
        std::_Exit(0);
    }
    return waitStatusWithin(child, deadline);
}

// Work that a test runs in a program of its own: the test program started
// anew, which runs the work named in its environment instead of the tests
// (each suite's main asks runRequestedChildWork first) and exits with what it
// returns. Unlike a forked copy, it starts with no other thread and no lock
// taken, so the work may do anything a program does. Define one per work at
// namespace scope of a test file.
class ChildWork {
public:
    ChildWork(std::string name, std::function<int(const std::string& argument)> work);

    // Starts the program for this work with `argument` and returns how it
    // ended (a wait status), or nothing when it could not be started or did
    // not end by the deadline (it is then killed).
    [[nodiscard]] std::optional<int> run(const std::string& argument,
                                         std::chrono::milliseconds deadline = childDeadline) const;

private:
    std::string m_name;
};

// In a program started by ChildWork::run: the work's exit code, after it ran.
// Otherwise nothing, and the tests run.
std::optional<int> runRequestedChildWork(int argc, char** argv);

}  // namespace tallyglass::test
