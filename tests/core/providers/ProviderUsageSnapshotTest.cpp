/*
 * Checks the usage snapshot, the record that gathers a provider's status, limits, balance, usage
 * and insights, in its JSON form and its copying methods. A richly filled snapshot is the fixture
 * for the round trip and the copies, while short JSON texts show which keys are required and what
 * the others default to. ProviderUsageSnapshot::empty gives the expected value for those defaults,
 * so decoding and that factory have to agree. Broken input must fail as a whole and not yield a
 * partly filled record.
 */
#include "core/providers/ProviderUsageSnapshot.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// Fills the record with values that differ from the defaults, so that a key forgotten in writing
// or reading makes the round trip unequal. A field added to the snapshot or its insights should be
// set here too, or its loss would go unnoticed.
ProviderUsageSnapshot fullSnapshot()
{
    ProviderInsightMetrics insights;
    insights.planType = "pro";
    insights.spendControlReached = false;
    insights.cacheHitRatio = 0.5;
    insights.estimatedCacheSavingsUSD = 1.25;
    insights.reasoningTokenShare = 0.1;
    insights.peakContextUtilization = 0.75;
    insights.peakContextTokens = 150000;
    insights.modelContextWindow = 200000;
    insights.sessionCount = 3;
    insights.toolCallCount = 12;
    insights.medianTurnLatencyMs = 900;
    insights.averageThinkingMs = 150;
    insights.subagentTokenShare = 0.2;
    insights.allTimeTokens = 123456;
    insights.allTimeRequests = 42;
    // One project has a cost and the other has none, so both forms of the optional pass through
    // the list.
    insights.topProjects = {{"tallyglass", 4, 2, 900, 1.5}, {"other", 1, 1, 10, std::nullopt}};
    insights.effortBreakdown = {{"high", 2, 77}};
    insights.availableModels = {"gemini-2.5-pro"};
    insights.toppedUpBalance = 3;
    insights.grantedBalance = 1;
    insights.dailySpendFromHistoryUSD = 0.5;
    insights.last7DaysSpendFromHistoryUSD = 2;
    insights.estimatedRunwayDays = 14;
    insights.quotaBurnPercentPerHour = 2.5;
    insights.quotaProjectedExhaustionBeforeReset = true;

    ProviderUsageSnapshot s;
    s.provider = LLMProviderKind::gemini;
    s.capturedAt = at("2026-12-15T23:30:00Z");
    s.status = ProviderStatus::active;
    s.sourceSummary = "Antigravity CLI \u00B7 ~/.gemini/tmp";
    s.primaryRateWindow = ProviderRateWindow{"Pro", 40, 300, at("2026-12-16T02:00:00Z")};
    s.secondaryRateWindow = ProviderRateWindow{"Flash", 10, 300, std::nullopt};
    s.additionalRateWindows = {ProviderRateWindow{"Other", 1, 60, std::nullopt}};
    s.balanceUSD = 4;
    s.balanceCurrencyCode = "USD";
    s.balanceDetail = "detail";
    s.isBalanceAvailable = false;
    s.todayTokens = 10;
    s.last7DaysTokens = 70;
    s.last30DaysTokens = 300;
    s.todayRequests = 1;
    s.last30DaysRequests = 30;
    s.todayCostUSD = 0.1;
    s.last7DaysCostUSD = 0.7;
    s.last30DaysCostUSD = 3;
    // The default is true, so only false can prove that the flag is really written and read.
    s.isCostEstimated = false;
    s.trend = {{"2026-12-15", at("2026-12-15T00:00:00Z"), 1, 2, 3, 4, 1, 0.1}};
    s.topModels = {{"gemini-2.5-pro", 1, 1, 2, 3, 4, 0.1}};
    s.lastActivityAt = at("2026-12-15T22:00:00Z");
    s.statusMessage = "msg";
    s.errorMessage = "err";
    s.insights = insights;
    return s;
}

TEST(ProviderUsageSnapshot, FullRecordRoundTrips)
{
    const auto s = fullSnapshot();
    EXPECT_EQ(json::decode<ProviderUsageSnapshot>(json::parse(json::encode(s).dump())), s);
    // Two snapshots that differ only in capture time are unequal; a caller cannot use equality to
    // ask whether just the usage changed.
    auto later = s;
    later.capturedAt = at("2026-12-15T23:31:00Z");
    EXPECT_NE(later, s);
}

TEST(ProviderUsageSnapshot, MinimalObjectTakesDefaults)
{
    // These four keys are the ones a snapshot cannot do without. The rest may be missing and take
    // the values that empty gives, with the cost marked as estimated.
    const auto s = decodeJson<ProviderUsageSnapshot>(
        R"({"provider":"claude","capturedAt":"2026-12-15T10:00:00Z","status":"detectedNoUsage","sourceSummary":"Local logs"})");
    const auto expected =
        ProviderUsageSnapshot::empty(LLMProviderKind::claude, at("2026-12-15T10:00:00Z"),
                                     ProviderStatus::detectedNoUsage, "Local logs", std::nullopt, std::nullopt);
    EXPECT_EQ(s, expected);
    EXPECT_TRUE(s.isCostEstimated);
    EXPECT_FALSE(s.isBalanceAvailable);
}

