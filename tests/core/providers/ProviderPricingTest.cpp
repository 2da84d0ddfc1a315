/*
 * Checks the price table and the cost estimates built on it. A table of provider and model names
 * is run through estimateCostUSD with one token kind filled at a time, which isolates the price
 * used for that kind; worked sums, empty and negative counts and very large counts follow. Prices
 * are in US dollars per million tokens.
 */
#include "core/providers/ProviderPricing.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

using P = ProviderPricingReference;

TEST(ProviderPricing, RatesByProviderAndModel)
{
    // One million tokens of each kind alone reads the three prices back.
    struct Case {
        LLMProviderKind provider;
        const char* model;
        double input;
        double cached;
        double output;
    };
    // Names are matched by the parts they contain, so which part wins matters. Mini models take
    // the small price even where gpt-4o or o3 also fits, and o3-pro falls under o3. An empty Codex
    // model gets the same rates as gpt-5, and xr1y shows that r1 counts anywhere in a DeepSeek
    // name.
    const Case cases[] = {
        {LLMProviderKind::codex, "o3-mini", 1.10, 0.275, 4.40},
        {LLMProviderKind::codex, "gpt-4o-mini", 1.10, 0.275, 4.40},
        {LLMProviderKind::codex, "o3", 2.00, 0.50, 8.00},
        {LLMProviderKind::codex, "o3-pro", 2.00, 0.50, 8.00},
        {LLMProviderKind::codex, "o4-mini", 1.10, 0.275, 4.40},
        {LLMProviderKind::codex, "gpt-4o", 2.50, 1.25, 10.00},
        {LLMProviderKind::codex, "gpt-4.1-mini", 1.10, 0.275, 4.40},
        {LLMProviderKind::codex, "gpt-4.1", 2.00, 0.50, 8.00},
        {LLMProviderKind::codex, "gpt-5", 1.25, 0.125, 10.00},
        {LLMProviderKind::codex, "", 1.25, 0.125, 10.00},
        {LLMProviderKind::claude, "Claude-Opus-4", 15.00, 1.50, 75.00},
        {LLMProviderKind::claude, "claude-3-5-haiku", 0.80, 0.08, 4.00},
        {LLMProviderKind::claude, "claude-sonnet-4", 3.00, 0.30, 15.00},
        {LLMProviderKind::gemini, "gemini-2.5-flash-lite", 0.30, 0.075, 2.50},
        {LLMProviderKind::gemini, "gemini-2.5-pro", 1.25, 0.31, 10.00},
        {LLMProviderKind::deepseek, "deepseek-r1", 0.55, 0.14, 2.19},
        {LLMProviderKind::deepseek, "deepseek-reasoner", 0.55, 0.14, 2.19},
        {LLMProviderKind::deepseek, "xr1y", 0.55, 0.14, 2.19},
        {LLMProviderKind::deepseek, "deepseek-chat", 0.27, 0.07, 1.10},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(*P::estimateCostUSD(c.provider, c.model, 1'000'000, 0, 0, 0), c.input) << c.model;
        EXPECT_DOUBLE_EQ(*P::estimateCostUSD(c.provider, c.model, 0, 1'000'000, 0, 0), c.cached) << c.model;
        EXPECT_DOUBLE_EQ(*P::estimateCostUSD(c.provider, c.model, 0, 0, 1'000'000, 0), c.output) << c.model;
        // The last count, the reasoning tokens, is charged at the output price.
        EXPECT_DOUBLE_EQ(*P::estimateCostUSD(c.provider, c.model, 0, 0, 0, 1'000'000), c.output) << c.model;
    }
}

TEST(ProviderPricing, WorkedExamples)
{
    // At 3.00 for input and 15.00 for output, this is 3.00 + 15.00 + 7.50 = 25.50, the half
    // million reasoning tokens making up the last part.
    EXPECT_DOUBLE_EQ(*P::estimateCostUSD(LLMProviderKind::claude, "claude-sonnet-4", 1'000'000, 0, 1'000'000, 500'000),
                     25.50);
    const auto zero = P::estimateCostUSD(LLMProviderKind::codex, "gpt-5", 0, 0, 0, 0);
    ASSERT_TRUE(zero);
    EXPECT_EQ(*zero, 0.0);
    // Negative counts are taken as 0, so they cannot lower a cost.
    EXPECT_EQ(*P::estimateCostUSD(LLMProviderKind::codex, "gpt-5", -5, -1, -100, -3), 0.0);
    // The saving is the input price less the cached price: 2 million tokens at 15.00 - 1.50 make
    // 27.00. With no cached tokens the result is absent, not 0.
    EXPECT_DOUBLE_EQ(*P::estimateCacheSavingsUSD(LLMProviderKind::claude, "claude-opus-4", 2'000'000), 27.00);
    EXPECT_FALSE(P::estimateCacheSavingsUSD(LLMProviderKind::claude, "claude-opus-4", 0));
    EXPECT_FALSE(P::estimateCacheSavingsUSD(LLMProviderKind::claude, "claude-opus-4", -10));
}

TEST(ProviderPricing, HugeCountsStayFinite)
{
    const auto max = std::numeric_limits<std::int64_t>::max();
    // Adding two of these counts as integers would already overflow, so the sum has to be made in
    // floating point.
    const auto cost = P::estimateCostUSD(LLMProviderKind::claude, "opus", max, max, max, max);
    ASSERT_TRUE(cost);
    EXPECT_TRUE(std::isfinite(*cost));
    EXPECT_GT(*cost, 0);
}

}  // namespace
}  // namespace tallyglass
