/*
 * Pins the text that the formatters give for percentages, counts, integers and capitalised words.
 * Nearly every call names its locale, so results don't hang on the machine's own settings. Tables
 * of input and expected text drive the larger tests, and a missing, non-finite or far too large
 * value is expected as an em dash. The tests share only constants and can run in any order.
 */
#include "ui/design/Formatting.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

// Inside this namespace the name means the value, hiding the C library function nan that cmath may
// bring in.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const Locale enUS{"en_US"};

TEST(Formatting, WholePercentRoundsHalvesAwayFromZero)
{
    // The halves go up in size on both sides of zero, so -12.5 gives -13. 1e300 is finite but fits
    // no 64-bit integer, hence the dash.
    const struct {
        double points;
        const char* text;
    } cases[] = {
        {12.5, "13%"}, {37.5, "38%"},  {-12.5, "-13%"}, {12.49, "12%"}, {0, "0%"},
        {99.5, "100%"}, {nan, "—"},    {inf, "—"},      {-inf, "—"},    {1e300, "—"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholePercentText(c.points, enUS), QString::fromUtf8(c.text)) << c.points;
    }
    // A fraction that lands a hair under the half on its way to points still rounds up.
    EXPECT_EQ(wholePercentTextFromFraction(0.145, enUS), QStringLiteral("15%"));
    // 0.125 is exact in binary, so this one is a true half: 12.5 gives 13.
    EXPECT_EQ(wholePercentTextFromFraction(0.125, enUS), QStringLiteral("13%"));
    EXPECT_EQ(wholePercentText(std::optional<double>{}, enUS), QStringLiteral("—"));
}

TEST(Formatting, LocalePercentKeepsTheLocaleRounding)
{
    // Halves go to the even neighbour here, unlike the house rule above.
    EXPECT_EQ(localePercentText(0.125, enUS), QStringLiteral("12%"));
    // 37.5 has 38 as its even neighbour, so both roundings agree here; 12.5 above is where they
    // part.
    EXPECT_EQ(localePercentText(0.375, enUS), QStringLiteral("38%"));
    EXPECT_EQ(localePercentText(1.0, enUS), QStringLiteral("100%"));
    EXPECT_EQ(localePercentText(nan, enUS), QStringLiteral("—"));
    EXPECT_EQ(localePercentText(-inf, enUS), QStringLiteral("—"));
}

// The ring, the donut's shares and the texts built from points write a
// percentage alike in each region.
TEST(Formatting, BothPercentRoundingsWriteTheRegionsForm)
{
    const struct {
        const char* locale;
        const char* text;
    } cases[] = {
        {"de_DE", "13\u00A0%"},
        {"fr_FR", "13%"},
        {"en_GB", "13%"},
        {"ja_JP", "13%"},
    };
    for (const auto& c : cases) {
        const Locale locale{c.locale};
        const QString expected = QString::fromUtf8(c.text);
        EXPECT_EQ(wholePercentText(12.5, locale), expected) << c.locale;
        EXPECT_EQ(wholePercentTextFromFraction(0.125, locale), expected) << c.locale;
        // A fraction of 0.13 needs no rounding, so only the form of the sign is compared; 0.125
        // would give 12 here.
        EXPECT_EQ(localePercentText(0.13, locale), expected) << c.locale;
    }
}

TEST(Formatting, CompactCounts)
{
    // 999'500 rounds to 1000K and so moves up a unit to 1M. One decimal stays below ten (1.2K),
    // none above (12K).
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},           {999, "999"},       {1'200, "1.2K"}, {12'345, "12K"}, {999'500, "1M"},
        {3'400'000, "3.4M"}, {-1'200, "-1.2K"}, {nan, "—"},      {inf, "—"},      {-inf, "—"},
        {1e30, "—"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compactCountText(c.value, enUS), QString::fromUtf8(c.text)) << c.value;
    }
    EXPECT_EQ(compactCountText(std::int64_t{1'234'567}, enUS), QStringLiteral("1.2M"));
    EXPECT_EQ(compactCountText(std::optional<double>{}, enUS), QStringLiteral("—"));
}

TEST(Formatting, IntegersGroupAndNeverConvertNonFiniteValues)
{
    EXPECT_EQ(integerText(std::int64_t{1'204}, enUS), QStringLiteral("1,204"));
    // Half to even would give 1,204 here.
    EXPECT_EQ(integerText(1'204.5, enUS), QStringLiteral("1,205"));
    EXPECT_EQ(integerText(nan, enUS), QStringLiteral("—"));
    EXPECT_EQ(integerText(inf, enUS), QStringLiteral("—"));
    EXPECT_EQ(roundedHalfAwayFromZero(2.5), 3);
    EXPECT_EQ(roundedHalfAwayFromZero(-2.5), -3);
    // The largest 64-bit integer is about 9.22e18; converting 9.3e18 would be undefined behaviour,
    // so no value comes back.
    EXPECT_EQ(roundedHalfAwayFromZero(9.3e18), std::nullopt);
    EXPECT_EQ(roundedHalfAwayFromZero(-9.3e18), std::nullopt);
    EXPECT_EQ(roundedHalfAwayFromZero(nan), std::nullopt);
}

TEST(Formatting, OutsideTextStaysAsItIs)
{
    EXPECT_EQ(plainText("<b>Łódź</b> & co"), QStringLiteral("<b>Łódź</b> & co"));
}

TEST(Formatting, CapitalisedWordByWord)
{
    EXPECT_EQ(capitalizedWords(QStringLiteral("monthly")), QStringLiteral("Monthly"));
    // Letters after the first are lowered, and a hyphen starts a new word.
    EXPECT_EQ(capitalizedWords(QStringLiteral("WEEKLY reset-cycle")), QStringLiteral("Weekly Reset-Cycle"));
}

}  // namespace
}  // namespace tallyglass
