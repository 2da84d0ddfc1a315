/*
 * Checks how aggregate() turns parsed turns, rate windows, a balance and detection results into
 * one reading: its status, message, daily trend, window totals, model ranking and insights. The
 * helpers turn() and input() build the data, and each test then sets the few extra fields it
 * needs. Times are fixed and measured against one `now`, so the day windows don't depend on when
 * the tests run. Expected sums are worked out by hand from token counts and prices per million
 * tokens. One test runs aggregate() with a memo and compares it with a run without one.
 */
#include "core/providers/UsageAggregation.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "core/providers/ScannerFiles.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// Noon, so a turn can lie later on the same UTC day and still count as today.
const Instant now = at("2026-12-15T12:00:00Z");

// Session, project, effort and the other optional fields stay at their defaults; tests that need
// them set them on the returned turn.
ParsedTurn turn(const char* when, const char* model, std::int64_t input, std::int64_t cached = 0,
                std::int64_t output = 0, std::int64_t reasoning = 0)
{
    ParsedTurn t;
    t.timestamp = at(when);
    t.model = model;
    t.inputTokens = input;
    t.cachedInputTokens = cached;
    t.outputTokens = output;
    t.reasoningTokens = reasoning;
    return t;
}

// Rate windows, balance, plan and last activity stay unset, so whatever a test finds in the
// reading comes from the turns or from what it adds itself. The detected sources are empty as
// well.
UsageAggregationInput input(LLMProviderKind provider, std::vector<ParsedTurn> turns, bool detected = true)
{
    UsageAggregationInput in;
    in.provider = provider;
    in.detection = ProviderDetectionResult{provider, detected, {}, false};
    in.turns = std::move(turns);
    in.now = now;
    return in;
}

TEST(UsageAggregation, NothingFound)
{
    for (const bool detected : {false, true}) {
        // With no turns, detection alone decides between the two statuses; the rest of the reading
        // is the same for both.
        const auto s = aggregate(input(LLMProviderKind::codex, {}, detected));
        EXPECT_EQ(s.status, detected ? ProviderStatus::detectedNoUsage : ProviderStatus::notDetected);
        EXPECT_EQ(s.capturedAt, now);
        EXPECT_EQ(s.sourceSummary, "Local logs");
        EXPECT_EQ(s.statusMessage, "No recent usage found in the last 30 UTC days.");
        // The trend has one point per UTC day, oldest first and today last, even when nothing was
        // used: 15 days from November 16 to 30 plus 15 from December 1 to 15 make 30.
        ASSERT_EQ(s.trend.size(), 30U);
        EXPECT_EQ(s.trend.front().id, "2026-11-16");
        EXPECT_EQ(s.trend.back().id, "2026-12-15");
        EXPECT_EQ(s.trend.back().date, at("2026-12-15T00:00:00Z"));
        for (const auto& point : s.trend) {
            EXPECT_EQ(point.estimatedCostUSD, 0.0);
            EXPECT_EQ(point.totalTokens(), 0);
        }
        // No usage gives a cost of zero, not a missing cost.
        EXPECT_EQ(s.todayCostUSD, 0.0);
        EXPECT_EQ(s.last7DaysCostUSD, 0.0);
        EXPECT_EQ(s.last30DaysCostUSD, 0.0);
        EXPECT_EQ(s.last30DaysTokens, 0);
        EXPECT_TRUE(s.topModels.empty());
        EXPECT_TRUE(s.isCostEstimated);
        EXPECT_FALSE(s.insights);
        EXPECT_FALSE(s.lastActivityAt);
    }
    // Named sources replace the "Local logs" fallback and are joined with a middle dot.
    auto withSources = input(LLMProviderKind::claude, {});
    withSources.detection.detectedSources = {"Claude CLI", "~/.claude/projects"};
    EXPECT_EQ(aggregate(withSources).sourceSummary, "Claude CLI \u00B7 ~/.claude/projects");
}

