#include "core/providers/ProviderCommandRunner.hpp"

#include <chrono>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/providers/ScannerTestSupport.hpp"
#include "support/HangGuard.hpp"

namespace tallyglass {
namespace {

using test::TempTree;
using Clock = std::chrono::steady_clock;

// Whether a process id still names a live process a while after the run:
// its exit may still be under way when the pipe closes, so wait for it on a
// process descriptor, up to a few seconds.
bool staysRunning(const std::string& pidText)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(pidText), 0));
    if (fd < 0) {
        return false;
    }
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, 5000);
    ::close(fd);
    return ready == 0;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

TEST(ProviderCommandRunner, OutcomeRules)
{
    const TempTree tree;
    struct Case {
        const char* name;
        const char* body;
        double timeout;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"prints", R"(printf '%s|' "$@")", 5, "usage|--json|"},
        {"fails-after-printing", "echo '{\"ok\":true}'; exit 1", 5, std::nullopt},
        {"silent", "exit 0", 5, std::nullopt},
        {"stderr-only", "echo oops >&2", 5, std::nullopt},
        {"killed-by-itself", "echo partial; kill -TERM $$", 5, std::nullopt},
        {"reads-stdin", "cat; echo done", 5, "done\n"},
    };
    const ProcessCommandRunner runner;
    for (const auto& c : cases) {
        const auto script = tree.script(c.name, c.body);
        EXPECT_EQ(runner.run(script, {"usage", "--json"}, c.timeout, {}), c.expected) << c.name;
    }
}

TEST(ProviderCommandRunner, LargeOutputIsReturnedWhole)
{
    const TempTree tree;
    const auto script = tree.script("big", "head -c 1000000 /dev/zero | tr '\\0' x");
    const auto output = ProcessCommandRunner{}.run(script, {}, 10, {});
    ASSERT_TRUE(output);
    EXPECT_EQ(output->size(), 1000000U);
    EXPECT_EQ(output->find_first_not_of('x'), std::string::npos);
}

TEST(ProviderCommandRunner, OutputPastTheCapIsAFailedRun)
{
    const TempTree tree;
    const auto script = tree.script("endless", "exec yes");
    ProcessCommandRunner::Limits limits;
    limits.maximumOutputBytes = 1U << 20;
    const auto started = Clock::now();
    EXPECT_FALSE(ProcessCommandRunner{limits}.run(script, {}, 30, {}));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
}

TEST(ProviderCommandRunner, MissingProgramFailsAtOnce)
{
    const TempTree tree;
    const auto started = Clock::now();
    EXPECT_FALSE(ProcessCommandRunner{}.run(tree / "nope", {}, 30, {}));
    const auto plain = tree.write("not-executable", "#!/bin/sh\necho hi\n");
    EXPECT_FALSE(ProcessCommandRunner{}.run(plain, {}, 30, {}));
    EXPECT_FALSE(ProcessCommandRunner{}.run(tree.root(), {}, 30, {}));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
}

TEST(ProviderCommandRunner, TimeOutStopsTheToolAndEverythingItStarted)
{
    const TempTree tree;
    struct Case {
        const char* name;
        std::string body;
    };
    const std::string pidFile = (tree / "pid").string();
    const Case cases[] = {
        // Prints, then runs past the time-out.
        {"sleeper", "echo early; sleep 30 & echo $! > " + pidFile + "; wait"},
        // Ignores SIGTERM, as does the sleep it starts: only SIGKILL ends it.
        {"stubborn", "trap '' TERM; echo early; sleep 30 & echo $! > " + pidFile + "; wait"},
        // Exits at once, but a background child keeps the output pipe open.
        {"orphan", "sleep 30 & echo $! > " + pidFile + "; echo early; exit 0"},
    };
    ProcessCommandRunner::Limits limits;
    limits.killGrace = std::chrono::milliseconds(300);
    const ProcessCommandRunner runner{limits};
    for (const auto& c : cases) {
        std::filesystem::remove(pidFile);
        const auto script = tree.script(c.name, c.body);
        const auto started = Clock::now();
        EXPECT_FALSE(runner.run(script, {}, 0, {})) << c.name;
        const auto took = Clock::now() - started;
        // A time-out of 0 still leaves the tool half a second.
        EXPECT_GE(took, std::chrono::milliseconds(500)) << c.name;
        EXPECT_LT(took, std::chrono::seconds(10)) << c.name;
        const std::string grandchild = readFile(pidFile);
        ASSERT_FALSE(grandchild.empty()) << c.name;
        EXPECT_FALSE(staysRunning(grandchild)) << c.name << " left " << grandchild;
    }
}

// The program ending stops a tool at once, whatever time it had left, and
// everything it started with it; a tool is not started once the end was asked.
TEST(ProviderCommandRunner, AStopEndsTheToolAndEverythingItStartedAtOnce)
{
    const TempTree tree;
    const std::string pidFile = (tree / "pid").string();
    const auto script =
        tree.script("slow", "trap '' TERM; sleep 60 & echo $! > " + pidFile + ".tmp; mv " + pidFile + ".tmp " + pidFile +
                                "; echo early; wait");
    std::stop_source ending;
    std::thread asker([&] {
        while (!std::filesystem::exists(pidFile)) {
            std::this_thread::sleep_for(std::chrono::milliseconds{5});
        }
        ending.request_stop();
    });
    {
        // Without the stop the run would last the minute it was given.
        const test::HangGuard guard{"a stopped tool", std::chrono::seconds{30}};
        EXPECT_FALSE(ProcessCommandRunner{}.run(script, {}, 60, ending.get_token()));
    }
    asker.join();
    EXPECT_FALSE(staysRunning(readFile(pidFile)));

    const auto marker = tree / "started";
    const auto never = tree.script("never", "touch " + marker.string() + "; echo hi");
    EXPECT_FALSE(ProcessCommandRunner{}.run(never, {}, 5, ending.get_token()));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProviderCommandRunner, FinishingInTimeIsNotSignalled)
{
    const TempTree tree;
    const auto marker = tree / "terminated";
    const auto script = tree.script("quick", "trap 'touch " + marker.string() + "' TERM; sleep 0.1; echo fine");
    EXPECT_EQ(ProcessCommandRunner{}.run(script, {}, 5, {}), "fine\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace tallyglass
