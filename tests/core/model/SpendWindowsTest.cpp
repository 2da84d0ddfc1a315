/*
 * Checks which spend figures are shown, where they come from and how long they hold.
 * SpendWindows::current chooses between a key's own snapshot and the totals that
 * KeyListTotals::over sums from the key list, and ofKey does the same work for one listed key.
 * Day, week and month figures are dropped once the UTC period in which they were read has ended,
 * while all-time spend stays. The same calendar decides when a limit has restarted. The helpers
 * build amounts from a few inputs, so the expected numbers can be worked out by hand.
 */
#include "core/model/SpendWindows.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// The capture and the list fetch are two seconds apart, so the readAt of a result tells which of
// the two it came from.
const Instant capturedAt = at("2026-12-15T12:00:00Z");
const Instant listFetchedAt = at("2026-12-15T12:00:02Z");

// A management key's own reading: it runs no completions, so nothing but
// what a test puts in is spent.
UsageSnapshot reading(double own = 0, Instant when = capturedAt)
{
    UsageSnapshot s;
    s.capturedAt = when;
    s.usageAllTime = own * 4;
    s.usageDaily = own;
    s.usageWeekly = own * 2;
    s.usageMonthly = own * 3;
    // The BYOK part is fixed whatever own is. With own = 1 the totals are 4 + 0.5 = 4.5 all time,
    // 1.25 today, 2.5 this week and 3.75 this month; with own = 0 they are still not zero.
    s.byokUsageAllTime = 0.5;
    s.byokUsageDaily = 0.25;
    s.byokUsageWeekly = 0.5;
    s.byokUsageMonthly = 0.75;
    return s;
}

// The plain amounts all follow from daily, and the BYOK ones are fixed except for the day. With
// daily 6 and byokDaily 0.5 the totals are 107 all time, 6.5 today, 18 this week and 59 this
// month.
OpenRouterAPIKey listed(const char* hash, bool disabled, double daily, double byokDaily)
{
    OpenRouterAPIKey key;
    key.hash = hash;
    key.label = hash;
    key.disabled = disabled;
    key.usage = 100 + daily;
    key.usageDaily = daily;
    key.usageWeekly = 10 + daily;
    key.usageMonthly = 50 + daily;
    key.byokUsage = 1;
    key.byokUsageDaily = byokDaily;
    key.byokUsageWeekly = 2;
    key.byokUsageMonthly = 3;
    return key;
}

TEST(SpendWindows, AccountSpendIsTheKeyListsOnlyForAManagementKeyThatReadIt)
{
    const std::vector<OpenRouterAPIKey> list{listed("h1", false, 6, 0.5), listed("h2", true, 3, 0.5)};
    // The flag says whether the list was cut short. It leaves the sums as they are and only marks
    // them as partial.
    const KeyListTotals keys = KeyListTotals::over(list, false);
    const KeyListTotals cutShort = KeyListTotals::over(list, true);
    // What reading(1) adds up to, in the order all time, day, week, month, then the read time and
    // whether the figures cover the account.
    const SpendWindows own{4.5, 1.25, 2.5, 3.75, capturedAt, false};
    struct Case {
        const char* name;
        UsageSnapshot snapshot;
        bool isManagementKey;
        KeyListTotals keyList;
        std::optional<Instant> keyListFetchedAt;
        SpendWindows expected;
    };
    // The account's figures need both a management key and a fetch time. The sums of the two
    // listed keys are 107 + 104 = 211, 6.5 + 3.5 = 10, 18 + 15 = 33 and 59 + 56 = 115. The fetch
    // time, not the content, tells an empty list from an unread one: with it the empty totals mean
    // zero spend, without it the key's own windows are used.
    const Case cases[] = {
        {"ordinary key keeps its own windows", reading(1), false, keys, listFetchedAt, own},
        {"management key sums every listed key, disabled and BYOK included",
         reading(),
         true,
         keys,
         listFetchedAt,
         {211, 10, 33, 115, listFetchedAt, true}},
        {"sums over a list cut short are partial",
         reading(),
         true,
         cutShort,
         listFetchedAt,
         {211, 10, 33, 115, listFetchedAt, true, true}},
        {"an ordinary key's own windows are whole beside a list cut short", reading(1), false, cutShort, listFetchedAt,
         own},
        {"an empty list read is an account that spent nothing",
         reading(),
         true,
         {},
         listFetchedAt,
         {0, 0, 0, 0, listFetchedAt, true}},
        {"management key without a list read keeps its own windows", reading(1), true, {}, std::nullopt, own},
        {"a list never read does not count even when entries are at hand", reading(1), true, keys, std::nullopt, own},
    };
    // Five minutes after the capture, in the same day, week and month, so no window has ended and
    // only the choice of source is tested.
    const Instant now = at("2026-12-15T12:05:00Z");
    for (const Case& c : cases) {
        EXPECT_EQ(SpendWindows::current(c.snapshot, c.isManagementKey, c.keyList, c.keyListFetchedAt, now), c.expected)
            << c.name;
    }
}

