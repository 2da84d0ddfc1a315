#include "core/model/SpendWindows.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

const Instant capturedAt = test::at("2026-12-15T12:00:00Z");
const Instant listFetchedAt = test::at("2026-12-15T12:00:02Z");

// A management key's own reading: it runs no completions, so nothing but
// what a test puts in is spent.
UsageSnapshot reading(double own = 0)
{
    UsageSnapshot s;
    s.capturedAt = capturedAt;
    s.usageAllTime = own * 4;
    s.usageDaily = own;
    s.usageWeekly = own * 2;
    s.usageMonthly = own * 3;
    s.byokUsageAllTime = 0.5;
    s.byokUsageDaily = 0.25;
    s.byokUsageWeekly = 0.5;
    s.byokUsageMonthly = 0.75;
    return s;
}

OpenRouterAPIKey listed(const char* hash, bool disabled, double daily, double byokDaily)
{
    OpenRouterAPIKey key;
    key.hash = hash;
    key.label = hash;
    key.disabled = disabled;
    key.usage = 100 + daily;
    key.usageDaily = daily;
    key.usageWeekly = 10 + daily;
    key.usageMonthly = 50 + daily;
    key.byokUsage = 1;
    key.byokUsageDaily = byokDaily;
    key.byokUsageWeekly = 2;
    key.byokUsageMonthly = 3;
    return key;
}

TEST(SpendWindows, AccountSpendIsTheKeyListsOnlyForAManagementKeyThatReadIt)
{
    const std::vector<OpenRouterAPIKey> keys{listed("h1", false, 6, 0.5), listed("h2", true, 3, 0.5)};
    const SpendWindows own{4.5, 1.25, 2.5, 3.75, capturedAt, false};
    struct Case {
        const char* name;
        UsageSnapshot snapshot;
        bool isManagementKey;
        std::vector<OpenRouterAPIKey> keyList;
        std::optional<Instant> keyListFetchedAt;
        SpendWindows expected;
    };
    const Case cases[] = {
        {"ordinary key keeps its own windows", reading(1), false, keys, listFetchedAt, own},
        {"management key sums every listed key, disabled and BYOK included",
         reading(),
         true,
         keys,
         listFetchedAt,
         {211, 10, 33, 115, listFetchedAt, true}},
        {"an empty list read is an account that spent nothing",
         reading(),
         true,
         {},
         listFetchedAt,
         {0, 0, 0, 0, listFetchedAt, true}},
        {"management key without a list read keeps its own windows", reading(1), true, {}, std::nullopt, own},
        {"a list never read does not count even when entries are at hand", reading(1), true, keys, std::nullopt, own},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpendWindows::make(c.snapshot, c.isManagementKey, c.keyList, c.keyListFetchedAt), c.expected)
            << c.name;
    }
    EXPECT_EQ(SpendWindows::ofKey(reading(1)), own);
}

}  // namespace
}  // namespace tallyglass
