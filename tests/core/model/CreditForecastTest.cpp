#include "core/model/CreditForecast.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

const Instant kNow = at("2026-12-10T15:00:00Z");

// A summary built at `now` (its windows end the day before) with the given
// window totals and an empty trend.
ActivityUsageSummary activity(double last7, double last30, Instant now = kNow)
{
    ActivityUsageSummary s;
    s.referenceDate = ActivityUsageSummary::latestCompletedDay(now);
    s.last7DaysUsage = last7;
    s.last30DaysUsage = last30;
    return s;
}

// The 30 completed days served at `now`, ending yesterday, one total per day (oldest first).
ActivityUsageSummary trendOf(const std::vector<double>& perDay, Instant now = kNow)
{
    std::vector<OpenRouterActivityItem> rows;
    for (std::size_t i = 0; i < perDay.size(); ++i) {
        OpenRouterActivityItem r;
        r.date = formatDay(*utc::addingDays(utc::startOfDay(now), static_cast<std::int64_t>(i) - 30));
        r.usage = perDay[i];
        rows.push_back(r);
    }
    return *ActivityUsageSummary::aggregateCompletedDays(rows, now);
}

UsageSnapshot credits(std::optional<double> total, std::optional<double> used)
{
    UsageSnapshot s;
    s.capturedAt = kNow;
    s.keyLabel = std::string{"k"};  // GCC 12 at -O3 misreads the literal assignment (-Wrestrict)
    s.totalCredits = total;
    s.accountTotalUsage = used;
    return s;
}

TEST(CreditForecast, RunwayWorkedExample)
{
    const auto r = CreditBurnDownSummary::make(credits(60, 10), activity(14, 0), kNow);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->remainingCredits, 50);
    EXPECT_EQ(r->averageDailySpend, 2);
    EXPECT_EQ(r->estimatedDaysRemaining, 25);
    EXPECT_EQ(r->exhaustionDate, kNow + std::chrono::seconds{2'160'000});

    // No recent week: the 30-day pace, fractional days kept.
    const auto slow = CreditBurnDownSummary::make(credits(10, 9), activity(0, 15), kNow);
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->averageDailySpend, 0.5);
    EXPECT_EQ(slow->estimatedDaysRemaining, 2);
    const auto fractional = CreditBurnDownSummary::make(credits(10, 9), activity(28, 0), kNow);
    ASSERT_TRUE(fractional);
    EXPECT_EQ(fractional->estimatedDaysRemaining, 0.25);
    EXPECT_EQ(fractional->exhaustionDate, kNow + std::chrono::hours{6});
}

