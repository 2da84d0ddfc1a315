/*
 * Builds, adjusts and stores the reading taken of one provider at one moment. A snapshot can start
 * from empty() with little more than its identity and status; insights and quota pace are then
 * attached through methods that return changed copies and leave the original as it was. Decoding
 * insists on the few fields that identify a reading and tolerates the absence of the rest, with
 * absent figures becoming an empty optional, an empty list, zero or, for the estimate flag, true.
 * The nested records are read and written by their own JSON functions.
 */
#include "core/providers/ProviderUsageSnapshot.hpp"

#include <cmath>

#include "core/model/Json.hpp"

namespace tallyglass {

namespace {

// Missing or null reads as an empty list; a present list is still strict.
template <typename T> std::vector<T> optionalList(const Json& j, std::string_view key)
{
    // The optional tells a missing key from a present list, but the caller no longer can: both an
    // absent list and a stored empty one come back empty.
    auto list = json::optional<std::vector<T>>(j, key);
    return list ? std::move(*list) : std::vector<T>{};
}

}  // namespace

// Both pace fields are replaced together, so passing nullopt clears an earlier value and does not
// keep it. The other metrics are carried over unchanged.
ProviderInsightMetrics ProviderInsightMetrics::withQuotaPace(std::optional<double> burnPercentPerHour,
                                                             std::optional<bool> projectedExhaustionBeforeReset) const
{
    ProviderInsightMetrics copy = *this;
    // Infinity and NaN, such as a rate divided by zero elapsed time would give, are dropped here
    // because JSON has no number for them. The projection on the next line is stored regardless of
    // this check.
    copy.quotaBurnPercentPerHour =
        burnPercentPerHour && std::isfinite(*burnPercentPerHour) ? burnPercentPerHour : std::nullopt;
    copy.quotaProjectedExhaustionBeforeReset = projectedExhaustionBeforeReset;
    return copy;
}

// Sets only what is passed in, plus the estimate flag; everything else keeps its member default.
// There is no parameter for errorMessage, so a caller building an error reading that needs one has
// to set it on the result.
ProviderUsageSnapshot ProviderUsageSnapshot::empty(LLMProviderKind provider, Instant capturedAt, ProviderStatus status,
                                                   std::string sourceSummary, std::optional<std::string> statusMessage,
                                                   std::optional<Instant> lastActivityAt)
{
    ProviderUsageSnapshot s;
    s.provider = provider;
    s.capturedAt = capturedAt;
    s.status = status;
    s.sourceSummary = std::move(sourceSummary);
    // Agrees with the value from_json assumes when the flag is missing, so an empty snapshot and a
    // sparse stored one read alike.
    s.isCostEstimated = true;
    s.lastActivityAt = lastActivityAt;
    s.statusMessage = std::move(statusMessage);
    return s;
}

// Swaps the insights as a whole and merges nothing: metrics missing from the new value are lost,
// and nullopt removes the insights. To change only the pace, take the existing insights through
// withQuotaPace first and pass the result here.
ProviderUsageSnapshot ProviderUsageSnapshot::withInsights(std::optional<ProviderInsightMetrics> newInsights) const
{
    ProviderUsageSnapshot copy = *this;
    copy.insights = std::move(newInsights);
    return copy;
}

// True only for an error that brought no quota, balance or 30-day tokens with it. The balance is
// tested for presence, not size, so an error with a balance of 0.0 still carries data and gives
// false. Costs, request counts, insights and the shorter token periods are not consulted.
bool ProviderUsageSnapshot::isFailureOnly() const
{
    return status == ProviderStatus::error && !primaryRateWindow && !secondaryRateWindow &&
           additionalRateWindows.empty() && !balanceUSD && last30DaysTokens < 1;
}

// A new metric needs a line here and its counterpart in from_json; with only one of them it is
// silently lost between writing and reading.
void to_json(Json& j, const ProviderInsightMetrics& v)
{
    j = Json::object();
    json::put(j, "planType", v.planType);
    json::put(j, "spendControlReached", v.spendControlReached);
    json::put(j, "cacheHitRatio", v.cacheHitRatio);
    json::put(j, "estimatedCacheSavingsUSD", v.estimatedCacheSavingsUSD);
    json::put(j, "reasoningTokenShare", v.reasoningTokenShare);
    json::put(j, "peakContextUtilization", v.peakContextUtilization);
    json::put(j, "peakContextTokens", v.peakContextTokens);
    json::put(j, "modelContextWindow", v.modelContextWindow);
    json::put(j, "sessionCount", v.sessionCount);
    json::put(j, "toolCallCount", v.toolCallCount);
    json::put(j, "medianTurnLatencyMs", v.medianTurnLatencyMs);
    json::put(j, "averageThinkingMs", v.averageThinkingMs);
    json::put(j, "subagentTokenShare", v.subagentTokenShare);
    json::put(j, "allTimeTokens", v.allTimeTokens);
    json::put(j, "allTimeRequests", v.allTimeRequests);
    // The entries of this list and the next are encoded by the to_json functions of their own
    // types, found through the argument's namespace.
    json::put(j, "topProjects", v.topProjects);
    json::put(j, "effortBreakdown", v.effortBreakdown);
    json::put(j, "availableModels", v.availableModels);
    json::put(j, "toppedUpBalance", v.toppedUpBalance);
    json::put(j, "grantedBalance", v.grantedBalance);
    json::put(j, "dailySpendFromHistoryUSD", v.dailySpendFromHistoryUSD);
    json::put(j, "last7DaysSpendFromHistoryUSD", v.last7DaysSpendFromHistoryUSD);
    json::put(j, "estimatedRunwayDays", v.estimatedRunwayDays);
    json::put(j, "quotaBurnPercentPerHour", v.quotaBurnPercentPerHour);
    json::put(j, "quotaProjectedExhaustionBeforeReset", v.quotaProjectedExhaustionBeforeReset);
}

// No metric is required, so an empty object decodes to insights with nothing known. Each field is
// assigned whether or not its key is there, so values `v` held before do not linger.
void from_json(const Json& j, ProviderInsightMetrics& v)
{
    v.planType = json::optional<std::string>(j, "planType");
    v.spendControlReached = json::optional<bool>(j, "spendControlReached");
    v.cacheHitRatio = json::optional<double>(j, "cacheHitRatio");
    v.estimatedCacheSavingsUSD = json::optional<double>(j, "estimatedCacheSavingsUSD");
    v.reasoningTokenShare = json::optional<double>(j, "reasoningTokenShare");
    v.peakContextUtilization = json::optional<double>(j, "peakContextUtilization");
    v.peakContextTokens = json::optional<std::int64_t>(j, "peakContextTokens");
    v.modelContextWindow = json::optional<std::int64_t>(j, "modelContextWindow");
    v.sessionCount = json::optional<std::int64_t>(j, "sessionCount");
    v.toolCallCount = json::optional<std::int64_t>(j, "toolCallCount");
    v.medianTurnLatencyMs = json::optional<std::int64_t>(j, "medianTurnLatencyMs");
    v.averageThinkingMs = json::optional<std::int64_t>(j, "averageThinkingMs");
    v.subagentTokenShare = json::optional<double>(j, "subagentTokenShare");
    v.allTimeTokens = json::optional<std::int64_t>(j, "allTimeTokens");
    v.allTimeRequests = json::optional<std::int64_t>(j, "allTimeRequests");
    // The three lists have no "unknown" state, unlike the optional numbers around them: absent
    // simply means no entries.
    v.topProjects = optionalList<ProviderProjectBreakdown>(j, "topProjects");
    v.effortBreakdown = optionalList<ProviderEffortBreakdown>(j, "effortBreakdown");
    v.availableModels = optionalList<std::string>(j, "availableModels");
    v.toppedUpBalance = json::optional<double>(j, "toppedUpBalance");
    v.grantedBalance = json::optional<double>(j, "grantedBalance");
    v.dailySpendFromHistoryUSD = json::optional<double>(j, "dailySpendFromHistoryUSD");
    v.last7DaysSpendFromHistoryUSD = json::optional<double>(j, "last7DaysSpendFromHistoryUSD");
    v.estimatedRunwayDays = json::optional<double>(j, "estimatedRunwayDays");
    v.quotaBurnPercentPerHour = json::optional<double>(j, "quotaBurnPercentPerHour");
    v.quotaProjectedExhaustionBeforeReset = json::optional<bool>(j, "quotaProjectedExhaustionBeforeReset");
}

// The rate windows, trend, models and insights nest as values inside this object, so a change to
// one of their formats changes the stored snapshot as well.
void to_json(Json& j, const ProviderUsageSnapshot& v)
{
    j = Json::object();
    json::put(j, "provider", v.provider);
    json::put(j, "capturedAt", v.capturedAt);
    json::put(j, "status", v.status);
    json::put(j, "sourceSummary", v.sourceSummary);
    json::put(j, "primaryRateWindow", v.primaryRateWindow);
    json::put(j, "secondaryRateWindow", v.secondaryRateWindow);
    json::put(j, "additionalRateWindows", v.additionalRateWindows);
    json::put(j, "balanceUSD", v.balanceUSD);
    json::put(j, "balanceCurrencyCode", v.balanceCurrencyCode);
    json::put(j, "balanceDetail", v.balanceDetail);
    json::put(j, "isBalanceAvailable", v.isBalanceAvailable);
    json::put(j, "todayTokens", v.todayTokens);
    json::put(j, "last7DaysTokens", v.last7DaysTokens);
    json::put(j, "last30DaysTokens", v.last30DaysTokens);
    json::put(j, "todayRequests", v.todayRequests);
    json::put(j, "last30DaysRequests", v.last30DaysRequests);
    json::put(j, "todayCostUSD", v.todayCostUSD);
    json::put(j, "last7DaysCostUSD", v.last7DaysCostUSD);
    json::put(j, "last30DaysCostUSD", v.last30DaysCostUSD);
    json::put(j, "isCostEstimated", v.isCostEstimated);
    json::put(j, "trend", v.trend);
    json::put(j, "topModels", v.topModels);
    json::put(j, "lastActivityAt", v.lastActivityAt);
    json::put(j, "statusMessage", v.statusMessage);
    json::put(j, "errorMessage", v.errorMessage);
    json::put(j, "insights", v.insights);
}

void from_json(const Json& j, ProviderUsageSnapshot& v)
{
    // These four are required because a reading means little without its provider, time, status
    // and source, and no default could stand in for them.
    v.provider = json::required<LLMProviderKind>(j, "provider");
    v.capturedAt = json::required<Instant>(j, "capturedAt");
    v.status = json::required<ProviderStatus>(j, "status");
    v.sourceSummary = json::required<std::string>(j, "sourceSummary");
    // An absent window stays empty and is not turned into one with 0 percent used, which would
    // look like an untouched quota. A present one is read strictly by its own from_json.
    v.primaryRateWindow = json::optional<ProviderRateWindow>(j, "primaryRateWindow");
    v.secondaryRateWindow = json::optional<ProviderRateWindow>(j, "secondaryRateWindow");
    v.additionalRateWindows = optionalList<ProviderRateWindow>(j, "additionalRateWindows");
    v.balanceUSD = json::optional<double>(j, "balanceUSD");
    v.balanceCurrencyCode = json::optional<std::string>(j, "balanceCurrencyCode");
    v.balanceDetail = json::optional<std::string>(j, "balanceDetail");
    v.isBalanceAvailable = json::optional<bool>(j, "isBalanceAvailable");
    // The counts are plain integers, so absent and zero become the same after decoding.
    // isFailureOnly relies on this for the 30-day count: a missing one reads as no tokens.
    v.todayTokens = json::optional<std::int64_t>(j, "todayTokens").value_or(0);
    v.last7DaysTokens = json::optional<std::int64_t>(j, "last7DaysTokens").value_or(0);
    v.last30DaysTokens = json::optional<std::int64_t>(j, "last30DaysTokens").value_or(0);
    v.todayRequests = json::optional<std::int64_t>(j, "todayRequests").value_or(0);
    v.last30DaysRequests = json::optional<std::int64_t>(j, "last30DaysRequests").value_or(0);
    // Costs stay optional, unlike the counts above, so that a missing price is not shown as a cost
    // of zero.
    v.todayCostUSD = json::optional<double>(j, "todayCostUSD");
    v.last7DaysCostUSD = json::optional<double>(j, "last7DaysCostUSD");
    v.last30DaysCostUSD = json::optional<double>(j, "last30DaysCostUSD");
    // A missing flag reads as estimated, the cautious choice: costs of unknown origin are not
    // passed off as exact.
    v.isCostEstimated = json::optional<bool>(j, "isCostEstimated").value_or(true);
    v.trend = optionalList<ProviderDailyPoint>(j, "trend");
    v.topModels = optionalList<ProviderModelBreakdown>(j, "topModels");
    v.lastActivityAt = json::optional<Instant>(j, "lastActivityAt");
    v.statusMessage = json::optional<std::string>(j, "statusMessage");
    v.errorMessage = json::optional<std::string>(j, "errorMessage");
    // Absent insights stay absent, which differs from a present but empty object: that one yields
    // insights whose fields are all unset.
    v.insights = json::optional<ProviderInsightMetrics>(j, "insights");
}

}  // namespace tallyglass
