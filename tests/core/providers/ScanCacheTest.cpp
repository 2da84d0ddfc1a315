/*
 * Checks how a scan over many log files fails, stops and chooses its number of threads. The
 * workers count lines into a CountState and throw, or ask for a stop, from inside line(), so the
 * trouble begins while the scan is running. Those tests run with one thread and with four, then
 * scan again through the same cache to show that the broken scan left nothing behind. The last
 * test narrows the processors of its own thread for a moment and looks at the thread count that
 * results.
 */
#include <new>
#include <stop_token>
#include <string>
#include <vector>

#include <sched.h>

#include <gtest/gtest.h>

#include "ReaderTestSupport.hpp"
#include "core/providers/ScanCache.hpp"

namespace tallyglass {
namespace {

struct CountState {
    int lines = 0;
    [[nodiscard]] bool resumable() const { return true; }
};

// Fails the way a huge one-line log does when memory runs out.
struct ThrowingWorker {
    void start(CountState&, const LogFileContext&) const {}
    // With false the text arrives through line(), one line at a time, which is where the counting
    // and the throwing happen.
    [[nodiscard]] bool wholeDocument(const LogFileContext&) const { return false; }
    void document(CountState&, std::string_view, const LogFileContext&) const {}
    void line(CountState& state, std::string_view text, const LogFileContext&) const
    {
        if (text == "boom") {
            throw std::bad_alloc();
        }
        ++state.lines;
    }
};

TEST(ScanCache, AnExceptionOnAHelperThreadReachesTheCaller)
{
    test::TempDir dir;
    for (const unsigned threads : {1U, 4U}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> paths;
        for (int i = 0; i < 16; ++i) {
            // File 9 fails on its second line, after one line has already been counted; the other
            // 15 hold two plain lines each.
            paths.push_back(dir.write(std::string("f").append(std::to_string(i)).append(".jsonl"), i == 9 ? "a\nboom\n" : "a\nb\n"));
        }
        LogScanCache<CountState> cache;
        EXPECT_THROW(refreshLogs(cache, paths, [] { return ThrowingWorker{}; }, LogScanOptions{threads, nullptr}),
                     std::bad_alloc);
        // Files read to their end before the failure are not cached either.
        EXPECT_EQ(cache.size(), 0U);

        // The paths were added in order, so index 9 is the file with "boom". Left in, it would
        // make this scan throw as well.
        paths.erase(paths.begin() + 9);
        const auto records = refreshLogs(cache, paths, [] { return ThrowingWorker{}; }, LogScanOptions{threads, nullptr});
        ASSERT_EQ(records.size(), 15U);
        for (const auto& record : records) {
            ASSERT_TRUE(record && record->result());
            EXPECT_EQ(record->result()->lines, 2);
        }
    }
}

// The program ending stops a scan before its next file, on every thread, and
// leaves the cache as it was: the next scan reads them all.
TEST(ScanCache, AStopEndsTheScanBeforeItsNextFileAndCachesNothing)
{
    test::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 16; ++i) {
        paths.push_back(dir.write(std::string("f").append(std::to_string(i)).append(".jsonl"), "a\nb\n"));
    }
    for (const unsigned threads : {1U, 4U}) {
        SCOPED_TRACE(threads);
        LogScanCache<CountState> cache;
        std::stop_source ending;
        LogScanOptions options{threads, nullptr};
        // The token shares its state with `ending`, so a request made inside a worker reaches the
        // scan.
        options.stop = ending.get_token();
        // Asked while the scan runs, from inside its first file.
        struct StoppingWorker : ThrowingWorker {
            std::stop_source* ending;
            void line(CountState& state, std::string_view text, const LogFileContext& context) const
            {
                // Every line asks again, on whichever thread it is read; requests after the first
                // have no effect.
                ending->request_stop();
                ThrowingWorker::line(state, text, context);
            }
        };
        // The empty braces fill the ThrowingWorker base, and all workers point to the one stop
        // source, which outlives the scan.
        EXPECT_THROW(refreshLogs(cache, paths, [&] { return StoppingWorker{{}, &ending}; }, options),
                     CancellationError);
        EXPECT_EQ(cache.size(), 0U);

        LogScanStats stats;
        const auto records = refreshLogs(cache, paths, [] { return ThrowingWorker{}; }, LogScanOptions{threads, &stats});
        // A file kept from the stopped scan would make this count fall below 16.
        EXPECT_EQ(stats.filesRead, paths.size());
        ASSERT_EQ(records.size(), paths.size());
    }
}

TEST(ScanCache, ThreadsFollowTheProcessorsThisThreadMayUse)
{
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(before), &before), 0);
    std::size_t first = 0;
    // Processor 0 may be outside the allowed set, and asking for only a forbidden processor fails,
    // so the first allowed one is looked up.
    while (!CPU_ISSET(first, &before)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
    // Both values are taken while the narrow set is in force but checked after it is restored, so
    // later tests get their processors back.
    const unsigned threads = detail::scanThreads(LogScanOptions{}, 100);
    const unsigned usable = detail::usableProcessors();
    ::sched_setaffinity(0, sizeof(before), &before);
    EXPECT_EQ(usable, 1U);
    EXPECT_EQ(threads, 1U);
    // A requested number goes before the processor count, but is cut to the number of files: 3
    // threads for 100 files, 2 for 2.
    EXPECT_EQ(detail::scanThreads(LogScanOptions{3, nullptr}, 100), 3U);
    EXPECT_EQ(detail::scanThreads(LogScanOptions{3, nullptr}, 2), 2U);
}

}  // namespace
}  // namespace tallyglass