TEST(CreditForecast, NoRunway)
{
    struct Case {
        const char* name;
        std::optional<UsageSnapshot> snapshot;
        std::optional<ActivityUsageSummary> summary;
    };
    UsageSnapshot stale = credits(60, 10);
    stale.creditsMetadata = CreditsMetadata{kNow, true, "timed out"};
    ActivityUsageSummary fetchedTwoDaysAgo = activity(14, 30);
    fetchedTwoDaysAgo.referenceDate = at("2026-12-07T00:00:00Z");
    ActivityUsageSummary endingToday = activity(14, 30);
    endingToday.referenceDate = at("2026-12-10T00:00:00Z");
    const Case cases[] = {
        {"no snapshot", std::nullopt, activity(14, 30)},
        {"no activity", credits(60, 10), std::nullopt},
        {"credits used up", credits(10, 10), activity(14, 30)},
        {"overdrawn", credits(10, 12), activity(14, 30)},
        {"no credits", credits(std::nullopt, 10), activity(14, 30)},
        {"no account usage", credits(60, std::nullopt), activity(14, 30)},
        {"stale credits", stale, activity(14, 30)},
        {"rows fetched two days ago", credits(60, 10), fetchedTwoDaysAgo},
        {"windows ending on today, a day with no rows yet", credits(60, 10), endingToday},
        {"no spend", credits(60, 10), activity(0, 0)},
        {"negative spend", credits(60, 10), activity(-7, -30)},
        // 1e-300 USD a day outlasts the calendar
        {"runway past the calendar", credits(60, 10), activity(7e-300, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CreditBurnDownSummary::make(c.snapshot, c.summary, kNow)) << c.name;
    }
}

// Windows end the day before the fetch of their rows. Only rows fetched today
// (UTC), whose windows end yesterday, give a runway and a forecast, from the
// first second of the day to its last; a day-old fetch, older ones and windows
// ending on today do not: the pace follows the same rule as the names of the
// windows.
TEST(CreditForecast, RunwayAndForecastTakeOnlyRowsFetchedToday)
{
    struct Case {
        const char* now;
        const char* referenceDay;
        bool recent;
    };
    const Case cases[] = {
        {"2026-12-10T00:00:01Z", "2026-12-09", true},  // fetched today
        {"2026-12-10T23:59:59Z", "2026-12-09", true},
        {"2026-12-10T00:00:01Z", "2026-12-08", false},  // fetched yesterday, a day old
        {"2026-12-10T23:59:59Z", "2026-12-08", false},
        {"2026-12-11T00:00:00Z", "2026-12-09", false},  // midnight has just passed
        {"2026-12-10T00:00:01Z", "2026-12-07", false},  // fetched two days ago
        {"2026-12-10T12:00:00Z", "2026-12-10", false},  // windows ending on today, which has no rows yet
    };
    for (const auto& c : cases) {
        ActivityUsageSummary summary = activity(14, 30);
        summary.referenceDate = parseDay(c.referenceDay);
        const Instant now = at(c.now);
        EXPECT_EQ(CreditBurnDownSummary::make(credits(60, 10), summary, now).has_value(), c.recent) << c.now;
        EXPECT_EQ(SpendForecastSummary::make(std::nullopt, summary, 0, now).has_value(), c.recent) << c.now;
    }
    for (const char* now : {"2026-12-10T00:00:01Z", "2026-12-10T23:59:59Z"}) {
        const auto runway =
            CreditBurnDownSummary::make(credits(60, 10), trendOf(std::vector<double>(30, 2.0), at(now)), at(now));
        ASSERT_TRUE(runway) << now;
        EXPECT_EQ(runway->estimatedDaysRemaining, 25) << now;
    }
}

// A dollar a day on Dec 1-30, fetched at Dec 31 23:58, 50 left. Read just
// after midnight the rows' windows still end on Dec 30, a day that is no
// longer yesterday: no pace until the next fetch.
TEST(CreditForecast, RowsFetchedBeforeMidnightGiveNoPaceAfterIt)
{
    const Instant fetchedAt = at("2026-12-31T23:58:00Z");
    const auto rows = trendOf(std::vector<double>(30, 1.0), fetchedAt);
    UsageSnapshot snapshot = credits(80, 30);
    snapshot.capturedAt = fetchedAt;
    const auto runway = CreditBurnDownSummary::make(snapshot, rows, at("2026-12-31T23:59:00Z"));
    ASSERT_TRUE(runway);
    EXPECT_DOUBLE_EQ(runway->estimatedDaysRemaining, 50);
    // December's last day: 30 spent and the day itself to go.
    const auto december = SpendForecastSummary::make(snapshot, rows, 0, at("2026-12-31T23:59:00Z"));
    ASSERT_TRUE(december);
    EXPECT_EQ(december->monthToDateSpend, 30);
    EXPECT_EQ(december->daysRemainingInMonth, 1);
    EXPECT_DOUBLE_EQ(december->projectedMonthEndSpend, 31);
    for (const char* now : {"2027-01-01T00:00:30Z", "2027-01-01T23:59:59Z", "2027-01-02T00:00:00Z"}) {
        EXPECT_FALSE(CreditBurnDownSummary::make(snapshot, rows, at(now))) << now;
        EXPECT_FALSE(SpendForecastSummary::make(snapshot, rows, 0, at(now))) << now;
    }
    // January's first, once fetched: nothing spent yet, all 31 days to go.
    const auto january = SpendForecastSummary::make(
        snapshot, trendOf(std::vector<double>(30, 1.0), at("2027-01-01T00:03:00Z")), 0, at("2027-01-01T00:03:30Z"));
    ASSERT_TRUE(january);
    EXPECT_EQ(january->monthToDateSpend, 0);
    EXPECT_EQ(january->daysRemainingInMonth, 31);
}

TEST(CreditForecast, RunwayAcceptsFreshOrMissingMetadataAndNoReferenceDay)
{
    UsageSnapshot fresh = credits(60, 10);
    fresh.creditsMetadata = CreditsMetadata{kNow, false, std::nullopt};
    EXPECT_TRUE(CreditBurnDownSummary::make(fresh, activity(14, 0), kNow));
    ActivityUsageSummary undated = activity(14, 0);
    undated.referenceDate.reset();
    EXPECT_TRUE(CreditBurnDownSummary::make(credits(60, 10), undated, kNow));
    ActivityUsageSummary noWindow = activity(14, 0);
    noWindow.last7WindowDays = 0;  // divides by 1
    EXPECT_EQ(CreditBurnDownSummary::make(credits(60, 10), noWindow, kNow)->averageDailySpend, 14);
}

TEST(CreditForecast, ForecastWorkedExample)
{
    // The 10th of a 30-day month, avg7 2 and avg30 1.
    const Instant now = at("2026-11-10T08:00:00Z");
    UsageSnapshot s = credits(std::nullopt, std::nullopt);
    s.capturedAt = now;
    s.usageMonthly = 25;
    s.byokUsageMonthly = 5;
    const auto f = SpendForecastSummary::make(s, activity(14, 30, now), 50, now);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->averageDailySpend, 1.7);
    EXPECT_EQ(f->daysRemainingInMonth, 20);
    EXPECT_EQ(f->monthToDateSpend, 30);
    EXPECT_DOUBLE_EQ(f->projectedMonthEndSpend, 64);
    EXPECT_EQ(f->monthlyBudget, 50);
    EXPECT_DOUBLE_EQ(*f->projectedBudgetDifference(), 14);
    EXPECT_FALSE(f->paceChangeRatio);  // no trend, no earlier week
    EXPECT_FALSE(f->isSpendSpike);
}

