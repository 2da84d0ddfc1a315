/*
 * Checks the file handling beneath the log readers: converting file times, dating records by them
 * and walking deep folders. Extreme numbers go straight into fileTimeInstant, while a date in 2446
 * is followed from the disk through statFile and listFiles to a turn from ClaudeLogReader. The
 * folder test builds its tree through descriptors and lists it on a thread with little stack,
 * where a walk that used much stack for each level would crash.
 */
#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ReaderTestSupport.hpp"
#include "core/providers/ClaudeReader.hpp"
#include "core/providers/LogLineReader.hpp"
#include "core/providers/ScannerFiles.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

TEST(FileTimes, SaturateInsteadOfWrapping)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t seconds;
        std::int64_t nanoseconds;
        std::int64_t expectedMs;
    };
    // Nanoseconds are cut to whole milliseconds, not rounded, so 999,999,999 adds 999. In the last
    // two rows seconds times 1000 does not fit in 64 bits, so the nearest limit is expected.
    const Case cases[] = {
        {1'796'000'000, 999'999'999, 1'796'000'000'999},
        {15'000'000'000, 0, 15'000'000'000'000},  // past 2262, where nanoseconds overflow
        {max, 999'999'999, max},
        {min, 0, min},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(fileTimeInstant(c.seconds, c.nanoseconds).time_since_epoch().count(), c.expectedMs);
    }
}

TEST(FileTimes, AFileFromTheFarFutureDatesItsUndatedRecordsThere)
{
    test::TempDir dir;
    // The record has no timestamp, which leaves the file's modification time as its only date.
    const auto path = dir.write("projects/p/a.jsonl",
                                R"({"type":"assistant","sessionId":"s","message":{"id":"m","model":"m",)"
                                R"("usage":{"input_tokens":1,"output_tokens":2}}})"
                                "\n");
    const Instant future = at("2446-01-01T00:00:00Z");
    test::setModified(path, future);
    const auto stamp = statFile(path);
    ASSERT_TRUE(stamp);
    // File systems differ in the years they can store. Reading the time back tells whether this
    // one kept it, and if not the test is skipped rather than failed.
    if (stamp->modifiedSeconds != future.time_since_epoch().count() / 1000) {
        GTEST_SKIP() << "this file system cannot store the year 2446";
    }
    EXPECT_EQ(stamp->modifiedAt(), future);
    EXPECT_EQ(listFiles(dir.path() / "projects", {"jsonl"}, future).latestModification, future);

    ClaudeLogReader reader;
    const auto turns = reader.read({path}, LogScanOptions{1, nullptr})->turns;
    ASSERT_EQ(turns.size(), 1U);
    EXPECT_EQ(turns[0].timestamp, future);
}

// Runs `work` on a thread with a small stack, as a pool thread may have.
template <class F>
void onSmallStack(F work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // This is 65,536 bytes, far below the usual default of several megabytes on Linux.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, std::size_t{64} << 10), 0);
    pthread_t thread;
    // pthread_create takes a plain function pointer, which a lambda without captures converts to;
    // the real work travels through the void pointer.
    auto trampoline = [](void* argument) -> void* {
        (*static_cast<F*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, trampoline, &work), 0);
    // The thread uses `work` and whatever it captured by reference, so this function must not
    // return before the thread has ended.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(FolderWalk, ADeepChainOfFoldersIsWalkedToABoundedDepth)
{
    test::TempDir dir;
    const auto root = dir.path() / "logs";
    dir.write("logs/a/shallow.jsonl", "x");
    dir.write("logs/z/after.jsonl", "x");
    // 1500 nested folders (paths stay within PATH_MAX for the clean-up).
    std::string near;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Each step names only "d" relative to the open parent, and just one descriptor stays open
    // between steps. The 1500 levels add 3000 characters to the path.
    for (int level = 1; level <= 1500; ++level) {
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
        const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
        // Level 20 lies within the depth that the walk must reach; the file at level 1500 lies
        // beyond it.
        if (level == 20) {
            ::close(::openat(fd, "near.jsonl", O_WRONLY | O_CREAT, 0600));
        }
    }
    ::close(::openat(fd, "deep.jsonl", O_WRONLY | O_CREAT, 0600));
    ::close(fd);

    std::vector<std::string> names;
    onSmallStack([&] {
        // Instant{} is the epoch, so files made just now are not too old to be listed.
        for (const auto& path : listFiles(root, {"jsonl"}, Instant{}).recent) {
            names.emplace_back(lastPathComponent(path));
        }
    });
    std::sort(names.begin(), names.end());
    // The missing deep.jsonl shows the bound, and the files under "a" and "z" show that the deep
    // chain does not end the walk for its neighbours.
    EXPECT_EQ(names, (std::vector<std::string>{"after.jsonl", "near.jsonl", "shallow.jsonl"}));
}

}  // namespace
}  // namespace tallyglass
