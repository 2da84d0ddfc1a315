#include "core/model/ActivityRowsKept.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/Dates.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

std::string day(int n)
{
    return formatDay(*utc::addingDays(test::at("2026-11-01T00:00:00Z"), n)) + " 00:00:00";
}

// A row of whole cents with figures that differ from row to row.
OpenRouterActivityItem row(int dayNumber, std::string model, std::string provider, std::string endpoint, int rowSeed)
{
    // Wide enough that the products below never overflow.
    const std::int64_t seed = rowSeed;
    OpenRouterActivityItem r;
    r.date = day(dayNumber);
    r.model = std::move(model);
    r.providerName = std::move(provider);
    r.endpointID = std::move(endpoint);
    r.usage = static_cast<double>((seed * 7919) % 1000) / 100;
    r.byokUsageInference = seed % 3 == 0 ? static_cast<double>((seed * 104729) % 500) / 100 : 0;
    r.promptTokens = (seed * 31) % 5000;
    r.completionTokens = (seed * 17) % 900;
    r.reasoningTokens = seed % 4 == 0 ? (seed * 13) % 700 : 0;
    r.requests = 1 + seed % 9;
    return r;
}

// The figures of what the pages show, compared to the cent and the token.
void expectSameSummaries(const std::vector<OpenRouterActivityItem>& kept,
                         const std::vector<OpenRouterActivityItem>& all)
{
    const auto keptModels = ModelUsageSummary::aggregate(kept);
    const auto allModels = ModelUsageSummary::aggregate(all);
    ASSERT_EQ(keptModels.size(), allModels.size());
    for (std::size_t i = 0; i < allModels.size(); ++i) {
        const auto& k = keptModels[i];
        const auto& a = allModels[i];
        EXPECT_EQ(k.model, a.model);
        EXPECT_EQ(k.providerName, a.providerName) << a.model;
        EXPECT_NEAR(k.usage, a.usage, 0.005) << a.model;
        EXPECT_EQ(k.requests, a.requests) << a.model;
        EXPECT_EQ(k.promptTokens, a.promptTokens) << a.model;
        EXPECT_EQ(k.completionTokens, a.completionTokens) << a.model;
        EXPECT_EQ(k.reasoningTokens, a.reasoningTokens) << a.model;
    }

    const auto keptProviders = InferenceProviderSummary::aggregate(kept);
    const auto allProviders = InferenceProviderSummary::aggregate(all);
    ASSERT_EQ(keptProviders.size(), allProviders.size());
    for (std::size_t i = 0; i < allProviders.size(); ++i) {
        const auto& k = keptProviders[i];
        const auto& a = allProviders[i];
        EXPECT_EQ(k.providerName, a.providerName);
        EXPECT_NEAR(k.usage, a.usage, 0.005) << a.providerName;
        EXPECT_NEAR(k.byokUsage, a.byokUsage, 0.005) << a.providerName;
        EXPECT_EQ(k.requests, a.requests) << a.providerName;
        EXPECT_EQ(k.promptTokens, a.promptTokens) << a.providerName;
        EXPECT_EQ(k.completionTokens, a.completionTokens) << a.providerName;
        EXPECT_EQ(k.reasoningTokens, a.reasoningTokens) << a.providerName;
        EXPECT_EQ(k.modelsCount, a.modelsCount) << a.providerName;
    }

    const Instant reference = test::at("2026-12-10T12:00:00Z");
    const auto keptDays = ActivityUsageSummary::aggregate(kept, reference);
    const auto allDays = ActivityUsageSummary::aggregate(all, reference);
    ASSERT_TRUE(keptDays && allDays);
    EXPECT_EQ(keptDays->latestDate, allDays->latestDate);
    for (std::size_t i = 0; i < allDays->trend.size(); ++i) {
        const auto& k = keptDays->trend[i];
        const auto& a = allDays->trend[i];
        EXPECT_NEAR(k.openRouterUsage, a.openRouterUsage, 0.005) << i;
        EXPECT_NEAR(k.byokUsage, a.byokUsage, 0.005) << i;
        EXPECT_EQ(k.requests, a.requests) << i;
        EXPECT_EQ(k.totalTokens, a.totalTokens) << i;
    }
}

TEST(ActivityRowsKept, AShortListIsKeptWhole)
{
    std::vector<OpenRouterActivityItem> input;
    for (int i = 0; i < 40; ++i) {
        input.push_back(row(i % 5, "vendor/model-" + std::to_string(i), "Provider", "e", i + 1));
    }
    EXPECT_EQ(activityWorthKeeping(input, 40), input);
}