TEST(CreditForecast, DailyPace)
{
    struct Case {
        double last7;
        double last30;
        std::optional<double> daily;
    };
    const Case cases[] = {
        {0, 15, 0.5},   // only the month: the larger
        {21, 0, 3},     // only the week: 3, not 2.1
        {14, 30, 1.7},  // blended
        {0, 0, std::nullopt}, {-7, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto f = SpendForecastSummary::make(std::nullopt, activity(c.last7, c.last30), 0, kNow);
        ASSERT_EQ(f.has_value(), c.daily.has_value()) << c.last7 << " " << c.last30;
        if (f) {
            EXPECT_DOUBLE_EQ(f->averageDailySpend, *c.daily);
        }
    }
}

TEST(CreditForecast, NoForecastForOlderRows)
{
    EXPECT_FALSE(SpendForecastSummary::make(std::nullopt, std::nullopt, 0, kNow));
    // Rows fetched on an earlier UTC day, even one minute after midnight.
    EXPECT_FALSE(SpendForecastSummary::make(std::nullopt, activity(14, 30, kNow), 0, at("2026-12-11T00:01:00Z")));
    EXPECT_TRUE(SpendForecastSummary::make(std::nullopt, activity(14, 30, kNow), 0, at("2026-12-10T23:59:59Z")));
}

// Today is still to spend, even on the last day of a month.
TEST(CreditForecast, DaysRemainingAcrossMonthLengths)
{
    struct Case {
        const char* now;
        std::int64_t remaining;
    };
    const Case cases[] = {
        {"2026-02-28T23:59:59Z", 1}, {"2026-02-01T00:00:00Z", 28}, {"2028-02-28T12:00:00Z", 2},
        {"2028-02-29T12:00:00Z", 1}, {"2026-04-30T00:00:00Z", 1},  {"2026-04-29T23:00:00Z", 2},
        {"2026-12-31T23:59:59Z", 1}, {"2026-12-01T00:00:00Z", 31},
    };
    for (const auto& c : cases) {
        const Instant now = at(c.now);
        const auto f = SpendForecastSummary::make(std::nullopt, activity(7, 30, now), 0, now);
        ASSERT_TRUE(f) << c.now;
        EXPECT_EQ(f->daysRemainingInMonth, c.remaining) << c.now;
        EXPECT_EQ(f->projectedMonthEndSpend,
                  f->monthToDateSpend + f->averageDailySpend * static_cast<double>(c.remaining))
            << c.now;
    }
}

// The month-to-date, the days left and the pace make the projection: on Dec 16
// with 44.58 spent by Dec 15 at 2.845 a day, 16 days (today among them) are
// still to spend.
TEST(CreditForecast, DaysLeftAreTheDaysTheProjectionAdds)
{
    const Instant now = at("2026-12-16T09:00:00Z");
    ActivityUsageSummary summary = activity(2.845 * 7, 2.845 * 30, now);
    for (int day = 1; day <= 15; ++day) {
        summary.trend.push_back(ActivityDaySummary{*utc::addingDays(at("2026-11-30T00:00:00Z"), day),
                                                   day == 1 ? 44.58 - 14 * 3.0 : 3.0, 0, 1, 1});
    }
    const auto f = SpendForecastSummary::make(std::nullopt, summary, 0, now);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->monthToDateSpend, 44.58);
    EXPECT_DOUBLE_EQ(f->averageDailySpend, 2.845);
    EXPECT_EQ(f->daysRemainingInMonth, 16);
    EXPECT_DOUBLE_EQ(f->projectedMonthEndSpend, 44.58 + 16 * 2.845);
}

