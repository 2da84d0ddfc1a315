/*
 * Checks the figures derived from stored provider samples: how fast a quota burns, how much
 * DeepSeek balance was spent and how long it will last, and whether the off-peak price applies.
 * The tests build samples with two small helpers and pass them, with a fixed current time, to the
 * functions of ProviderHistoryAnalytics, so no result depends on the clock. Sample order is mixed
 * in places because the functions must sort by capture time themselves. An empty optional stands
 * for too little data, which differs from a burn or spend of zero.
 */
#include "core/providers/ProviderHistoryAnalytics.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;
using A = ProviderHistoryAnalytics;

// Builds a Gemini sample from the percentage remaining, not the percentage used, so a falling
// number means the quota is being consumed. Without a reset time the sample can only be matched to
// a window by its age.
ProviderQuotaSample quota(const char* when, double remaining, std::optional<Instant> resetsAt = std::nullopt,
                          const char* label = "Pro")
{
    return {at(when), LLMProviderKind::gemini, label, remaining, resetsAt};
}

// Puts the same amount in the two fields after the currency and 0 in the last, as the tests here
// vary only the total.
DeepSeekBalanceSample balance(const char* when, double total, const char* currency = "USD")
{
    return {at(when), currency, total, total, 0};
}

TEST(ProviderHistoryAnalytics, SamplesRoundTripAndName)
{
    const auto q = quota("2026-12-15T10:00:00Z", 80, at("2026-12-15T12:00:00Z"));
    EXPECT_EQ(json::decode<ProviderQuotaSample>(json::encode(q)), q);
    const auto noReset = quota("2026-12-15T10:00:00.250Z", 80);
    EXPECT_FALSE(json::encode(noReset).contains("resetsAt"));
    // The id ends in the capture time as seconds since 1970. Whole seconds still carry a ".0", and
    // the quarter second of the second sample shows as ".25", so samples taken within one second
    // keep different ids.
    EXPECT_EQ(q.id(), "gemini-Pro-1797328800.0");
    EXPECT_EQ(noReset.id(), "gemini-Pro-1797328800.25");
    const auto b = balance("2026-12-15T10:00:00Z", 12.5, "CNY");
    EXPECT_EQ(json::decode<DeepSeekBalanceSample>(json::encode(b)), b);
    EXPECT_THROW((void)decodeJson<DeepSeekBalanceSample>(R"({"capturedAt":"2026-12-15T10:00:00Z","currency":"USD"})"),
                 DecodingError);
}

TEST(ProviderHistoryAnalytics, QuotaPaceNeedsTwoSamplesAMinuteApart)
{
    const ProviderRateWindow window{"Pro", 30, 300, std::nullopt};
    const Instant now = at("2026-12-15T12:00:00Z");
    EXPECT_FALSE(A::summarizeQuotaPace({}, "Pro", window, now));
    EXPECT_FALSE(A::summarizeQuotaPace({quota("2026-12-15T11:00:00Z", 90)}, "Pro", window, now));
    // The samples are 59 seconds apart, one short of the minute needed. The next check moves the
    // later one to 60 seconds, which is enough.
    EXPECT_FALSE(A::summarizeQuotaPace({quota("2026-12-15T11:00:00Z", 90), quota("2026-12-15T11:00:59Z", 80)}, "Pro",
                                       window, now));
    EXPECT_TRUE(A::summarizeQuotaPace({quota("2026-12-15T11:00:00Z", 90), quota("2026-12-15T11:01:00Z", 80)}, "Pro",
                                      window, now));
    // Other labels do not count.
    EXPECT_FALSE(A::summarizeQuotaPace(
        {quota("2026-12-15T11:00:00Z", 90), quota("2026-12-15T11:30:00Z", 80, std::nullopt, "Flash")}, "Pro", window,
        now));
}

