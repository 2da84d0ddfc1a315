#include "support/ChildProcess.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tallyglass {
namespace {

// Set by the test before it starts the child: a copy of this process would
// see it, a program started anew does not.
int markOfTheTestProcess = 0;

int exitWithArgumentLengthUnlessMarked(const std::string& argument)
{
    return markOfTheTestProcess != 0 ? 99 : static_cast<int>(argument.size());
}
const test::ChildWork argumentLength{"argumentLength", exitWithArgumentLengthUnlessMarked};

TEST(ChildProcess, WorkRunsInAProgramStartedAnew)
{
    markOfTheTestProcess = 1;
    const std::optional<int> status = argumentLength.run("four");
    markOfTheTestProcess = 0;
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 4);
}

// A child that never ends (one stuck on a lock its fork copied, say) is
// killed at the deadline and the test hears of it, instead of waiting for good.
TEST(ChildProcess, AChildStillRunningAtTheDeadlineIsKilled)
{
    const std::optional<int> status = test::waitStatusOfChild(
        [] {
            for (;;) {
                ::pause();
            }
        },
        std::chrono::milliseconds{200});
    EXPECT_FALSE(status.has_value());
}

}  // namespace
}  // namespace tallyglass
