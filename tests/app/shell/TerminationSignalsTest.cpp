#include "app/shell/TerminationSignals.hpp"

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QCoreApplication>

#include "support/ChildProcess.hpp"

namespace tallyglass {
namespace {

// A program that installs the handlers and stops itself, in the start-up
// phase named by `phase` ("loading": inside an immediate stop; "running":
// after it). It exits with 0 when the signal ended it at once, with 3 when
// the signal reached the loop instead, with 1 when the handlers failed.
int stopItself(const std::string& phase)
{
    int argc = 1;
    char name[] = "termination";
    char* argv[] = {name, nullptr};
    const QCoreApplication application{argc, argv};
    TerminationSignals handlers;
    if (!handlers.isInstalled()) {
        return 1;
    }
    bool requested = false;
    QObject::connect(&handlers, &TerminationSignals::terminationRequested, [&requested] { requested = true; });
    {
        const std::optional<TerminationSignals::ImmediateStop> stop =
            phase == "loading" ? std::make_optional<TerminationSignals::ImmediateStop>() : std::nullopt;
        std::raise(SIGTERM);
    }
    QCoreApplication::processEvents();
    return requested ? 3 : 2;
}

const test::ChildWork stopDuringStart{"stopDuringStart", stopItself};

// A stop while the start reads its state file ends the program at once, as it
// ends normally; once that is over, a stop goes to the loop's orderly shutdown.
TEST(TerminationSignals, AStopWhileTheStartReadsEndsAtOnceAndLaterOnesReachTheLoop)
{
    struct Case {
        const char* phase;
        int exitCode;
    };
    for (const Case& c : {Case{"loading", 0}, Case{"running", 3}}) {
        SCOPED_TRACE(c.phase);
        const std::optional<int> status = stopDuringStart.run(c.phase);
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFEXITED(*status)) << *status;
        EXPECT_EQ(WEXITSTATUS(*status), c.exitCode);
    }
}

}  // namespace
}  // namespace tallyglass
