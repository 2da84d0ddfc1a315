#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Dates.hpp"
#include "core/model/Numbers.hpp"
#include "core/providers/ModelBrand.hpp"

namespace tallyglass {

// The monitored providers. The declaration order is the display and refresh
// order everywhere.
enum class LLMProviderKind {
    codex,
    claude,
    gemini,
    deepseek,
};

inline constexpr std::array<LLMProviderKind, 4> allProviderKinds{
    LLMProviderKind::codex,
    LLMProviderKind::claude,
    LLMProviderKind::gemini,
    LLMProviderKind::deepseek,
};

[[nodiscard]] std::string_view rawValue(LLMProviderKind kind);
[[nodiscard]] std::optional<LLMProviderKind> providerKindFromRaw(std::string_view raw);
[[nodiscard]] std::string_view displayName(LLMProviderKind kind);
[[nodiscard]] std::string_view subtitle(LLMProviderKind kind);
[[nodiscard]] std::string_view symbolName(LLMProviderKind kind);
[[nodiscard]] std::string_view dataSourceHint(LLMProviderKind kind);
// Where a provider's data comes from, as it stands: DeepSeek asks for a key
// only while none is stored, and with one names the API it reads.
[[nodiscard]] std::string_view dataSourceHint(LLMProviderKind kind, bool hasStoredDeepSeekKey);
[[nodiscard]] ModelBrand brand(LLMProviderKind kind);

// State of one provider reading.
enum class ProviderStatus {
    active,
    detectedNoUsage,
    apiKeyRequired,
    error,
    notDetected,
};

[[nodiscard]] std::string_view rawValue(ProviderStatus status);
[[nodiscard]] std::optional<ProviderStatus> providerStatusFromRaw(std::string_view raw);

template <typename E> struct EnumRaw;

template <> struct EnumRaw<LLMProviderKind> {
    static std::optional<LLMProviderKind> fromRaw(std::string_view raw) { return providerKindFromRaw(raw); }
    static std::string_view toRaw(LLMProviderKind v) { return rawValue(v); }
};

template <> struct EnumRaw<ProviderStatus> {
    static std::optional<ProviderStatus> fromRaw(std::string_view raw) { return providerStatusFromRaw(raw); }
    static std::string_view toRaw(ProviderStatus v) { return rawValue(v); }
};

// What detection found for one provider.
struct ProviderDetectionResult {
    LLMProviderKind provider = LLMProviderKind::codex;
    bool isDetected = false;
    std::vector<std::string> detectedSources;
    bool hasLocalUsageLogs = false;

    friend bool operator==(const ProviderDetectionResult&, const ProviderDetectionResult&) = default;
};

// One usage-limit window.
struct ProviderRateWindow {
    std::string label;
    double usedPercent = 0;
    std::int64_t windowMinutes = 0;
    std::optional<Instant> resetsAt;

    ProviderRateWindow() = default;
    // Clamps `usedPercent` into 0...100; NaN reads as fully used.
    ProviderRateWindow(std::string label, double usedPercent, std::int64_t windowMinutes,
                       std::optional<Instant> resetsAt);

    [[nodiscard]] std::string id() const;
    [[nodiscard]] double remainingPercent() const;
    // Its reset is not a whole second ahead of `now`: the used share belongs to
    // a period that is over and says nothing of the one running now. A window
    // without a reset time never ends.
    [[nodiscard]] bool hasEnded(Instant now) const;

    friend bool operator==(const ProviderRateWindow&, const ProviderRateWindow&) = default;
};

// One UTC day of a provider's usage.
struct ProviderDailyPoint {
    std::string id;  // "yyyy-MM-dd"
    Instant date{};
    std::int64_t inputTokens = 0;
    std::int64_t cachedInputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t reasoningTokens = 0;
    std::int64_t requests = 0;
    std::optional<double> estimatedCostUSD;

    [[nodiscard]] std::int64_t totalTokens() const;

    friend bool operator==(const ProviderDailyPoint&, const ProviderDailyPoint&) = default;
};

struct ProviderModelBreakdown {
    std::string model;
    std::int64_t requests = 0;
    std::int64_t inputTokens = 0;
    std::int64_t cachedInputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t reasoningTokens = 0;
    std::optional<double> estimatedCostUSD;

    [[nodiscard]] const std::string& id() const { return model; }
    [[nodiscard]] std::int64_t totalTokens() const;

    friend bool operator==(const ProviderModelBreakdown&, const ProviderModelBreakdown&) = default;
};

// Usage of one workspace folder, named by its folder name only.
struct ProviderProjectBreakdown {
    std::string projectName;
    std::int64_t requests = 0;
    std::int64_t sessions = 0;
    std::int64_t totalTokens = 0;
    std::optional<double> estimatedCostUSD;

    [[nodiscard]] const std::string& id() const { return projectName; }

    friend bool operator==(const ProviderProjectBreakdown&, const ProviderProjectBreakdown&) = default;
};

struct ProviderEffortBreakdown {
    std::string effort;
    std::int64_t requests = 0;
    std::int64_t tokens = 0;

    [[nodiscard]] const std::string& id() const { return effort; }

    friend bool operator==(const ProviderEffortBreakdown&, const ProviderEffortBreakdown&) = default;
};

// Sum of four token counts that saturates instead of overflowing.
[[nodiscard]] inline std::int64_t sumTokens(std::int64_t input, std::int64_t cachedInput, std::int64_t output,
                                            std::int64_t reasoning)
{
    return saturatingAdd(saturatingAdd(saturatingAdd(input, cachedInput), output), reasoning);
}

void to_json(nlohmann::json& j, const ProviderDetectionResult& v);
void from_json(const nlohmann::json& j, ProviderDetectionResult& v);
void to_json(nlohmann::json& j, const ProviderRateWindow& v);
void from_json(const nlohmann::json& j, ProviderRateWindow& v);
void to_json(nlohmann::json& j, const ProviderDailyPoint& v);
void from_json(const nlohmann::json& j, ProviderDailyPoint& v);
void to_json(nlohmann::json& j, const ProviderModelBreakdown& v);
void from_json(const nlohmann::json& j, ProviderModelBreakdown& v);
void to_json(nlohmann::json& j, const ProviderProjectBreakdown& v);
void from_json(const nlohmann::json& j, ProviderProjectBreakdown& v);
void to_json(nlohmann::json& j, const ProviderEffortBreakdown& v);
void from_json(const nlohmann::json& j, ProviderEffortBreakdown& v);

}  // namespace tallyglass
