#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/providers/ProviderModels.hpp"

namespace tallyglass {

// One model's reference list prices, USD per million tokens.
struct ProviderReferenceRates {
    double inputPerMillion = 0;
    double cachedInputPerMillion = 0;
    double outputPerMillion = 0;

    // Negative counts count as zero; reasoning is billed as output.
    [[nodiscard]] double costUSD(std::int64_t inputTokens, std::int64_t cachedInputTokens, std::int64_t outputTokens,
                                 std::int64_t reasoningTokens) const;
    // What cached input saved against the full input price; absent for no
    // cached tokens.
    [[nodiscard]] std::optional<double> cacheSavingsUSD(std::int64_t cachedInputTokens) const;
};

// Reference list prices of the local tools' models, turning token counts into
// estimated US-dollar costs. The tools report tokens, never prices.
struct ProviderPricingReference {
    ProviderPricingReference() = delete;

    // The prices a model name maps to, whatever its case. Every provider has a
    // fallback price.
    [[nodiscard]] static ProviderReferenceRates referenceRates(LLMProviderKind provider, std::string_view model);

    // Always present: every provider has a fallback price. Negative counts
    // count as zero.
    [[nodiscard]] static std::optional<double> estimateCostUSD(LLMProviderKind provider, std::string_view model,
                                                               std::int64_t inputTokens, std::int64_t cachedInputTokens,
                                                               std::int64_t outputTokens, std::int64_t reasoningTokens);

    // What cached input saved against the full input price; absent for no
    // cached tokens.
    [[nodiscard]] static std::optional<double> estimateCacheSavingsUSD(LLMProviderKind provider, std::string_view model,
                                                                       std::int64_t cachedInputTokens);
};

}  // namespace tallyglass
