#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/providers/LineFilter.hpp"

namespace tallyglass {
namespace {

using Level = LineFilter::Level;

// Every block compare this processor can run: each must give the same answers.
std::vector<Level> levels()
{
    std::vector<Level> out;
    for (const auto level : {Level::sse2, Level::avx2, Level::avx512, Level::avx512vbmi}) {
        if (level <= LineFilter::bestLevel()) {
            out.push_back(level);
        }
    }
    return out;
}

// One marker and several: the per-marker compare keeps each in registers
// when there is one.
const std::vector<std::vector<std::string>> kMarkerSets = {
    {R"("token_count")", R"("ab")", R"("custom_tool_call")"},
    {R"("token_count")", R"("usage")"},
    {R"("token_count")"},
};

LineFilter filterOf(const std::vector<std::string>& markers, Level level)
{
    switch (markers.size()) {
    case 1:
        return LineFilter({markers[0]}, level);
    case 2:
        return LineFilter({markers[0], markers[1]}, level);
    default:
        return LineFilter({markers[0], markers[1], markers[2]}, level);
    }
}

// Every place a marker can sit relative to the blocks compared at once, in
// texts of every length around them.
TEST(LineFilter, FindsAMarkerWhereverItSits)
{
    for (const auto level : levels()) {
        for (const auto& markers : kMarkerSets) {
            const LineFilter filter = filterOf(markers, level);
            for (const auto& marker : markers) {
                for (std::size_t length = marker.size(); length < 200; ++length) {
                    for (std::size_t at = 0; at + marker.size() <= length; ++at) {
                        std::string text(length, 'x');
                        text.replace(at, marker.size(), marker);
                        ASSERT_EQ(filter.find(text), at)
                            << marker << " at " << at << " of " << length << ", level " << int(level);
                    }
                }
            }
        }
    }
}

// The first marker in the text is the one found, whichever marker it is and
// wherever in a block the others sit.
TEST(LineFilter, FindsTheFirstOfSeveral)
{
    for (const auto level : levels()) {
        const LineFilter filter({R"("token_count")", R"("ab")", R"("custom_tool_call")"}, level);
        for (std::size_t first = 0; first < 140; ++first) {
            for (const std::size_t gap : std::initializer_list<std::size_t>{0, 1, 5, 30, 63, 64, 100}) {
                // The longest marker last in the list sits first in the text.
                std::string text(first, 'x');
                text += R"("custom_tool_call")" + std::string(gap, 'x') + R"("ab")" + R"("token_count")";
                ASSERT_EQ(filter.find(text), first) << first << " " << gap << ", level " << int(level);
            }
        }
    }
}

TEST(LineFilter, NearMissesAreNotMarkers)
{
    const std::string misses[] = {
        "",
        R"("token_coun")",
        R"(token_count)",
        R"("token-count")",
        R"("usagee")",
        R"("tok")",
        std::string(200, '"'),
        std::string(100, 'x') + R"("token_cou)" + "\"nt\"" + std::string(40, 'y'),
        std::string(37, 'x') + R"("usag")" + std::string(40, '"'),
        // Bytes that differ from a marker's only in the high bit.
        std::string(50, 'x') + "\xA2\xF4ok" + std::string(50, 'x'),
    };
    for (const auto level : levels()) {
        const LineFilter pair({R"("token_count")", R"("usage")"}, level);
        const LineFilter three({R"("token_count")", R"("usage")", R"("custom_tool_call")"}, level);
        for (const auto& text : misses) {
            EXPECT_FALSE(pair.anyIn(text)) << text;
            EXPECT_FALSE(three.anyIn(text)) << text;
        }
    }
}

// With readable bytes after the text, a marker is found only inside it, never
// in or across what follows.
TEST(LineFilter, BytesAfterTheTextNeverMatch)
{
    const std::string marker = R"("token_count")";
    for (const auto level : levels()) {
        for (const auto& markers : kMarkerSets) {
            const LineFilter filter = filterOf(markers, level);
            for (std::size_t length = 0; length < 160; ++length) {
                for (std::size_t cut = 1; cut <= marker.size(); ++cut) {
                    // The text ends `cut` bytes into the marker; a whole one follows.
                    std::string buffer = std::string(length, 'x') + marker.substr(0, cut);
                    const std::size_t textSize = buffer.size();
                    buffer += marker.substr(cut) + marker + std::string(64, 'y');
                    const std::string_view text(buffer.data(), textSize);
                    ASSERT_EQ(filter.anyIn(text, 64), cut == marker.size()) << length << " " << cut;
                }
            }
        }
    }
}

TEST(LineFilter, HandsOutOnlyTheLinesThatHoldAMarker)
{
    const std::string long1(300, 'a');
    const std::string long2(70, 'b');
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n\n\n", {}},
        {R"("usage")", {R"("usage")"}},
        {"x\n" + long1 + "\n" + R"(a"usage"b)" + "\n" + long2 + "\n", {R"(a"usage"b)"}},
        // Two markers on one line give the line once.
        {long2 + R"("usage""token_count")" + "\n" + long1, {long2 + R"("usage""token_count")"}},
        // A last line without line feed, and lines next to each other.
        {R"("usage")" + std::string("\n") + R"(x"token_count")" + "\n\n" + long1 + R"("usage")",
         {R"("usage")", R"(x"token_count")", long1 + R"("usage")"}},
    };
    for (const auto level : levels()) {
        const LineFilter filter({R"("token_count")", R"("usage")", R"("custom_tool_call")"}, level);
        for (const auto& c : cases) {
            std::vector<std::string> lines;
            filter.forEachMarkedLine(c.text, 0, [&](std::string_view line) { lines.emplace_back(line); });
            EXPECT_EQ(lines, c.lines) << c.text;
        }
    }
}

}  // namespace
}  // namespace tallyglass
