/*
 * Feeds hand-built daily summaries to the functions behind an activity page and compares the
 * resulting texts, shares, tints and bar lengths with fixed values. The tests mostly start from
 * trend(), a run of zero days, and set figures on single days by index: of the default thirty,
 * index 29 is 2026-12-15 and 23 to 29 are the last week. The moment passed along decides whether a
 * span is called the last days or named by its dates, so it has to fit the days in the summary.
 */
#include "ui/openrouter/ActivityModel.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/TestTime.hpp"
#include "ui/design/Formatting.hpp"

namespace tallyglass {
namespace {

using test::at;

const Locale english{"en_US"};
// Both formatters get the rate 0.8, but it shows in pounds only: a spend of 4 reads $4.00 with
// this one and £3.20 with the one below.
const MoneyFormatter usd{DisplayCurrency::usd, 0.8};
const MoneyFormatter gbp{DisplayCurrency::gbp, 0.8};

// The day of the fetch that holds the days ending on 2026-12-15.
const Instant fetchDay = at("2026-12-16T09:00:00Z");

// `count` zero days ending on 2026-12-15, oldest first.
ActivityUsageSummary trend(int count = 30)
{
    ActivityUsageSummary summary;
    const Instant last = at("2026-12-15T00:00:00Z");
    // Counting down makes the oldest day go in first. With 30 days, i runs from 29 to 0, so index
    // 0 is Nov 16, index 23 is Dec 9 and index 29 is Dec 15; the tests pick their days by these
    // positions.
    for (int i = count - 1; i >= 0; --i) {
        ActivityDaySummary day;
        day.date = *utc::addingDays(last, -i);
        summary.trend.push_back(day);
    }
    // The reference is the newest day in the list. Seen from fetchDay that is yesterday, the
    // latest completed day, so captions there speak of the last days without dates.
    summary.referenceDate = last;
    return summary;
}

TEST(TrendRangeSetting, ReadingMapsAnyOtherNumberToThirtyDays)
{
    // The directory is declared before the settings and so is destroyed after them: the settings
    // are done with their file before its folder is removed. It also keeps the test away from real
    // settings.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    EXPECT_EQ(readTrendRange(settings), TrendRange::month);  // nothing stored
    struct Case {
        QVariant stored;
        TrendRange expected;
    };
    // The three ranges are stored as their number of days. Numbers that belong to no range and
    // text that is no number both fall back to the month, so a damaged setting still gives a
    // usable range.
    const Case cases[] = {
        {7, TrendRange::week},
        {14, TrendRange::fortnight},
        {30, TrendRange::month},
        {0, TrendRange::month},
        {90, TrendRange::month},
        {-1, TrendRange::month},
        {QStringLiteral("fortnight"), TrendRange::month},
    };
    for (const Case& c : cases) {
        settings.setValue(QStringLiteral("dashboard.trendRange"), c.stored);
        EXPECT_EQ(readTrendRange(settings), c.expected) << c.stored.toString().toStdString();
        // Reading never rewrites what is stored.
        EXPECT_EQ(settings.value(QStringLiteral("dashboard.trendRange")), c.stored);
    }
    for (TrendRange range : allTrendRanges) {
        writeTrendRange(settings, range);
        EXPECT_EQ(settings.value(QStringLiteral("dashboard.trendRange")).toInt(), rawValue(range));
        EXPECT_EQ(readTrendRange(settings), range);
    }
    EXPECT_EQ(pickerTitle(TrendRange::fortnight), "14D");
}

TEST(ActivityDays, RangeTakesTheLastDays)
{
    const auto summary = trend();
    for (TrendRange range : allTrendRanges) {
        const auto days = rangeDays(summary, range);
        ASSERT_EQ(days.size(), static_cast<std::size_t>(rawValue(range)));
        EXPECT_EQ(days.back().id(), "2026-12-15");
    }
    // With fewer days than the range asks for, the result is what there is, five days here, with
    // no zero days filled in. A missing summary gives an empty list.
    EXPECT_EQ(rangeDays(trend(5), TrendRange::week).size(), 5u);
    EXPECT_TRUE(rangeDays(std::nullopt, TrendRange::week).empty());
}

// Rows of an earlier fetch are a window of their own days, not the last ones:
// they are named by their dates, across a week's and a year's turn alike.
TEST(ActivityDays, DaysOfAnEarlierFetchAreNamedByTheirDates)
{
    // Builds the summary that a fetch at the given moment gives. Its window ends on the day before
    // the fetch in UTC: a fetch on Dec 17 covers days up to Dec 16.
    const auto completedAt = [](const char* fetchedAt) {
        OpenRouterActivityItem row;
        row.date = "2026-12-01";
        row.usage = 1;
        return *ActivityUsageSummary::aggregateCompletedDays({row}, at(fetchedAt));
    };
    struct Case {
        const char* fetchedAt;
        const char* now;
        std::size_t days;
        std::optional<QString> named;
    };
    // What counts is the UTC day and not the age of the fetch. Eleven minutes across midnight turn
    // Dec 13 to Dec 19 into a named span, while almost 24 hours within Jan 1 do not. The thirty
    // days ending on Dec 16 start 29 days earlier, on Nov 17.
    const Case cases[] = {
        {"2026-12-20T23:56:00Z", "2026-12-20T23:59:00Z", 7, std::nullopt},  // Sunday: the last 7 days
        {"2026-12-20T23:56:00Z", "2026-12-21T00:07:00Z", 7, QStringLiteral("Dec 13 - Dec 19")},  // Monday
        {"2026-12-31T12:00:00Z", "2027-01-01T00:00:00Z", 7, QStringLiteral("Dec 24 - Dec 30")},
        {"2026-12-17T09:00:00Z", "2027-01-01T09:00:00Z", 7, QStringLiteral("Dec 10 - Dec 16")},
        {"2026-12-17T09:00:00Z", "2027-01-01T09:00:00Z", 30, QStringLiteral("Nov 17 - Dec 16")},
        {"2027-01-01T00:01:00Z", "2027-01-01T23:59:00Z", 30, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto span = pastDays(completedAt(c.fetchedAt), c.days, at(c.now));
        // An ASSERT, because the next step reads both optionals: with a span but no expected name,
        // going on would dereference an empty one.
        ASSERT_EQ(span.has_value(), c.named.has_value()) << c.fetchedAt << " at " << c.now;
        if (span) {
            EXPECT_EQ(daySpanText(*span, english), *c.named) << c.fetchedAt << " at " << c.now;
        }
    }
    EXPECT_FALSE(pastDays(std::nullopt, 7, at("2027-01-01T09:00:00Z")));

    // The spend trend and the BYOK split say which days they sum.
    const auto old = completedAt("2026-12-17T09:00:00Z");
    const Instant newYear = at("2027-01-01T09:00:00Z");
    EXPECT_EQ(spendTrendLook(old, std::nullopt, usd, TrendRange::week, newYear, english).totalCaption,
              QStringLiteral("spent Dec 10 - Dec 16"));
    EXPECT_EQ(byokLook(old, std::nullopt, usd, TrendRange::month, newYear, english).subtitle,
              QStringLiteral("Nov 17 - Dec 16"));
    const Instant sameDay = at("2026-12-17T10:00:00Z");
    EXPECT_EQ(spendTrendLook(old, std::nullopt, usd, TrendRange::week, sameDay, english).totalCaption,
              QStringLiteral("spent in the last 7 days"));
    EXPECT_EQ(byokLook(old, std::nullopt, usd, TrendRange::month, sameDay, english).subtitle,
              QStringLiteral("Last 30 days"));
}

TEST(SpendTrend, PeriodChangeNeedsTwiceTheRangeAndEarlierSpend)
{
    // The change is (recent - earlier) / earlier, with BYOK spend counted in. Indexes 29 and 28
    // give 10 + 2 = 12 and index 20 gives 10, so (12 - 10) / 10 = 0.2; with 6 in place of the last
    // 10 the recent week is 8 and the change -0.2.
    auto summary = trend();
    // Last 7 days 12 in all, the 7 before them 10.
    summary.trend[29].openRouterUsage = 10;
    summary.trend[28].byokUsage = 2;
    summary.trend[20].openRouterUsage = 10;
    EXPECT_NEAR(*periodChange(summary, TrendRange::week), 0.2, 1e-12);
    summary.trend[29].openRouterUsage = 6;
    EXPECT_NEAR(*periodChange(summary, TrendRange::week), -0.2, 1e-12);
    // The fortnight compares days 3-16 with 17-30: day 21 lies in the range itself.
    EXPECT_FALSE(periodChange(summary, TrendRange::fortnight));
    EXPECT_FALSE(periodChange(summary, TrendRange::month));  // never with 30 days
    // Clearing the one earlier day leaves zero to divide by, and the result is no value rather
    // than an infinite rise.
    summary.trend[20].openRouterUsage = 0;
    EXPECT_FALSE(periodChange(summary, TrendRange::week));  // no earlier spend
    EXPECT_FALSE(periodChange(std::nullopt, TrendRange::week));
}

TEST(SpendTrend, PopulatedTextsAndEmptyState)
{
    auto summary = trend();
    // The week sums to 3 + 1 = 4, BYOK included, and 4 / 7 = 0.571 gives the daily average of
    // $0.57. The 99 on Nov 26 would raise both if the range were cut wrongly.
    summary.trend[29].openRouterUsage = 3;
    summary.trend[29].byokUsage = 1;
    summary.trend[29].requests = 1200;
    summary.trend[29].totalTokens = 1500;
    summary.trend[10].openRouterUsage = 99;  // outside the week
    summary.latestDayUsage = 4;              // BYOK included, as the summary keeps it
    summary.latestDayByokUsage = 1;
    const auto look = spendTrendLook(summary, std::string{"Model activity unavailable: 500"}, usd, TrendRange::week,
                                     fetchDay, english);
    ASSERT_TRUE(look.populated);
    EXPECT_EQ(look.points.size(), 7u);
    EXPECT_EQ(look.total, QStringLiteral("$4.00"));
    EXPECT_EQ(look.totalCaption, QStringLiteral("spent in the last 7 days"));
    // The earlier week, indexes 16 to 22, is zero, so no change can be given. The 99 lies further
    // back and must not be taken for it.
    EXPECT_FALSE(look.change);
    // The latest day reads its BYOK spend too, as the chart's callout for
    // that day and the daily average beside it do.
    const std::vector<std::pair<QString, QString>> strip{
        {QStringLiteral("Dec 15 (UTC)"), QStringLiteral("$4.00")},
        {QStringLiteral("Daily average"), QStringLiteral("$0.57")},
        {QStringLiteral("Tokens"), QStringLiteral("1.5K")},
        {QStringLiteral("Requests"), QStringLiteral("1,200")},
    };
    EXPECT_EQ(look.strip, strip);
    EXPECT_EQ(look.strip.front().second, spendCallout(summary.trend[29], usd, english).value);

    // The caption counts the days at hand, 5, and not the 7 of the range. Days without spend still
    // give a total, $0.00.
    const auto shortTrend = spendTrendLook(trend(5), std::nullopt, usd, TrendRange::week, fetchDay, english);
    EXPECT_EQ(shortTrend.totalCaption, QStringLiteral("spent in the last 5 days"));
    EXPECT_EQ(shortTrend.total, QStringLiteral("$0.00"));

    const std::string warning = "Account credits unavailable: x Model activity unavailable: HTTP 502";
    EXPECT_EQ(spendTrendLook(std::nullopt, warning, usd, TrendRange::week, fetchDay, english).emptyMessage,
              QString::fromStdString(warning));
    const auto empty = spendTrendLook(ActivityUsageSummary{}, std::string{"model activity unavailable"}, usd,
                                      TrendRange::week, fetchDay, english);
    EXPECT_FALSE(empty.populated);
    EXPECT_EQ(empty.emptyMessage,
              QStringLiteral("Activity data from a management-capable key powers the spend trend."));

    ActivityDaySummary day = summary.trend[29];
    EXPECT_EQ(spendCallout(day, gbp, english),
              (ChartCalloutContent{QStringLiteral("Tue, Dec 15"), QStringLiteral("£3.20"),
                                   QStringLiteral("1,200 requests")}));
}

TEST(RequestVolume, VisibilityTotalsAndCallouts)
{
    EXPECT_FALSE(requestVolumeLook(trend(), TrendRange::week, VolumeMetric::requests, english).visible);
    EXPECT_FALSE(requestVolumeLook(std::nullopt, TrendRange::week, VolumeMetric::requests, english).visible);

    auto summary = trend();
    summary.trend[29].totalTokens = 1;
    // A single token is enough to show the chart, even while it counts requests and so reads a
    // total of 0.
    const auto oneToken = requestVolumeLook(summary, TrendRange::week, VolumeMetric::requests, english);
    EXPECT_TRUE(oneToken.visible);
    EXPECT_EQ(oneToken.totalText, QStringLiteral("0 total"));
    EXPECT_EQ(oneToken.subtitle, QStringLiteral("Requests per day"));
    EXPECT_EQ(oneToken.chartAccessibleName, QStringLiteral("Requests per day chart"));

    // The total covers the chosen week: were Nov 16 counted, it would read 6,234 requests. Tokens
    // come to 2,500,000 + 1, which the compact form shortens to 2.5M.
    summary.trend[0].requests = 5000;  // outside the week
    summary.trend[28].requests = 1234;
    summary.trend[28].totalTokens = 2'500'000;
    const auto tokens = requestVolumeLook(summary, TrendRange::week, VolumeMetric::tokens, english);
    EXPECT_EQ(tokens.totalText, QStringLiteral("2.5M total"));
    EXPECT_EQ(tokens.subtitle, QStringLiteral("Tokens per day"));
    EXPECT_EQ(tokens.chartAccessibleName, QStringLiteral("Tokens per day chart"));
    EXPECT_EQ(requestVolumeLook(summary, TrendRange::week, VolumeMetric::requests, english).totalText,
              QStringLiteral("1,234 total"));

    const auto& day = summary.trend[28];
    // The chosen metric becomes the main value and the other one the detail, so switching the
    // metric swaps the two texts.
    EXPECT_EQ(volumeCallout(day, VolumeMetric::requests, english),
              (ChartCalloutContent{QStringLiteral("Mon, Dec 14"), QStringLiteral("1,234 requests"),
                                   QStringLiteral("2.5M tokens")}));
    EXPECT_EQ(volumeCallout(day, VolumeMetric::tokens, english).value, QStringLiteral("2.5M tokens"));
    EXPECT_EQ(volumeCallout(day, VolumeMetric::tokens, english).detail, QStringLiteral("1,234 requests"));
    EXPECT_EQ(volumeAxisText(20000, VolumeMetric::tokens, english), QStringLiteral("20K"));
    EXPECT_EQ(volumeAxisText(20000, VolumeMetric::requests, english), QStringLiteral("20,000"));
    EXPECT_EQ(volumeBarOpacity(2, std::nullopt), 1.0);
    EXPECT_EQ(volumeBarOpacity(2, 2u), 1.0);
    EXPECT_EQ(volumeBarOpacity(1, 2u), 0.35);
}

// What is left follows from the two amounts: credits(100, 70) leaves 30. Metadata is attached to
// stale credits alone, so the burn-down must also work without it.
UsageSnapshot credits(double total, double used, bool stale = false)
{
    UsageSnapshot snapshot;
    snapshot.capturedAt = at("2026-12-15T10:00:00Z");
    snapshot.totalCredits = total;
    snapshot.accountTotalUsage = used;
    if (stale) {
        CreditsMetadata metadata;
        metadata.isStale = true;
        snapshot.creditsMetadata = metadata;
    }
    return snapshot;
}

// Days whose counts add up beyond 64 bits read the largest count, never a
// negative one.
TEST(ActivityCounts, SumsStayAtTheLargestValue)
{
    // Seven of these added plainly would overflow a signed 64-bit number, which C++ leaves
    // undefined; the sums have to stop at this value instead.
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    auto summary = trend();
    for (ActivityDaySummary& day : summary.trend) {
        day.openRouterUsage = 1;
        day.requests = largest;
        day.totalTokens = largest;
    }
    const auto look = spendTrendLook(summary, std::nullopt, usd, TrendRange::week, fetchDay, english);
    ASSERT_EQ(look.strip.size(), 4U);
    EXPECT_EQ(look.strip[2].second, compactCountText(largest, english));
    EXPECT_EQ(look.strip[3].second, QStringLiteral("9,223,372,036,854,775,807"));
    EXPECT_EQ(requestVolumeLook(summary, TrendRange::week, VolumeMetric::requests, english).totalText,
              QStringLiteral("9,223,372,036,854,775,807 total"));
    EXPECT_EQ(requestVolumeLook(summary, TrendRange::week, VolumeMetric::tokens, english).totalText,
              compactCountText(largest, english) + QStringLiteral(" total"));
}

TEST(BurnDown, DaysLeftAndEndDateOnEmptySteadyAndZeroSpend)
{
    ActivityPageInput page;
    page.now = at("2026-12-15T12:00:00Z");
    page.latestSnapshot = credits(100, 70);  // 30 left

    // No activity at all.
    EXPECT_FALSE(page.burnDown());
    const auto unavailable = burnDownLook(page.burnDown(), usd, english);
    EXPECT_FALSE(unavailable.available);
    EXPECT_EQ(unavailable.tint, Brand::teal);

    // Steady: 2 a day over the last 7 days.
    auto summary = trend();
    // trend() refers to Dec 15, which at noon on Dec 15 is still running, so the reference is
    // moved to the latest completed day, as in a summary fetched at that moment.
    summary.referenceDate = ActivityUsageSummary::latestCompletedDay(page.now);  // built today
    // 14 over a window of 7 days is 2 a day, and 30 / 2 = 15 days. The bar is full at 60 days,
    // hence 15 / 60 = 0.25.
    summary.last7DaysUsage = 14;
    summary.last7WindowDays = 7;
    page.summary = summary;
    const auto runway = page.burnDown();
    ASSERT_TRUE(runway);
    EXPECT_DOUBLE_EQ(runway->estimatedDaysRemaining, 15);
    const auto look = burnDownLook(runway, usd, english);
    EXPECT_TRUE(look.available);
    EXPECT_EQ(look.daysLeft, QStringLiteral("15.0"));
    EXPECT_EQ(look.tint, Brand::teal);
    EXPECT_DOUBLE_EQ(look.progress, 0.25);
    EXPECT_EQ(look.averagePerDay, QStringLiteral("$2.00"));
    EXPECT_EQ(look.remaining, QStringLiteral("$30.00"));
    // 15 days after noon UTC on Dec 15 is Dec 31 in Kiritimati (UTC+14), where the tests run.
    EXPECT_EQ(look.runsOutAround, QStringLiteral("Credits run out around Dec 31, 2026"));

    // Zero spend in both windows: no runway.
    summary.last7DaysUsage = 0;
    summary.last30DaysUsage = 0;
    page.summary = summary;
    EXPECT_FALSE(page.burnDown());

    // Stale credits: no runway.
    summary.last7DaysUsage = 14;
    // The spend is back to 14, so the stale flag on the credits is the one thing left that can
    // prevent a runway.
    page.summary = summary;
    page.latestSnapshot = credits(100, 70, true);
    EXPECT_FALSE(page.burnDown());
}

TEST(BurnDown, TintThresholdsAndBar)
{
    struct Case {
        double days;
        AdaptiveColor tint;
        QString text;
        double progress;
    };
    // The tint follows the unrounded days and not the text: 6.96 reads 7.0 but is below 7 and so
    // danger, and 13.99 reads 14.0 but is still warning. The bar is days / 60, held at 1.0 for the
    // 75 days that would give 1.25.
    const Case cases[] = {
        {6.96, Brand::danger, QStringLiteral("7.0"), 6.96 / 60},
        {7, Brand::warning, QStringLiteral("7.0"), 7.0 / 60},
        {13.99, Brand::warning, QStringLiteral("14.0"), 13.99 / 60},
        {14, Brand::teal, QStringLiteral("14.0"), 14.0 / 60},
        {30, Brand::teal, QStringLiteral("30.0"), 0.5},
        {75, Brand::teal, QStringLiteral("75.0"), 1.0},
    };
    for (const Case& c : cases) {
        CreditBurnDownSummary summary;
        summary.estimatedDaysRemaining = c.days;
        summary.exhaustionDate = at("2026-12-20T00:00:00Z");
        const auto look = burnDownLook(summary, usd, english);
        EXPECT_EQ(look.tint, c.tint) << c.days;
        EXPECT_EQ(look.daysLeft, c.text) << c.days;
        EXPECT_DOUBLE_EQ(look.progress, c.progress) << c.days;
    }
}

TEST(Byok, ShareSumsAndEmptyState)
{
    struct Case {
        double openRouter;
        double byok;
        QString share;
    };
    // The share is BYOK / (OpenRouter + BYOK), rounded to a whole percent: 3 / 8 = 37.5 becomes
    // 38%.
    const Case cases[] = {
        {3, 1, QStringLiteral("25%")},
        {5, 3, QStringLiteral("38%")},  // 37.5
        {2, 0, QStringLiteral("0%")},
        {0, 2, QStringLiteral("100%")},
    };
    for (const Case& c : cases) {
        auto summary = trend();
        // The two amounts lie on different days of the week, so the share has to come from the
        // sums over the range and not from one day.
        summary.trend[29].openRouterUsage = c.openRouter;
        summary.trend[25].byokUsage = c.byok;
        const auto look = byokLook(summary, std::nullopt, usd, TrendRange::week, fetchDay, english);
        EXPECT_TRUE(look.populated);
        EXPECT_EQ(look.share, c.share);
    }

    auto summary = trend();
    summary.trend[29].openRouterUsage = 1;
    summary.trend[5].byokUsage = 4;  // outside the week, inside the month
    // The latest figure comes from this field and not from the trend, whose last day has no BYOK
    // spend: 0.5 * 0.8 = £0.40. That is why it is the same for the week and the month.
    summary.latestDayByokUsage = 0.5;
    const auto week = byokLook(summary, std::nullopt, gbp, TrendRange::week, fetchDay, english);
    EXPECT_EQ(week.subtitle, QStringLiteral("Last 7 days"));
    EXPECT_EQ(week.share, QStringLiteral("0%"));
    EXPECT_EQ(week.openRouter, QStringLiteral("£0.80"));
    EXPECT_EQ(week.byok, QStringLiteral("£0.00"));
    EXPECT_EQ(week.latest, QStringLiteral("£0.40"));
    const auto month = byokLook(summary, std::nullopt, gbp, TrendRange::month, fetchDay, english);
    EXPECT_EQ(month.share, QStringLiteral("80%"));
    EXPECT_EQ(month.latest, week.latest);

    const std::string warning = "Model activity unavailable: HTTP 500";
    const auto none = byokLook(std::nullopt, warning, usd, TrendRange::month, fetchDay, english);
    EXPECT_FALSE(none.populated);
    EXPECT_EQ(none.emptyMessage, QString::fromStdString(warning));
    const auto quiet = byokLook(trend(), std::nullopt, usd, TrendRange::month, fetchDay, english);
    EXPECT_FALSE(quiet.populated);
    EXPECT_EQ(quiet.emptyMessage, QStringLiteral("Bring-your-own-key usage will appear here when it's returned."));
}

TEST(ActivityPage, CachedStateAndRowArrangement)
{
    ActivityPageInput page;
    page.connectionState = MonitorConnectionState::connected;
    // The error on its own makes the page cached, even while connected; partial data without it
    // does not.
    page.hasActivityError = true;
    EXPECT_TRUE(page.isCached());
    page.hasActivityError = false;
    page.connectionState = MonitorConnectionState::partialData;
    EXPECT_FALSE(page.isCached());
    EXPECT_TRUE(activityRowFitsSideBySide(700));
    EXPECT_FALSE(activityRowFitsSideBySide(699));
}

// Over the activity read before, the page says why it is not the latest.
TEST(ActivityPage, NoticeOfAnActivityFetchThatFailed)
{
    const QString readBefore = QStringLiteral(" The charts show the activity read before.");
    struct Case {
        const char* name;
        std::optional<std::string> error;
        bool hasActivity;
        FirstReading reading;
        std::optional<QString> notice;
    };
    // The notice joins a fixed opening, the error and the sentence on the charts. A full stop is
    // added when the error lacks one, and an empty error drops the colon along with the text.
    const Case cases[] = {
        {"fetched", std::nullopt, true, FirstReading::none, std::nullopt},
        {"too large", "The response is too large.", true, FirstReading::none,
         QStringLiteral("Model activity unavailable: The response is too large.") + readBefore},
        {"no full stop", "HTTP 500", true, FirstReading::none,
         QStringLiteral("Model activity unavailable: HTTP 500.") + readBefore},
        {"no text", "", true, FirstReading::none, QStringLiteral("Model activity unavailable.") + readBefore},
        // Nothing read before: the empty trend says why.
        {"nothing to show", "HTTP 500", false, FirstReading::none, std::nullopt},
        {"first reading", "HTTP 500", true, FirstReading::offline, std::nullopt},
    };
    for (const Case& c : cases) {
        ActivityPageInput page;
        page.activityError = c.error;
        page.hasActivityError = c.error.has_value();
        if (c.hasActivity) {
            page.summary = trend();
        }
        page.firstReading = c.reading;
        EXPECT_EQ(activityNotice(page), c.notice) << c.name;
    }
}

}  // namespace
}  // namespace tallyglass
