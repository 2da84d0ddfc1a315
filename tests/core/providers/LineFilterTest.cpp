#include <string>

#include <gtest/gtest.h>

#include "core/providers/LineFilter.hpp"

namespace tallyglass {
namespace {

// Every place a marker can sit relative to the blocks the filter compares at
// once (16, 32 or 64 bytes, by what the processor has), in texts of every
// length around them.
TEST(LineFilter, FindsAMarkerWhereverItSits)
{
    const LineFilter filter{R"("token_count")", R"("ab")", R"("custom_tool_call")"};
    for (const std::string marker : {R"("token_count")", R"("ab")", R"("custom_tool_call")"}) {
        for (std::size_t length = marker.size(); length < 200; ++length) {
            for (std::size_t at = 0; at + marker.size() <= length; ++at) {
                std::string text(length, 'x');
                text.replace(at, marker.size(), marker);
                ASSERT_TRUE(filter.anyIn(text)) << marker << " at " << at << " of " << length;
            }
        }
    }
}

TEST(LineFilter, NearMissesAreNotMarkers)
{
    const LineFilter filter{R"("token_count")", R"("usage")"};
    const std::string misses[] = {
        "",
        R"("token_coun")",
        R"(token_count)",
        R"("token-count")",
        R"("usagee")",
        std::string(200, '"'),
        std::string(100, 'x') + R"("token_cou)" + "\"nt\"" + std::string(40, 'y'),
        std::string(37, 'x') + R"("usag")" + std::string(40, '"'),
    };
    for (const auto& text : misses) {
        EXPECT_FALSE(filter.anyIn(text)) << text;
    }
}

// With readable bytes after the text, a marker is found only inside it, never
// in or across what follows.
TEST(LineFilter, BytesAfterTheTextNeverMatch)
{
    const LineFilter filter{R"("token_count")", R"("usage")"};
    const std::string marker = R"("token_count")";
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

}  // namespace
}  // namespace tallyglass
