/*
 * Checks how rows of account activity turn into the figures shown for days, models and inference
 * providers. Each test builds a few rows with the local helper, passes them to an aggregate
 * function and compares the result with sums worked out by hand. The day summary also depends on a
 * given instant, from which the windows of 1, 7 and 30 UTC days are counted back, so the tests
 * pass fixed instants and do not read the clock. The model and provider summaries take the rows
 * alone. The last test sends the results through JSON and back. The tests share no state and can
 * run in any order.
 */
#include "core/model/ActivitySummaries.hpp"

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// The token counts are the same for every row, 10 + 5 + 1 = 16, so a token total tells how many
// rows were counted: 32 means two. The amounts passed in are mostly whole numbers, halves and
// quarters, which a double holds exactly, so their sums can be compared with EXPECT_EQ.
OpenRouterActivityItem row(std::string date, double usage, double byok = 0, std::int64_t requests = 1,
                           std::string model = "m/a", std::string provider = "P")
{
    OpenRouterActivityItem r;
    r.date = std::move(date);
    r.usage = usage;
    r.byokUsageInference = byok;
    r.requests = requests;
    r.model = std::move(model);
    r.providerName = std::move(provider);
    r.endpointID = "e";
    r.promptTokens = 10;
    r.completionTokens = 5;
    r.reasoningTokens = 1;
    return r;
}

// Three kinds of input leave no usable row: none at all, only days after the reference day, and
// only dates that do not parse. Each gives an empty optional, not a summary full of zeros.
TEST(ActivitySummaries, NothingOnOrBeforeTheReferenceDayGivesNoSummary)
{
    const Instant ref = at("2026-12-15T12:00:00Z");
    EXPECT_FALSE(ActivityUsageSummary::aggregate({}, ref));
    EXPECT_FALSE(ActivityUsageSummary::aggregate({row("2026-12-16", 1), row("2027-01-01", 1)}, ref));
    // The second date has the right shape but a month 13, so matching the pattern of a date is not
    // enough.
    EXPECT_FALSE(ActivityUsageSummary::aggregate({row("not a day", 1), row("2026-13-01", 1)}, ref));
    // These two take no reference day and return lists, so no rows means an empty list.
    EXPECT_TRUE(ModelUsageSummary::aggregate({}).empty());
    EXPECT_TRUE(InferenceProviderSummary::aggregate({}).empty());
}

TEST(ActivitySummaries, TrendHasThirtyUtcDaysEndingOnTheReferenceDay)
{
    // The row's date carries a time here, while other tests pass a bare day; both count for their
    // UTC day.
    const auto s = ActivityUsageSummary::aggregate({row("2026-12-15T10:00:00Z", 1)}, at("2026-12-15T23:59:59Z"));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->trend.size(), 30U);
    // Thirty days with both ends included: 15 from November 16 to 30 and 15 from December 1 to 15.
    EXPECT_EQ(s->trend.front().id(), "2026-11-16");
    EXPECT_EQ(s->trend.back().id(), "2026-12-15");
    for (std::size_t i = 1; i < s->trend.size(); ++i) {
        EXPECT_EQ(s->trend[i].date - s->trend[i - 1].date, std::chrono::days{1});
    }
    // Both dates are cut to midnight UTC, though the reference was given as the last second of the
    // day and the row as ten o'clock.
    EXPECT_EQ(s->referenceDate, at("2026-12-15T00:00:00Z"));
    EXPECT_EQ(s->latestDate, at("2026-12-15T00:00:00Z"));
    EXPECT_EQ(s->last7WindowDays, 7);
    EXPECT_EQ(s->last30WindowDays, 30);
}