TEST(ProviderUsageSnapshot, NullsReadAsDefaults)
{
    // A null for an optional key, lists, counts and flags included, has the same effect as leaving
    // the key out. This does not hold for the four required keys, where null is an error.
    const auto s = decodeJson<ProviderUsageSnapshot>(R"({
        "provider":"codex","capturedAt":"2026-12-15T10:00:00Z","status":"active","sourceSummary":"x",
        "primaryRateWindow":null,"secondaryRateWindow":null,"additionalRateWindows":null,"balanceUSD":null,
        "balanceCurrencyCode":null,"balanceDetail":null,"isBalanceAvailable":null,"todayTokens":null,
        "last7DaysTokens":null,"last30DaysTokens":null,"todayRequests":null,"last30DaysRequests":null,
        "todayCostUSD":null,"last7DaysCostUSD":null,"last30DaysCostUSD":null,"isCostEstimated":null,
        "trend":null,"topModels":null,"lastActivityAt":null,"statusMessage":null,"errorMessage":null,
        "insights":null})");
    EXPECT_EQ(s, ProviderUsageSnapshot::empty(LLMProviderKind::codex, at("2026-12-15T10:00:00Z"),
                                              ProviderStatus::active, "x", std::nullopt, std::nullopt));
}

TEST(ProviderUsageSnapshot, FalseFlagsStayFalse)
{
    // An explicit false must not be mistaken for a missing value, which for isCostEstimated would
    // turn it back into true.
    const auto s = decodeJson<ProviderUsageSnapshot>(
        R"({"provider":"claude","capturedAt":"2026-12-15T10:00:00Z","status":"active","sourceSummary":"x","isCostEstimated":false,"isBalanceAvailable":false})");
    EXPECT_FALSE(s.isCostEstimated);
    EXPECT_EQ(s.isBalanceAvailable, false);
}

TEST(ProviderUsageSnapshot, FailsAsAWhole)
{
    // Holds the four required keys without braces, so that a case can append one faulty key and
    // fail for that reason alone.
    const char* head =
        R"("provider":"claude","capturedAt":"2026-12-15T10:00:00Z","status":"active","sourceSummary":"x")";
    // The first three cases spoil a required key: missing, wrong letter case, and null. The others
    // have a valid head and a fault further in: a count given as a string, a trend point without
    // requests, an insight of the wrong type, and a rate window without windowMinutes. A fault in
    // a nested record is passed up and not skipped.
    const std::string cases[] = {
        R"({"provider":"claude","capturedAt":"2026-12-15T10:00:00Z","status":"active"})",
        R"({"provider":"claude","capturedAt":"2026-12-15T10:00:00Z","status":"Active","sourceSummary":"x"})",
        R"({"provider":"claude","capturedAt":null,"status":"active","sourceSummary":"x"})",
        std::string{"{"} + head + R"(,"todayTokens":"12"})",
        std::string{"{"} + head +
            R"(,"trend":[{"id":"d","date":"2026-12-15T00:00:00Z","inputTokens":1,"cachedInputTokens":0,"outputTokens":0,"reasoningTokens":0}]})",
        std::string{"{"} + head + R"(,"insights":{"sessionCount":"3"}})",
        std::string{"{"} + head + R"(,"additionalRateWindows":[{"label":"x","usedPercent":1}]})",
    };
    for (const auto& text : cases) {
        EXPECT_THROW((void)decodeJson<ProviderUsageSnapshot>(text), DecodingError) << text;
    }
}

TEST(ProviderUsageSnapshot, WritesListsAlwaysAndAbsentOptionalsNever)
{
    const auto s = ProviderUsageSnapshot::empty(LLMProviderKind::codex, at("2026-12-15T10:00:00Z"),
                                                ProviderStatus::notDetected, "Local logs", std::nullopt, std::nullopt);
    // Lists are written even when empty and counts even when 0, while an absent optional leaves no
    // key behind. A reader can therefore tell an unknown cost from a cost of 0.
    const Json j = json::encode(s);
    EXPECT_FALSE(j.contains("insights"));
    EXPECT_FALSE(j.contains("todayCostUSD"));
    EXPECT_EQ(j.at("additionalRateWindows"), Json::array());
    EXPECT_EQ(j.at("trend"), Json::array());
    EXPECT_EQ(j.at("topModels"), Json::array());
    EXPECT_EQ(j.at("todayTokens"), 0);
    EXPECT_EQ(j.at("isCostEstimated"), true);

    // An empty object is valid for the insights. Writing it back adds only the three empty lists,
    // so the text changes but the value does not.
    const auto insights = decodeJson<ProviderInsightMetrics>("{}");
    EXPECT_EQ(insights, ProviderInsightMetrics{});
    EXPECT_EQ(json::encode(insights), json::parse(R"({"topProjects":[],"effortBreakdown":[],"availableModels":[]})"));
}

TEST(ProviderUsageSnapshot, Copies)
{
    const auto s = fullSnapshot();
    // The method returns a changed copy and leaves its source alone. Putting the old insights back
    // gives a value equal to the source, which shows that no other field was touched.
    const auto bare = s.withInsights(std::nullopt);
    EXPECT_FALSE(bare.insights);
    EXPECT_EQ(bare.withInsights(s.insights), s);

    const ProviderInsightMetrics none;
    // The two pace fields are set together on a copy. Passing empty optionals later clears them
    // again, so an outdated pace does not linger.
    const auto paced = none.withQuotaPace(2.5, true);
    auto expected = none;
    expected.quotaBurnPercentPerHour = 2.5;
    expected.quotaProjectedExhaustionBeforeReset = true;
    EXPECT_EQ(paced, expected);
    EXPECT_EQ(paced.withQuotaPace(std::nullopt, std::nullopt), none);
    // A burn that is not a number is never stored: it could not be written.
    EXPECT_FALSE(none.withQuotaPace(std::nan(""), false).quotaBurnPercentPerHour);
    // Infinity is dropped like NaN, since JSON has no number for either.
    EXPECT_FALSE(none.withQuotaPace(INFINITY, false).quotaBurnPercentPerHour);
}

}  // namespace
}  // namespace tallyglass
