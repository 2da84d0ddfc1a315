#include <chrono>
#include <limits>
#include <string>
#include <vector>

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
    const auto path = dir.write("projects/p/a.jsonl",
                                R"({"type":"assistant","sessionId":"s","message":{"id":"m","model":"m",)"
                                R"("usage":{"input_tokens":1,"output_tokens":2}}})"
                                "\n");
    const Instant future = at("2446-01-01T00:00:00Z");
    test::setModified(path, future);
    const auto stamp = statFile(path);
    ASSERT_TRUE(stamp);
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

}  // namespace
}  // namespace tallyglass