// Which windows one row counts in, by its distance from the reference day.
TEST(ActivitySummaries, WindowEdges)
{
    struct Case {
        const char* date;
        bool today;
        bool week;
        bool month;
    };
    const Case cases[] = {
        {"2026-12-15", true, true, true},    {"2026-12-09", false, true, true},  // 6 days back
        {"2026-12-08", false, false, true},                                      // 7 days back
        {"2026-11-16", false, false, true},                                      // 29 days back
        {"2026-11-15", false, false, false},                                     // 30 days back
    };
    // The first and the last millisecond of the reference day must give the same windows, as whole
    // days are counted and not spans of 24 hours.
    for (const Instant ref : {at("2026-12-15T00:00:00Z"), at("2026-12-15T23:59:59.999Z")}) {
        for (const auto& c : cases) {
            const auto s = ActivityUsageSummary::aggregate({row(c.date, 1.5, 0.5, 3)}, ref);
            ASSERT_TRUE(s) << c.date;
            // The totals include the BYOK part: 1.5 + 0.5 = 2.0. The sums are compared with zero
            // where the row lies outside the window.
            EXPECT_EQ(s->latestDayUsage, c.today ? 2.0 : 0.0) << c.date;
            EXPECT_EQ(s->last7DaysUsage, c.week ? 2.0 : 0.0) << c.date;
            EXPECT_EQ(s->last7DaysByokUsage, c.week ? 0.5 : 0.0) << c.date;
            EXPECT_EQ(s->last30DaysUsage, c.month ? 2.0 : 0.0) << c.date;
            EXPECT_EQ(s->last30DaysRequests, c.month ? 3 : 0) << c.date;
            EXPECT_EQ(s->last30DaysTokens, c.month ? 16 : 0) << c.date;
            // Holds for the row 30 days back too: it adds to no window but still sets the latest
            // date.
            EXPECT_EQ(s->latestDate, parseDay(c.date)) << c.date;
        }
    }
}

TEST(ActivitySummaries, WindowsMoveAtUtcMidnight)
{
    // Usages of 1, 2 and 4 make every sum show which rows went into it: 3 is the first two, 6 the
    // last two, 7 all three.
    const std::vector rows{row("2026-12-09", 1), row("2026-12-15", 2), row("2026-12-16", 4)};
    const auto before = ActivityUsageSummary::aggregate(rows, at("2026-12-15T23:59:59.999Z"));
    const auto after = ActivityUsageSummary::aggregate(rows, at("2026-12-16T00:00:00Z"));
    ASSERT_TRUE(before && after);
    // The row of December 16 lies after this reference day and adds nothing; one millisecond later
    // it is the day's own usage.
    EXPECT_EQ(before->latestDayUsage, 2);
    EXPECT_EQ(before->last7DaysUsage, 3);
    EXPECT_EQ(after->latestDayUsage, 4);
    EXPECT_EQ(after->last7DaysUsage, 6);  // 12-09 has left the week
    EXPECT_EQ(after->last30DaysUsage, 7);
    EXPECT_EQ(after->trend.back().id(), "2026-12-16");
}

// OpenRouter serves the 30 completed UTC days before today: built at any time
// of Dec 15, the summary ends on Dec 14 and each window holds whole days.
TEST(ActivitySummaries, CompletedDaysEndYesterday)
{
    struct Case {
        const char* date;
        bool latestDay;
        bool week;
        bool month;
    };
    const Case cases[] = {
        {"2026-12-14", true, true, true},     // yesterday
        {"2026-12-08", false, true, true},    // 6 days before it
        {"2026-12-07", false, false, true},   // 7 days before it
        {"2026-11-15", false, false, true},   // the oldest day served
        {"2026-11-14", false, false, false},  // 30 days before yesterday
    };
    for (const Instant now : {at("2026-12-15T00:00:00Z"), at("2026-12-15T23:59:59.999Z")}) {
        for (const auto& c : cases) {
            // The argument is the present moment, not the reference day: the summary takes the day
            // before it as its last.
            const auto s = ActivityUsageSummary::aggregateCompletedDays({row(c.date, 1.5, 0.5)}, now);
            ASSERT_TRUE(s) << c.date;
            EXPECT_EQ(s->referenceDate, at("2026-12-14T00:00:00Z"));
            EXPECT_EQ(s->trend.front().id(), "2026-11-15");
            EXPECT_EQ(s->trend.back().id(), "2026-12-14");
            EXPECT_EQ(s->latestDayUsage, c.latestDay ? 2.0 : 0.0) << c.date;
            EXPECT_EQ(s->latestDayByokUsage, c.latestDay ? 0.5 : 0.0) << c.date;
            EXPECT_EQ(s->last7DaysUsage, c.week ? 2.0 : 0.0) << c.date;
            EXPECT_EQ(s->last30DaysUsage, c.month ? 2.0 : 0.0) << c.date;
        }
    }

    // The whole month served: full windows, and no empty day at the end.
    std::vector<OpenRouterActivityItem> served;
    // Counts back from December 15, so the rows run from November 15 to December 14, one for each
    // day of the trend.
    for (int back = 30; back >= 1; --back) {
        served.push_back(row(formatDay(at("2026-12-15T00:00:00Z") - std::chrono::days{back}), 1));
    }
    const auto month = ActivityUsageSummary::aggregateCompletedDays(served, at("2026-12-15T09:00:00Z"));
    ASSERT_TRUE(month);
    EXPECT_EQ(month->last7DaysUsage, 7);
    EXPECT_EQ(month->last30DaysUsage, 30);
    EXPECT_EQ(month->latestDayUsage, 1);
    for (const auto& day : month->trend) {
        EXPECT_EQ(day.openRouterUsage, 1) << day.id();
    }

    // A row dated today, should a server send one, waits for its day to complete.
    served.push_back(row("2026-12-15", 100));
    const auto withToday = ActivityUsageSummary::aggregateCompletedDays(served, at("2026-12-15T09:00:00Z"));
    // The whole summaries are compared, so today's row may not even move the latest date.
    EXPECT_EQ(withToday, month);
    EXPECT_FALSE(ActivityUsageSummary::aggregateCompletedDays({row("2026-12-15", 1)}, at("2026-12-15T09:00:00Z")));
    // Once December 16 begins, December 15 is complete and its row of 100 becomes the latest day.
    EXPECT_EQ(ActivityUsageSummary::aggregateCompletedDays(served, at("2026-12-16T00:00:00Z"))->latestDayUsage, 100);
}

