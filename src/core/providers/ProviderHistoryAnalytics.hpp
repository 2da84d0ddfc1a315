#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Dates.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/providers/ProviderModels.hpp"

namespace tallyglass {

// One DeepSeek balance reading, in the balance's own currency.
struct DeepSeekBalanceSample {
    Instant capturedAt{};
    std::string currency;
    double totalBalance = 0;
    double toppedUpBalance = 0;
    double grantedBalance = 0;

    [[nodiscard]] Instant id() const { return capturedAt; }

    friend bool operator==(const DeepSeekBalanceSample&, const DeepSeekBalanceSample&) = default;
};

// One reading of a provider's quota window.
struct ProviderQuotaSample {
    Instant capturedAt{};
    LLMProviderKind provider = LLMProviderKind::codex;
    std::string windowLabel;
    double remainingPercent = 0;
    std::optional<Instant> resetsAt;

    // "<provider>-<label>-<seconds since 1970>", the seconds always with a
    // decimal point ("gemini-Pro-1765000000.0").
    [[nodiscard]] std::string id() const;

    friend bool operator==(const ProviderQuotaSample&, const ProviderQuotaSample&) = default;
};

struct QuotaPaceSummary {
    std::string windowLabel;
    double burnPercentPerHour = 0;  // never negative
    bool projectedExhaustionBeforeReset = false;
    std::optional<double> projectedHoursToZero;

    friend bool operator==(const QuotaPaceSummary&, const QuotaPaceSummary&) = default;
};

// Amounts in the currency of the samples summarised.
struct DeepSeekHistorySummary {
    double todaySpend = 0;
    double last7DaysSpend = 0;
    std::optional<double> estimatedRunwayDays;

    friend bool operator==(const DeepSeekHistorySummary&, const DeepSeekHistorySummary&) = default;
};

struct DeepSeekOffPeakStatus {
    bool isActive = false;
    std::string label;
    std::string detail;

    friend bool operator==(const DeepSeekOffPeakStatus&, const DeepSeekOffPeakStatus&) = default;
};

// Pure functions over the recorded history; the caller passes "now".
struct ProviderHistoryAnalytics {
    ProviderHistoryAnalytics() = delete;

    // Burn rate of one rate window from the samples that belong to its current
    // period; absent with fewer than two samples or under a minute of history.
    [[nodiscard]] static std::optional<QuotaPaceSummary>
    summarizeQuotaPace(const std::vector<ProviderQuotaSample>& samples, std::string_view windowLabel,
                       const ProviderRateWindow& currentWindow, Instant now);

    // Spend from balance drops (top-ups add nothing) and a runway estimate.
    [[nodiscard]] static DeepSeekHistorySummary
    summarizeDeepSeekHistory(const std::vector<DeepSeekBalanceSample>& samples, std::string_view currency, Instant now);

    // Off-peak pricing runs 16:30 to 00:30 UTC.
    [[nodiscard]] static DeepSeekOffPeakStatus deepSeekOffPeakStatus(Instant now,
                                                                     const Locale& locale = Locale::current());
};

void to_json(nlohmann::json& j, const DeepSeekBalanceSample& v);
void from_json(const nlohmann::json& j, DeepSeekBalanceSample& v);
void to_json(nlohmann::json& j, const ProviderQuotaSample& v);
void from_json(const nlohmann::json& j, ProviderQuotaSample& v);

}  // namespace tallyglass
