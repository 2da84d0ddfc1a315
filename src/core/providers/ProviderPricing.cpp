#include "core/providers/ProviderPricing.hpp"

#include <algorithm>
#include <string>

#include "core/model/Numbers.hpp"
#include "core/model/TextNormalization.hpp"

namespace tallyglass {

namespace {

// USD per million tokens.
struct Rates {
    double inputPerMillion;
    double cachedInputPerMillion;
    double outputPerMillion;
};

bool contains(std::string_view text, std::string_view needle)
{
    return text.find(needle) != std::string_view::npos;
}

Rates referenceRates(LLMProviderKind provider, std::string_view model)
{
    switch (provider) {
    case LLMProviderKind::codex:
        if (contains(model, "o3") && !contains(model, "mini")) {
            return {2.00, 0.50, 8.00};
        }
        if (contains(model, "o4-mini") || contains(model, "mini")) {
            return {1.10, 0.275, 4.40};
        }
        if (contains(model, "gpt-4o")) {
            return {2.50, 1.25, 10.00};
        }
        if (contains(model, "gpt-4.1")) {
            return {2.00, 0.50, 8.00};
        }
        return {1.25, 0.125, 10.00};
    case LLMProviderKind::claude:
        if (contains(model, "opus")) {
            return {15.00, 1.50, 75.00};
        }
        if (contains(model, "haiku")) {
            return {0.80, 0.08, 4.00};
        }
        return {3.00, 0.30, 15.00};
    case LLMProviderKind::gemini:
        if (contains(model, "flash")) {
            return {0.30, 0.075, 2.50};
        }
        return {1.25, 0.31, 10.00};
    case LLMProviderKind::deepseek:
        if (contains(model, "reasoner") || contains(model, "r1")) {
            return {0.55, 0.14, 2.19};
        }
        return {0.27, 0.07, 1.10};
    }
    return {0, 0, 0};
}

double perMillion(std::int64_t count, double price)
{
    return static_cast<double>(std::max<std::int64_t>(count, 0)) / 1'000'000.0 * price;
}

}  // namespace

std::optional<double> ProviderPricingReference::estimateCostUSD(LLMProviderKind provider, std::string_view model,
                                                                std::int64_t inputTokens,
                                                                std::int64_t cachedInputTokens,
                                                                std::int64_t outputTokens, std::int64_t reasoningTokens)
{
    const Rates rates = referenceRates(provider, lowercased(model));
    const std::int64_t completion = saturatingAdd(outputTokens, reasoningTokens);
    const double input = perMillion(inputTokens, rates.inputPerMillion);
    const double cached = perMillion(cachedInputTokens, rates.cachedInputPerMillion);
    const double output = perMillion(completion, rates.outputPerMillion);
    return input + cached + output;
}

std::optional<double> ProviderPricingReference::estimateCacheSavingsUSD(LLMProviderKind provider,
                                                                        std::string_view model,
                                                                        std::int64_t cachedInputTokens)
{
    if (cachedInputTokens <= 0) {
        return std::nullopt;
    }
    const Rates rates = referenceRates(provider, lowercased(model));
    return perMillion(cachedInputTokens, std::max(rates.inputPerMillion - rates.cachedInputPerMillion, 0.0));
}

}  // namespace tallyglass