// The windows are the last 7 and 30 days only while they end yesterday: rows
// fetched on an earlier UTC day are a window of their own days, across a
// week's, a month's and a year's turn alike.
TEST(ActivitySummaries, WindowsEndYesterdayOnlyForRowsFetchedToday)
{
    struct Case {
        const char* fetchedAt;
        const char* now;
        bool endsYesterday;
    };
    const Case cases[] = {
        {"2026-12-20T23:56:00Z", "2026-12-20T23:59:59Z", true},   // Sunday, the same day
        {"2026-12-20T23:56:00Z", "2026-12-21T00:07:00Z", false},  // Monday, just after midnight
        {"2026-12-21T00:05:00Z", "2026-12-21T00:07:00Z", true},   // Monday's first fetch
        {"2026-12-31T12:00:00Z", "2027-01-01T00:00:00Z", false},  // the year's turn
        {"2026-12-17T09:00:00Z", "2027-01-01T09:00:00Z", false},  // weeks old
        {"2027-01-01T00:00:00Z", "2027-01-01T23:59:59Z", true},
    };
    for (const auto& c : cases) {
        // The summary is built at the time of the fetch and asked later. The row's day only has to
        // lie before each fetch day for a summary to exist; its amount plays no part.
        const auto s = ActivityUsageSummary::aggregateCompletedDays({row("2026-12-01", 1)}, at(c.fetchedAt));
        ASSERT_TRUE(s) << c.fetchedAt;
        // Fetched on December 20, the windows end on the 19th. That is yesterday until midnight;
        // from the 21st on, yesterday is the 20th and the answer turns false.
        EXPECT_EQ(s->endsYesterday(at(c.now)), c.endsYesterday) << c.fetchedAt << " at " << c.now;
    }
    // Without a reference date there is nothing to compare, and the answer is true.
    ActivityUsageSummary undated;
    EXPECT_TRUE(undated.endsYesterday(at("2027-01-01T00:00:00Z")));
}

