/*
 * Checks the figures and words that the overview page shows, by building inputs by hand and
 * comparing the resulting view models field by field. Small helpers make readings, activity
 * summaries and forecasts around one fixed noon, so that ages, day counts and ended periods come
 * out the same on each run. Most tests walk a table of cases through one model function, and the
 * last group feeds a page input to overviewModel and passes its hero and metrics parts on to the
 * same functions. Expected texts are exact, so a change of wording, rounding, separator or
 * currency rate shows up here. The helpers' constants are shared, and changing one moves expected
 * figures in many tests.
 */
#include "ui/openrouter/OverviewModel.hpp"

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/services/OpenRouterClient.hpp"
#include "support/TestTime.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {
namespace {

using test::at;
using Colors = std::vector<AdaptiveColor>;

// Expected texts hold English month names, comma grouping and singular or plural words, so the
// locale is passed in and not taken from the machine.
const Locale english{"en_US"};
// A Tuesday at noon UTC. Monday the 14th falls in the same week, and the 15 days of the month so
// far, today included, are the divisor behind the averages expected below.
const Instant now = at("2026-12-15T12:00:00Z");
// Both formatters carry the rate 0.8, but dollars are shown as given while pounds are multiplied
// by it: 100 reads $100.00 here and £80.00 with the next one.
const MoneyFormatter usd{DisplayCurrency::usd, 0.8};
const MoneyFormatter gbp{DisplayCurrency::gbp, 0.8};
// The three ring palettes differ in their colours and also in length, so comparing the whole
// vector tells them apart.
const Colors calmRing{Brand::sky, Brand::instrument, Brand::violet};
const Colors lowRing{Brand::amber, Brand::warning};
const Colors alertRing{Brand::rose, Brand::danger};

// Any figure left out stays empty, which is different from zero: the models choose between account
// credits, key limit and all-time use by which of them are present.
UsageSnapshot reading(std::optional<double> credits, std::optional<double> used, std::optional<double> keyLimit = {},
                      std::optional<double> keyRemaining = {})
{
    UsageSnapshot s;
    // Three minutes of age give "Updated 3 minutes ago" wherever the capture time stands in for a
    // fetch time.
    s.capturedAt = now - std::chrono::minutes{3};
    s.keyLabel = "Main";
    s.totalCredits = credits;
    s.accountTotalUsage = used;
    s.keyLimit = keyLimit;
    s.keyLimitRemaining = keyRemaining;
    // With the 2.5 of BYOK below, this makes the $42.50 of all-time key usage expected in the
    // hero's third figure.
    s.usageAllTime = 40;
    s.byokUsageAllTime = 2.5;
    return s;
}

// A reading's own windows as the store hands them on at `now`.
std::optional<SpendWindows> ownSpend(const std::optional<UsageSnapshot>& snapshot)
{
    // No reading means no windows at all, which the models must tell apart from windows that hold
    // zeros.
    if (!snapshot) {
        return std::nullopt;
    }
    // Passing `now` lets the windows be judged against the fixed clock: a daily figure read
    // yesterday is dropped, while a week or month still running is kept. Figures made this way are
    // labelled as the current key's.
    return SpendWindows::current(*snapshot, false, {}, std::nullopt, now);
}

// `days` completed days ending yesterday, as a summary built at `now` holds them.
ActivityUsageSummary activity(std::size_t days, double perDay = 1, std::int64_t requestsPerDay = 100)
{
    ActivityUsageSummary summary;
    // Days are pushed oldest first, the order a trend is drawn in. With `days` at 30 the first is
    // 30 days before today and the last, at i = 29, is one day before: yesterday.
    for (std::size_t i = 0; i < days; ++i) {
        ActivityDaySummary day;
        day.date = utc::startOfDay(now) - std::chrono::days{static_cast<int>(days - i)};
        day.openRouterUsage = perDay;
        // A fixed BYOK share makes each day's total perDay + 0.5, so a test can see whether a
        // figure includes it: a sparkline ends at 1.5 where the window total counts 1 a day.
        day.byokUsage = 0.5;
        day.requests = requestsPerDay;
        summary.trend.push_back(day);
    }
    // The latest completed day as of `now` makes the summary current, so its tiles read "Last 7
    // days" and "Last 30 days" and not a span of dates.
    summary.referenceDate = ActivityUsageSummary::latestCompletedDay(now);
    // The window totals are set from perDay alone. They leave out BYOK and do not shrink when
    // fewer than 7 or 30 days are in the trend, so amounts and request counts can be tested apart.
    summary.last7DaysUsage = 7 * perDay;
    summary.last30DaysUsage = 30 * perDay;
    summary.last30WindowDays = 30;
    return summary;
}

// ---- Balance hero

struct HeroCase {
    const char* name;
    // Empty stands for a page on which nothing has been read.
    std::optional<UsageSnapshot> snapshot;
    // Drives the pill and the backdrop directly, and the ring only together with a low balance, as
    // the two overdrawn cases show.
    bool alerts;
    QString eyebrow;
    // An empty text leaves the balance unchecked, for the case whose total is infinite and has no
    // figure worth fixing.
    QString balance;
    QString subtitle;
    QString percent;  // empty: no ring
    Colors ring;
    // Total, used and all-time figures in the order shown. An empty list skips the check of the
    // strip.
    std::vector<QString> stats;
    // Cases without account credits override this with "Key limit", since the total is then the
    // key's.
    QString totalTitle = "Total credits";
};

// Credits decide the balance when there are any, the key's limit comes next, and with neither a
// dash is shown. The ring is the share that is left, so 50 of credits with 18.40 used leaves
// 31.60, which is 63.2% and reads 63%.
TEST(BalanceHeroModelTest, BalanceRingAndStripFollowTheReading)
{
    // The low colours follow the exact share and not the rounded text: 14.6% and 15% both read
    // "15%", but only the first is low. An overdrawn account keeps its negative balance while the
    // ring stops at 0%, and a total of zero gives no ring because there is nothing to divide by.
    const std::vector<HeroCase> cases{
        {"no reading",
         std::nullopt,
         false,
         "Key balance",
         "—",
         "Add an API key in Settings, then refresh",
         "",
         calmRing,
         {"—", "—", "—"}},
        {"healthy credits",
         reading(50, 18.4),
         false,
         "Account balance",
         "$31.60",
         "OpenRouter credits",
         "63%",
         calmRing,
         {"$50.00", "$18.40", "$42.50"}},
        {"low credits",
         reading(100, 85.4),
         false,
         "Account balance",
         "$14.60",
         "OpenRouter credits",
         "15%",
         lowRing,
         {"$100.00", "$85.40", "$42.50"}},
        {"exactly fifteen percent is not low",
         reading(100, 85),
         false,
         "Account balance",
         "$15.00",
         "OpenRouter credits",
         "15%",
         calmRing,
         {"$100.00", "$85.00", "$42.50"}},
        {"overdrawn",
         reading(10, 12),
         false,
         "Account balance",
         "$-2.00",
         "OpenRouter credits",
         "0%",
         lowRing,
         {"$10.00", "$12.00", "$42.50"}},
        {"overdrawn with alerts",
         reading(10, 12),
         true,
         "Account balance",
         "$-2.00",
         "OpenRouter credits",
         "0%",
         alertRing,
         {"$10.00", "$12.00", "$42.50"}},
        {"empty credits",
         reading(0, 0),
         false,
         "Account balance",
         "$0.00",
         "OpenRouter credits",
         "",
         calmRing,
         {"$0.00", "$0.00", "$42.50"}},
        {"key limit only",
         reading(std::nullopt, std::nullopt, 20, 5),
         false,
         "Key balance",
         "$5.00",
         "Current key limit",
         "25%",
         calmRing,
         {"$20.00", "$15.00", "$42.50"},
         "Key limit"},
        {"no limit at all",
         reading(std::nullopt, std::nullopt),
         false,
         "Key balance",
         "—",
         "No balance limit returned",
         "",
         calmRing,
         {"—", "$42.50", "$42.50"},
         "Key limit"},
        {"not a finite total",
         reading(std::numeric_limits<double>::infinity(), 3),
         false,
         "Account balance",
         "",
         "OpenRouter credits",
         "",
         calmRing,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BalanceHeroInput input;
        input.snapshot = c.snapshot;
        // The all-time figure reaches the hero through the spend windows, so they are built from
        // the same snapshot as the balance.
        input.spend = ownSpend(c.snapshot);
        input.hasActiveAlerts = c.alerts;
        input.formatter = usd;
        const auto model = balanceHeroModel(input, english);
        EXPECT_EQ(model.eyebrow, c.eyebrow);
        if (!c.balance.isEmpty()) {
            EXPECT_EQ(model.balanceText, c.balance);
        }
        // Built from the model's own text, so this also holds for the case whose balance is not
        // fixed.
        EXPECT_EQ(model.balanceAccessibleName, QStringLiteral("Balance ") + model.balanceText);
        EXPECT_EQ(model.subtitle, c.subtitle);
        // The ring and its percentage come and go together; a ring without text, or text without a
        // ring, fails here.
        EXPECT_EQ(model.progress.has_value(), !c.percent.isEmpty());
        EXPECT_EQ(model.percentText, c.percent);
        EXPECT_EQ(model.ringColors, c.ring);
        EXPECT_EQ(model.showsAlertPill, c.alerts);
        EXPECT_EQ(model.backdropAlert, c.alerts);
        if (!c.stats.empty()) {
            // Stops the test at a wrong size, because the lines below index the three entries
            // directly.
            ASSERT_EQ(model.stats.size(), 3U);
            EXPECT_EQ(model.stats[0].first, c.totalTitle);
            EXPECT_EQ(model.stats[1].first, "Used");
            EXPECT_EQ(model.stats[2].first, "Key usage · all time");
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(model.stats[i].second, c.stats[i]) << i;
            }
        }
    }
}

// When the windows cover all keys, the third figure and its label come from them and not from the
// reading's own key. What is "used" still comes from the account's credits as long as these are
// known.
TEST(BalanceHeroModelTest, AManagementKeysStripShowsAllKeysUsage)
{
    BalanceHeroInput input;
    input.formatter = usd;
    input.snapshot = reading(100, 61);
    // The key's own use is set to zero, so the $58.50 expected below can come from nowhere but the
    // windows.
    input.snapshot->usageAllTime = 0;
    input.snapshot->byokUsageAllTime = 0;
    // The values are all-time, daily, weekly and monthly spend, then the time read and the mark
    // for all keys. The all-time 58.5 differs on purpose from the account's 61, so a mix-up of the
    // two shows.
    input.spend = SpendWindows{58.5, 1, 2, 3, now, true};
    auto model = balanceHeroModel(input, english);
    ASSERT_EQ(model.stats.size(), 3U);
    EXPECT_EQ(model.stats[1], (std::pair<QString, QString>{"Used", "$61.00"}));
    EXPECT_EQ(model.stats[2], (std::pair<QString, QString>{"All keys · all time", "$58.50"}));
    // The partial mark replaces "All keys" in the label, as the sum then covers part of the list.
    input.spend->isPartial = true;
    EXPECT_EQ(balanceHeroModel(input, english).stats[2].first, "Partial key list · all time");
    input.spend->isPartial = false;

    // Without credits or a key limit, what was used is what the keys spent,
    // and partial as their sum is.
    input.snapshot = reading(std::nullopt, std::nullopt);
    // The new reading carries 42.50 of its own all-time use, yet the all-keys sum of 58.50 is
    // expected: the windows win over the snapshot in this last fallback too.
    model = balanceHeroModel(input, english);
    EXPECT_EQ(model.stats[1], (std::pair<QString, QString>{"Used", "$58.50"}));
    input.spend->isPartial = true;
    EXPECT_EQ(balanceHeroModel(input, english).stats[1], (std::pair<QString, QString>{"Used · partial", "$58.50"}));
    // A figure of the account's credits is whole, whatever the key list holds.
    input.snapshot = reading(100, 61);
    EXPECT_EQ(balanceHeroModel(input, english).stats[1].first, "Used");
}

// Read before the key's limit restarted, what was left of it (and what was used
// of it) is not known now; the limit itself still is.
TEST(BalanceHeroModelTest, AKeyLimitThatRestartedSinceItWasReadHasNoKnownRemainder)
{
    struct Case {
        // How often the key's limit restarts, in the word the reading itself carries.
        const char* cadence;
        QString balance;
        QString percent;
        QString used;
    };
    const Case cases[] = {
        {"monthly", "$5.00", "25%", "$15.00"},
        {"daily", "—", "", "—"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cadence);
        BalanceHeroInput input;
        input.formatter = usd;
        input.snapshot = reading(std::nullopt, std::nullopt, 20, 5);
        // 23:00 UTC on the day before. A daily limit has restarted at the midnight in between,
        // while a monthly one is still in the same month, so one and the same reading gives
        // different answers.
        input.snapshot->capturedAt = utc::startOfDay(now) - std::chrono::hours{1};
        input.snapshot->keyLimitReset = c.cadence;
        // Must follow the change of the capture time, since the windows are worked out from it.
        input.spend = ownSpend(input.snapshot);
        const auto model = balanceHeroModel(input, english);
        EXPECT_EQ(model.balanceText, c.balance);
        EXPECT_EQ(model.subtitle, "Current key limit");
        EXPECT_EQ(model.percentText, c.percent);
        EXPECT_EQ(model.progress.has_value(), !c.percent.isEmpty());
        ASSERT_EQ(model.stats.size(), 3U);
        // The limit is expected in both cases, as a restart changes what is left of it and not its
        // size.
        EXPECT_EQ(model.stats[0], (std::pair<QString, QString>{"Key limit", "$20.00"}));
        EXPECT_EQ(model.stats[1], (std::pair<QString, QString>{"Used", c.used}));
    }
}

// A total of 1000 makes each unit a tenth of a percent. 125 left is 12.5% and reads 13%, and 5
// left is 0.5% and reads 1%; rounding halves to the even number would give 12% and 0%.
TEST(BalanceHeroModelTest, RingPercentRoundsHalvesAwayFromZero)
{
    for (const auto& [remaining, text] : std::vector<std::pair<double, QString>>{
             {146, "15%"}, {5, "1%"}, {4, "0%"}, {420, "42%"}, {125, "13%"}, {1000, "100%"}}) {
        BalanceHeroInput input;
        // The remainder is turned into an amount used, because the reading holds total and used
        // and the model subtracts them again.
        input.snapshot = reading(1000, 1000 - remaining);
        input.formatter = usd;
        EXPECT_EQ(balanceHeroModel(input, english).percentText, text) << remaining;
    }
}

// Account usage is the first choice; without it, use is the total less what is left of the limit,
// and without a total it is the all-time spend.
TEST(BalanceHeroModelTest, UsedFallsBackFromAccountToLimitToAllTime)
{
    // A key limit spent past its total never reads as negative use.
    EXPECT_EQ(balanceUsed(reading(std::nullopt, std::nullopt, 10, 12)), 0.0);
    // With credits but no account usage the credits are the total the limit is taken from.
    EXPECT_EQ(balanceUsed(reading(30, std::nullopt, 10, 4)), 26.0);
    // The share uses the same pair of figures as the 26 above: 4 left of the limit over 30 of
    // credits, not 4 over the limit of 10.
    EXPECT_EQ(balanceProgress(reading(30, std::nullopt, 10, 4)), 4.0 / 30);
    // With no reading the answer is empty and not zero, so the page can show a dash and not claim
    // that nothing was spent.
    EXPECT_EQ(balanceUsed(std::nullopt), std::nullopt);
}

// The clock is an argument of the freshness line and not stored in the model, so a view can let
// the text age without building the model again.
TEST(BalanceHeroModelTest, FreshnessLineAgesWithTheClock)
{
    BalanceHeroInput input;
    input.formatter = usd;
    EXPECT_EQ(balanceHeroModel(input, english).freshnessLine(now, english),
              "Add an API key in Settings, then refresh · Not refreshed yet");

    input.snapshot = reading(50, 10);
    // A fetch stamped four seconds ahead is within what two clocks may differ by, and so counts as
    // just now.
    input.lastUpdatedAt = now + std::chrono::seconds{4};
    auto model = balanceHeroModel(input, english);
    EXPECT_EQ(model.freshnessLine(now, english), "OpenRouter credits · Updated just now");
    // From the stamp four seconds ahead, three minutes later is an age of 2 minutes 56 seconds.
    // Ages are cut down to whole units, so it reads 2 minutes.
    EXPECT_EQ(model.freshnessLine(now + std::chrono::minutes{3}, english),
              "OpenRouter credits · Updated 2 minutes ago");

    // Without a fetch time the capture time serves.
    input.lastUpdatedAt.reset();
    model = balanceHeroModel(input, english);
    // The three minutes come from the capture time that the reading helper sets.
    EXPECT_EQ(model.freshnessLine(now, english), "OpenRouter credits · Updated 3 minutes ago");
    // 26 hours are cut down to one whole day, in the singular.
    EXPECT_EQ(heroLastUpdatedText(now - std::chrono::hours{26}, now, english), "Updated 1 day ago");
    // A reading of a clock that was two weeks ahead is never dated in the
    // future, nor as now: its time is not known. Within the half minute two
    // clocks may differ by, it is.
    EXPECT_EQ(heroLastUpdatedText(now + std::chrono::days{14}, now, english), "Not refreshed yet");
    // The tolerance ends before 30 seconds: exactly 30 ahead is already unknown, while 29 below
    // still counts.
    EXPECT_EQ(heroLastUpdatedText(now + std::chrono::seconds{30}, now, english), "Not refreshed yet");
    EXPECT_EQ(heroLastUpdatedText(now + std::chrono::seconds{29}, now, english), "Updated just now");
}

TEST(BalanceHeroModelTest, ATrendOfAnEarlierFetchIsNamedByItsDays)
{
    BalanceHeroInput input;
    input.formatter = usd;
    // The number in the title is the length of the trend, as the three-day case in the next test
    // shows with its "last 3 days".
    input.trend = std::vector<double>(30, 1.0);
    EXPECT_EQ(balanceHeroModel(input, english).trendTitle, "Daily spend · last 30 days");
    // Both ends of the span are days it contains: Nov 17 to Dec 16 is 14 days of November and 16
    // of December, 30 in all.
    input.pastTrendDays = DaySpan{at("2026-11-17T00:00:00Z"), at("2026-12-16T00:00:00Z")};
    EXPECT_EQ(balanceHeroModel(input, english).trendTitle, "Daily spend · Nov 17 - Dec 16");
}

// Pounds are used so that the peak and the balance also show that the rate is applied to amounts
// but not to the percentage.
TEST(BalanceHeroModelTest, TrendBlockNeedsTwoDaysAndShowsThePeak)
{
    BalanceHeroInput input;
    input.formatter = gbp;
    // One day makes no line to draw, so the block stays hidden.
    input.trend = {3};
    EXPECT_FALSE(balanceHeroModel(input, english).showsTrend);

    // Days without spend are still data: the block is shown, with a peak of zero.
    input.trend = {0, 0, 0};
    auto model = balanceHeroModel(input, english);
    EXPECT_TRUE(model.showsTrend);
    EXPECT_EQ(model.trendTitle, "Daily spend · last 3 days");
    EXPECT_EQ(model.peakText, "Peak £0.00");

    // The peak is the largest day wherever it stands in the trend: 10 at 0.8 reads £8.00.
    input.trend = {1, 10, 2};
    input.snapshot = reading(100, 25);
    model = balanceHeroModel(input, english);
    EXPECT_EQ(model.peakText, "Peak £8.00");
    // 100 less 25 leaves 75, at 0.8 £60.00. The percentage below is 75 of 100 before conversion,
    // so the rate does not touch it.
    EXPECT_EQ(model.balanceText, "£60.00");
    EXPECT_EQ(model.stats[0].second, "£80.00");
    EXPECT_EQ(model.percentText, "75%");
}

// ---- Usage metric grid

UsageMetricInput metricInput()
{
    // The common starting point of the tile tests: no spend, no activity, no burn-down. A test
    // adds just what it is about, so a figure that appears comes from what it added.
    UsageMetricInput input;
    input.formatter = usd;
    input.now = now;
    // Zero means that no budget is set, and makes the fourth tile show its hint. It is set here so
    // that the tests do not lean on the default of the budget type.
    input.budget.monthlyBudget = 0;
    return input;
}

// Unlike the hero's reading helper this one fills just the three running windows and leaves
// credits, limit and BYOK empty. The time is a parameter because a window counts only while its
// period is still running.
UsageSnapshot ownReading(double daily, double weekly, double monthly,
                         Instant capturedAt = now - std::chrono::minutes{1})
{
    UsageSnapshot s;
    s.capturedAt = capturedAt;
    s.usageDaily = daily;
    s.usageWeekly = weekly;
    s.usageMonthly = monthly;
    return s;
}

// Judges the windows against the fixed `now`. Tests with a clock of their own call
// SpendWindows::current themselves, since this would measure their readings against the wrong
// moment.
std::optional<SpendWindows> spend(double daily, double weekly, double monthly,
                                  Instant capturedAt = now - std::chrono::minutes{1})
{
    return ownSpend(ownReading(daily, weekly, monthly, capturedAt));
}

// Each tile is compared whole, so title, symbol and tint are fixed along with the dash. The last
// field is the unavailable mark, which today and the month carry here while the week and the
// budget tile do not.
TEST(UsageMetricGridModelTest, NothingKnownShowsDashesAndTheBudgetHint)
{
    const auto model = usageMetricGridModel(metricInput(), english);
    EXPECT_EQ(model.today,
              (MetricTileModel{"Today", "—", "Current key · UTC day", "sun.max.fill", Brand::amber, true}));
    EXPECT_EQ(model.week, (MetricTileModel{"This week", "—", "Activity access needed", "calendar", Brand::sky, false}));
    EXPECT_EQ(model.month, (MetricTileModel{"This month", "—", "Activity access needed", "chart.line.uptrend.xyaxis",
                                            Brand::violet, true}));
    EXPECT_EQ(model.runway, (MetricTileModel{"Monthly budget", "No budget", "Set budgets in Settings", "hourglass",
                                             Brand::teal, false}));
    // Without figures there is also nothing to draw: an empty optional, and not a zero or an empty
    // line, tells the view to leave the extra out.
    EXPECT_FALSE(model.todayTrendChange);
    EXPECT_FALSE(model.weekSparkline);
    EXPECT_FALSE(model.monthSparkline);
    EXPECT_FALSE(model.runwayBar);
}

TEST(UsageMetricGridModelTest, AFailedActivityFetchSaysItCouldNotBeLoaded)
{
    auto input = metricInput();
    // The mark changes just the explanation beside the dash, from a missing permission to a failed
    // load.
    input.activityLoadFailed = true;
    auto model = usageMetricGridModel(input, english);
    EXPECT_EQ(model.week.detail, "Activity could not be loaded");
    EXPECT_EQ(model.month.detail, "Activity could not be loaded");

    // Rows kept from an earlier fetch still count.
    input.activitySummary = activity(2, 1, 6);
    // The failure mark is still set, but known rows come first: two days of 6 requests read as 12.
    model = usageMetricGridModel(input, english);
    EXPECT_EQ(model.week.detail, "12 requests");
}

// A week whose requests add up beyond 64 bits reads the largest count, never
// a negative one.
TEST(UsageMetricGridModelTest, AWeeksRequestsStayAtTheLargestValue)
{
    auto input = metricInput();
    // Seven days at the largest 64-bit count would overflow on the second addition, so the sum has
    // to stop at the limit at each step and not be corrected at the end.
    input.activitySummary = activity(7, 1, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(usageMetricGridModel(input, english).week.detail, "9,223,372,036,854,775,807 requests");
}

// A refusal means that the key may not read activity, which calls for another hint than a fetch
// that broke. The function judges the stored error text, so the cases take their texts from the
// client's own error descriptions and follow any change of wording there.
TEST(UsageMetricGridModelTest, LoadFailuresAreTheFailuresThatAreNoRefusal)
{
    const struct {
        // Empty stands for a fetch that reported no error, which is no failure either.
        std::optional<std::string> error;
        bool failed;
    } cases[] = {
        {std::nullopt, false},
        {OpenRouterClientError::forbidden().errorDescription(), false},
        {OpenRouterClientError::unauthorized().errorDescription(), false},
        {OpenRouterClientError::serverError(500).errorDescription(), true},
        {OpenRouterClientError::transport("Could not connect to server").errorDescription(), true},
        {OpenRouterClientError::decoding("bad JSON").errorDescription(), true},
        {OpenRouterClientError::rateLimited().errorDescription(), true},
        {OpenRouterClientError::invalidResponse().errorDescription(), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isLoadFailure(c.error), c.failed) << c.error.value_or("none");
    }
}

TEST(UsageMetricGridModelTest, YesterdaysReadingGivesNoTodayButStillWeekAndMonth)
{
    auto input = metricInput();
    // One minute before midnight on Monday. By Tuesday noon its day has ended, but its week, which
    // began that Monday, and its month are still running.
    UsageSnapshot monday = ownReading(4, 20, 60, at("2026-12-14T23:59:00Z"));
    // BYOK spend belongs to the window: 20 of the key's own and 1 of BYOK give the $21.00 expected
    // below.
    monday.byokUsageWeekly = 1;
    input.spend = ownSpend(monday);
    const auto model = usageMetricGridModel(input, english);
    EXPECT_EQ(model.today.value, "—");
    EXPECT_TRUE(model.today.isUnavailable);
    EXPECT_FALSE(model.todayTrendChange);
    EXPECT_EQ(model.week.value, "$21.00");
    EXPECT_EQ(model.month.value, "$60.00");
    EXPECT_FALSE(model.month.isUnavailable);
    // The month to date read on the 14th, over the 14 days it holds.
    EXPECT_EQ(model.month.detail, "$4.29 avg / day");
}

// Sums over a key list cut short say so beside each figure they make.
TEST(UsageMetricGridModelTest, APartialKeyListSaysSoBesideItsFigures)
{
    auto input = metricInput();
    input.budget.monthlyBudget = 50;
    // The two marks at the end say that the sums cover all keys and that the list was cut short.
    // The month's 3 over the 15 days so far gives the average of $0.20.
    input.spend = SpendWindows{58.5, 1, 2, 3, now, true, true};
    auto model = usageMetricGridModel(input, english);
    EXPECT_EQ(model.today.detail, "Partial key list · UTC day");
    EXPECT_EQ(model.week.detail, "Partial key list · UTC week");
    EXPECT_EQ(model.month.detail, "$0.20 avg / day · partial");
    EXPECT_EQ(model.runway.detail, "$50.00 monthly budget · partial");

    // Activity's own sums are whole.
    input.activitySummary = activity(30);
    // Activity replaces the key sums in the week and month tiles, so their partial note goes too,
    // although the spend is still marked: 7 days of 100 requests are 700, and 30 over 30 days is
    // $1.00.
    model = usageMetricGridModel(input, english);
    EXPECT_EQ(model.week.detail, "700 requests");
    EXPECT_EQ(model.month.detail, "$1.00 avg / day");
    // Activity has to go again, or the week and month below would go on showing its figures and
    // not those of the key list.
    input.activitySummary.reset();

    input.spend->isPartial = false;
    const auto whole = usageMetricGridModel(input, english);
    EXPECT_EQ(whole.today.detail, "All keys · UTC day");
    EXPECT_EQ(whole.week.detail, "All keys · UTC week");
    EXPECT_EQ(whole.month.detail, "$0.20 avg / day");
    EXPECT_EQ(whole.runway.detail, "$50.00 monthly budget");
}

TEST(UsageMetricGridModelTest, WindowsThatHaveEndedShowNoFigure)
{
    // A reading of 1.15 today, 8 this week and 45 this month against a
    // monthly budget of 40, looked at just after midnight (UTC).
    struct Case {
        const char* name;
        // Each reading is taken two minutes before midnight UTC and looked at 47 seconds after it,
        // so that its age is tiny and only the change of period can matter.
        const char* readAt;
        const char* now;
        QString week;
        QString month;
        // The month's average divides by the days up to the reading: 45 over 15 days is $3.00, and
        // over 20 days $2.25.
        QString monthDetail;
        QString budget;
        AdaptiveColor tint;
        // Empty where no spend is known to measure against the budget. Otherwise 45 against 40
        // fills the bar, which stops at 1.0.
        std::optional<double> bar;
    };
    // A new period's dash says whose spend and which period it stands for,
    // not that a permission is missing.
    const Case cases[] = {
        {"a new day", "2026-12-15T23:58:00Z", "2026-12-16T00:00:47Z", "$8.00", "$45.00", "$3.00 avg / day", "Over",
         Brand::danger, 1.0},
        {"a new week", "2026-12-20T23:58:00Z", "2026-12-21T00:00:47Z", "—", "$45.00", "$2.25 avg / day", "Over",
         Brand::danger, 1.0},
        {"a new month", "2026-12-31T23:58:00Z", "2027-01-01T00:00:47Z", "$8.00", "—", "Current key · UTC month", "—",
         Brand::teal, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = metricInput();
        input.now = at(c.now);
        input.budget.monthlyBudget = 40;
        // The periods end independently. Dec 21 is a Monday, so the week is gone while the month
        // runs on; Jan 1 is a Friday, so the month is gone while the week, begun in December,
        // still shows its $8.00.
        input.spend = SpendWindows::current(ownReading(1.15, 8, 45, at(c.readAt)), false, {}, std::nullopt, input.now);
        const auto model = usageMetricGridModel(input, english);
        EXPECT_EQ(model.today.value, "—");
        EXPECT_TRUE(model.today.isUnavailable);
        EXPECT_EQ(model.week.value, c.week);
        // The label is the same with a figure and with a dash, because the key has been read and
        // the period is known either way.
        EXPECT_EQ(model.week.detail, "Current key · UTC week");
        EXPECT_EQ(model.month.value, c.month);
        EXPECT_EQ(model.month.detail, c.monthDetail);
        EXPECT_EQ(model.month.isUnavailable, c.month == "—");
        EXPECT_EQ(model.runway.value, c.budget);
        // The budget is named in every case, also in the new month, where the value beside it is a
        // dash.
        EXPECT_EQ(model.runway.detail, "$40.00 monthly budget");
        EXPECT_EQ(model.runway.tint, c.tint);
        EXPECT_EQ(model.runwayBar, c.bar);
    }
}

// The activity as a fetch on Dec 17 left it: the 30 days to Dec 16, a dollar a
// day and 100 requests each.
std::optional<ActivityUsageSummary> fetchedOnDec17()
{
    // Goes through the real aggregation, unlike the hand-made activity helper, so the reference
    // day and the window totals here are worked out from the rows.
    std::vector<OpenRouterActivityItem> rows;
    // Counts down so that the rows run from the oldest, 30 days before Dec 17 and so Nov 17, to
    // Dec 16, the day before the fetch.
    for (int back = 30; back >= 1; --back) {
        OpenRouterActivityItem row;
        row.date = formatDay(at("2026-12-17T00:00:00Z") - std::chrono::days{back});
        row.usage = 1;
        row.requests = 100;
        rows.push_back(row);
    }
    // The time of the fetch decides which days are complete. With Dec 17 as today, Dec 16 is the
    // last full day.
    return ActivityUsageSummary::aggregateCompletedDays(rows, at("2026-12-17T09:00:00Z"));
}

// Activity of an earlier fetch is no longer the last 7 and 30 days: its
// windows are named by their days, and today is not measured against them.
TEST(UsageMetricGridModelTest, ActivityOfAnEarlierFetchIsNamedByItsDays)
{
    struct Case {
        // The first clock is still on the day of the fetch. The second is just past the next UTC
        // midnight, when the rows no longer reach up to yesterday.
        const char* now;
        QString week;
        QString month;
        bool todayTrend;
    };
    const Case cases[] = {
        {"2026-12-17T23:59:00Z", "Last 7 days", "Last 30 days", true},
        {"2026-12-18T00:07:00Z", "Dec 10 - Dec 16", "Nov 17 - Dec 16", false},
        {"2027-01-01T00:07:00Z", "Dec 10 - Dec 16", "Nov 17 - Dec 16", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        auto input = metricInput();
        input.now = at(c.now);
        input.activitySummary = fetchedOnDec17();
        // The reading is one minute old at each clock, so today's $2.00 stays known throughout and
        // just the activity grows old.
        input.spend = SpendWindows::current(ownReading(2, 10, 40, input.now - std::chrono::minutes{1}), false, {},
                                            std::nullopt, input.now);
        const auto model = usageMetricGridModel(input, english);
        EXPECT_EQ(model.week.title, c.week);
        // The totals do not change with age: 7 days at a dollar are still $7.00, under a title
        // that names the days.
        EXPECT_EQ(model.week.value, "$7.00");
        EXPECT_EQ(model.week.detail, "700 requests");
        EXPECT_EQ(model.month.title, c.month);
        EXPECT_EQ(model.month.value, "$30.00");
        EXPECT_EQ(model.month.detail, "$1.00 avg / day");
        EXPECT_EQ(model.today.value, "$2.00");
        // Today can be compared only while the activity is current, since an average of weeks ago
        // is no measure for it.
        EXPECT_EQ(model.todayTrendChange.has_value(), c.todayTrend);
    }
}

// Without activity the average is the month's reading over the days it holds:
// read on Dec 27, it holds 27 days, also after midnight.
TEST(UsageMetricGridModelTest, TheMonthsAverageDividesByTheDaysItsReadingHolds)
{
    struct Case {
        // The first two cases share a reading, so the clock passing midnight must not change the
        // average. The third was taken 15 minutes later and holds one day more.
        const char* readAt;
        const char* now;
        QString detail;
    };
    // 79.89 over 27 days is $2.96 and over 28 days $2.85. On the first of the month the divisor is
    // 1, and the average is the whole sum.
    const Case cases[] = {
        {"2026-12-27T23:50:00Z", "2026-12-27T23:55:00Z", "$2.96 avg / day"},
        {"2026-12-27T23:50:00Z", "2026-12-28T00:10:00Z", "$2.96 avg / day"},
        {"2026-12-28T00:05:00Z", "2026-12-28T00:10:00Z", "$2.85 avg / day"},
        {"2026-12-01T00:05:00Z", "2026-12-01T00:10:00Z", "$79.89 avg / day"},
    };
    for (const auto& c : cases) {
        auto input = metricInput();
        input.now = at(c.now);
        input.spend = SpendWindows::current(ownReading(0, 0, 79.89, at(c.readAt)), false, {}, std::nullopt, input.now);
        const auto model = usageMetricGridModel(input, english);
        EXPECT_EQ(model.month.title, "This month") << c.readAt << " at " << c.now;
        EXPECT_EQ(model.month.detail, c.detail) << c.readAt << " at " << c.now;
    }
}

// The change is a ratio around zero: today's spend over the daily average, less one. At 1 against
// an average of 1 it is 0, and at 1.5 it is 0.5.
TEST(UsageMetricGridModelTest, TodayTrendComparesWithTheDailyAverage)
{
    auto input = metricInput();
    // This local hides the helper function of the same name for the rest of the test. It is kept
    // so that BYOK spend can be added and the windows built a second time.
    UsageSnapshot reading = ownReading(1, 7, 30);
    input.spend = ownSpend(reading);
    input.activitySummary = activity(30);  // 30 over 30 days: 1 a day
    auto model = usageMetricGridModel(input, english);
    EXPECT_EQ(model.today.value, "$1.00");
    EXPECT_FALSE(model.today.isUnavailable);
    // The value is read through the optional on the next line, so the test has to stop here if it
    // is empty.
    ASSERT_TRUE(model.todayTrendChange);
    EXPECT_DOUBLE_EQ(*model.todayTrendChange, 0);

    reading.byokUsageDaily = 0.5;
    // The windows are a result and not a view of the reading, so a changed reading needs new ones.
    input.spend = ownSpend(reading);
    model = usageMetricGridModel(input, english);
    EXPECT_DOUBLE_EQ(*model.todayTrendChange, 0.5);

    // No spend on record: no average worth comparing with.
    input.activitySummary = activity(30, 0);
    input.activitySummary->last30DaysUsage = 0;
    // Dividing by an average of zero has no meaning, so no change is given. The trend's days still
    // hold 0.5 of BYOK each, and yet nothing is compared: the average rests on the window's total.
    EXPECT_FALSE(usageMetricGridModel(input, english).todayTrendChange);
}

TEST(UsageMetricGridModelTest, AManagementKeyShowsTheAccountsSpendAsAllKeys)
{
    // A management key's own windows stay at 0; the account's keys spent.
    const SpendWindows account{120, 3, 20, 60, now - std::chrono::minutes{1}, true};
    // No activity is set, so the week, the month and the average all have to come from the key
    // sums.
    auto input = metricInput();
    input.spend = account;
    input.budget.monthlyBudget = 80;
    auto model = usageMetricGridModel(input, english);
    EXPECT_EQ(model.today,
              (MetricTileModel{"Today", "$3.00", "All keys · UTC day", "sun.max.fill", Brand::amber, false}));
    ASSERT_TRUE(model.todayTrendChange);
    // 60 over 15 days is 4 a day, and 3 today is a quarter less: a change of -0.25.
    EXPECT_DOUBLE_EQ(*model.todayTrendChange, 3 / (60.0 / 15) - 1);  // the month's 60 over 15 days
    EXPECT_EQ(model.week.value, "$20.00");
    EXPECT_EQ(model.month.value, "$60.00");
    EXPECT_EQ(model.month.detail, "$4.00 avg / day");
    // The text tells what is left and the bar what is spent: 60 of 80 is 75% spent, so 25% is
    // left.
    EXPECT_EQ(model.runway.value, "25% left");
    ASSERT_TRUE(model.runwayBar);
    EXPECT_DOUBLE_EQ(*model.runwayBar, 0.75);

    input.budget.monthlyBudget = 50;
    model = usageMetricGridModel(input, english);
    EXPECT_EQ(model.runway.value, "Over");
    EXPECT_EQ(model.runway.tint, Brand::danger);

    // A key list read on an earlier UTC day says nothing about today.
    input.spend->daily.reset();
    // Just the daily figure was taken away. The label stays "All keys", because whose spend it
    // would be is still known.
    model = usageMetricGridModel(input, english);
    EXPECT_EQ(model.today, (MetricTileModel{"Today", "—", "All keys · UTC day", "sun.max.fill", Brand::amber, true}));

    // The key's own spend keeps its label.
    input.spend = spend(0, 0, 0);
    // The spend helper builds windows of one key, with zeros in them, so the label has to follow
    // the windows' mark and not the size of the figures.
    EXPECT_EQ(usageMetricGridModel(input, english).today.detail, "Current key · UTC day");
}

// A sparkline of the week needs its full seven days, while the month's is drawn from what there
// is: six days give the month a line and the week none.
TEST(UsageMetricGridModelTest, ActivityWindowsAndSparklinesFollowTheTrendLength)
{
    struct Case {
        // The number of completed days in the summary, from none to a full window.
        std::size_t days;
        // Requests are added from the trend's last seven days, so 30 days of 1,000 still read
        // 7,000 and six days read 6,000.
        QString requests;
        bool week;
        bool month;
    };
    for (const Case& c : {Case{0, "0 requests", false, false}, Case{6, "6,000 requests", false, true},
                          Case{7, "7,000 requests", true, true}, Case{30, "7,000 requests", true, true}}) {
        SCOPED_TRACE(c.days);
        auto input = metricInput();
        input.activitySummary = activity(c.days, 1, 1000);
        const auto model = usageMetricGridModel(input, english);
        // The titles name the window and not the days at hand, so they hold for an empty trend as
        // well.
        EXPECT_EQ(model.week.title, "Last 7 days");
        EXPECT_EQ(model.month.title, "Last 30 days");
        EXPECT_EQ(model.week.detail, c.requests);
        EXPECT_EQ(model.weekSparkline.has_value(), c.week);
        EXPECT_EQ(model.monthSparkline.has_value(), c.month);
        if (c.week) {
            // With 30 days at hand the line must be cut to the last seven.
            EXPECT_EQ(model.weekSparkline->size(), 7U);
            EXPECT_DOUBLE_EQ(model.weekSparkline->back(), 1.5);  // BYOK included
        }
        if (c.month) {
            EXPECT_EQ(model.monthSparkline->size(), c.days);
        }
    }
}

// The tile shows the credit runway when one is known, and the month's budget otherwise. Title,
// value, detail, tint and bar have to belong to the same one of the two.
TEST(UsageMetricGridModelTest, RunwayAndBudgetHealth)
{
    struct Case {
        const char* name;
        // Empty leaves out the burn-down summary, which is what turns the tile over to the budget.
        std::optional<double> runwayDays;
        double budget;
        // Empty leaves out the spend altogether, unlike a spend of zero, which would show the
        // whole budget as left.
        std::optional<double> monthSpend;
        QString title;
        QString value;
        QString detail;
        AdaptiveColor tint;
        std::optional<double> bar;
    };
    // The runway bar is measured against 60 days, so 30 days fill half and 90 stop at 1.0. The
    // warning looks at the exact number: 6.95 reads "7.0 days" but is below seven, so it warns. On
    // the budget side 33.3 of 100 leaves 66.7%, which reads 67%.
    const std::vector<Case> cases{
        {"short runway rounds up but warns", 6.95, 0, 10, "Credit runway", "7.0 days", "$2.50 / day burn rate",
         Brand::warning, 6.95 / 60},
        {"seven days is fine", 7, 0, 10, "Credit runway", "7.0 days", "$2.50 / day burn rate", Brand::teal, 7.0 / 60},
        {"long runway caps the bar", 90, 0, 10, "Credit runway", "90.0 days", "$2.50 / day burn rate", Brand::teal,
         1.0},
        // The tint tells of the runway the tile shows, not of a budget it does not name.
        {"runway over budget", 30, 100, 120, "Credit runway", "30.0 days", "$2.50 / day burn rate", Brand::teal, 0.5},
        // "Over" in the danger colour, from the cent it is reached.
        {"budget exactly reached", std::nullopt, 100, 100, "Monthly budget", "Over", "$100.00 monthly budget",
         Brand::danger, 1.0},
        {"budget just passed", std::nullopt, 100, 100.01, "Monthly budget", "Over", "$100.00 monthly budget",
         Brand::danger, 1.0},
        {"a third spent", std::nullopt, 100, 33.3, "Monthly budget", "67% left", "$100.00 monthly budget", Brand::teal,
         0.333},
        // No key stored, or nothing read: the budget stands, with nothing to measure against.
        {"budget without a reading", std::nullopt, 100, std::nullopt, "Monthly budget", "—", "$100.00 monthly budget",
         Brand::teal, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = metricInput();
        input.budget.monthlyBudget = c.budget;
        if (c.monthSpend) {
            input.spend = spend(0, 0, *c.monthSpend);
        }
        if (c.runwayDays) {
            // The remaining credits are days times rate, so that the three figures agree: 6.95
            // days at 2.5 a day are 17.375.
            input.burnDownSummary = CreditBurnDownSummary{*c.runwayDays * 2.5, 2.5, *c.runwayDays, now};
        }
        const auto model = usageMetricGridModel(input, english);
        EXPECT_EQ(model.runway.title, c.title);
        EXPECT_EQ(model.runway.value, c.value);
        EXPECT_EQ(model.runway.detail, c.detail);
        EXPECT_EQ(model.runway.tint, c.tint);
        EXPECT_FALSE(model.runway.isUnavailable);
        // Compares presence first and stops on a difference, because the bar's value is read
        // below.
        ASSERT_EQ(model.runwayBar.has_value(), c.bar.has_value());
        if (c.bar) {
            EXPECT_NEAR(*model.runwayBar, *c.bar, 1e-9);
        }
    }
}

// Amounts are multiplied by 0.8 once, on display. Counts and days stay as they are, and
// percentages are taken from the amounts before conversion.
TEST(UsageMetricGridModelTest, PoundsConvertAmountsButNotCountsOrPercents)
{
    auto input = metricInput();
    input.formatter = gbp;
    // The week's 50 is not what the week tile shows: with activity at hand it shows 7 days at 2,
    // so 14 dollars or £11.20.
    input.spend = spend(10, 50, 25);
    input.activitySummary = activity(30, 2, 1234);
    input.budget.monthlyBudget = 100;
    auto model = usageMetricGridModel(input, english);
    EXPECT_EQ(model.today.value, "£8.00");
    EXPECT_EQ(model.week.value, "£11.20");
    EXPECT_EQ(model.week.detail, "8,638 requests");
    EXPECT_EQ(model.month.value, "£48.00");
    EXPECT_EQ(model.month.detail, "£1.60 avg / day");
    // The budget is measured by the key's month to date, 25 of 100. The activity's 60 over 30 days
    // would have left 40%, so this also shows which of the two sums counts.
    EXPECT_EQ(model.runway.value, "75% left");
    EXPECT_EQ(model.runway.detail, "£80.00 monthly budget");

    // Adding a runway switches the fourth tile from the budget to days and burn rate; the rate of
    // 5 a day reads £4.00.
    input.burnDownSummary = CreditBurnDownSummary{50, 5, 10, now};
    model = usageMetricGridModel(input, english);
    EXPECT_EQ(model.runway.value, "10.0 days");
    EXPECT_EQ(model.runway.detail, "£4.00 / day burn rate");
}

// ---- Spend forecast

SpendForecastSummary forecast(double projected, double budget, std::optional<double> ratio, bool spike)
{
    // Spend, pace and days are fixed, and together they make 40 + 16 × 2.5 = 80, the projection
    // most cases pass. Other projections are set freely to reach a rule, so they need not follow
    // from the pace.
    SpendForecastSummary s;
    s.monthToDateSpend = 40;
    s.averageDailySpend = 2.5;
    s.projectedMonthEndSpend = projected;
    s.monthlyBudget = budget;
    s.daysRemainingInMonth = 16;
    s.paceChangeRatio = ratio;
    s.isSpendSpike = spike;
    return s;
}

// One sentence is chosen in a fixed order: a spike first, then the budget if there is one, then
// the change from week to week, and the missing baseline last.
TEST(SpendForecastModelTest, InsightSentenceAndBannerByRule)
{
    // The banner's mark says what its sentence says.
    enum class Mark { warning, seal, note };
    struct Case {
        const char* name;
        SpendForecastSummary summary;
        QString text;
        // Warns of a spike or an exceeded budget, approves of a budget kept or spend going down,
        // and merely notes the rest.
        Mark mark;
    };
    // The sentence takes its direction from the exact ratio and its number from the rounded one:
    // -0.004 reads "0% below" while 0 reads "0% above", and -0.125 reads 13%. The budget is
    // compared in whole cents, so 200.004 against 200 still counts as met.
    const std::vector<Case> cases{
        {"spike", forecast(80, 0, 0.255, true),
         "Recent spend is 26% above the previous week; projected month-end spend is $80.00.", Mark::warning},
        {"spike wins over budget", forecast(300, 200, 0.5, true),
         "Recent spend is 50% above the previous week; projected month-end spend is $300.00.", Mark::warning},
        // Nothing judged yet: no seal of approval.
        {"steady without baseline", forecast(80, 0, std::nullopt, false),
         "Building a week-over-week baseline from recent activity.", Mark::note},
        {"slightly down", forecast(80, 0, -0.004, false), "Recent spend is 0% below the previous week.", Mark::seal},
        {"flat", forecast(80, 0, 0, false), "Recent spend is 0% above the previous week.", Mark::note},
        // More spend, short of a spike: reported, neither approved nor warned of.
        {"up a fifth", forecast(80, 0, 0.2, false), "Recent spend is 20% above the previous week.", Mark::note},
        {"down an eighth", forecast(80, 0, -0.125, false), "Recent spend is 13% below the previous week.", Mark::seal},
        {"budget met exactly", forecast(200, 200, 0.1, false), "Projected to finish $0.00 under the monthly budget.",
         Mark::seal},
        {"budget passed", forecast(200.5, 200, 0.1, false), "Projected to exceed the monthly budget by $0.50.",
         Mark::warning},
        // Less than a cent over is the budget met, as shown.
        {"budget passed by a fraction of a cent", forecast(200.004, 200, 0.1, false),
         "Projected to finish $0.00 under the monthly budget.", Mark::seal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = spendForecastModel(c.summary, usd, now, true, false, english);
        EXPECT_EQ(model.insightText, c.text);
        // Colour and symbol are checked as a pair, so a banner cannot take the colour of one
        // meaning and the sign of another.
        switch (c.mark) {
        case Mark::warning:
            EXPECT_EQ(model.bannerColor, Brand::warning);
            EXPECT_EQ(model.bannerSymbol, "exclamationmark.triangle.fill");
            break;
        case Mark::seal:
            EXPECT_EQ(model.bannerColor, Brand::positive);
            EXPECT_EQ(model.bannerSymbol, "checkmark.seal.fill");
            break;
        case Mark::note:
            EXPECT_EQ(model.bannerColor, SystemColors::secondaryLabel);
            EXPECT_EQ(model.bannerSymbol, "info.circle.fill");
            break;
        }
        // The ratio is handed on unrounded, and an empty one stays empty.
        EXPECT_EQ(model.paceChange, c.summary.paceChangeRatio);
    }
}

TEST(SpendForecastModelTest, AProjectionFromAPartialKeyListSaysSoBesideEveryFigureOfTheMonth)
{
    SpendForecastSummary summary = forecast(80, 0, 0.1, false);
    // The same summary is built first without the mark, which shows that the note comes from the
    // mark and not from the figures.
    const auto whole = spendForecastModel(summary, usd, now, true, false, english);
    EXPECT_FALSE(whole.projectedByText.endsWith("partial"));
    EXPECT_EQ(whole.monthToDateTitle, "This month");
    EXPECT_FALSE(whole.legend[0].text.endsWith("partial"));
    summary.isPartial = true;
    const auto partial = spendForecastModel(summary, usd, now, true, false, english);
    EXPECT_TRUE(partial.projectedByText.endsWith(" · partial"));
    EXPECT_EQ(partial.monthToDateTitle, "This month · partial");
    // The note goes behind the amount, and the amount has to be the same text as the month-to-date
    // figure.
    EXPECT_EQ(partial.legend[0].text, "Spent " + partial.monthToDateText + " · partial");
}

TEST(SpendForecastModelTest, MissingSummaryBuildsNothing)
{
    // The key may read activity and nothing failed, so the missing summary alone has to lead to
    // the empty model.
    const auto model = spendForecastModel(std::nullopt, usd, now, true, false, english);
    EXPECT_FALSE(model.hasSummary);
    EXPECT_TRUE(model.daysLeftText.isEmpty());
}

TEST(SpendForecastModelTest, WithoutASummaryItSaysWhatItWaitsFor)
{
    const struct {
        // The kind of key outweighs a failed load: an ordinary key gets the same hint either way,
        // as a load that worked would not help it.
        bool managementKey;
        bool loadFailed;
        const char* message;
    } cases[] = {
        {true, false, "Forecasts appear once recent activity data is available."},
        {true, true, "Forecasts appear once activity can be loaded."},
        // An ordinary key is refused the activity a forecast is made from.
        {false, false, "Use a management-capable key to see a month-end forecast."},
        {false, true, "Use a management-capable key to see a month-end forecast."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spendForecastModel(std::nullopt, usd, now, c.managementKey, c.loadFailed, english).emptyMessage,
                  c.message)
            << c.managementKey << c.loadFailed;
    }
}

TEST(SpendForecastModelTest, FiguresLegendAndMonthEnd)
{
    // In pounds the projection of 90 is £72.00 and the 40 spent is £32.00, so the projected part
    // is £40.00. With no budget set the legend has two entries.
    auto model = spendForecastModel(forecast(90, 0, 0.1, false), gbp, now, true, false, english);
    EXPECT_EQ(model.daysLeftText, "16 days left");
    EXPECT_EQ(model.projectedText, "£72.00");
    EXPECT_EQ(model.projectedByText, "projected by December 31");
    EXPECT_EQ(model.monthToDateText, "£32.00");
    EXPECT_EQ(model.dailyPaceText, "£2.00");
    EXPECT_EQ(model.legend, (std::vector<LegendEntry>{{"Spent £32.00", Brand::instrument},
                                                      {"Projected +£40.00", fadedColor(Brand::violet, 0.45)}}));
    EXPECT_EQ(model.barAccessibleValue, "£32.00 spent, £72.00 projected");

    // Spent above projected never shows a negative increment; a budget adds its entry.
    auto summary = forecast(30, 50, std::nullopt, false);
    // The helper's 40 already spent is above the projection of 30, so the increment stops at zero
    // and does not read as minus 10.
    model = spendForecastModel(summary, usd, now, true, false, english);
    ASSERT_EQ(model.legend.size(), 3U);
    EXPECT_EQ(model.legend[1].text, "Projected +$0.00");
    EXPECT_EQ(model.legend[2], (LegendEntry{"Budget $50.00", fadedColor(SystemColors::primaryLabel, 0.6)}));

    // The last second of a month still belongs to it, in UTC. The next line takes a leap year,
    // where February ends on the 29th.
    EXPECT_EQ(forecastMonthEndText(at("2026-02-28T23:59:59Z"), english), "February 28");
    EXPECT_EQ(forecastMonthEndText(at("2028-02-01T00:00:00Z"), english), "February 29");
}

// The days left are the ones the projection adds at the pace, so that the
// month-to-date plus them at the pace make the projection: on Dec 16, 44.58
// spent at 2.845 a day gives 90.10 over 16 days, today among them.
TEST(SpendForecastModelTest, DaysLeftAreTheDaysTheProjectionAdds)
{
    // Written as the sum itself, so the expected figures can be followed: 16 × 2.845 is 45.52, and
    // with 44.58 that makes 90.10.
    SpendForecastSummary summary = forecast(44.58 + 16 * 2.845, 0, std::nullopt, false);
    summary.monthToDateSpend = 44.58;
    summary.averageDailySpend = 2.845;
    summary.daysRemainingInMonth = 16;
    const auto model = spendForecastModel(summary, usd, now, true, false, english);
    EXPECT_EQ(model.daysLeftText, "16 days left");
    EXPECT_EQ(model.monthToDateText, "$44.58");
    EXPECT_EQ(model.projectedText, "$90.10");
    EXPECT_EQ(model.legend[1].text, "Projected +$45.52");

    // The number is taken from the summary and not counted from a date. Just 1 takes the singular;
    // 0 reads "0 days left".
    for (const auto& [days, text] : std::vector<std::pair<std::int64_t, QString>>{
             {15, "15 days left"}, {1, "1 day left"}, {0, "0 days left"}, {31, "31 days left"}}) {
        summary.daysRemainingInMonth = days;
        EXPECT_EQ(forecastDaysLeftText(summary), text) << days;
    }
}

// The legend's parts stand under the projection: spent plus the projected
// increment make the total shown, to the cent, though each part rounded on its
// own would not.
TEST(SpendForecastModelTest, LegendPartsAddUpToTheProjectionShown)
{
    struct Case {
        double spent;
        double projected;
        MoneyFormatter formatter;
        QString total;
        QString spentText;
        QString increment;
    };
    // The increment is the difference of the two rounded texts. In the first case 75.88 - 45.29 =
    // 30.59, where 30.582 rounded on its own would read 30.58. Pounds are converted before
    // rounding: 10.005 becomes 8.004 and 20.0075 becomes 16.006, so 16.01 - 8.00 gives 8.01.
    const Case cases[] = {
        {45.294, 75.876, usd, "$75.88", "$45.29", "$30.59"},  // 30.582 on its own
        {45.286, 75.874, usd, "$75.87", "$45.29", "$30.58"},  // 30.588 on its own
        {10.005, 20.0075, gbp, "£16.01", "£8.00", "£8.01"},   // 8.002 on its own
        {0, 0, usd, "$0.00", "$0.00", "$0.00"},
        {45.29, 45, usd, "$45.29", "$45.29", "$0.00"},  // never projected below what was spent
    };
    for (const auto& c : cases) {
        // A spike's sentence names the projection shown beside it.
        SpendForecastSummary summary = forecast(c.projected, 0, 0.5, true);
        // Replaces the helper's fixed 40, which would not fit the projections in the table.
        summary.monthToDateSpend = c.spent;
        const auto model = spendForecastModel(summary, c.formatter, now, true, false, english);
        EXPECT_EQ(model.projectedText, c.total) << c.spent;
        EXPECT_EQ(model.monthToDateText, c.spentText) << c.spent;
        // Two entries have to exist before they are indexed, also when the increment is zero.
        ASSERT_GE(model.legend.size(), 2U);
        EXPECT_EQ(model.legend[0].text, "Spent " + c.spentText) << c.spent;
        EXPECT_EQ(model.legend[1].text, "Projected +" + c.increment) << c.spent;
        // The text read aloud uses the same rounded figures, so it cannot differ from what is
        // seen.
        EXPECT_EQ(model.barAccessibleValue, c.spentText + " spent, " + c.total + " projected") << c.spent;
        EXPECT_TRUE(model.insightText.endsWith("projected month-end spend is " + c.total + "."))
            << model.insightText.toStdString();
    }
    // So does the budget's: the excess is the projection shown less the budget.
    SpendForecastSummary summary = forecast(0.015, 0.01, std::nullopt, false);
    // Needed because a projection is not shown below what was spent: the helper's 40 would lift
    // this one of a cent and a half to $40.00.
    summary.monthToDateSpend = 0;
    EXPECT_EQ(spendForecastModel(summary, usd, now, true, false, english).insightText,
              "Projected to exceed the monthly budget by $0.01.");
}

TEST(SpendForecastModelTest, ProjectionBarGeometry)
{
    // The arguments are spent, projected, budget and the width at hand. With nothing to scale by,
    // both bars keep a smallest width of 10, and a budget of 0 puts no mark.
    auto g = projectionBarGeometry(0, 0, 0, 400);
    EXPECT_DOUBLE_EQ(g.spentWidth, 10);
    EXPECT_DOUBLE_EQ(g.projectedWidth, 10);
    EXPECT_FALSE(g.budgetPosition);

    // Without a budget the projection fills the width, and 50 of 100 takes half of it, 200.
    g = projectionBarGeometry(50, 100, 0, 400);
    EXPECT_DOUBLE_EQ(g.spentWidth, 200);
    EXPECT_DOUBLE_EQ(g.projectedWidth, 400);

    // A budget above the projection sets the scale and sits at the end.
    g = projectionBarGeometry(50, 100, 200, 400);
    EXPECT_DOUBLE_EQ(g.spentWidth, 100);
    EXPECT_DOUBLE_EQ(g.projectedWidth, 200);
    ASSERT_TRUE(g.budgetPosition);
    EXPECT_DOUBLE_EQ(*g.budgetPosition, 400);
}

// ---- Top models

ModelUsageSummary model(std::string id, double usage)
{
    // Just the id and the spend are set, as the rows are made from these two.
    ModelUsageSummary s;
    s.model = std::move(id);
    s.usage = usage;
    return s;
}

TEST(TopModelsModelTest, FirstFiveInTheOrderGiven)
{
    // Spends of 8 down to 1 add up to 36, the total passed below, so the first row's share is 8 of
    // 36.
    std::vector<ModelUsageSummary> models;
    for (int i = 0; i < 8; ++i) {
        models.push_back(model("vendor/model-" + std::to_string(i), 8.0 - i));
    }
    const auto top = topModelsModel(models, 36, true, false, FirstReading::none, std::nullopt, usd, english);
    ASSERT_EQ(top.rows.size(), 5U);
    // Eight models against five rows: the link to the whole list is offered here, while the empty
    // list further down has none.
    EXPECT_TRUE(top.showsSeeAll);
    for (int i = 0; i < 5; ++i) {
        // The index follows the row's place in the list and gives each model its own place in the
        // colour series.
        EXPECT_EQ(top.rows[static_cast<std::size_t>(i)].seriesIndex, i);
    }
    EXPECT_EQ(top.rows[0], (TopModelRow{"vendor/model-0", "$8.00", 8.0 / 36, 0}));
    EXPECT_EQ(top.rows[4].modelID, "vendor/model-4");
}

TEST(TopModelsModelTest, ModelsOfAnEarlierFetchNameTheirDays)
{
    const std::vector<ModelUsageSummary> models{model("a/one", 2)};
    // An empty span means current activity, which needs no dates in the subtitle.
    EXPECT_EQ(topModelsModel(models, 2, true, false, FirstReading::none, std::nullopt, usd, english).subtitle,
              "OpenRouter · Share of recent spend");
    EXPECT_EQ(topModelsModel(models, 2, true, false, FirstReading::none,
                             DaySpan{at("2026-11-17T00:00:00Z"), at("2026-12-16T00:00:00Z")}, usd, english)
                  .subtitle,
              "OpenRouter · Share of spend Nov 17 - Dec 16");
}

TEST(TopModelsModelTest, ZeroTotalAndEmptyStates)
{
    // A total of zero must not lead to a division by zero. A model without spend then has a share
    // of 0, while one with spend goes beyond full.
    auto top =
        topModelsModel({model("a/zero", 0), model("b/some", 2)}, 0, true, false, FirstReading::none, std::nullopt, usd, english);
    EXPECT_DOUBLE_EQ(top.rows[0].progress, 0);
    EXPECT_GT(top.rows[1].progress, 1);  // the bar clamps it to full

    top = topModelsModel({}, 0, true, false, FirstReading::none, std::nullopt, usd, english);
    EXPECT_TRUE(top.rows.empty());
    EXPECT_FALSE(top.showsSeeAll);

    // An ordinary key is told which key it needs, whatever else is going on. With a
    // management-capable key, a failed load and a first reading each have a title and a message of
    // their own.
    const struct {
        bool managementKey;
        bool loadFailed;
        bool syncing;
        const char* title;
        const char* message;
    } cases[] = {
        {true, false, false, "No model activity", "No model activity returned for recent days."},
        {true, true, false, "Model activity unavailable", "Model activity could not be loaded."},
        {false, false, false, "No model activity", "Use a management-capable key to see spend by model."},
        {false, true, false, "No model activity", "Use a management-capable key to see spend by model."},
        {true, false, true, "Syncing", "Spend by model appears once the account has been read."},
        {false, false, true, "No model activity", "Use a management-capable key to see spend by model."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.managementKey << c.loadFailed << c.syncing);
        // The list is empty in each case, so the texts depend on the flags alone.
        const auto empty =
            topModelsModel({}, 0, c.managementKey, c.loadFailed, c.syncing ? FirstReading::syncing : FirstReading::none,
                           std::nullopt, usd, english);
        EXPECT_EQ(empty.emptyTitle, c.title);
        EXPECT_EQ(empty.emptyMessage, c.message);
    }
}

// ---- The page

ProviderUsageSnapshot providerReading(LLMProviderKind kind, Instant capturedAt)
{
    // Kind and time are all these page tests need, so the other figures of a provider are left
    // empty.
    return ProviderUsageSnapshot::empty(kind, capturedAt, ProviderStatus::active, "Enabled", std::nullopt,
                                        std::nullopt);
}

TEST(OverviewModelTest, BlocksFollowTheSwitchAndTheProviders)
{
    struct Case {
        const char* name;
        // Empty and false both reach the input as off; the difference just names the case.
        std::optional<bool> on;
        bool providers;
        bool welcome;
        bool openRouter;
        bool providerBlock;
    };
    for (const Case& c : {Case{"nothing monitored", std::nullopt, false, true, false, false},
                          Case{"switch off", false, false, true, false, false},
                          Case{"providers only", std::nullopt, true, false, false, true},
                          Case{"OpenRouter without providers", true, false, false, true, false},
                          Case{"both", true, true, false, true, true}}) {
        SCOPED_TRACE(c.name);
        OverviewInput input;
        // The switch alone shows the OpenRouter block. No reading is set in these cases, so the
        // block must not wait for one.
        input.openRouterOn = c.on.value_or(false);
        input.now = now;
        // The list of active providers and their readings are set together, as a page with a
        // provider block has both.
        if (c.providers) {
            input.activeProviders = {LLMProviderKind::codex};
            input.activeProviderSnapshots = {providerReading(LLMProviderKind::codex, now)};
        }
        const auto page = overviewModel(input);
        EXPECT_EQ(page.showsWelcome, c.welcome);
        EXPECT_EQ(page.showsOpenRouter, c.openRouter);
        EXPECT_EQ(page.showsProviders, c.providerBlock);
    }
}

// The store says when the provider data was read (see the overview page's tests).
TEST(OverviewModelTest, ProvidersAloneGiveTheirDataTimeAndNeverReadCached)
{
    OverviewInput input;
    input.now = now;
    // An offline OpenRouter connection makes the page read as cached when that block is on. Here
    // it is off, so the state must have no effect.
    input.connectionState = MonitorConnectionState::offline;
    input.activeProviders = {LLMProviderKind::codex, LLMProviderKind::claude};
    input.activeProviderSnapshots = {providerReading(LLMProviderKind::codex, at("2026-12-15T10:00:00Z")),
                                     providerReading(LLMProviderKind::claude, at("2026-12-15T11:00:00Z"))};
    // The later of the two capture times, so the page's time is that of the newest data.
    input.providersUpdatedAt = at("2026-12-15T11:00:00Z");
    const auto page = overviewModel(input);
    EXPECT_EQ(page.lastUpdatedAt, at("2026-12-15T11:00:00Z"));
    EXPECT_FALSE(page.isCached);

    input.activeProviders.clear();
    input.activeProviderSnapshots.clear();
    input.providersUpdatedAt.reset();
    // With the providers gone no time is left, and the page must not fall back to `now`.
    EXPECT_EQ(overviewModel(input).lastUpdatedAt, std::nullopt);
}

TEST(OverviewModelTest, StaleCreditsReadCachedEvenWhileConnected)
{
    OverviewInput input;
    input.openRouterOn = true;
    input.now = now;
    input.latestSnapshot = reading(50, 10);
    // The metadata holds the time of the last good fetch, the stale mark and the error. The
    // reading itself is three minutes old, so just the credits in it are out of date.
    input.latestSnapshot->creditsMetadata = CreditsMetadata{now - std::chrono::hours{2}, true, "timed out"};
    for (const auto state : {MonitorConnectionState::connected, MonitorConnectionState::refreshing}) {
        input.connectionState = state;
        const auto page = overviewModel(input);
        EXPECT_TRUE(page.isCached);
        EXPECT_TRUE(page.hero.isCached);
    }
    // Clearing the mark alone has to be enough, with the old fetch time and the error text still
    // in place.
    input.latestSnapshot->creditsMetadata->isStale = false;
    for (const auto state :
         {MonitorConnectionState::refreshing, MonitorConnectionState::connected, MonitorConnectionState::partialData}) {
        // Partial data also counts as live here: some of it is missing, but what is shown is not
        // from a cache.
        input.connectionState = state;
        EXPECT_FALSE(overviewModel(input).isCached);
    }
    // The connection is a second reason of its own: offline reads as cached although the credits
    // are no longer stale.
    input.connectionState = MonitorConnectionState::offline;
    EXPECT_TRUE(overviewModel(input).isCached);
}

// With nothing read (a first run, or a state set aside), the page's chip says
// the data is unavailable, but the hero has nothing cached to badge.
TEST(OverviewModelTest, TheHeroBadgesNothingAsCachedWithoutAReading)
{
    OverviewInput input;
    input.openRouterOn = true;
    input.now = now;
    for (const auto state : {MonitorConnectionState::setupNeeded, MonitorConnectionState::offline}) {
        input.connectionState = state;
        const auto page = overviewModel(input);
        EXPECT_TRUE(page.isCached);
        EXPECT_FALSE(page.hero.isCached);
        // Follows the value one step further, into the model the view draws from, so that the
        // badge itself is covered.
        EXPECT_FALSE(balanceHeroModel(page.hero, english).showsCachedPill);
    }
}

// The credits can be older than the reading they are shown in. The hero dates the balance by its
// credits, first from the reading's metadata and then from the page input, while the page as a
// whole is dated by the capture.
TEST(OverviewModelTest, HeroFreshnessFollowsTheCreditsWhileThePageFollowsTheCapture)
{
    OverviewInput input;
    input.openRouterOn = true;
    input.now = now;
    input.connectionState = MonitorConnectionState::connected;
    input.creditsLastUpdatedAt = at("2026-12-15T09:00:00Z");
    input.latestSnapshot = reading(50, 10);
    // The three times differ on purpose, 9:00, 10:00 and 11:57 for the capture, so the result
    // tells which source was used.
    input.latestSnapshot->creditsMetadata = CreditsMetadata{at("2026-12-15T10:00:00Z"), false, std::nullopt};

    auto page = overviewModel(input);
    EXPECT_EQ(page.lastUpdatedAt, input.latestSnapshot->capturedAt);
    EXPECT_EQ(page.hero.lastUpdatedAt, at("2026-12-15T10:00:00Z"));

    input.latestSnapshot->creditsMetadata->fetchedAt.reset();
    EXPECT_EQ(overviewModel(input).hero.lastUpdatedAt, at("2026-12-15T09:00:00Z"));

    // A key limit is read with the key itself, so the capture time applies although a time for the
    // credits is still set in the input.
    input.latestSnapshot = reading(std::nullopt, std::nullopt, 10, 5);
    EXPECT_EQ(overviewModel(input).hero.lastUpdatedAt, input.latestSnapshot->capturedAt);

    // Without a reading no time is shown at all. The 9:00 left in the input must not date a
    // balance that is not there.
    input.latestSnapshot.reset();
    page = overviewModel(input);
    EXPECT_EQ(page.lastUpdatedAt, std::nullopt);
    EXPECT_EQ(page.hero.lastUpdatedAt, std::nullopt);
    EXPECT_FALSE(page.forecast);
    EXPECT_FALSE(page.metrics.burnDownSummary);
}

TEST(OverviewModelTest, TheReadingsSpendReachesTheHeroAndTheTiles)
{
    OverviewInput input;
    input.openRouterOn = true;
    input.now = now;
    input.latestSnapshot = reading(100, 10);
    // The all-keys windows differ from the snapshot's own figures, so equality shows that they
    // were passed on and not worked out anew from the reading.
    input.latestSpend = SpendWindows{9, 1, 2, 3, now, true};
    const auto page = overviewModel(input);
    EXPECT_EQ(page.hero.spend, input.latestSpend);
    EXPECT_EQ(page.metrics.spend, input.latestSpend);
}

// A stored key with nothing read yet (a first refresh, or one after the cache
// was cleared) is being read: nothing asks for a key or reports no access.
TEST(OverviewModelTest, AStoredKeyWithNothingReadYetIsSyncing)
{
    const struct {
        const char* name;
        bool storedKey;
        std::optional<UsageSnapshot> snapshot;
        // True for a failed first reading as well: it stands for a stored key with no reading yet,
        // and the word shown tells whether one is under way.
        bool syncing;
        const char* subtitle;
        const char* activityDetail;
        // Whose spend today's is stays unknown until the key has been read.
        const char* todayDetail;
        // The default lets a case name its state just when it matters, as the failed reading does.
        MonitorConnectionState state = MonitorConnectionState::refreshing;
    } cases[] = {
        {"no key", false, std::nullopt, false, "Add an API key in Settings, then refresh", "Activity access needed",
         "Current key · UTC day"},
        {"key, nothing read", true, std::nullopt, true, "Syncing", "Syncing", "Syncing"},
        // The first reading failed: none is under way, as the tray and the sidebar say.
        {"key, its reading failed", true, std::nullopt, true, "Offline", "Offline", "Offline",
         MonitorConnectionState::offline},
        // A figure is known, so nothing reads as a missing permission.
        {"key and a reading", true, reading(100, 10), false, "OpenRouter credits", "Current key · UTC week",
         "Current key · UTC day"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OverviewInput input;
        input.openRouterOn = true;
        input.now = now;
        input.hasStoredKey = c.storedKey;
        input.latestSnapshot = c.snapshot;
        input.latestSpend = ownSpend(c.snapshot);
        input.connectionState = c.state;
        // The whole way is tested, from the page input through its parts to the texts, because the
        // first-reading state has to reach both the hero and the tiles.
        const auto page = overviewModel(input);
        EXPECT_EQ(page.firstReading != FirstReading::none, c.syncing);
        EXPECT_EQ(balanceHeroModel(page.hero, english).subtitle, c.subtitle);
        const auto tiles = usageMetricGridModel(page.metrics, english);
        EXPECT_EQ(tiles.today.detail, c.todayDetail);
        EXPECT_EQ(tiles.week.detail, c.activityDetail);
        // Compared with the word for the state, so the month says "Syncing" or "Offline" just when
        // the case expects it and shows its ordinary detail otherwise.
        EXPECT_EQ(tiles.month.detail == firstReadingWord(page.firstReading), c.syncing);
    }

    // Nor does a budget read as missing while the spend it is measured by loads.
    OverviewInput syncing;
    syncing.openRouterOn = true;
    syncing.now = now;
    syncing.hasStoredKey = true;
    // Already known from the stored profile although no reading has arrived; the hero's labels
    // below depend on it.
    syncing.isManagementKey = true;
    EXPECT_EQ(usageMetricGridModel(overviewModel(syncing).metrics, english).today.detail, "Syncing");
    // Until the key is read again (after Clear Cache, say) the hero is the
    // account's, as the stored profile says, not a key's.
    // Its figures carry the labels the profile's reading will have: an
    // ordinary key's total is its limit.
    const auto accountHero = balanceHeroModel(overviewModel(syncing).hero, english);
    EXPECT_EQ(accountHero.eyebrow, "Account balance");
    EXPECT_EQ(accountHero.stats.front().first, "Total credits");
    EXPECT_EQ(accountHero.stats.back().first, "All keys · all time");
    // The same input with the other kind of key, so that any change of the labels comes from this
    // one value.
    syncing.isManagementKey = false;
    const auto keyHero = balanceHeroModel(overviewModel(syncing).hero, english);
    EXPECT_EQ(keyHero.eyebrow, "Key balance");
    EXPECT_EQ(keyHero.stats.front().first, "Key limit");
    EXPECT_EQ(keyHero.stats.back().first, "Key usage · all time");
    syncing.isManagementKey = true;
    syncing.budget.monthlyBudget = 120;
    const auto runway = usageMetricGridModel(overviewModel(syncing).metrics, english).runway;
    // The value is a dash because there is no spend to measure yet, but the budget that was set is
    // still named and not taken for missing.
    EXPECT_EQ(runway.value, "—");
    EXPECT_EQ(runway.detail, "$120.00 monthly budget");
}

// On Jan 1 with the activity of a Dec 17 fetch: no pace, and every card that
// shows the activity names its days.
TEST(OverviewModelTest, WeeksOldActivityGivesNoPaceAndIsNamedByItsDays)
{
    OverviewInput input;
    input.openRouterOn = true;
    input.isManagementKey = true;
    input.latestSnapshot = reading(100, 10);
    input.activitySummary = fetchedOnDec17();
    const DaySpan days{at("2026-11-17T00:00:00Z"), at("2026-12-16T00:00:00Z")};
    // Both clocks are on the day of the fetch, up to its last second, so age in hours does not
    // count, only the UTC day.
    for (const char* at17 : {"2026-12-17T09:05:00Z", "2026-12-17T23:59:59Z"}) {
        input.now = at(at17);
        // The reading moves along with the clock and stays fresh. What disappears further down
        // does so because of the activity alone.
        input.latestSnapshot->capturedAt = input.now;
        const auto page = overviewModel(input);
        // Forecast and burn-down both need a current pace, and the spans stay empty because "last
        // 30 days" is still true.
        EXPECT_TRUE(page.forecast) << at17;
        EXPECT_TRUE(page.metrics.burnDownSummary) << at17;
        EXPECT_FALSE(page.hero.pastTrendDays) << at17;
        EXPECT_FALSE(page.pastActivityDays) << at17;
    }
    // The first clock is the very start of the next UTC day, where the change has to happen at
    // once; the second is two weeks on.
    for (const char* later : {"2026-12-18T00:00:00Z", "2027-01-01T00:07:00Z"}) {
        input.now = at(later);
        input.latestSnapshot->capturedAt = input.now;
        const auto page = overviewModel(input);
        EXPECT_FALSE(page.forecast) << later;
        EXPECT_FALSE(page.metrics.burnDownSummary) << later;
        // The hero and the page get the same span, so the cards agree on the days they name.
        EXPECT_EQ(page.hero.pastTrendDays, days) << later;
        EXPECT_EQ(page.pastActivityDays, days) << later;
    }
}

TEST(OverviewModelTest, ForecastGetsNoBudgetAndTheHeroTheDailyTotals)
{
    OverviewInput input;
    input.openRouterOn = true;
    input.now = now;
    // Above the 20 spent this month. The forecast must not pick it up, while the budget tile must.
    input.budget.monthlyBudget = 25;
    input.latestSnapshot = reading(100, 10);
    input.latestSnapshot->capturedAt = now;
    input.latestSnapshot->usageMonthly = 20;
    input.activitySummary = activity(30, 2);
    const auto page = overviewModel(input);
    ASSERT_TRUE(page.forecast);
    // Zero means no budget to the forecast, so its banner speaks of the pace, and the budget is
    // left to its own tile.
    EXPECT_EQ(page.forecast->monthlyBudget, 0);
    EXPECT_EQ(page.metrics.budget.monthlyBudget, 25);
    ASSERT_EQ(page.hero.trend.size(), 30U);
    // The hero's trend holds whole days, BYOK included: 2 from OpenRouter and 0.5 on top.
    EXPECT_DOUBLE_EQ(page.hero.trend.back(), 2.5);
}

}  // namespace
}  // namespace tallyglass
