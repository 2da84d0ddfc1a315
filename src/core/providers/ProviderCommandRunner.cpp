/*
 * Runs one child process and collects its standard output under a time limit, a size limit and a
 * stop request. The pipe and the spawn settings are prepared first, then a single poll loop drains
 * the pipe and, once that is closed, waits for the child to end. The loop's exits all lead to the
 * one reap, after which the flags set on the way and the exit status decide whether the text is
 * returned. Apart from the limits, all state is local to the call.
 */
#include "core/providers/ProviderCommandRunner.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to the spawn, so the child gets this process's environment.
extern char** environ;

namespace tallyglass {

namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of a descriptor. Copying is deleted because a second owner would close the same
// number again, by then perhaps belonging to another open file. Negative means none, so the result
// of a failed call can be wrapped as it is.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
};

// Pairs init with destroy; m_ok remembers whether init succeeded, since only an initialised object
// may be destroyed.
class SpawnActions {
public:
    SpawnActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions()
    {
        if (m_ok) {
            ::posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    [[nodiscard]] bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = ::posix_spawnattr_init(&m_attributes) == 0; }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes()
    {
        if (m_ok) {
            ::posix_spawnattr_destroy(&m_attributes);
        }
    }
    [[nodiscard]] bool ok() const { return m_ok; }
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes{};
    bool m_ok = false;
};

double effectiveTimeout(double requested, const ProcessCommandRunner::Limits& limits)
{
    // NaN compares false with everything and would slip past the range check, hence the separate
    // test. With the default limits 0.1 becomes 0.5 and 100000 becomes 86400.
    if (std::isnan(requested) || requested < limits.minimumTimeoutSeconds) {
        return limits.minimumTimeoutSeconds;
    }
    return std::min(requested, limits.maximumTimeoutSeconds);
}

int pollMilliseconds(Clock::time_point until)
{
    // Rounded up, because 0.4 ms rounded down to 0 would make poll return at once and spin until
    // the deadline. The upper bound keeps the value within int; a longer wait just takes more
    // rounds of the loop.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
}

// Whether the child has ended, without reaping it: while it is unreaped its
// id (and so its process group id) cannot be handed to another process.
bool hasExited(pid_t pid)
{
    // Zeroed because with WNOHANG the call also succeeds while the child is still running, leaving
    // si_pid at 0. An error other than an interruption counts as ended, so the caller's loop
    // cannot wait on it forever.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return true;
        }
    }
    return info.si_pid == pid;
}

int reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

}  // namespace