// The trend's month ends yesterday; the key's monthly figure, read today, holds
// today's spend so far. The larger projection holds, with its month-to-date and
// its days left.
TEST(CreditForecast, TodayIsStillToSpendOnTheLastAndFirstDayOfAMonth)
{
    struct Case {
        const char* now;
        std::optional<const char*> captured;
        double keyMonthly;
        double monthToDate;
        std::int64_t daysLeft;
        double projected;
    };
    // A dollar on each completed day; on Dec 31 the trend holds Dec 1-30, on Dec 1 none of December.
    const Case cases[] = {
        {"2026-12-31T18:00:00Z", std::nullopt, 0, 30, 1, 31},
        {"2026-12-31T18:00:00Z", "2026-12-31T17:00:00Z", 30.4, 30, 1, 31},  // 0.40 so far today
        {"2026-12-31T18:00:00Z", "2026-12-31T17:00:00Z", 32, 32, 0, 32},    // today already past the pace
        {"2026-12-31T18:00:00Z", "2026-12-30T22:00:00Z", 35, 35, 1, 36},    // read yesterday: lacks today
        {"2026-12-01T06:00:00Z", std::nullopt, 0, 0, 31, 31},
        {"2026-12-01T06:00:00Z", "2026-12-01T05:00:00Z", 0.5, 0, 31, 31},
        {"2026-12-01T06:00:00Z", "2026-12-01T05:00:00Z", 3, 3, 30, 33},
        {"2026-12-01T06:00:00Z", "2026-11-30T23:00:00Z", 50, 0, 31, 31},  // last month's reading
    };
    for (const auto& c : cases) {
        const Instant now = at(c.now);
        std::optional<UsageSnapshot> snapshot;
        if (c.captured) {
            snapshot = credits(std::nullopt, std::nullopt);
            snapshot->capturedAt = at(*c.captured);
            snapshot->usageMonthly = c.keyMonthly;
        }
        const auto f = SpendForecastSummary::make(snapshot, trendOf(std::vector<double>(30, 1.0), now), 0, now);
        ASSERT_TRUE(f) << c.now << " " << c.keyMonthly;
        EXPECT_EQ(f->averageDailySpend, 1) << c.now << " " << c.keyMonthly;
        EXPECT_EQ(f->daysRemainingInMonth, c.daysLeft) << c.now << " " << c.keyMonthly;
        EXPECT_DOUBLE_EQ(f->monthToDateSpend, c.monthToDate) << c.now << " " << c.keyMonthly;
        EXPECT_DOUBLE_EQ(f->projectedMonthEndSpend, c.projected) << c.now << " " << c.keyMonthly;
    }
}

