/*
 * Exercises reading and writing of date texts and the calendar arithmetic done in UTC. Inputs and
 * expected instants are mostly given as text through at(), and tables hold one row per case.
 * Parsed times are written back and compared as text, so the first test ties reader and writer
 * together, and the second holds the writer to texts the reader accepts. The later tests probe the
 * edges of days, weeks and months, and numbers too large to become an instant.
 */
#include "core/model/Dates.hpp"

#include <gtest/gtest.h>

#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// Each accepted text is parsed and written again in UTC, so an offset shows up as a shifted clock:
// 02:30 at +02:30 comes back as 00:00Z. The writer drops fractions, which is why .250 is expected
// back as a plain second.
TEST(Dates, InternetDateTimeForms)
{
    struct Case {
        const char* text;
        // With rejected, even ".000" makes the text unreadable; with required, a text without a
        // fraction is refused.
        FractionalSeconds fraction;
        const char* expected;  // nullptr: does not parse
    };
    const Case cases[] = {
        {"2026-01-15T00:00:00Z", FractionalSeconds::rejected, "2026-01-15T00:00:00Z"},
        {"2026-01-15T02:30:00+02:30", FractionalSeconds::rejected, "2026-01-15T00:00:00Z"},
        {"2026-01-14T19:00:00-05:00", FractionalSeconds::rejected, "2026-01-15T00:00:00Z"},
        {"2026-01-15T00:00:00.000Z", FractionalSeconds::rejected, nullptr},
        {"2026-01-15T00:00:00.250Z", FractionalSeconds::required, "2026-01-15T00:00:00Z"},
        {"2026-01-15T00:00:00Z", FractionalSeconds::required, nullptr},
        {"2026-01-15", FractionalSeconds::optional, nullptr},
        {"2026-01-15T00:00:00", FractionalSeconds::optional, nullptr},
        {"2026-02-30T00:00:00Z", FractionalSeconds::optional, nullptr},
        {"2026-01-15T24:00:00Z", FractionalSeconds::optional, nullptr},
        {"2026-01-15T00:00:00Zjunk", FractionalSeconds::optional, nullptr},
        // The instant after the offset must stay within the years 0001 to 9999.
        {"9999-12-31T23:30:00-01:00", FractionalSeconds::rejected, nullptr},
        {"9999-12-31T23:30:00+01:00", FractionalSeconds::rejected, "9999-12-31T22:30:00Z"},
        {"9999-12-31T23:59:59Z", FractionalSeconds::rejected, "9999-12-31T23:59:59Z"},
        {"9999-12-31T23:59:59.999Z", FractionalSeconds::required, "9999-12-31T23:59:59Z"},
        {"0001-01-01T00:30:00+01:00", FractionalSeconds::rejected, nullptr},
        {"0001-01-01T00:30:00-01:00", FractionalSeconds::rejected, "0001-01-01T01:30:00Z"},
        {"0001-01-01T00:00:00Z", FractionalSeconds::rejected, "0001-01-01T00:00:00Z"},
        {"0000-12-31T23:00:00Z", FractionalSeconds::rejected, nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = parseInternetDateTime(c.text, c.fraction);
        if (c.expected == nullptr) {
            EXPECT_FALSE(parsed) << c.text;
        } else {
            // An assertion that ends the test, because the next line dereferences the result.
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(formatInternetDateTime(*parsed), c.expected) << c.text;
        }
    }
    // The written form hides the fraction, so the tick count is checked instead. A remainder of
    // 250 fits millisecond ticks; with microseconds it would be 0.
    EXPECT_EQ(parseInternetDateTime("2026-01-15T00:00:00.250Z", FractionalSeconds::optional)->time_since_epoch().count() % 1000, 250);
}

// Instants outside the years 0001 to 9999 are clamped to the nearest end instead of being written
// with a year the reader refuses.
TEST(Dates, WriterOnlyWritesWhatTheReaderTakes)
{
    using std::chrono::days;
    const Instant first = at("0001-01-01T00:00:00Z");
    const Instant last = at("9999-12-31T23:59:59Z");
    // One day past the last instant would need a five-digit year, and 300,000,000,000 seconds lies
    // about 9,500 years after 1970; both are written as the last second of 9999.
    const std::pair<Instant, const char*> cases[] = {
        {first, "0001-01-01T00:00:00Z"},
        {last, "9999-12-31T23:59:59Z"},
        {last + days{1}, "9999-12-31T23:59:59Z"},
        {first - days{400}, "0001-01-01T00:00:00Z"},
        {Instant::max(), "9999-12-31T23:59:59Z"},
        {Instant::min(), "0001-01-01T00:00:00Z"},
        {instantFromUnixSeconds(std::int64_t{300'000'000'000}), "9999-12-31T23:59:59Z"},
    };
    for (const auto& [instant, expected] : cases) {
        const std::string text = formatInternetDateTime(instant);
        EXPECT_EQ(text, expected);
        EXPECT_TRUE(parseInternetDateTime(text)) << text;
    }
}

// parseDay wants two-digit months and days. "letters!!!" has the right ten characters, so it must
// be refused for its content. parseDayPrefix ignores what follows the day but still needs the day
// whole.
TEST(Dates, DayReading)
{
    EXPECT_EQ(parseDay("2025-03-04"), at("2025-03-04T00:00:00Z"));
    EXPECT_FALSE(parseDay("2025-3-4"));
    EXPECT_FALSE(parseDay("letters!!!"));
    EXPECT_EQ(parseDayPrefix("2025-03-04 00:00:00"), at("2025-03-04T00:00:00Z"));
    EXPECT_FALSE(parseDayPrefix("2025-03"));
}

// At 23:30 UTC a zone one hour ahead is already on the 16th, so any use of local time there would
// move these results.
TEST(Dates, UtcCalendarIgnoresTheMachineTimeZone)
{
    const Instant late = at("2026-12-15T23:30:00Z");
    EXPECT_EQ(formatDay(late), "2026-12-15");
    EXPECT_EQ(utc::startOfDay(late), at("2026-12-15T00:00:00Z"));
    EXPECT_EQ(utc::dayOfMonth(late), 15);
    EXPECT_TRUE(utc::isSameDay(late, at("2026-12-15T00:00:00Z")));
    EXPECT_FALSE(utc::isSameDay(late, at("2026-12-16T00:00:00Z")));
    EXPECT_TRUE(utc::isSameMonth(late, at("2026-12-01T00:00:00Z")));
    EXPECT_EQ(utc::startOfMonth(late), at("2026-12-01T00:00:00Z"));
}

TEST(Dates, WeeksRunFromMondayUtc)
{
    // 2026-12-14 is a Monday; 2026-12-31 a Thursday.
    struct Case {
        const char* instant;
        const char* weekStart;
    };
    // The rows cover the first and last second of a week, a week that spans two years, and the
    // epoch: 1970-01-01 is a Thursday, so its Monday lies before zero and the division into weeks
    // must round down.
    for (const Case& c :
         {Case{"2026-12-14T00:00:00Z", "2026-12-14T00:00:00Z"}, Case{"2026-12-20T23:59:59Z", "2026-12-14T00:00:00Z"},
          Case{"2026-12-21T00:00:00Z", "2026-12-21T00:00:00Z"}, Case{"2027-01-01T00:00:47Z", "2026-12-28T00:00:00Z"},
          Case{"1970-01-01T12:00:00Z", "1969-12-29T00:00:00Z"}}) {
        EXPECT_EQ(utc::startOfWeek(at(c.instant)), at(c.weekStart)) << c.instant;
    }
    EXPECT_TRUE(utc::isSameWeek(at("2026-12-31T23:58:00Z"), at("2027-01-01T00:00:47Z")));
    // One second apart, yet Sunday's end and Monday's start belong to different weeks.
    EXPECT_FALSE(utc::isSameWeek(at("2026-12-20T23:59:59Z"), at("2026-12-21T00:00:00Z")));
}

// February is tried in a common year and a leap year, and the last second of a month still counts
// as that month.
TEST(Dates, DaysInMonth)
{
    EXPECT_EQ(utc::daysInMonth(at("2026-02-10T00:00:00Z")), 28);
    EXPECT_EQ(utc::daysInMonth(at("2028-02-10T00:00:00Z")), 29);
    EXPECT_EQ(utc::daysInMonth(at("2026-04-30T23:59:59Z")), 30);
    EXPECT_EQ(utc::daysInMonth(at("2026-12-31T23:59:59Z")), 31);
}

// The span is one second short of two days, so it counts as 1. Reversed it gives -1, where
// rounding down would give -2.
TEST(Dates, WholeDaysTruncateTowardZero)
{
    EXPECT_EQ(utc::wholeDaysBetween(at("2026-01-01T12:00:00Z"), at("2026-01-03T11:59:59Z")), 1);
    EXPECT_EQ(utc::wholeDaysBetween(at("2026-01-03T11:59:59Z"), at("2026-01-01T12:00:00Z")), -1);
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so the range has
// to be checked first; such input yields an empty result.
TEST(Dates, RangeCheckedConversions)
{
    EXPECT_FALSE(instantFromUnixSeconds(1e300));
    EXPECT_FALSE(instantFromUnixSeconds(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(addingSeconds(at("2026-01-01T00:00:00Z"), 1e20));
    EXPECT_FALSE(utc::addingDays(at("2026-01-01T00:00:00Z"), std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(utc::addingDays(at("2026-02-28T00:00:00Z"), 1), at("2026-03-01T00:00:00Z"));
}

}  // namespace
}  // namespace tallyglass
