#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Dates.hpp"
#include "core/providers/ProviderModels.hpp"

namespace tallyglass {

// Deeper metrics of one provider reading; every scalar is absent when the
// source gives nothing.
struct ProviderInsightMetrics {
    std::optional<std::string> planType;
    std::optional<bool> spendControlReached;
    std::optional<double> cacheHitRatio;
    std::optional<double> estimatedCacheSavingsUSD;
    std::optional<double> reasoningTokenShare;
    std::optional<double> peakContextUtilization;
    std::optional<std::int64_t> peakContextTokens;
    std::optional<std::int64_t> modelContextWindow;
    std::optional<std::int64_t> sessionCount;
    std::optional<std::int64_t> toolCallCount;
    std::optional<std::int64_t> medianTurnLatencyMs;
    std::optional<std::int64_t> averageThinkingMs;
    std::optional<double> subagentTokenShare;
    std::optional<std::int64_t> allTimeTokens;
    std::optional<std::int64_t> allTimeRequests;
    std::vector<ProviderProjectBreakdown> topProjects;
    std::vector<ProviderEffortBreakdown> effortBreakdown;
    std::vector<std::string> availableModels;
    std::optional<double> toppedUpBalance;
    std::optional<double> grantedBalance;
    std::optional<double> dailySpendFromHistoryUSD;
    std::optional<double> last7DaysSpendFromHistoryUSD;
    std::optional<double> estimatedRunwayDays;
    std::optional<double> quotaBurnPercentPerHour;
    std::optional<bool> quotaProjectedExhaustionBeforeReset;

    // A copy with the two quota-pace fields replaced. A burn that is not a
    // finite number is stored as absent.
    [[nodiscard]] ProviderInsightMetrics withQuotaPace(std::optional<double> burnPercentPerHour,
                                                       std::optional<bool> projectedExhaustionBeforeReset) const;

    friend bool operator==(const ProviderInsightMetrics&, const ProviderInsightMetrics&) = default;
};

// One reading of one provider.
struct ProviderUsageSnapshot {
    LLMProviderKind provider = LLMProviderKind::codex;
    Instant capturedAt{};
    ProviderStatus status = ProviderStatus::notDetected;
    std::string sourceSummary;
    std::optional<ProviderRateWindow> primaryRateWindow;
    std::optional<ProviderRateWindow> secondaryRateWindow;
    std::vector<ProviderRateWindow> additionalRateWindows;
    std::optional<double> balanceUSD;  // in the currency of balanceCurrencyCode
    std::optional<std::string> balanceCurrencyCode;
    std::optional<std::string> balanceDetail;
    std::optional<bool> isBalanceAvailable;
    std::int64_t todayTokens = 0;
    std::int64_t last7DaysTokens = 0;
    std::int64_t last30DaysTokens = 0;
    std::int64_t todayRequests = 0;
    std::int64_t last30DaysRequests = 0;
    std::optional<double> todayCostUSD;
    std::optional<double> last7DaysCostUSD;
    std::optional<double> last30DaysCostUSD;
    bool isCostEstimated = true;
    std::vector<ProviderDailyPoint> trend;
    std::vector<ProviderModelBreakdown> topModels;
    std::optional<Instant> lastActivityAt;
    std::optional<std::string> statusMessage;
    std::optional<std::string> errorMessage;
    std::optional<ProviderInsightMetrics> insights;

    [[nodiscard]] LLMProviderKind id() const { return provider; }

    // The snapshot a reader returns when it has nothing to aggregate: no
    // windows, no balance, zero counts, no costs, empty trend and models.
    [[nodiscard]] static ProviderUsageSnapshot empty(LLMProviderKind provider, Instant capturedAt,
                                                     ProviderStatus status, std::string sourceSummary,
                                                     std::optional<std::string> statusMessage,
                                                     std::optional<Instant> lastActivityAt);

    [[nodiscard]] ProviderUsageSnapshot withInsights(std::optional<ProviderInsightMetrics> newInsights) const;

    // A failed reading without a rate window, a balance or tokens in the last
    // 30 days: all it shows is its failure, so its capture time dates no data.
    [[nodiscard]] bool isFailureOnly() const;

    friend bool operator==(const ProviderUsageSnapshot&, const ProviderUsageSnapshot&) = default;
};

// Stored snapshots decode leniently: beyond provider, capturedAt, status and
// sourceSummary, a missing or null key takes its default. A present key of the
// wrong type still fails the whole snapshot.
void to_json(nlohmann::json& j, const ProviderInsightMetrics& v);
void from_json(const nlohmann::json& j, ProviderInsightMetrics& v);
void to_json(nlohmann::json& j, const ProviderUsageSnapshot& v);
void from_json(const nlohmann::json& j, ProviderUsageSnapshot& v);

}  // namespace tallyglass