TEST(CreditForecast, MonthToDateComesWithTheLargerProjection)
{
    // The 3rd: its two completed days fall in this month (3 + 4), the rest in November.
    const Instant now = at("2026-12-03T12:00:00Z");
    std::vector<double> days(30, 10.0);
    days[28] = 3;
    days[29] = 4;
    const auto summary = trendOf(days, now);
    const auto monthToDate = [&](std::optional<Instant> captured, double monthly) {
        std::optional<UsageSnapshot> s;
        if (captured) {
            s = credits(std::nullopt, std::nullopt);
            s->capturedAt = *captured;
            s->usageMonthly = monthly;
        }
        return SpendForecastSummary::make(s, summary, 0, now)->monthToDateSpend;
    };
    EXPECT_EQ(monthToDate(std::nullopt, 0), 7);
    EXPECT_EQ(monthToDate(at("2026-12-01T00:00:00Z"), 9), 9);
    EXPECT_EQ(monthToDate(at("2026-12-03T11:00:00Z"), 5), 7);
    EXPECT_EQ(monthToDate(at("2026-11-30T23:59:59Z"), 500), 7);  // last month's figure
}

TEST(CreditForecast, PaceChangeAndSpike)
{
    // 16 days of history: days 13..7 before yesterday, the window's last day, are the earlier week.
    const auto withWeeks = [](double earlierWeekTotal, double thisWeekTotal) {
        std::vector<double> days(30, 0.0);
        days[16] = earlierWeekTotal;  // 13 days before yesterday
        days[29] = thisWeekTotal;     // yesterday
        return trendOf(days);
    };
    struct Case {
        double earlier;
        double current;
        std::optional<double> ratio;
        bool spike;
    };
    const Case cases[] = {
        {28, 35, 0.25, true},  // ratio exactly at its threshold
        {7, 8.75, 0.25, true},
        {7, 8.76, 0.25142857142857142, true},     // just past the ratio
        {0.7, 1.01, 0.44285714285714284, true},   // just past a dollar
        {0.7, 1, 3.0 / 7.0, true},                // a week of exactly 1.00
        {7, 8.74, 0.24857142857142858, false},    // just under the ratio
        {0.7, 0.99, 0.41428571428571426, false},  // big jump, under a dollar
        {10, 5, -0.5, false},
        {0, 5, std::nullopt, false},  // an earlier week of zeros
    };
    for (const auto& c : cases) {
        const auto f = SpendForecastSummary::make(std::nullopt, withWeeks(c.earlier, c.current), 0, kNow);
        ASSERT_TRUE(f) << c.earlier << " " << c.current;
        ASSERT_EQ(f->paceChangeRatio.has_value(), c.ratio.has_value()) << c.earlier << " " << c.current;
        if (c.ratio) {
            EXPECT_NEAR(*f->paceChangeRatio, *c.ratio, 1e-12) << c.earlier << " " << c.current;
        }
        EXPECT_EQ(f->isSpendSpike, c.spike) << c.earlier << " " << c.current;
    }
}

TEST(CreditForecast, EarlierWeekIsAlwaysDividedBySeven)
{
    // Only the day 7 days before yesterday lies in the earlier week; 6 days before is this week.
    std::vector<double> days(30, 0.0);
    days[22] = 7;  // 7 days before yesterday
    days[23] = 2;  // 6 days before yesterday
    days[29] = 12;
    const auto f = SpendForecastSummary::make(std::nullopt, trendOf(days), 0, kNow);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->paceChangeRatio);
    EXPECT_DOUBLE_EQ(*f->paceChangeRatio, 1.0);  // avg7 2 against 7 / 7
    EXPECT_TRUE(f->isSpendSpike);

    // A trend that holds none of the earlier week: no ratio.
    ActivityUsageSummary shortTrend = activity(14, 30);
    shortTrend.trend = {ActivityDaySummary{*shortTrend.referenceDate, 2, 0, 1, 1}};
    EXPECT_FALSE(SpendForecastSummary::make(std::nullopt, shortTrend, 0, kNow)->paceChangeRatio);
}

