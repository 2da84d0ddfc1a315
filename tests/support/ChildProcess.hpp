#pragma once

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

namespace tallyglass::test {

// Runs `work` in a forked copy of this process, which then exits with 0, and
// returns how the copy ended (a wait status), or nothing when it could not be
// started. For work that may end a process. The copy holds only the calling
// thread, so `work` keeps to system calls and to code that takes no lock
// another thread may hold.
template <typename Work>
std::optional<int> waitStatusOfChild(Work&& work)
{
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        work();
        std::_Exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    return status;
}

}  // namespace tallyglass::test