TEST(SpendWindows, AWindowReadsOnlyWhileItsPeriodLasts)
{
    // 2026-12-31 is a Thursday: its week runs on to Sunday 2027-01-03. The
    // account's list: 1.15 today, 8 this week, 40 this month.
    OpenRouterAPIKey account = listed("h1", false, 1.15, 0);
    // Replaces the week and month that listed() derived and clears their BYOK parts, leaving round
    // figures. The all-time BYOK amount of 1 stays, which makes that total 101.15 + 1 = 102.15.
    account.usageWeekly = 8;
    account.byokUsageWeekly = 0;
    account.usageMonthly = 40;
    account.byokUsageMonthly = 0;
    const KeyListTotals keys = KeyListTotals::over({account}, false);
    const Instant lateDec31 = at("2026-12-31T23:58:00Z");
    // The expected value of a window that has ended: absent, not zero, because nothing is known
    // yet about spend in the new period.
    const std::optional<double> none;
    struct Case {
        const char* name;
        bool isManagementKey;
        Instant readAt;  // the list's fetch for a management key, else the capture
        Instant now;
        std::optional<double> daily;
        std::optional<double> weekly;
        std::optional<double> monthly;
    };
    // The two boundaries end different windows. From December 31 to January 1 the day and month
    // end but the week goes on; from Sunday the 20th to Monday the 21st the day and week end but
    // the month goes on.
    const Case cases[] = {
        {"account, same minute", true, lateDec31, at("2026-12-31T23:59:59Z"), 1.15, 8.0, 40.0},
        {"account, past midnight at a month's end", true, lateDec31, at("2027-01-01T00:00:47Z"), none, 8.0, none},
        {"own key, past midnight at a month's end", false, lateDec31, at("2027-01-01T00:00:47Z"), none, 4.5, none},
        {"account, into a new week", true, at("2026-12-20T23:59:00Z"), at("2026-12-21T00:00:10Z"), none, none, 40.0},
        {"own key, into a new week", false, at("2026-12-20T23:59:00Z"), at("2026-12-21T00:00:10Z"), none, none, 6.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An ordinary key reads its own windows (2.25 today, 4.5 this week, 6.75
        // this month), the account's list beside it notwithstanding.
        const UsageSnapshot snapshot = reading(2, c.isManagementKey ? c.now : c.readAt);
        // For a management key the snapshot above is captured at now, so a window can go missing
        // only because of the age of the list. For an ordinary key the capture time carries the
        // age and no fetch time is given.
        const auto listTime = c.isManagementKey ? std::optional{c.readAt} : std::nullopt;
        const SpendWindows spend = SpendWindows::current(snapshot, c.isManagementKey, keys, listTime, c.now);
        EXPECT_EQ(spend.daily, c.daily);
        EXPECT_EQ(spend.weekly, c.weekly);
        EXPECT_EQ(spend.monthly, c.monthly);
        // All time has no window to end.
        EXPECT_DOUBLE_EQ(spend.allTime, c.isManagementKey ? 102.15 : 8.5);
        EXPECT_EQ(spend.readAt, c.readAt);
        EXPECT_EQ(spend.isAccountWide, c.isManagementKey);
    }
}

// One listed key follows the same rule as the account: a figure of its list
// only while the day, week or month the list was read in lasts.
TEST(SpendWindows, AListedKeysWindowsLastAsLongAsTheirPeriod)
{
    OpenRouterAPIKey key = listed("h1", false, 0.5, 0.03);  // 0.53 today, 12.5 this week, 53.5 this month
    const std::optional<double> none;
    struct Case {
        const char* readAt;
        const char* now;
        std::optional<double> daily;
        std::optional<double> weekly;
        std::optional<double> monthly;
    };
    // Each read is a few minutes before midnight, so a short gap is enough to end a window: what
    // counts is the calendar period, not the time elapsed.
    const Case cases[] = {
        {"2026-12-20T23:56:00Z", "2026-12-20T23:59:59Z", 0.53, 12.5, 53.5},  // Sunday
        {"2026-12-20T23:56:00Z", "2026-12-21T00:07:00Z", none, none, 53.5},  // Monday
        {"2026-11-30T23:56:00Z", "2026-12-01T00:07:00Z", none, 12.5, none},  // a month's end mid-week
        {"2026-12-31T23:56:00Z", "2027-01-01T00:07:00Z", none, 12.5, none},
    };
    for (const auto& c : cases) {
        const SpendWindows spend = SpendWindows::ofKey(key, at(c.readAt), at(c.now));
        EXPECT_EQ(spend.daily, c.daily) << c.readAt << " at " << c.now;
        EXPECT_EQ(spend.weekly, c.weekly) << c.readAt << " at " << c.now;
        EXPECT_EQ(spend.monthly, c.monthly) << c.readAt << " at " << c.now;
        // 100.5 of plain usage plus the fixed BYOK amount of 1, the same in each row because
        // all-time spend does not expire.
        EXPECT_DOUBLE_EQ(spend.allTime, 101.5);
        EXPECT_EQ(spend.readAt, at(c.readAt));
        EXPECT_FALSE(spend.isAccountWide);
    }
}

// What was left of a limit holds until the limit restarts: the next UTC day,
// the next week from Monday, the next month.
TEST(SpendWindows, ALimitRestartsWithItsCadence)
{
    // Both the cadence and the read time may be absent, and the two absences mean different
    // things.
    struct Case {
        std::optional<std::string> cadence;
        std::optional<const char*> readAt;
        const char* now;
        bool reset;
    };
    // A known cadence with an unknown read time counts as restarted, since the old remainder
    // cannot be relied on. Without a cadence, or with an empty or unknown one such as "yearly",
    // the limit is taken not to restart, however old the reading. Letter case and surrounding
    // space do not matter, as "Monthly " shows. The week from Monday the 21st still holds late on
    // Sunday the 27th.
    const Case cases[] = {
        {"daily", "2026-12-20T23:56:00Z", "2026-12-20T23:59:59Z", false},
        {"daily", "2026-12-20T23:56:00Z", "2026-12-21T00:07:00Z", true},
        {"weekly", "2026-12-20T23:56:00Z", "2026-12-21T00:07:00Z", true},  // Sunday to Monday
        {"weekly", "2026-12-21T00:01:00Z", "2026-12-27T23:59:00Z", false},
        {"monthly", "2026-12-20T23:56:00Z", "2026-12-21T00:07:00Z", false},
        {"monthly", "2026-12-31T23:56:00Z", "2027-01-01T00:07:00Z", true},
        {"Monthly ", "2026-12-31T23:56:00Z", "2027-01-01T00:07:00Z", true},
        {"monthly", std::nullopt, "2027-01-01T00:07:00Z", true},                // read at an unknown time
        {std::nullopt, "2026-11-01T00:00:00Z", "2027-01-01T00:07:00Z", false},  // never restarts
        {"", std::nullopt, "2027-01-01T00:07:00Z", false},
        {"yearly", "2026-11-01T00:00:00Z", "2027-01-01T00:07:00Z", false},
    };
    for (const auto& c : cases) {
        const auto readAt = c.readAt ? std::optional{at(*c.readAt)} : std::nullopt;
        EXPECT_EQ(limitHasResetSince(c.cadence, readAt, at(c.now)), c.reset)
            << c.cadence.value_or("none") << " " << c.readAt.value_or("unknown") << " at " << c.now;
    }
}

// The current key's limit restarts by the snapshot's cadence from its capture,
// also where the windows are the account's, read later with the key list.
TEST(SpendWindows, TheCurrentKeysLimitRestartsFromTheReadingsCapture)
{
    struct Case {
        const char* cadence;
        bool isManagementKey;
        const char* now;
        bool reset;
    };
    // The capture is at noon on December 15. A daily limit holds through 23:59 that day and has
    // restarted at exactly 00:00 on the 16th, so the boundary belongs to the new period.
    const Case cases[] = {
        {"monthly", false, "2026-12-31T23:59:00Z", false}, {"monthly", false, "2027-01-01T00:01:00Z", true},
        {"daily", false, "2026-12-16T00:00:00Z", true},    {"daily", true, "2026-12-15T23:59:00Z", false},
        {"daily", true, "2026-12-16T00:00:00Z", true},
    };
    const KeyListTotals keys = KeyListTotals::over({listed("h1", false, 6, 0.5)}, false);
    for (const auto& c : cases) {
        UsageSnapshot s = reading(1);
        // The limit and its remainder are the same in each row; only the cadence and the time
        // differ.
        s.keyLimit = 10;
        s.keyLimitRemaining = 4;
        s.keyLimitReset = c.cadence;
        const SpendWindows spend = SpendWindows::current(s, c.isManagementKey, keys, listFetchedAt, at(c.now));
        EXPECT_EQ(spend.keyLimitHasReset, c.reset) << c.cadence << " at " << c.now;
    }
    // A listed key has no snapshot, so its limit is timed from the moment the list was fetched,
    // with the same midnight boundary.
    OpenRouterAPIKey key = listed("h1", false, 6, 0.5);
    key.limitReset = "daily";
    EXPECT_FALSE(SpendWindows::ofKey(key, listFetchedAt, at("2026-12-15T23:59:00Z")).keyLimitHasReset);
    EXPECT_TRUE(SpendWindows::ofKey(key, listFetchedAt, at("2026-12-16T00:00:00Z")).keyLimitHasReset);
}

}  // namespace
}  // namespace tallyglass