TEST(ActivitySummaries, ReferenceDayTotalsAndOldRows)
{
    const auto s = ActivityUsageSummary::aggregate({row("2026-12-15", 1.5, 0.5), row("2026-12-15", 1, 0)},
                                                   at("2026-12-15T08:00:00Z"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->latestDayUsage, 3.0);
    EXPECT_EQ(s->latestDayByokUsage, 0.5);
    // The total less the BYOK part: 3.0 - 0.5.
    EXPECT_EQ(s->latestDayOpenRouterUsage(), 2.5);
    EXPECT_EQ(s->trend.back().requests, 2);
    EXPECT_EQ(s->trend.back().totalUsage(), 3.0);

    // The latest row three days back: no spend today, but the day is named.
    const auto stale = ActivityUsageSummary::aggregate({row("2026-12-12", 4)}, at("2026-12-15T08:00:00Z"));
    ASSERT_TRUE(stale);
    // The latest day's usage belongs to the reference day, not to the day of the newest row, so
    // here it is zero while the latest date is December 12.
    EXPECT_EQ(stale->latestDayUsage, 0);
    EXPECT_EQ(stale->latestDate, at("2026-12-12T00:00:00Z"));

    // A row older than the trend only names the latest day.
    const auto old = ActivityUsageSummary::aggregate({row("2026-10-31", 4)}, at("2026-12-15T08:00:00Z"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->latestDate, at("2026-10-31T00:00:00Z"));
    EXPECT_EQ(old->last30DaysUsage, 0);
    for (const auto& day : old->trend) {
        // Compared as a whole, so no amount, request or token of the old row may leak into any day
        // of the trend.
        EXPECT_EQ(day, (ActivityDaySummary{day.date, 0, 0, 0, 0}));
    }
}

TEST(ActivitySummaries, TrendAcrossMonthEnds)
{
    struct Case {
        const char* reference;
        const char* firstDay;
    };
    const Case cases[] = {
        {"2026-03-01T12:00:00Z", "2026-01-31"},  // back across a 28-day February
        {"2028-03-01T12:00:00Z", "2028-02-01"},  // and a 29-day one
        {"2026-05-01T00:00:00Z", "2026-04-02"},  // 30-day April
        {"2027-01-01T23:00:00Z", "2026-12-03"},  // 31-day December, year change
    };
    for (const auto& c : cases) {
        // The only row falls on the expected first day. A trend starting a day late would lose its
        // usage, which the checks below would show.
        const auto s = ActivityUsageSummary::aggregate({row(c.firstDay, 1)}, at(c.reference));
        ASSERT_TRUE(s) << c.reference;
        EXPECT_EQ(s->trend.front().id(), c.firstDay) << c.reference;
        EXPECT_EQ(s->trend.front().openRouterUsage, 1) << c.reference;
        EXPECT_EQ(s->last30DaysUsage, 1) << c.reference;
    }
}

// Names are matched with case, so "M/A" and "m/a" stay two models. Usage decides the order first:
// "m/c" comes last with 0.25 although its 9 requests are the most.
TEST(ActivitySummaries, ModelsGroupExactlyAndSortByUsageThenRequests)
{
    const auto models = ModelUsageSummary::aggregate({
        row("2026-12-01", 1, 0, 2, "m/a", "First"),
        row("2026-12-01", 0.5, 0.5, 5, "m/b", "P"),
        row("2026-12-02", 2, 0, 1, "M/A", "P"),
        row("2026-12-02", 0, 0, 1, "m/a", "Second"),
        row("2026-12-03", 0.25, 0, 9, "m/c", "P"),
    });
    ASSERT_EQ(models.size(), 4U);
    EXPECT_EQ(models[0].model, "M/A");
    EXPECT_EQ(models[1].model, "m/b");  // ties on usage with m/a, more requests
    EXPECT_EQ(models[2].model, "m/a");
    EXPECT_EQ(models[3].model, "m/c");
    // The two rows of this model name different providers; the summary carries the earlier row's.
    EXPECT_EQ(models[2].providerName, "First");
    EXPECT_EQ(models[2].requests, 3);
    EXPECT_EQ(models[2].promptTokens, 20);
    EXPECT_EQ(models[2].totalTokens(), 32);
    EXPECT_EQ(models[1].usage, 1.0);
    // 1.0 spent over 5 requests is 0.2 each, so 200 per thousand.
    EXPECT_EQ(models[1].costPerThousandRequests(), 200.0);
    EXPECT_EQ(models[1].reasoningTokenShare(), 1.0 / 16.0);
}

TEST(ActivitySummaries, ModelDerivedMembersWithoutRequestsOrReasoning)
{
    ModelUsageSummary m{"m", "P", 0, 2.5, 10, 5, 0};
    // With no requests the cost is 0, although 2.5 was spent, instead of a division by zero.
    EXPECT_EQ(m.costPerThousandRequests(), 0);
    // The tokens add up to 15, but none is a reasoning token, so there is no share rather than a
    // share of zero.
    EXPECT_FALSE(m.reasoningTokenShare());
    m.reasoningTokens = 5;
    m.promptTokens = -10;
    m.completionTokens = 0;
    // Now there are reasoning tokens, but the total is -10 + 0 + 5 = -5, and a share of that would
    // mean nothing.
    EXPECT_FALSE(m.reasoningTokenShare());  // no positive total
}

// Spaces, tabs and line breaks around a name are dropped before grouping, and a name with nothing
// left becomes "Unknown". Case still counts: "openai" is a provider of its own.
TEST(ActivitySummaries, ProvidersMergeTrimmedNamesAndUnknown)
{
    const auto providers = InferenceProviderSummary::aggregate({
        row("2026-12-01", 1, 0.5, 1, "m/a", " OpenAI"),
        row("2026-12-01", 1, 0, 1, "m/b", "OpenAI\n"),
        row("2026-12-01", 1, 0, 1, "m/a", "OpenAI"),
        row("2026-12-01", 0.5, 0, 1, "m/a", ""),
        row("2026-12-01", 0.5, 0, 1, "m/c", " \t"),
        row("2026-12-01", 1, 0, 7, "m/c", "openai"),
    });
    ASSERT_EQ(providers.size(), 3U);
    EXPECT_EQ(providers[0].providerName, "OpenAI");
    EXPECT_EQ(providers[0].usage, 3.5);
    EXPECT_EQ(providers[0].byokUsage, 0.5);
    EXPECT_EQ(providers[0].requests, 3);
    // Three rows but two distinct models, as "m/a" appears twice.
    EXPECT_EQ(providers[0].modelsCount, 2);
    // The expected value repeats the calculation, because 3.5 / 3 has no exact double and a
    // rounded literal could differ in the last bits.
    EXPECT_EQ(providers[0].costPerThousandRequests(), 3.5 / 3 * 1000);
    EXPECT_EQ(providers[1].providerName, "openai");  // equal usage, more requests
    EXPECT_EQ(providers[2].providerName, "Unknown");
    EXPECT_EQ(providers[2].modelsCount, 2);
    EXPECT_EQ(providers[2].totalTokens(), 32);
}

TEST(ActivitySummaries, JsonRoundTrips)
{
    const auto s = ActivityUsageSummary::aggregate({row("2026-12-15", 1.5, 0.5)}, at("2026-12-15T08:00:00Z"));
    ASSERT_TRUE(s);
    const Json encoded = json::encode(*s);
    // Index 29 is the last of the thirty days. A day is written as a full UTC timestamp, not in
    // the short form that id() gives.
    EXPECT_EQ(encoded["trend"][29]["date"], "2026-12-15T00:00:00Z");
    // Figures worked out from others are not stored, so they cannot disagree with them after
    // decoding.
    EXPECT_FALSE(encoded.contains("latestDayOpenRouterUsage"));
    EXPECT_EQ(json::decode<ActivityUsageSummary>(encoded), *s);

    ActivityUsageSummary withoutDates = *s;
    withoutDates.latestDate.reset();
    withoutDates.referenceDate.reset();
    const Json bare = json::encode(withoutDates);
    // An empty date leaves its key out, and decoding reads a missing key as no date.
    EXPECT_FALSE(bare.contains("latestDate"));
    EXPECT_FALSE(bare.contains("referenceDate"));
    EXPECT_EQ(json::decode<ActivityUsageSummary>(bare), withoutDates);
    Json broken = bare;
    // Unlike the dates, the window lengths are required: a missing one throws instead of falling
    // back to a default.
    broken.erase("last7WindowDays");
    EXPECT_THROW((void)json::decode<ActivityUsageSummary>(broken), DecodingError);

    const auto models = ModelUsageSummary::aggregate({row("2026-12-15", 1)});
    EXPECT_EQ(json::decode<std::vector<ModelUsageSummary>>(json::encode(models)), models);
    const auto providers = InferenceProviderSummary::aggregate({row("2026-12-15", 1)});
    EXPECT_EQ(json::decode<std::vector<InferenceProviderSummary>>(json::encode(providers)), providers);
    Json provider = json::encode(providers[0]);
    // The count of models is required as well, so a provider without it fails to decode.
    provider.erase("modelsCount");
    EXPECT_THROW((void)json::decode<InferenceProviderSummary>(provider), DecodingError);
}

}  // namespace
}  // namespace tallyglass
