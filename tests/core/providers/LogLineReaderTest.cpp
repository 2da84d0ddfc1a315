#include "core/providers/LogLineReader.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ReaderTestSupport.hpp"
#include "core/providers/LineFilter.hpp"

namespace tallyglass {
namespace {

// Numbered pieces, some with two- and three-byte characters, so that a piece
// lost, repeated or moved anywhere in the text changes it.
std::string numberedText(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 32);
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += std::to_string(i);
        text += i % 3 == 0 ? "\u00E9 " : (i % 3 == 1 ? "\u20AC," : ";");
    }
    return text;
}

// A line of tens of megabytes is handed out whole, and the lines around it
// and the last line without a line feed come through as they were written.
TEST(LogLineReader, AVeryLongLineIsReadWhole)
{
    const std::string first = R"({"n":1})";
    const std::string longLine = R"({"text":")" + numberedText(std::size_t{24} << 20) + R"(","marker":"usage"})";
    const std::string after = R"({"n":2})";
    const std::string tail = R"({"text":")" + numberedText(std::size_t{2} << 20) + R"(","marker":"usage")";
    const std::string content = first + "\n" + longLine + "\n\n" + after + "\n" + tail;
    test::TempDir dir;
    const auto path = dir.write("long.jsonl", content);
    const LineFilter marker{R"("usage")"};

    struct Case {
        const char* name;
        std::size_t chunkSize;
        const LineFilter* filter;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"every line", std::size_t{256} << 10, nullptr, {first, longLine, after}},
        {"marked lines", std::size_t{256} << 10, &marker, {longLine}},
        {"small blocks", 4096, nullptr, {first, longLine, after}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLineReader reader{c.chunkSize};
        std::vector<std::string> lines;
        const auto outcome = reader.read(path, 0, 0, [&](std::string_view line) { lines.emplace_back(line); }, c.filter);
        EXPECT_TRUE(outcome.readable);
        EXPECT_TRUE(outcome.validUtf8);
        EXPECT_EQ(outcome.bytesRead, content.size());
        EXPECT_EQ(outcome.completeEnd, content.size() - tail.size());
        // Compared as a whole, not printed: a failure would print megabytes.
        EXPECT_TRUE(outcome.tail == tail) << "tail of " << outcome.tail.size() << " bytes";
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i] == c.lines[i]) << "line " << i << " of " << lines[i].size() << " bytes";
        }

        // Reading on from where the complete lines ended takes the bytes
        // before it as the ones seen.
        const auto resumed = reader.read(path, outcome.completeEnd, outcome.completeFingerprint, [](std::string_view) {});
        EXPECT_FALSE(resumed.resumeRejected);
        EXPECT_TRUE(resumed.tail == tail);

        const auto whole = reader.readWhole(path);
        ASSERT_TRUE(whole);
        EXPECT_TRUE(*whole == content) << whole->size() << " bytes";
    }
}

}  // namespace
}  // namespace tallyglass
