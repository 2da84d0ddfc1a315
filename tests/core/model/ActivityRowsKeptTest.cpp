#include "core/model/ActivityRowsKept.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/Dates.hpp"
#include "core/model/Errors.hpp"
#include "core/model/Numbers.hpp"
#include "support/ActivityAccount.hpp"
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

// The models `kept` names, of most spend first.
std::vector<std::string> namedModels(const std::vector<OpenRouterActivityItem>& kept)
{
    std::vector<std::string> named;
    for (const auto& model : ModelUsageSummary::aggregate(kept)) {
        if (!model.isFolded()) {
            named.push_back(model.model);
        }
    }
    return named;
}

// `all` as if every model `kept` does not name were named "Other models".
std::vector<OpenRouterActivityItem> asFolded(std::vector<OpenRouterActivityItem> all,
                                             const std::vector<OpenRouterActivityItem>& kept)
{
    const std::vector<std::string> named = namedModels(kept);
    const std::set<std::string> names(named.begin(), named.end());
    for (auto& r : all) {
        if (!names.contains(r.model)) {
            r.model = otherModelsName;
        }
    }
    return all;
}

template <typename Summary> std::map<std::string, Summary> byName(const std::vector<Summary>& summaries)
{
    std::map<std::string, Summary> named;
    for (const Summary& summary : summaries) {
        named.emplace(summary.id(), summary);
    }
    return named;
}

// The figures of what the pages show, compared to the cent and the token.
void expectSameSummaries(const std::vector<OpenRouterActivityItem>& kept,
                         const std::vector<OpenRouterActivityItem>& all)
{
    // Matched by name: models or providers of about equal spend may come in
    // another order, as sums of amounts in another order may differ in their
    // last bits.
    const auto keptModels = byName(ModelUsageSummary::aggregate(kept));
    const auto allModels = byName(ModelUsageSummary::aggregate(all));
    ASSERT_EQ(keptModels.size(), allModels.size());
    for (const auto& [name, a] : allModels) {
        ASSERT_TRUE(keptModels.contains(name)) << name;
        const auto& k = keptModels.at(name);
        EXPECT_EQ(k.providerName, a.providerName) << a.model;
        EXPECT_NEAR(k.usage, a.usage, 0.005) << a.model;
        EXPECT_EQ(k.requests, a.requests) << a.model;
        EXPECT_EQ(k.promptTokens, a.promptTokens) << a.model;
        EXPECT_EQ(k.completionTokens, a.completionTokens) << a.model;
        EXPECT_EQ(k.reasoningTokens, a.reasoningTokens) << a.model;
    }

    const auto keptProviders = byName(InferenceProviderSummary::aggregate(kept));
    const auto allProviders = byName(InferenceProviderSummary::aggregate(all));
    ASSERT_EQ(keptProviders.size(), allProviders.size());
    for (const auto& [name, a] : allProviders) {
        ASSERT_TRUE(keptProviders.contains(name)) << name;
        const auto& k = keptProviders.at(name);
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
    const std::vector<std::string> named = namedModels(kept);
    const auto allModels = ModelUsageSummary::aggregate(input);
    ASSERT_GE(named.size(), 2U);
    ASSERT_LT(named.size(), allModels.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(named[i], allModels[i].model);
    }

    // The rest as if every folded model were named "Other models".
    expectSameSummaries(kept, asFolded(input, kept));
}

// Keeping one model more may take fewer rows, not more: the pairs' and days'
// figures line up differently. Of 600 models through 4 providers over 8
// endpoints, as many are kept as fit in 2,000 rows; keeping fewer would fold
// spend a page could show.
TEST(ActivityRowsKept, AsManyModelsAsFitAreKept)
{
    struct Case {
        std::int64_t firstSeed;
        std::size_t models;
        std::size_t rows;
    };
    // One model more takes 2,013 rows, and 2,024 in the second.
    for (const Case c : {Case{0, 336, 1996}, Case{57, 382, 2000}}) {
        const auto input = test::activityAccount(600, 4, 8, c.firstSeed);
        const auto kept = activityWorthKeeping(input, 2000);
        EXPECT_EQ(kept.size(), c.rows) << c.firstSeed;
        // The models of most spend (in any order: sums of many amounts in
        // another order may differ in their last bits).
        std::vector<std::string> named = namedModels(kept);
        ASSERT_EQ(named.size(), c.models) << c.firstSeed;
        std::vector<std::string> topSpenders;
        for (const auto& model : ModelUsageSummary::aggregate(input)) {
            topSpenders.push_back(model.model);
        }
        topSpenders.resize(named.size());
        std::sort(named.begin(), named.end());
        std::sort(topSpenders.begin(), topSpenders.end());
        EXPECT_EQ(named, topSpenders) << c.firstSeed;
        expectSameSummaries(kept, asFolded(input, kept));
    }
}

// Counts so large that their sums leave 64 bits stay at the largest value in
// every row kept and every sum of them, whether the rows are spread over the
// days or the models fold as well; none turns negative.
TEST(ActivityRowsKept, CountsBeyondSixtyFourBitsStayAtTheLargestValue)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    std::vector<OpenRouterActivityItem> input;
    for (int d = 0; d < 3; ++d) {
        for (int model = 0; model < 6; ++model) {
            for (int provider = 0; provider < 2; ++provider) {
                OpenRouterActivityItem r =
                    row(d, "vendor/model-" + std::to_string(model), "Provider " + std::to_string(provider), "e", 1);
                r.usage = model + 1 + provider;
                r.requests = largest - (d * 7 + model * 3 + provider);
                r.promptTokens = largest / 2 + model;
                input.push_back(r);
            }
        }
    }
    for (const std::size_t most : {30U, 12U}) {
        const auto kept = activityWorthKeeping(input, most);
        EXPECT_LE(kept.size(), most);
        for (const auto& r : kept) {
            EXPECT_GE(r.requests, 0) << most;
            EXPECT_GE(r.promptTokens, 0) << most;
        }
        expectSameSummaries(kept, asFolded(input, kept));
        for (const auto& model : ModelUsageSummary::aggregate(kept)) {
            EXPECT_EQ(model.requests, largest) << most << " " << model.model;
        }
    }
}