std::optional<std::string> ProcessCommandRunner::run(const std::filesystem::path& executable,
                                                     const std::vector<std::string>& arguments,
                                                     double timeoutSeconds, std::stop_token stop) const
{
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    std::array<int, 2> fds{-1, -1};
    // Close-on-exec keeps both ends out of programs that other threads start meanwhile; a stray
    // copy of the write end would hold back the end of file. The child's copy made by dup2 does
    // not carry the flag.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    UniqueFd readEnd{fds[0]};
    UniqueFd writeEnd{fds[1]};

    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) {
        return std::nullopt;
    }
    if (::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO) != 0 ||
        ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0) {
        return std::nullopt;
    }
    // Own process group, so the time-out reaches whatever the tool started;
    // default signal handling and an empty mask, whatever this thread has.
    sigset_t empty;
    sigset_t all;
    sigemptyset(&empty);
    sigfillset(&all);
    if (::posix_spawnattr_setflags(attributes.get(),
                                   POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0 ||
        ::posix_spawnattr_setpgroup(attributes.get(), 0) != 0 ||
        ::posix_spawnattr_setsigmask(attributes.get(), &empty) != 0 ||
        ::posix_spawnattr_setsigdefault(attributes.get(), &all) != 0) {
        return std::nullopt;
    }

    const std::string program = executable.string();
    std::vector<std::string> argvStorage;
    argvStorage.reserve(arguments.size() + 1);
    argvStorage.push_back(program);
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argvStorage.size() + 1);
    // Pointers are taken only once argvStorage is complete, as growing it could move the strings.
    // The list must end in a null pointer.
    for (auto& argument : argvStorage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ) != 0 || pid <= 0) {
        return std::nullopt;
    }
    // While this process still held a write end, the read below would never report end of file.
    writeEnd.reset();

    // Readable when the child has ended; absent on kernels without pidfds,
    // where the end is polled instead.
    UniqueFd exitFd{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
    // Readable once a stop is asked; without one, the poll wakes often enough
    // to see the stop by itself.
    UniqueFd stopFd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    const auto wake = [fd = stopFd.get()] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
    };
    // Declared after stopFd, so it is destroyed first and the callback cannot write to a closed
    // descriptor. If the stop was asked already, the callback runs right here.
    const std::stop_callback wakeOnStop{stop, wake};

    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(effectiveTimeout(timeoutSeconds, m_limits)));
    Clock::time_point killAt{};
    bool termSent = false;
    bool killSent = false;
    bool overflow = false;
    // The loop needs both the pipe closed and the child ended. A process the tool left behind can
    // hold the pipe open after the tool itself is gone, and the deadline then ends the wait.
    bool exited = false;
    std::string output;
    std::array<char, 65536> buffer{};

    // The child is not reaped inside this loop, so signalling its group can
    // never reach a process that reused its id.
    while (readEnd.valid() || !exited) {
        if (stop.stop_requested()) {
            ::kill(-pid, SIGKILL);
            killSent = true;
            break;
        }
        const auto now = Clock::now();
        // The negative id addresses the whole group. After SIGTERM the loop keeps draining the
        // pipe, so a tool that is still writing is not stuck on a full one during its grace.
        if (!termSent && now >= deadline) {
            ::kill(-pid, SIGTERM);
            termSent = true;
            killAt = now + m_limits.killGrace;
        }
        if (termSent && now >= killAt) {
            ::kill(-pid, SIGKILL);
            killSent = true;
            break;
        }

        std::array<pollfd, 3> watched{};
        nfds_t count = 0;
        if (readEnd.valid()) {
            watched[count++] = pollfd{readEnd.get(), POLLIN, 0};
        }
        // The exit is watched only after the pipe is closed. An ended child keeps its descriptor
        // readable, so watching both would make poll return at once for as long as something else
        // held the pipe.
        const bool watchExit = !exited && !readEnd.valid();
        if (watchExit && exitFd.valid()) {
            watched[count++] = pollfd{exitFd.get(), POLLIN, 0};
        }
        if (stopFd.valid()) {
            watched[count++] = pollfd{stopFd.get(), POLLIN, 0};
        }
        int wait = pollMilliseconds(termSent ? killAt : deadline);
        // With no descriptor to signal the exit or the stop, the loop looks for itself every 10
        // ms.
        if ((watchExit && !exitFd.valid()) || (!stopFd.valid() && stop.stop_possible())) {
            wait = std::min(wait, 10);
        }
        const int ready = ::poll(watched.data(), count, wait);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        // The pipe, when watched, is always entry 0. A hang-up can arrive with bytes still unread,
        // so the end is taken from read returning 0 and not from the event.
        if (readEnd.valid() && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::read(readEnd.get(), buffer.data(), buffer.size());
            if (n > 0) {
                output.append(buffer.data(), static_cast<std::size_t>(n));
                // Output of exactly the limit is still accepted; one byte more fails the run.
                if (output.size() > m_limits.maximumOutputBytes) {
                    overflow = true;
                    ::kill(-pid, SIGKILL);
                    killSent = true;
                    break;
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                readEnd.reset();
            }
        }
        if (watchExit) {
            exited = hasExited(pid);
        }
    }
    readEnd.reset();
    const int status = reap(pid);

    // A tool that answers SIGTERM by exiting with status 0 still counts as timed out, since its
    // output may be cut short.
    if (termSent || killSent || overflow || status < 0) {
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty()) {
        return std::nullopt;
    }
    return output;
}

}  // namespace tallyglass