TEST(ProviderHistoryAnalytics, QuotaPaceSortsAndProjects)
{
    const Instant now = at("2026-12-15T12:00:00Z");
    // Out of order on purpose: 10 points an hour.
    const std::vector<ProviderQuotaSample> samples = {quota("2026-12-15T11:00:00Z", 70),
                                                      quota("2026-12-15T10:00:00Z", 80)};
    struct Case {
        std::optional<Instant> resetsAt;
        bool beforeReset;
    };
    // With 30 percent used, 70 points are left, and at 10 points an hour they last 7 hours from
    // 12:00, until 19:00. A reset at 18:00 comes first, so the quota does not run out before it; a
    // reset at 20:00 comes too late. With no reset there is nothing to run out before, and the
    // flag is false.
    const Case cases[] = {
        {std::nullopt, false},
        {at("2026-12-15T18:00:00Z"), false},
        {at("2026-12-15T20:00:00Z"), true},
    };
    for (const auto& c : cases) {
        const ProviderRateWindow window{"Pro", 30, 300, c.resetsAt};
        // Samples without a reset time are matched by age, whatever the window has.
        const auto summary = A::summarizeQuotaPace(samples, "Pro", window, now);
        ASSERT_TRUE(summary);
        EXPECT_DOUBLE_EQ(summary->burnPercentPerHour, 10);
        ASSERT_TRUE(summary->projectedHoursToZero);
        EXPECT_DOUBLE_EQ(*summary->projectedHoursToZero, 7);
        EXPECT_EQ(summary->projectedExhaustionBeforeReset, c.beforeReset);
    }
    // The constructor clamps 150 to 100 percent used, so nothing remains and the projection is 0
    // hours, not a negative number. The points left come from the window and not from the newest
    // sample, which still has 70.
    const auto over = A::summarizeQuotaPace(samples, "Pro", ProviderRateWindow{"Pro", 150, 300, std::nullopt}, now);
    EXPECT_EQ(over->projectedHoursToZero, 0.0);
    ProviderRateWindow below{"Pro", 0, 300, std::nullopt};
    // Set after construction because the constructor would clamp it. The remaining share must
    // still stop at 100, giving 100 / 10 = 10 hours; unclamped it would be 120 points and 12
    // hours.
    below.usedPercent = -20;  // as read back from a file
    EXPECT_DOUBLE_EQ(*A::summarizeQuotaPace(samples, "Pro", below, now)->projectedHoursToZero, 10);
}

TEST(ProviderHistoryAnalytics, QuotaPaceRefillAndThreshold)
{
    const Instant now = at("2026-12-15T12:00:00Z");
    const ProviderRateWindow window{"Pro", 30, 300, std::nullopt};
    // The remaining share rises from 50 to 90, which means a refill and not use. The result is a
    // summary with a burn of 0 and no projection, where too few samples would give no summary at
    // all.
    const auto refill = A::summarizeQuotaPace({quota("2026-12-15T10:00:00Z", 50), quota("2026-12-15T11:00:00Z", 90)},
                                              "Pro", window, now);
    EXPECT_EQ(refill, (QuotaPaceSummary{"Pro", 0, false, std::nullopt}));
    // Half a point over 50 hours is 0.01 an hour, exactly the threshold, which does not yet count.
    // The window is a week long (10080 minutes) because the first sample is 51 hours old and has
    // to pass the age test.
    const auto slow = A::summarizeQuotaPace({quota("2026-12-13T09:00:00Z", 50), quota("2026-12-15T11:00:00Z", 49.5)},
                                            "Pro", ProviderRateWindow{"Pro", 30, 10080, std::nullopt}, now);
    EXPECT_EQ(slow->burnPercentPerHour, 0);  // 0.01 points an hour counts as none
    // Here 0.55 points over the same 50 hours make 0.011 an hour, just above the threshold, so the
    // burn is reported as it is.
    const auto justOver =
        A::summarizeQuotaPace({quota("2026-12-13T09:00:00Z", 50), quota("2026-12-15T11:00:00Z", 49.45)}, "Pro",
                              ProviderRateWindow{"Pro", 30, 10080, std::nullopt}, now);
    EXPECT_GT(justOver->burnPercentPerHour, 0.01);
}