// Amounts add up past what one row may hold (largestAmount), which the next
// start would leave out: the rows a model's endpoints add up into stop short
// of it, and a spread or folded figure beyond it takes as many rows of its
// names as it needs. Every figure of the pages stays.
TEST(ActivityRowsKept, NoRowHoldsMoreThanTheLargestAmount)
{
    constexpr double large = 6e11;
    struct Case {
        const char* name;
        std::vector<OpenRouterActivityItem> input;
        std::size_t most;
        std::size_t rows;
    };
    const auto big = [](int d, const std::string& model, const std::string& endpoint, double usage) {
        OpenRouterActivityItem r = row(d, model, "Provider", endpoint, d + 1);
        r.usage = usage;
        return r;
    };
    std::vector<Case> cases;
    // Two endpoints of one model on one day.
    cases.push_back({"endpoints added up",
                     {big(0, "vendor/a", "e1", large), big(0, "vendor/a", "e2", large), big(0, "vendor/a", "e3", 1),
                      big(0, "vendor/b", "e1", 1)},
                     3,
                     3});
    // The spread gives the top model one cell of 1.2e12 that takes two rows:
    // a model less is kept.
    cases.push_back({"spread over the days",
                     {big(0, "vendor/a", "e1", large), big(0, "vendor/a", "e2", large), big(0, "vendor/b", "e1", 3),
                      big(0, "vendor/c", "e1", 2), big(0, "vendor/d", "e1", 1), big(0, "vendor/e", "e1", 0.5)},
                     5,
                     5});
    // Each day holds two models of 6e11: a day takes two rows.
    std::vector<OpenRouterActivityItem> days;
    for (int d = 0; d < 6; ++d) {
        days.push_back(big(d, "vendor/a", "e1", large));
        days.push_back(big(d, "vendor/b", "e1", large + d));
    }
    cases.push_back({"folded by day", days, 5, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kept = activityWorthKeeping(c.input, c.most);
        EXPECT_EQ(kept.size(), c.rows);
        for (const auto& r : kept) {
            EXPECT_TRUE(amountsAreWithinBounds(r)) << r.model << " " << r.date << " " << r.usage;
        }
        if (kept.front().providerName == otherProvidersName) {
            // The latest days, each to the cent.
            std::map<std::string, double> expected;
            for (const auto& r : c.input) {
                if (r.date >= day(4)) {
                    expected[r.date] += r.totalUsage();
                }
            }
            std::map<std::string, double> spend;
            for (const auto& r : kept) {
                spend[r.date] += r.totalUsage();
            }
            ASSERT_EQ(spend.size(), expected.size());
            for (const auto& [date, usage] : expected) {
                EXPECT_NEAR(spend[date], usage, 0.005) << date;
            }
        } else {
            expectSameSummaries(kept, asFolded(c.input, kept));
        }
    }
}

// A refresh no longer wanted (the program quitting) does not wait for a long
// list to be bounded.
TEST(ActivityRowsKept, AStopEndsTheBounding)
{
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW((void)activityWorthKeeping(test::activityAccount(20, 4, 2), 100, stop.get_token()), CancellationError);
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
