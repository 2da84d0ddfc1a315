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
        EXPECT_EQ(kept[i].date.size(), 10U);
    }

    auto expected = byDay(input);
    for (int day = 0; day < 4; ++day) {  // the four earliest days are past the trends
        expected.erase(formatDay(*utc::addingDays(test::at("2026-11-01T00:00:00Z"), day)));
    }
    EXPECT_EQ(byDay(kept), expected);
}

}  // namespace
}  // namespace tallyglass
