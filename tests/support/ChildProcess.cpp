/*
 * Runs named work in a fresh start of the test program itself and bounds the wait for it.
 * ChildWork objects enter their work in a table by name; run() starts the same executable with
 * that name in an environment variable, and runRequestedChildWork() in the new process looks it up
 * and runs it.
 */
#include "support/ChildProcess.hpp"

#include <cerrno>
#include <csignal>
#include <map>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tallyglass::test {

namespace {

constexpr const char* workVariable = "TALLYGLASS_TEST_CHILD_WORK";

std::map<std::string, std::function<int(const std::string&)>>& registeredWork()
{
    // Built at first use, so ChildWork objects in other files can register during static
    // initialisation, whichever file comes first.
    static std::map<std::string, std::function<int(const std::string&)>> work;
    return work;
}

}  // namespace

std::optional<int> waitStatusWithin(pid_t child, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            return status;
        }
        // Zero means the child still runs and EINTR that a signal broke the call; both go on to
        // the deadline check.
        if (ended < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(child, SIGKILL);
            // Reaps the killed child, so no zombie stays behind.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
}

ChildWork::ChildWork(std::string name, std::function<int(const std::string& argument)> work) : m_name(std::move(name))
{
    // Names must be unique: emplace keeps the first work under a name and drops a later one.
    registeredWork().emplace(m_name, std::move(work));
}

std::optional<int> ChildWork::run(const std::string& argument, std::chrono::milliseconds deadline) const
{
    std::string program = "/proc/self/exe";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Drops an inherited request, so the child finds just the one added below. The '=' spares
        // variables whose names merely begin alike.
        if (!std::string_view{*entry}.starts_with(std::string{workVariable} + '=')) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(std::string{workVariable} + '=' + m_name);
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment) {
        // Taken once `environment` is complete, since growing it could move the strings.
        environmentPointers.push_back(entry.data());
    }
    environmentPointers.push_back(nullptr);
    std::string argumentCopy = argument;
    char* const arguments[] = {program.data(), argumentCopy.data(), nullptr};

    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environmentPointers.data()) != 0) {
        return std::nullopt;
    }
    return waitStatusWithin(child, deadline);
}

std::optional<int> runRequestedChildWork(int argc, char** argv)
{
    const char* name = std::getenv(workVariable);
    if (name == nullptr) {
        return std::nullopt;
    }
    const auto work = registeredWork().find(name);
    if (work == registeredWork().end() || argc < 2) {
        return 127;
    }
    return work->second(argv[1]);
}

}  // namespace tallyglass::test
