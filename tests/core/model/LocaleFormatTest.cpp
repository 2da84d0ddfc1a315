#include "core/model/LocaleFormat.hpp"

#include <gtest/gtest.h>

#include "core/model/CompactNumberFormat.hpp"
#include "core/model/DisplayModels.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// Tallyglass speaks English in every region, as an English-only program does:
// the words (month and weekday names, the short units of counts) stay English,
// while the digits, the decimal mark, grouping and the order of date parts are
// the region's. Where CLDR knows English of the region (en_DE) it is used as
// it stands; where it does not (fr_FR, ja_JP) the English that writes dates in
// the region's order takes the region's own number marks.
TEST(LocaleFormat, EnglishWordsWithTheRegionsNumbersAndDateOrder)
{
    const Instant monthEnd = at("2026-12-31T23:59:59Z");
    const MoneyFormatter dollars{DisplayCurrency::usd, 0.79};
    const struct {
        const char* environment;
        const char* money;
        const char* tokens;
        const char* millions;
        const char* monthDay;
        const char* weekday;
        const char* date;
    } cases[] = {
        {"de_DE.UTF-8", "$1.234,50", "263K", "1,2M", "31 December", "Thu, 31 Dec", "31 Dec 2026"},
        {"fr_FR.UTF-8", "$1\u202F234,50", "263K", "1,2M", "31 December", "Thu, 31 Dec", "31 Dec 2026"},
        {"en_GB.UTF-8", "$1,234.50", "263K", "1.2M", "31 December", "Thu, 31 Dec", "31 Dec 2026"},
        {"ja_JP.UTF-8", "$1,234.50", "263K", "1.2M", "December 31", "Thu, Dec 31", "Dec 31, 2026"},
        {"en_US.UTF-8", "$1,234.50", "263K", "1.2M", "December 31", "Thu, Dec 31", "Dec 31, 2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const Locale locale = Locale::fromEnvironmentValue(c.environment);
        EXPECT_EQ(dollars.string(1234.5, locale), c.money);
        EXPECT_EQ(formatCompactInteger(263'147, locale), c.tokens);
        EXPECT_EQ(formatCompactInteger(1'234'567, locale), c.millions);
        EXPECT_EQ(UTCDateFormat::dayMonthWide(monthEnd, locale), c.monthDay);
        EXPECT_EQ(UTCDateFormat::weekdayMonthDay(monthEnd, locale), c.weekday);
        EXPECT_EQ(UTCDateFormat::abbreviatedDate(monthEnd, locale), c.date);
    }
}

// A percentage and a decimal take the region's form wherever they are read:
// its decimal mark and grouping, and its percent pattern, which under de_DE
// sets the sign apart by a no-break space.
TEST(LocaleFormat, PercentagesAndDecimalsTakeTheRegionsForm)
{
    const struct {
        const char* environment;
        const char* whole;
        const char* tenths;
        const char* grouped;
        const char* negative;
        const char* decimal;
    } cases[] = {
        {"de_DE.UTF-8", "8\u00A0%", "12,4\u00A0%", "1.234\u00A0%", "-62\u00A0%", "8,4"},
        {"fr_FR.UTF-8", "8%", "12,4%", "1\u202F234%", "-62%", "8,4"},
        {"en_GB.UTF-8", "8%", "12.4%", "1,234%", "-62%", "8.4"},
        {"ja_JP.UTF-8", "8%", "12.4%", "1,234%", "-62%", "8.4"},
        {"en_US.UTF-8", "8%", "12.4%", "1,234%", "-62%", "8.4"},
        {"C", "8%", "12.4%", "1234%", "-62%", "8.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const Locale locale = Locale::fromEnvironmentValue(c.environment);
        EXPECT_EQ(formatPercent(8, 0, locale), c.whole);
        // Ties go to even, as formatDecimal rounds.
        EXPECT_EQ(formatPercent(12.35, 1, locale), c.tenths);
        EXPECT_EQ(formatPercent(1234, 0, locale), c.grouped);
        EXPECT_EQ(formatPercent(-62, 0, locale), c.negative);
        EXPECT_EQ(formatDecimal(8.4, 1, locale), c.decimal);
    }
}

// A region with no English of its own in CLDR keeps its marks in Latin digits.
TEST(LocaleFormat, RegionsWithoutEnglishOfTheirOwnKeepTheirMarks)
{
    const struct {
        const char* environment;
        const char* number;
        const char* date;
    } cases[] = {
        {"pt_BR.UTF-8", "1.234.567,50", "31 Dec 2026"},
        {"hu_HU.UTF-8", "1\u00A0234\u00A0567,50", "Dec 31, 2026"},
        {"ar_EG.UTF-8", "1,234,567.50", "31 Dec 2026"},
        {"de", "1.234.567,50", "31 Dec 2026"},
        {"C", "1234567.50", "Dec 31, 2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const Locale locale = Locale::fromEnvironmentValue(c.environment);
        EXPECT_EQ(formatDecimal(1'234'567.5, 2, locale), c.number);
        EXPECT_EQ(UTCDateFormat::abbreviatedDate(at("2026-12-31T12:00:00Z"), locale), c.date);
    }
}

}  // namespace
}  // namespace tallyglass
