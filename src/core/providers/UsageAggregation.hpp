#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/Dates.hpp"
#include "core/providers/ParsedTurn.hpp"
#include "core/providers/TurnStore.hpp"
#include "core/providers/ProviderModels.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"

namespace tallyglass {

// Everything a log reader learned, handed to `aggregate` in one piece.
struct UsageAggregationInput {
    LLMProviderKind provider = LLMProviderKind::codex;
    ProviderDetectionResult detection;
    TurnList turns;  // any order, any age
    std::optional<ProviderRateWindow> primaryRateWindow;
    std::optional<ProviderRateWindow> secondaryRateWindow;
    std::vector<ProviderRateWindow> additionalRateWindows;
    std::optional<double> balanceUSD;
    std::optional<std::string> planType;
    std::optional<bool> spendControlReached;
    std::optional<std::int64_t> peakContextTokens;
    std::optional<std::int64_t> modelContextWindow;
    std::optional<std::int64_t> toolCallCount;
    std::optional<std::int64_t> medianTurnLatencyMs;
    std::vector<std::string> availableModels;
    std::optional<Instant> lastActivityAt;  // used only when there are no turns
    Instant now{};
};

// Turns parsed model calls into a provider snapshot: a 30-day UTC trend, the
// today / 7-day / 30-day totals, reference-price costs, top models, projects,
// efforts, status, message and insights. Pure: reads no clock, no files.
[[nodiscard]] ProviderUsageSnapshot aggregate(const UsageAggregationInput& input);

struct TurnAggregates;

// What an aggregation read from the turns, kept while they and the UTC day of
// `now` stay the same: a rescan that found nothing new then redoes only what
// the other inputs change. Whoever replaces the turns calls forget().
class AggregationMemo {
public:
    void forget() { m_kept.reset(); }

private:
    friend ProviderUsageSnapshot aggregate(const UsageAggregationInput&, AggregationMemo&);
    std::shared_ptr<const TurnAggregates> m_kept;
    LLMProviderKind m_provider = LLMProviderKind::codex;
};

// The same, reusing what `memo` kept from the same turns on the same day.
[[nodiscard]] ProviderUsageSnapshot aggregate(const UsageAggregationInput& input, AggregationMemo& memo);

}  // namespace tallyglass