TEST(ProviderHistoryAnalytics, QuotaSamplesBelongToTheCurrentWindow)
{
    const Instant now = at("2026-12-15T12:00:00Z");
    const Instant reset = at("2026-12-15T15:00:00Z");
    const ProviderRateWindow window{"Pro", 30, 300, reset};
    const auto base = quota("2026-12-15T10:00:00Z", 80, reset);
    // Reset times may differ from the window's by up to two minutes and still mean the same
    // window. At 15:02:00 the second sample counts; at 15:02:01 it drops out, and the one sample
    // left gives no pace.
    EXPECT_TRUE(A::summarizeQuotaPace({base, quota("2026-12-15T11:00:00Z", 70, at("2026-12-15T15:02:00Z"))}, "Pro",
                                      window, now));
    EXPECT_FALSE(A::summarizeQuotaPace({base, quota("2026-12-15T11:00:00Z", 70, at("2026-12-15T15:02:01Z"))}, "Pro",
                                       window, now));
    // The reset long past: a sample from a previous day is too old for the age test.
    const ProviderRateWindow noReset{"Pro", 30, 30, std::nullopt};
    EXPECT_FALSE(A::summarizeQuotaPace(
        {quota("2026-12-14T10:00:00Z", 80, at("2026-12-14T11:00:00Z")), quota("2026-12-15T11:30:00Z", 70)}, "Pro",
        noReset, now));
    // A sample dated after now always belongs by age.
    EXPECT_TRUE(A::summarizeQuotaPace({quota("2026-12-15T11:30:00Z", 80), quota("2026-12-15T13:00:00Z", 70)}, "Pro",
                                      noReset, now));
}

TEST(ProviderHistoryAnalytics, AWindowPastItsResetHasNoPace)
{
    const Instant now = at("2026-12-15T12:00:00Z");
    const Instant reset = at("2026-12-15T11:30:00Z");
    const std::vector<ProviderQuotaSample> samples{quota("2026-12-15T10:00:00Z", 80, reset),
                                                   quota("2026-12-15T11:00:00Z", 60, reset)};
    const ProviderRateWindow window{"Pro", 40, 300, reset};
    // The reset at 11:30 is half an hour behind the current time, so these samples describe a
    // window that is over. Asked at 11:29, the same samples and window do give a pace.
    EXPECT_FALSE(A::summarizeQuotaPace(samples, "Pro", window, now));
    EXPECT_TRUE(A::summarizeQuotaPace(samples, "Pro", window, reset - std::chrono::minutes{1}));
}

TEST(ProviderHistoryAnalytics, DeepSeekSpendAndRunway)
{
    const Instant now = at("2026-12-15T20:00:00Z");
    // In time order the usable totals are 10, 9, 15 and 14.5. Only drops count as spending, so the
    // result is 1 + 0.5 = 1.5 and the rise to 15 is taken as a top-up. The sample from 21:00 is
    // left out because it lies after the current time, and the CNY one because of its currency;
    // "usd" matches "USD" despite the case.
    const auto today = A::summarizeDeepSeekHistory(
        {balance("2026-12-15T14:00:00Z", 15, "usd"), balance("2026-12-15T10:00:00Z", 9, "usd"),
         balance("2026-12-15T08:00:00Z", 10, "usd"), balance("2026-12-15T16:00:00Z", 14.5, "usd"),
         balance("2026-12-15T21:00:00Z", 1, "usd"), balance("2026-12-15T12:00:00Z", 99, "CNY")},
        "USD", now);
    EXPECT_DOUBLE_EQ(today.todaySpend, 1.5);
    EXPECT_DOUBLE_EQ(today.last7DaysSpend, 1.5);

    // One sample has no earlier one to compare with, so the spend is 0 and the runway is absent,
    // the same as for an empty list.
    const auto single = A::summarizeDeepSeekHistory({balance("2026-12-15T10:00:00Z", 5)}, "USD", now);
    EXPECT_EQ(single, (DeepSeekHistorySummary{0, 0, std::nullopt}));
    EXPECT_EQ(A::summarizeDeepSeekHistory({}, "USD", now), (DeepSeekHistorySummary{0, 0, std::nullopt}));

    // The samples span half a day, but the rate is taken over at least one whole day: 3 spent
    // makes 3 a day, and 12 / 3 = 4 days. Dividing by the half day would double the rate and give
    // 2.
    const auto shortBase = A::summarizeDeepSeekHistory(
        {balance("2026-12-15T06:00:00Z", 15), balance("2026-12-15T18:00:00Z", 12)}, "USD", now);
    EXPECT_DOUBLE_EQ(*shortBase.estimatedRunwayDays, 4);
    // The same 3 spread over three days is 1 a day, so the balance of 12 lasts 12 days.
    const auto longBase = A::summarizeDeepSeekHistory(
        {balance("2026-12-12T18:00:00Z", 15), balance("2026-12-15T18:00:00Z", 12)}, "USD", now);
    EXPECT_DOUBLE_EQ(*longBase.estimatedRunwayDays, 12);
    // Drops dated before the week are not counted, and the baseline is the
    // first sample in the week.
    const auto old =
        A::summarizeDeepSeekHistory({balance("2026-12-01T00:00:00Z", 50), balance("2026-12-02T00:00:00Z", 40),
                                     balance("2026-12-12T18:00:00Z", 40), balance("2026-12-15T18:00:00Z", 37)},
                                    "USD", now);
    EXPECT_DOUBLE_EQ(old.last7DaysSpend, 3);
    EXPECT_DOUBLE_EQ(*old.estimatedRunwayDays, 37);
    // With the balance at 0 no runway is given, although 3 were spent that day.
    const auto empty = A::summarizeDeepSeekHistory(
        {balance("2026-12-15T06:00:00Z", 3), balance("2026-12-15T18:00:00Z", 0)}, "USD", now);
    EXPECT_FALSE(empty.estimatedRunwayDays);
}

