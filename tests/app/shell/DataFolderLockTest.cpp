/*
 * Checks the lock that keeps a data folder to one holder: who gets it, when it is let go, and
 * which outcome and text a failed attempt gives. Real temporary folders are used, with a spawned
 * command to show that the lock is not inherited and a read-only mount for folders that cannot be
 * written. Taking the lock also makes the folder, so the tests look at what is left on disk too.
 */
#include "app/shell/DataFolderLock.hpp"

#include <cerrno>
#include <csignal>
#include <functional>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/support/ReadOnlyFolder.hpp"

extern char** environ;

namespace tallyglass {
namespace {

// True if even one permission bit is set for the group or for others; the owner's bits are
// ignored.
bool othersMayReach(const QString& path)
{
    constexpr auto others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    return (QFileInfo{path}.permissions() & others) != QFile::Permissions{};
}

TEST(DataFolderLock, OneHolderAtATimeAndTheNextOnceItLetsGo)
{
    QTemporaryDir home;
    const QString folder = QDir{home.path()}.filePath(QStringLiteral("data/Tallyglass"));
    // Held by pointer so that the test can destroy it, and so release the lock, at a chosen
    // moment.
    auto first = std::make_unique<DataFolderLock>(folder);
    ASSERT_EQ(first->take(), DataFolderLock::Outcome::held) << first->errorText().toStdString();
    EXPECT_TRUE(first->isHeld());
    // The folder it made is as private as the state file's.
    EXPECT_FALSE(othersMayReach(folder));
    EXPECT_FALSE(othersMayReach(QDir{folder}.filePath(DataFolderLock::fileName)));

    DataFolderLock second{folder};
    // Both objects live in one process, so the lock has to conflict between two openings of the
    // same file. Classic fcntl record locks belong to the process and would let the second one
    // through.
    EXPECT_EQ(second.take(), DataFolderLock::Outcome::heldByAnother);
    EXPECT_FALSE(second.isHeld());

    first.reset();
    // The same object that was turned away can try again; a refusal is not final.
    EXPECT_EQ(second.take(), DataFolderLock::Outcome::held);
}

// The program runs commands (the providers' tools), as posix_spawn does here;
// one that outlives the program must not keep its data folder locked.
TEST(DataFolderLock, ACommandStartedWhileHoldingItDoesNotKeepItHeld)
{
    QTemporaryDir folder;
    auto holder = std::make_unique<DataFolderLock>(folder.path());
    ASSERT_EQ(holder->take(), DataFolderLock::Outcome::held);

    // The command says when it runs: by then the start of the program has
    // settled what it kept of this process's open files.
    int said[2] = {-1, -1};
    // Close-on-exec keeps the pipe's own ends out of the command. The copy made by dup2 does not
    // carry that flag, so the command still has its standard output.
    ASSERT_EQ(::pipe2(said, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ASSERT_EQ(::posix_spawn_file_actions_init(&actions), 0);
    ::posix_spawn_file_actions_adddup2(&actions, said[1], STDOUT_FILENO);
    pid_t command = 0;
    char shell[] = "/bin/sh";
    char option[] = "-c";
    // With exec the shell becomes the sleep, so killing the spawned process id ends the sleep
    // itself and leaves no child behind.
    char script[] = "echo running; exec sleep 30";
    char* arguments[] = {shell, option, script, nullptr};
    const int spawned = ::posix_spawn(&command, shell, &actions, nullptr, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(said[1]);
    ASSERT_EQ(spawned, 0);
    char line[8] = {};
    // Blocks until the command writes. This process has closed its own writing end, so a command
    // that dies silently gives 0 here instead of a hang.
    EXPECT_GT(::read(said[0], line, sizeof line), 0);
    ::close(said[0]);
    // Let go while the command still sleeps: had it inherited the lock's open file, the next
    // take() would report heldByAnother.
    holder.reset();

    DataFolderLock next{folder.path()};
    EXPECT_EQ(next.take(), DataFolderLock::Outcome::held);
    ::kill(command, SIGKILL);
    ::waitpid(command, nullptr, 0);
}

TEST(DataFolderLock, ALockThatCannotBeTakenSaysWhy)
{
    struct Case {
        const char* name;
        // Puts something in the way below `root`; gives the folder to lock.
        std::function<QString(const QDir& root)> arrange;
    };
    const auto makeFile = [](const QString& path) {
        QFile file{path};
        return file.open(QIODevice::WriteOnly);
    };
    const std::vector<Case> cases{
        {"a file where the folder goes",
         [&](const QDir& root) {
             EXPECT_TRUE(makeFile(root.filePath(QStringLiteral("Tallyglass"))));
             return root.filePath(QStringLiteral("Tallyglass"));
         }},
        {"a folder where the lock file goes",
         [](const QDir& root) {
             EXPECT_TRUE(root.mkpath(QStringLiteral("Tallyglass/") + DataFolderLock::fileName));
             return root.filePath(QStringLiteral("Tallyglass"));
         }},
        // Followed, it would make or lock a file somewhere else.
        {"a link where the lock file goes",
         [](const QDir& root) {
             EXPECT_TRUE(root.mkpath(QStringLiteral("Tallyglass")));
             // The target does not exist, so a lock that followed the link would create it, which
             // the check for "elsewhere" below would notice.
             EXPECT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")),
                                     root.filePath(QStringLiteral("Tallyglass/") + DataFolderLock::fileName)));
             return root.filePath(QStringLiteral("Tallyglass"));
         }},
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        // A new root for each case, so that one obstacle does not meet the next.
        QTemporaryDir root;
        DataFolderLock lock{arrange(QDir{root.path()})};
        EXPECT_EQ(lock.take(), DataFolderLock::Outcome::failed);
        EXPECT_FALSE(lock.isHeld());
        EXPECT_FALSE(lock.errorText().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(QDir{root.path()}.filePath(QStringLiteral("elsewhere"))));
    }
}

// A folder nothing may write has no writer to keep out: the program runs on
// what it holds without a lock, rather than not at all.
TEST(DataFolderLock, AFolderThatCannotBeWrittenIsReadOnlyRatherThanAFailure)
{
    struct Case {
        int error;
        DataFolderLock::Outcome outcome;
    };
    // Only the two errors that mean "may not write here" become readOnly. ELOOP is what opening a
    // link without following it gives, and EISDIR a folder in the file's place, so the obstacles
    // tested above stay failures.
    for (const auto& [error, outcome] : std::vector<Case>{
             {EROFS, DataFolderLock::Outcome::readOnly},
             {EACCES, DataFolderLock::Outcome::readOnly},
             {ELOOP, DataFolderLock::Outcome::failed},
             {EISDIR, DataFolderLock::Outcome::failed},
             {ENOTDIR, DataFolderLock::Outcome::failed},
             {EEXIST, DataFolderLock::Outcome::failed},
             {ENOSPC, DataFolderLock::Outcome::failed},
             {EIO, DataFolderLock::Outcome::failed},
         }) {
        SCOPED_TRACE(error);
        EXPECT_EQ(DataFolderLock::outcomeOfError(error), outcome);
    }
}

TEST(DataFolderLock, OnAReadOnlyFileSystemNothingIsMadeAndTheReasonIsKept)
{
    QTemporaryDir home;
    const QDir root{home.path()};
    // Made before the mount, since nothing can be added below it afterwards.
    ASSERT_TRUE(root.mkpath(QStringLiteral("data/Tallyglass")));
    const apptest::ReadOnlyFolder readOnly{root.filePath(QStringLiteral("data"))};
    if (!readOnly.isReadOnly()) {
        GTEST_SKIP() << "this machine does not let the test mount a folder read-only";
    }
    // The folder there, and one that would have to be made.
    for (const QString& folder : {QStringLiteral("data/Tallyglass"), QStringLiteral("data/Missing/Tallyglass")}) {
        SCOPED_TRACE(folder.toStdString());
        DataFolderLock lock{root.filePath(folder)};
        EXPECT_EQ(lock.take(), DataFolderLock::Outcome::readOnly);
        EXPECT_FALSE(lock.isHeld());
        // The text is the system's own for EROFS, so the reason survives although the outcome is
        // not a failure.
        EXPECT_EQ(lock.errorText(), QStringLiteral("Read-only file system"));
    }
    // Hidden entries are listed too, so neither the missing folder nor a stray dot file could go
    // unnoticed.
    EXPECT_EQ(
        QDir{root.filePath(QStringLiteral("data"))}.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QStringLiteral("Tallyglass")});
    EXPECT_TRUE(QDir{root.filePath(QStringLiteral("data/Tallyglass"))}.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                               QDir::Hidden));
}

}  // namespace
}  // namespace tallyglass