// A model served by many endpoints is one model: its rows of a day add up
// before anything else, each into the first of them.
TEST(ActivityRowsKept, AModelsEndpointsAddUpFirst)
{
    std::vector<OpenRouterActivityItem> input;
    std::map<std::pair<std::string, std::string>, double> expected;
    for (int d = 0; d < 2; ++d) {
        for (int model = 0; model < 3; ++model) {
            for (int endpoint = 0; endpoint < 40; ++endpoint) {
                OpenRouterActivityItem r;
                r.date = day(d);
                r.endpointID = "ep-" + std::to_string(endpoint);
                r.model = "vendor/model-" + std::to_string(model);
                r.providerName = "Provider " + std::to_string(model);
                r.usage = 1 + endpoint;
                r.requests = 1;
                expected[{r.date, r.model}] += r.usage;
                input.push_back(r);
            }
        }
    }
    const auto kept = activityWorthKeeping(input, 10);
    ASSERT_EQ(kept.size(), 6U);
    std::map<std::pair<std::string, std::string>, double> spend;
    for (const auto& r : kept) {
        EXPECT_EQ(r.requests, 40);
        EXPECT_EQ(r.endpointID, "ep-0");
        spend[{r.date, r.model}] += r.usage;
    }
    EXPECT_EQ(spend, expected);
}

// Seven models, each served by twelve providers over a hundred endpoints, for
// thirty days: 21,000 rows, 2,520 of day, model and provider. What the state
// keeps has every model's, provider's and day's figures, which providers
// served each model, and nothing of "Other models".
TEST(ActivityRowsKept, ManyProvidersPerModelKeepEveryPagesFigures)
{
    std::vector<OpenRouterActivityItem> input;
    int seed = 0;
    for (int d = 0; d < 30; ++d) {
        for (int model = 0; model < 7; ++model) {
            for (int endpoint = 0; endpoint < 100; ++endpoint) {
                // Each model's first row names a provider of its own.
                const int provider = (endpoint + model) % 12;
                OpenRouterActivityItem r =
                    row(d, "vendor0" + std::to_string(model) + "/model-" + std::to_string(model),
                        "Provider " + std::to_string(provider), "ep-" + std::to_string(endpoint), ++seed);
                r.usage *= 1 + model;  // no two models alike
                input.push_back(r);
            }
        }
    }
    const auto kept = activityWorthKeeping(input, 2000);
    EXPECT_LE(kept.size(), 2000U);
    for (const auto& r : kept) {
        EXPECT_NE(r.model, otherModelsName);
        EXPECT_NE(r.providerName, otherProvidersName);
        EXPECT_GE(r.usage, 0);
        EXPECT_GE(r.promptTokens, 0);
    }
    expectSameSummaries(kept, input);
}

// More models and providers than any spreading fits: the models of least
// spend fold into "Other models", by provider, so that every provider and
// day keeps its figures and the models still named keep theirs.
TEST(ActivityRowsKept, TheModelsOfLeastSpendFoldWhenNothingElseFits)
{
    std::vector<OpenRouterActivityItem> input;
    for (int d = 0; d < 3; ++d) {
        for (int model = 0; model < 20; ++model) {
            for (int provider = 0; provider < 2; ++provider) {
                OpenRouterActivityItem r = row(d, "vendor/model-" + std::to_string(model),
                                               "Provider " + std::to_string(provider), "e", d + model + provider + 1);
                r.usage = model + 1 + provider;  // model-19 spends the most
                input.push_back(r);
            }
        }
    }
    const auto kept = activityWorthKeeping(input, 30);
    EXPECT_LE(kept.size(), 30U);

    // The named models are the ones of most spend.
    std::vector<std::string> named;
    for (const auto& model : ModelUsageSummary::aggregate(kept)) {
        if (!model.isFolded()) {
            named.push_back(model.model);
        }
    }
    const auto allModels = ModelUsageSummary::aggregate(input);
    ASSERT_GE(named.size(), 2U);
    ASSERT_LT(named.size(), allModels.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(named[i], allModels[i].model);
    }

    // The rest as if every folded model were named "Other models".
    std::vector<OpenRouterActivityItem> renamed = input;
    for (auto& r : renamed) {
        if (std::find(named.begin(), named.end(), r.model) == named.end()) {
            r.model = otherModelsName;
        }
    }
    expectSameSummaries(kept, renamed);
}

// So many days and providers that even one folded model per provider does
// not fit: each day folds into one row, the latest days kept.
TEST(ActivityRowsKept, AtLastEachDayFoldsIntoOneRow)
{
    std::vector<OpenRouterActivityItem> input;
    for (int d = 0; d < 12; ++d) {
        for (int provider = 0; provider < 10; ++provider) {
            input.push_back(row(d, "vendor/model-" + std::to_string(provider), "Provider " + std::to_string(provider),
                                "e", d * 10 + provider + 1));
        }
    }
    const auto kept = activityWorthKeeping(input, 8);
    ASSERT_EQ(kept.size(), 8U);
    std::map<std::string, double> expected;
    for (const auto& r : input) {
        if (r.date >= day(4)) {
            expected[r.date] += r.totalUsage();
        }
    }
    std::map<std::string, double> spend;
    for (const auto& r : kept) {
        EXPECT_EQ(r.model, otherModelsName);
        EXPECT_EQ(r.providerName, otherProvidersName);
        spend[r.date] += r.totalUsage();
    }
    ASSERT_EQ(spend.size(), expected.size());
    for (const auto& [date, usage] : expected) {
        EXPECT_NEAR(spend[date], usage, 1e-9) << date;
    }
}

}  // namespace
}  // namespace tallyglass