TEST(ProviderHistoryAnalytics, DeepSeekSpendOfHugeBalancesStaysFinite)
{
    // Each drop is finite, their sum is not: the spend figures are stored.
    const double huge = std::numeric_limits<double>::max();
    // The balance falls from the largest double to 0, is refilled, then falls to 1. Adding the two
    // drops would give infinity, so the sums stop at the largest double.
    const auto summary = A::summarizeDeepSeekHistory(
        {balance("2026-12-15T08:00:00Z", huge), balance("2026-12-15T09:00:00Z", 0),
         balance("2026-12-15T10:00:00Z", huge), balance("2026-12-15T11:00:00Z", 1)},
        "USD", at("2026-12-15T20:00:00Z"));
    EXPECT_EQ(summary.todaySpend, huge);
    EXPECT_EQ(summary.last7DaysSpend, huge);
    ASSERT_TRUE(summary.estimatedRunwayDays);
    EXPECT_TRUE(std::isfinite(*summary.estimatedRunwayDays));
}

TEST(ProviderHistoryAnalytics, OffPeakAcrossMidnight)
{
    struct Case {
        const char* now;
        bool active;
        const char* detail;
    };
    // The discount runs from 16:30 to 00:30 UTC, with the start inside and the end outside. At
    // 23:59 the end is on the next day, 31 minutes away; at 00:30 the next start is 16 hours off.
    // A started minute counts as a whole one, so 16:29:59 shows 1m, and the hours are left out
    // when below one.
    const Case cases[] = {
        {"2026-12-15T16:30:00Z", true, "Ends in 8h 0m \u00B7 16:30\u201300:30 UTC"},
        {"2026-12-15T23:59:00Z", true, "Ends in 31m \u00B7 16:30\u201300:30 UTC"},
        {"2026-12-16T00:29:00Z", true, "Ends in 1m \u00B7 16:30\u201300:30 UTC"},
        {"2026-12-16T00:30:00Z", false, "Off-peak in 16h 0m \u00B7 16:30\u201300:30 UTC"},
        {"2026-12-15T15:30:00Z", false, "Off-peak in 1h 0m \u00B7 16:30\u201300:30 UTC"},
        {"2026-12-15T15:31:00Z", false, "Off-peak in 59m \u00B7 16:30\u201300:30 UTC"},
        {"2026-12-15T16:29:59Z", false, "Off-peak in 1m \u00B7 16:30\u201300:30 UTC"},
        {"2026-12-15T07:25:00Z", false, "Off-peak in 9h 5m \u00B7 16:30\u201300:30 UTC"},
    };
    for (const auto& c : cases) {
        const auto status = A::deepSeekOffPeakStatus(at(c.now));
        EXPECT_EQ(status.isActive, c.active) << c.now;
        EXPECT_EQ(status.detail, c.detail) << c.now;
        EXPECT_EQ(status.label, c.active ? "Off-Peak Active (50\u201375% off)" : "Standard Pricing") << c.now;
    }
}

}  // namespace
}  // namespace tallyglass