TEST(CreditForecast, BudgetDifferenceOnlyWithABudget)
{
    for (const double budget : {0.0, -10.0}) {
        const auto f = SpendForecastSummary::make(std::nullopt, activity(7, 30), budget, kNow);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->monthlyBudget, budget);
        EXPECT_FALSE(f->projectedBudgetDifference());
    }
}

TEST(CreditForecast, JsonForms)
{
    const auto r = CreditBurnDownSummary::make(credits(60, 10), activity(14, 0), at("2026-12-10T15:00:00Z"));
    ASSERT_TRUE(r);
    const Json runway = json::encode(*r);
    EXPECT_EQ(runway["exhaustionDate"], "2027-01-04T15:00:00Z");
    EXPECT_EQ(json::decode<CreditBurnDownSummary>(runway), *r);
    Json missing = runway;
    missing.erase("estimatedDaysRemaining");
    EXPECT_THROW((void)json::decode<CreditBurnDownSummary>(missing), DecodingError);

    const auto f = SpendForecastSummary::make(std::nullopt, activity(7, 30), 100, kNow);
    ASSERT_TRUE(f);
    const Json forecast = json::encode(*f);
    EXPECT_FALSE(forecast.contains("paceChangeRatio"));
    EXPECT_TRUE(forecast["daysRemainingInMonth"].is_number_integer());
    EXPECT_FALSE(forecast.contains("projectedBudgetDifference"));
    EXPECT_EQ(json::decode<SpendForecastSummary>(forecast), *f);
    SpendForecastSummary paced = *f;
    paced.paceChangeRatio = 0.5;
    paced.isSpendSpike = true;
    EXPECT_EQ(json::decode<SpendForecastSummary>(json::encode(paced)), paced);
}


TEST(CreditForecast, AManagementKeysReadingIsTheAccountsMonth)
{
    // A dollar on each completed day, Dec 1-30; the account spent 3.50 today,
    // which the trend cannot hold and the management key's own windows (0) miss.
    const Instant now = at("2026-12-31T18:00:00Z");
    UsageSnapshot snapshot = credits(std::nullopt, std::nullopt);
    snapshot.capturedAt = at("2026-12-31T17:00:00Z");
    OpenRouterAPIKey listed;
    listed.usageMonthly = 33.5;
    const auto trend = trendOf(std::vector<double>(30, 1.0), now);

    const auto own = SpendForecastSummary::make(snapshot, trend, 0, now);
    const auto account = SpendForecastSummary::fromSpend(
        SpendWindows::current(snapshot, true, KeyListTotals::over({listed}, false), at("2026-12-31T17:30:00Z"), now),
        trend, 0, now);
    ASSERT_TRUE(own && account);
    EXPECT_DOUBLE_EQ(own->projectedMonthEndSpend, 31);
    EXPECT_DOUBLE_EQ(account->monthToDateSpend, 33.5);
    EXPECT_EQ(account->daysRemainingInMonth, 0);
    EXPECT_DOUBLE_EQ(account->projectedMonthEndSpend, 33.5);
    EXPECT_FALSE(account->isPartial);

    // Over a key list cut short, a projection from the reading is at least that.
    const auto partial = SpendForecastSummary::fromSpend(
        SpendWindows::current(snapshot, true, KeyListTotals::over({listed}, true), at("2026-12-31T17:30:00Z"), now),
        trend, 0, now);
    ASSERT_TRUE(partial);
    EXPECT_TRUE(partial->isPartial);
    // The trend's projection, when the larger, owes nothing to the list.
    listed.usageMonthly = 1;
    const auto fromTrend = SpendForecastSummary::fromSpend(
        SpendWindows::current(snapshot, true, KeyListTotals::over({listed}, true), at("2026-12-31T17:30:00Z"), now),
        trend, 0, now);
    ASSERT_TRUE(fromTrend);
    EXPECT_FALSE(fromTrend->isPartial);
}

}  // namespace
}  // namespace tallyglass
