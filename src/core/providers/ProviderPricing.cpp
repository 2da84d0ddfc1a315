/*
 * Estimates US-dollar costs and cache savings from token counts. A call lowercases the model name,
 * picks a price row by provider and by substrings of the name, then multiplies each kind of token
 * by its price per million. Nothing is stored between calls, and the row is looked up anew each
 * time.
 */
#include "core/providers/ProviderPricing.hpp"

#include <algorithm>
#include <string>

#include "core/model/Numbers.hpp"
#include "core/model/TextNormalization.hpp"

namespace tallyglass {

namespace {

bool contains(std::string_view text, std::string_view needle)
{
    return text.find(needle) != std::string_view::npos;
}

// Expects a name already in lower case, as the needles are. The first match wins, so the order of
// the tests is part of the table. Each row reads input, cached input, output.
ProviderReferenceRates ratesOfLowercased(LLMProviderKind provider, std::string_view model)
{
    switch (provider) {
    case LLMProviderKind::codex:
        // "o3-mini" contains "o3" too; the second condition passes it on to the mini row below, at
        // 1.10 for input in place of 2.00.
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
        // Any other name under this provider, an empty one included, gets this row; the last
        // return of each case below works the same way.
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

// At 2.00, 0.50 and 8.00, a million input, 500,000 cached, 100,000 output and 25,000 reasoning
// tokens cost 2.00 + 0.25 + 1.00 = 3.25. Cached tokens are charged beside inputTokens, which
// therefore must not include them.
double ProviderReferenceRates::costUSD(std::int64_t inputTokens, std::int64_t cachedInputTokens,
                                       std::int64_t outputTokens, std::int64_t reasoningTokens) const
{
    // Saturates because a sum wrapped to a negative number would be priced as zero by perMillion.
    const std::int64_t completion = saturatingAdd(outputTokens, reasoningTokens);
    const double input = perMillion(inputTokens, inputPerMillion);
    const double cached = perMillion(cachedInputTokens, cachedInputPerMillion);
    const double output = perMillion(completion, outputPerMillion);
    return input + cached + output;
}

std::optional<double> ProviderReferenceRates::cacheSavingsUSD(std::int64_t cachedInputTokens) const
{
    if (cachedInputTokens <= 0) {
        return std::nullopt;
    }
    // A million cached tokens at 2.00 against 0.50 save 1.50. The floor at zero keeps a row whose
    // cached price is the higher one from reporting a negative saving.
    return perMillion(cachedInputTokens, std::max(inputPerMillion - cachedInputPerMillion, 0.0));
}

ProviderReferenceRates ProviderPricingReference::referenceRates(LLMProviderKind provider, std::string_view model)
{
    // The lowercase text is needed only during this call; the returned rates are plain numbers and
    // keep no view of it.
    return ratesOfLowercased(provider, lowercased(model));
}

std::optional<double> ProviderPricingReference::estimateCostUSD(LLMProviderKind provider, std::string_view model,
                                                                std::int64_t inputTokens,
                                                                std::int64_t cachedInputTokens,
                                                                std::int64_t outputTokens, std::int64_t reasoningTokens)
{
    return referenceRates(provider, model).costUSD(inputTokens, cachedInputTokens, outputTokens, reasoningTokens);
}

std::optional<double> ProviderPricingReference::estimateCacheSavingsUSD(LLMProviderKind provider,
                                                                        std::string_view model,
                                                                        std::int64_t cachedInputTokens)
{
    // Answers before the name is lowercased and searched; cacheSavingsUSD repeats the test for
    // callers that already hold the rates.
    if (cachedInputTokens <= 0) {
        return std::nullopt;
    }
    return referenceRates(provider, model).cacheSavingsUSD(cachedInputTokens);
}

}  // namespace tallyglass
