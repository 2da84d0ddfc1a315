#include "app/shell/ProcessSignals.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/ChildProcess.hpp"

namespace tallyglass {
namespace {

// In a copy of the program that starts as the program does, a write past the
// file-size limit fails with EFBIG (exit code 0) instead of ending it.
TEST(ProcessSignals, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("growing")));

    const std::optional<int> status = test::waitStatusOfChild([&path] {
        std::signal(SIGXFSZ, SIG_DFL);
        setUpProcessSignals();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4;
        const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::_Exit(2);
        }
        while (::write(file, "bytes", 5) > 0) {
        }
        std::_Exit(errno == EFBIG ? 0 : 1);
    });
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(WIFSIGNALED(*status)) << "ended by signal " << WTERMSIG(*status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "the write failed, but not with EFBIG";
}

}  // namespace
}  // namespace tallyglass