TEST(UsageAggregation, WindowsAndTotals)
{
    // Windows are whole UTC days that include today: seven days run from December 9 to 15, thirty
    // from November 16 to December 15. The turns sit on both sides of each edge, and the odd small
    // counts 5, 7 and 11 show which turn slipped in if a total is off.
    const auto s = aggregate(
        input(LLMProviderKind::claude, {
                                           turn("2026-12-15T23:59:59Z", "claude-sonnet-4", 1'000'000),  // today
                                           turn("2026-12-15T00:00:00Z", "claude-sonnet-4", 0, 0, 100'000),
                                           turn("2026-12-16T00:00:00Z", "claude-sonnet-4", 5),  // tomorrow: nowhere
                                           turn("2026-12-09T08:00:00Z", "claude-opus-4", 0, 1'000'000),  // 6 days back
                                           turn("2026-12-08T23:59:59Z", "claude-sonnet-4", 7),           // 7 days back
                                           turn("2026-11-16T00:00:00Z", "claude-haiku", 0, 0, 1'000'000),  // 29 back
                                           turn("2026-11-15T23:59:59Z", "claude-sonnet-4", 11),  // 30 back: nowhere
                                       }));
    EXPECT_EQ(s.status, ProviderStatus::active);
    EXPECT_FALSE(s.statusMessage);
    EXPECT_EQ(s.todayTokens, 1'100'000);
    EXPECT_EQ(s.todayRequests, 2);
    // One million sonnet input tokens cost 3.00, and 100,000 output tokens at 15.00 per million
    // cost 1.50.
    EXPECT_DOUBLE_EQ(*s.todayCostUSD, 3.0 + 1.5);
    // The opus turn adds its million cached tokens, so cached input counts towards the total here:
    // 1,100,000 + 1,000,000. It costs 1.50 at the cached price.
    EXPECT_EQ(s.last7DaysTokens, 2'100'000);
    EXPECT_DOUBLE_EQ(*s.last7DaysCostUSD, 4.5 + 1.5);
    // Adds the haiku turn's 1,000,000 and the 7 tokens from December 8. The turns with 5 and 11
    // tokens lie outside, which leaves five requests of the seven.
    EXPECT_EQ(s.last30DaysTokens, 3'100'007);
    EXPECT_EQ(s.last30DaysRequests, 5);
    EXPECT_DOUBLE_EQ(*s.last30DaysCostUSD, 6.0 + 4.0 + 7 * 3.0 / 1e6);
    EXPECT_EQ(s.trend.front().requests, 1);
    EXPECT_EQ(s.trend.front().outputTokens, 1'000'000);
    // Index 22 is 22 days after November 16. This day is in the thirty-day window but just outside
    // the seven-day one.
    EXPECT_EQ(s.trend[22].id, "2026-12-08");
    EXPECT_EQ(s.trend[22].inputTokens, 7);
    EXPECT_EQ(s.lastActivityAt, now);  // the turn dated tomorrow is no activity after the scan
    ASSERT_TRUE(s.insights);
    // The all-time figures have no window: the turns of tomorrow and of 30 days back count too, so
    // 3,100,007 + 5 + 11 = 3,100,023.
    EXPECT_EQ(s.insights->allTimeRequests, 7);
    EXPECT_EQ(s.insights->allTimeTokens, 3'100'023);
}

TEST(UsageAggregation, OnlyOldUsage)
{
    auto old = turn("2026-10-01T10:00:00Z", "claude-sonnet-4", 100, 300);
    old.sessionID = "s1";
    old.projectName = "tallyglass";
    auto older = turn("2026-09-01T10:00:00Z", "claude-sonnet-4", 100);
    older.sessionID = "s2";
    // The older turn is passed first, so the last activity has to be the latest timestamp and
    // can't be the first in the list.
    const auto s = aggregate(input(LLMProviderKind::claude, {older, old}));
    EXPECT_EQ(s.status, ProviderStatus::detectedNoUsage);
    EXPECT_EQ(s.last30DaysTokens, 0);
    EXPECT_EQ(s.lastActivityAt, at("2026-10-01T10:00:00Z"));
    ASSERT_TRUE(s.statusMessage);
    EXPECT_EQ(*s.statusMessage, "Last local Claude session on " + shortDateText(at("2026-10-01T10:00:00Z")) +
                                    " \u00B7 0 tokens in the last 30 days.");
    ASSERT_TRUE(s.insights);
    EXPECT_EQ(s.insights->sessionCount, 2);
    // Cached tokens over cached plus uncached input, across both turns: 300 / (100 + 300 + 100) =
    // 0.6. Insights cover old turns although the thirty-day totals are zero.
    EXPECT_DOUBLE_EQ(*s.insights->cacheHitRatio, 0.6);
    EXPECT_EQ(s.insights->allTimeTokens, 500);
    // The turn without a project name adds no row, though its session is counted above.
    ASSERT_EQ(s.insights->topProjects.size(), 1U);
    EXPECT_EQ(s.insights->topProjects[0].projectName, "tallyglass");
    EXPECT_EQ(s.insights->topProjects[0].sessions, 1);

    // Without turns the reader's last activity is used.
    auto empty = input(LLMProviderKind::claude, {});
    empty.lastActivityAt = at("2026-10-01T10:00:00Z");
    EXPECT_EQ(aggregate(empty).statusMessage, s.statusMessage);
}

TEST(UsageAggregation, WindowsOrBalanceAloneCountAsData)
{
    // The window has no reset time, so it can't be taken as ended.
    const ProviderRateWindow window{"5h limit", 20, 300, std::nullopt};
    // Four undetected inputs without turns, each given a single kind of data below. That one thing
    // must be enough to make the reading active.
    std::vector<UsageAggregationInput> inputs(4, input(LLMProviderKind::codex, {}, false));
    inputs[0].primaryRateWindow = window;
    inputs[1].secondaryRateWindow = window;
    inputs[2].additionalRateWindows = {window};
    inputs[3].balanceUSD = 12.5;
    for (const auto& in : inputs) {
        const auto s = aggregate(in);
        EXPECT_EQ(s.status, ProviderStatus::active);
        EXPECT_FALSE(s.statusMessage);
    }
    EXPECT_EQ(aggregate(inputs[3]).balanceUSD, 12.5);
    // A balance that is not a number is no balance.
    auto nan = input(LLMProviderKind::codex, {}, false);
    nan.balanceUSD = std::nan("");
    // The value is dropped from the reading too, and the status falls back to what detection says.
    EXPECT_EQ(aggregate(nan).status, ProviderStatus::notDetected);
    EXPECT_FALSE(aggregate(nan).balanceUSD);
}

// A window past its reset when the logs are read tells nothing of the use now
// (the card shows it as reset): alone it makes no reading active, and the
// reading says when the tool was last used.
TEST(UsageAggregation, AnEndedWindowAloneIsNoData)
{
    // This window reset ten minutes before `now`; the next one still has thirty hours to run.
    const ProviderRateWindow ended{"5h limit", 80, 300, now - std::chrono::minutes{10}};
    const ProviderRateWindow running{"Weekly window", 30, 10080, now + std::chrono::hours{30}};
    auto in = input(LLMProviderKind::codex, {});
    in.lastActivityAt = at("2026-12-15T06:00:00Z");
    // The three places a window can be put, so that none of them treats an ended window as data.
    const std::function<void(UsageAggregationInput&)> placings[] = {
        [&](UsageAggregationInput& i) { i.primaryRateWindow = ended; },
        [&](UsageAggregationInput& i) { i.secondaryRateWindow = ended; },
        [&](UsageAggregationInput& i) { i.additionalRateWindows = {ended}; },
    };
    for (const auto& place : placings) {
        // A fresh copy each time, so just one slot is filled and the others can't affect the
        // result.
        auto only = in;
        place(only);
        const auto s = aggregate(only);
        EXPECT_EQ(s.status, ProviderStatus::detectedNoUsage);
        EXPECT_EQ(s.statusMessage, "Last local GPT/Codex session on " + shortDateText(at("2026-12-15T06:00:00Z")) +
                                       " \u00B7 0 tokens in the last 30 days.");
        // The window stays for the card to show as reset.
        EXPECT_TRUE(s.primaryRateWindow || s.secondaryRateWindow || !s.additionalRateWindows.empty());
    }
    // One running window is enough, even next to an ended one.
    in.primaryRateWindow = ended;
    in.secondaryRateWindow = running;
    EXPECT_EQ(aggregate(in).status, ProviderStatus::active);
}

TEST(UsageAggregation, TopModels)
{
    // Thirteen distinct names compete for eight rows: nine with 100 to 900 tokens, the tied pair
    // and two spellings of one model.
    std::vector<ParsedTurn> turns;
    for (int i = 1; i <= 9; ++i) {
        turns.push_back(turn("2026-12-14T10:00:00Z", ("model-" + std::to_string(i)).c_str(), i * 100));
    }
    // Equal totals: more requests first.
    turns.push_back(turn("2026-12-14T10:00:00Z", "pair-a", 450));
    turns.push_back(turn("2026-12-14T10:00:00Z", "pair-b", 300));
    turns.push_back(turn("2026-12-14T10:00:00Z", "pair-b", 150));
    turns.push_back(turn("2026-12-14T10:00:00Z", "GPT-4o", 10'000));
    // Apart from letter case, the one reasoning token is all that sets this turn apart from the
    // one before, and it puts this spelling first.
    turns.push_back(turn("2026-12-14T10:00:00Z", "gpt-4o", 10'000, 0, 0, 1));
    const auto s = aggregate(input(LLMProviderKind::codex, turns));
    ASSERT_EQ(s.topModels.size(), 8U);
    std::vector<std::string> names;
    for (const auto& row : s.topModels) {
        names.push_back(row.model);
    }
    // Names that differ in case stay separate rows. The last place goes to pair-b: it ties with
    // pair-a at 450 tokens but has two requests to one, while model-4 with 400 falls behind both.
    EXPECT_EQ(names, (std::vector<std::string>{"gpt-4o", "GPT-4o", "model-9", "model-8", "model-7", "model-6",
                                               "model-5", "pair-b"}));
    EXPECT_EQ(s.topModels[7].requests, 2);
    // Priced alike whatever the letter case: 10,000 input at 2.50 per million.
    EXPECT_DOUBLE_EQ(*s.topModels[1].estimatedCostUSD, 0.025);
    // The reasoning token is charged at 10.00 per million on top of the input.
    EXPECT_DOUBLE_EQ(*s.topModels[0].estimatedCostUSD, 0.025 + 10.0 / 1e6);
}

// Claude Code logs API errors and interruptions as "<synthetic>" turns without
// tokens: requests, but no top model.
TEST(UsageAggregation, AModelWithoutTokensIsNoTopModel)
{
    const auto s = aggregate(input(LLMProviderKind::claude, {turn("2026-12-15T10:00:00Z", "<synthetic>", 0),
                                                             turn("2026-12-15T10:01:00Z", "claude-sonnet-4", 100),
                                                             turn("2026-12-14T10:02:00Z", "<synthetic>", 0)}));
    ASSERT_EQ(s.topModels.size(), 1U);
    EXPECT_EQ(s.topModels[0].model, "claude-sonnet-4");
    EXPECT_EQ(s.todayRequests, 2);
    EXPECT_EQ(s.last30DaysRequests, 3);
    // Index 28 is December 14, where the turn without tokens is the day's single request.
    EXPECT_EQ(s.trend[28].requests, 1);
}

TEST(UsageAggregation, ProjectsEffortsAndShares)
{
    std::vector<ParsedTurn> turns;
    for (int i = 1; i <= 7; ++i) {
        // Projects get 1,000 to 7,000 tokens, 28,000 in all, so their order is fixed and the
        // smallest, project-1, is the one cut from the list of six.
        auto t = turn("2026-12-14T10:00:00Z", "claude-sonnet-4", i * 1000);
        t.projectName = "project-" + std::to_string(i);
        t.sessionID = i % 2 == 0 ? "even" : "odd";
        turns.push_back(t);
    }
    auto unnamed = turn("2026-12-14T10:00:00Z", "claude-sonnet-4", 1'000'000, 0, 300, 100);
    // By far the largest turn, but an empty project name must not take a place in the project
    // list.
    unnamed.projectName = "";
    unnamed.effort = "high";
    unnamed.isSubagent = true;
    unnamed.thinkingMs = 0;
    turns.push_back(unnamed);
    auto high = turn("2026-12-14T11:00:00Z", "claude-sonnet-4", 10);
    high.effort = "high";
    high.thinkingMs = 100;
    turns.push_back(high);
    auto low = turn("2026-12-14T12:00:00Z", "claude-sonnet-4", 5);
    low.effort = "low";
    low.thinkingMs = 201;
    low.sessionID = "";
    turns.push_back(low);
    auto none = turn("2026-12-14T12:00:00Z", "claude-sonnet-4", 5);
    // An empty effort is treated as none and gets no row in the breakdown.
    none.effort = "";
    turns.push_back(none);

    auto in = input(LLMProviderKind::claude, turns);
    in.peakContextTokens = 300'000;
    in.modelContextWindow = 200'000;
    const auto s = aggregate(in);
    ASSERT_TRUE(s.insights);
    const auto& m = *s.insights;
    ASSERT_EQ(m.topProjects.size(), 6U);
    EXPECT_EQ(m.topProjects.front().projectName, "project-7");
    EXPECT_EQ(m.topProjects.back().projectName, "project-2");
    EXPECT_EQ(m.topProjects.front().totalTokens, 7000);
    EXPECT_DOUBLE_EQ(*m.topProjects.front().estimatedCostUSD, 7000 * 3.0 / 1e6);
    ASSERT_EQ(m.effortBreakdown.size(), 2U);
    // The two "high" turns together: 1,000,000 + 300 + 100 from the first and 10 from the second.
    EXPECT_EQ(m.effortBreakdown[0], (ProviderEffortBreakdown{"high", 2, 1'000'410}));
    EXPECT_EQ(m.effortBreakdown[1], (ProviderEffortBreakdown{"low", 1, 5}));
    // The turn with 0 ms is left out of the mean: (100 + 201) / 2 gives 150 in whole milliseconds,
    // while counting it would give 100.
    EXPECT_EQ(m.averageThinkingMs, 150);
    EXPECT_EQ(m.sessionCount, 3);  // "odd", "even" and the empty ID
    // 300,000 of 200,000 would be 1.5, so the ratio is capped at 1.
    EXPECT_EQ(m.peakContextUtilization, 1.0);
    // Reasoning over output plus reasoning: 100 / (300 + 100).
    EXPECT_DOUBLE_EQ(*m.reasoningTokenShare, 0.25);
    EXPECT_DOUBLE_EQ(*m.subagentTokenShare, 1'000'400.0 / (1'000'400.0 + 28'000 + 20));
    // Input without cached tokens gives a ratio of zero, but no savings figure at all.
    EXPECT_EQ(m.cacheHitRatio, 0.0);
    EXPECT_FALSE(m.estimatedCacheSavingsUSD);

    // A window of zero gives no ratio, as there is nothing to divide by.
    in.modelContextWindow = 0;
    EXPECT_FALSE(aggregate(in).insights->peakContextUtilization);
}

// A memo reused for the same turns gives what a fresh aggregation gives, as
// `now` moves within the day, past midnight (the windows move) and as the
// other inputs change; forget() makes it see new turns.
TEST(UsageAggregation, MemoGivesWhatAFreshAggregationGives)
{
    // This turn is on the first day of the thirty-day window. Once `now` reaches December 16 the
    // window starts on November 17 and the turn drops out.
    auto first = turn("2026-11-16T08:00:00Z", "claude-sonnet-4", 100, 10, 5);
    first.sessionID = "a";
    first.projectName = "p";
    auto second = turn("2026-12-15T08:00:00Z", "claude-opus-4", 7, 0, 3, 1);
    second.sessionID = "b";
    second.effort = "high";
    auto in = input(LLMProviderKind::claude, {first, second});
    AggregationMemo memo;
    // The last step goes back to December 15, so the memo must also cope with windows that move
    // backwards.
    for (const char* when : {"2026-12-15T09:00:00Z", "2026-12-15T23:59:59Z", "2026-12-16T00:00:00Z",
                             "2026-12-16T12:00:00Z", "2026-12-15T10:00:00Z"}) {
        SCOPED_TRACE(when);
        in.now = at(when);
        EXPECT_EQ(aggregate(in, memo), aggregate(in));
    }
    // Changed without forget(): the memo may keep what it derived from the turns, but not the
    // window or the detection result.
    in.primaryRateWindow = ProviderRateWindow{"5h limit", 40, 300, std::nullopt};
    in.detection.isDetected = false;
    EXPECT_EQ(aggregate(in, memo), aggregate(in));

    in.turns = std::vector<ParsedTurn>{second};
    memo.forget();
    const auto after = aggregate(in, memo);
    EXPECT_EQ(after, aggregate(in));
    // At this `now` both old turns would be in the window, so a stale memo would give 2.
    EXPECT_EQ(after.last30DaysRequests, 1);
}

TEST(UsageAggregation, InsightsPresence)
{
    // Only counts that do not make insights: a context size alone, or an
    // all-time request count of turns without tokens.
    auto bare = input(LLMProviderKind::codex, {turn("2026-12-14T10:00:00Z", "gpt-5", 0)});
    bare.peakContextTokens = 1000;
    const auto s = aggregate(bare);
    // One request makes the reading active, even without tokens.
    EXPECT_EQ(s.status, ProviderStatus::active);
    EXPECT_FALSE(s.insights);

    auto plan = input(LLMProviderKind::codex, {});
    // A plan type alone, or below a list of models alone, is enough for insights without any turn.
    plan.planType = "plus";
    ASSERT_TRUE(aggregate(plan).insights);
    EXPECT_EQ(aggregate(plan).insights->planType, "plus");

    auto models = input(LLMProviderKind::gemini, {});
    models.availableModels = {"gemini-2.5-pro"};
    ASSERT_TRUE(aggregate(models).insights);

    auto cached = input(LLMProviderKind::claude, {turn("2026-12-14T10:00:00Z", "claude-opus-4", 0, 2'000'000)});
    // Two million cached tokens at 1.50 instead of the 15.00 input price save 2 × 13.50 = 27.00.
    EXPECT_DOUBLE_EQ(*aggregate(cached).insights->estimatedCacheSavingsUSD, 27.0);
}

TEST(UsageAggregation, HugeCountsSaturate)
{
    const auto max = std::numeric_limits<std::int64_t>::max();
    // Adding these counts as plain signed integers would overflow, which is undefined behaviour.
    // The sums must stop at the largest value instead, for the day, the window, the model and all
    // time.
    const auto s = aggregate(input(LLMProviderKind::codex, {turn("2026-12-15T01:00:00Z", "gpt-5", max, max),
                                                            turn("2026-12-15T02:00:00Z", "gpt-5", max)}));
    EXPECT_EQ(s.todayTokens, max);
    EXPECT_EQ(s.last30DaysTokens, max);
    EXPECT_EQ(s.topModels[0].inputTokens, max);
    EXPECT_EQ(s.insights->allTimeTokens, max);
    EXPECT_TRUE(std::isfinite(*s.todayCostUSD));
}

}  // namespace
}  // namespace tallyglass
