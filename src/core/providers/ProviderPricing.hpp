#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/providers/ProviderModels.hpp"

namespace tallyglass {

// Reference list prices of the local tools' models, turning token counts into
// estimated US-dollar costs. The tools report tokens, never prices.
struct ProviderPricingReference {
    ProviderPricingReference() = delete;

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
