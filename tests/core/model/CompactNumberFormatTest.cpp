/*
 * Checks the short text for integers: how far they are rounded, which unit is attached, and how
 * the region changes the decimal mark but not the unit.
 */
#include "core/model/CompactNumberFormat.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

TEST(CompactNumberFormat, AbbreviatesThousandsAndMillions)
{
    const Locale english{"en_US"};
    // One decimal appears only while a single digit precedes it: 1,260,000 becomes 1.3M, but
    // 12,345 becomes 12K. A zero decimal is dropped, and the sign is kept.
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},          {999, "999"},        {1'000, "1K"},     {1'500, "1.5K"},       {12'345, "12K"},
        {123'456, "123K"}, {1'260'000, "1.3M"}, {-1'500, "-1.5K"}, {2'000'000'000, "2B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatCompactInteger(c.value, english), c.text) << c.value;
    }
}

// The short units are English words in every region; the decimal mark is the region's.
TEST(CompactNumberFormat, FollowsTheRegionInEnglish)
{
    EXPECT_EQ(formatCompactInteger(1'500, Locale{"de_DE"}), "1,5K");
    EXPECT_EQ(formatCompactInteger(1'500'000, Locale{"de_DE"}), "1,5M");
    EXPECT_EQ(formatCompactInteger(263'147, Locale{"de_DE"}), "263K");
}

TEST(CompactNumberFormat, ExtremesStillFormat)
{
    // Requires some text for the largest value without fixing its wording.
    EXPECT_FALSE(formatCompactInteger(std::numeric_limits<std::int64_t>::max(), Locale{"en_US"}).empty());
}

}  // namespace
}  // namespace tallyglass
