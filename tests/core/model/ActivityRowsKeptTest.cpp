#include "core/model/ActivityRowsKept.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/Dates.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

// Row i of `count`: spend i + 1, on one of `days` days from Nov 1 in turn.
std::vector<OpenRouterActivityItem> rows(int count, int days)
{
    std::vector<OpenRouterActivityItem> result;
    for (int i = 0; i < count; ++i) {
        OpenRouterActivityItem row;
        row.date = formatDay(*utc::addingDays(test::at("2026-11-01T00:00:00Z"), i % days)) + " 00:00:00";
        row.endpointID = "e" + std::to_string(i);
        row.model = "vendor/model-" + std::to_string(i);
        row.providerName = "Provider " + std::to_string(i % 3);
        row.usage = i + 1;
        row.byokUsageInference = 0.5;
        row.promptTokens = 10;
        row.completionTokens = 20;
        row.reasoningTokens = 1;
        row.requests = 2;
        result.push_back(row);
    }
    return result;
}

struct DayTotals {
    double spend = 0;
    std::int64_t tokens = 0;
    std::int64_t requests = 0;
    friend bool operator==(const DayTotals&, const DayTotals&) = default;
};

std::map<std::string, DayTotals> byDay(const std::vector<OpenRouterActivityItem>& rows)
{
    std::map<std::string, DayTotals> days;
    for (const auto& row : rows) {
        DayTotals& day = days[row.date.substr(0, 10)];
        day.spend += row.totalUsage();
        day.tokens += row.totalTokens();
        day.requests += row.requests;
    }
    return days;
}

TEST(ActivityRowsKept, AShortListIsKeptWhole)
{
    const auto input = rows(40, 5);
    EXPECT_EQ(activityWorthKeeping(input, 40), input);
}

// 60 rows over 35 days, 33 kept: the two that spend the most, and one row per
// day for the rest of each of the 31 latest days, with the same day totals.
TEST(ActivityRowsKept, ALongListKeepsItsTopRowsAndFoldsTheRestByDay)
{
    const auto input = rows(60, 35);
    const auto kept = activityWorthKeeping(input, 33);
    ASSERT_EQ(kept.size(), 33U);
    EXPECT_EQ(kept[0], input[58]);
    EXPECT_EQ(kept[1], input[59]);
    for (std::size_t i = 2; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].model, otherModelsName);
        EXPECT_EQ(kept[i].providerName, otherProvidersName);
        EXPECT_EQ(kept[i].date.substr(10), " 00:00:00");  // spelled as the day's own rows
    }

    auto expected = byDay(input);
    for (int day = 0; day < 4; ++day) {  // the four earliest days are past the trends
        expected.erase(formatDay(*utc::addingDays(test::at("2026-11-01T00:00:00Z"), day)));
    }
    EXPECT_EQ(byDay(kept), expected);
}

// A model served by many endpoints is one model: its rows of a day add up
// before any is folded, so it never stands among "Other models".
TEST(ActivityRowsKept, AModelsEndpointsAddUpBeforeAnythingIsFolded)
{
    std::vector<OpenRouterActivityItem> input;
    std::map<std::pair<std::string, std::string>, double> expected;
    for (int day = 0; day < 2; ++day) {
        for (int model = 0; model < 3; ++model) {
            for (int endpoint = 0; endpoint < 40; ++endpoint) {
                OpenRouterActivityItem row;
                row.date = formatDay(*utc::addingDays(test::at("2026-11-01T00:00:00Z"), day)) + " 00:00:00";
                row.endpointID = "ep-" + std::to_string(endpoint);
                row.model = "vendor/model-" + std::to_string(model);
                row.providerName = "Provider " + std::to_string(model);
                row.usage = 1 + endpoint;
                row.requests = 1;
                expected[{row.date, row.model}] += row.usage;
                input.push_back(row);
            }
        }
    }
    const auto kept = activityWorthKeeping(input, 10);
    ASSERT_EQ(kept.size(), 6U);
    std::map<std::pair<std::string, std::string>, double> spend;
    for (const auto& row : kept) {
        EXPECT_EQ(row.requests, 40);
        EXPECT_EQ(row.endpointID, "ep-0");
        spend[{row.date, row.model}] += row.usage;
    }
    EXPECT_EQ(spend, expected);

    // Still too long after adding up: the fold follows, over whole models.
    // 40 models of one day, three endpoints each; two are kept.
    std::vector<OpenRouterActivityItem> many;
    for (int model = 0; model < 40; ++model) {
        for (int endpoint = 0; endpoint < 3; ++endpoint) {
            OpenRouterActivityItem row;
            row.date = "2026-11-01 00:00:00";
            row.endpointID = "ep-" + std::to_string(endpoint);
            row.model = "vendor/model-" + std::to_string(model);
            row.usage = 1 + model;
            many.push_back(row);
        }
    }
    const auto folded = activityWorthKeeping(many, 33);
    ASSERT_EQ(folded.size(), 3U);
    EXPECT_EQ(folded[0].model, "vendor/model-38");
    EXPECT_EQ(folded[0].usage, 117);
    EXPECT_EQ(folded[1].model, "vendor/model-39");
    EXPECT_EQ(folded[2].model, otherModelsName);
    EXPECT_EQ(byDay(folded), byDay(many));
}

}  // namespace
}  // namespace tallyglass
