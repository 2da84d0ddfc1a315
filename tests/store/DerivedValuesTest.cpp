#include <string>

#include <gtest/gtest.h>

#include "store/MonitorStore.hpp"
#include "store/support/StoreFakes.hpp"

namespace tallyglass {
namespace {

using test::at;
using test::StoreFixture;

UsageSnapshot snapshotAt(std::string_view iso, std::string label)
{
    UsageSnapshot s;
    s.capturedAt = at(iso);
    s.keyLabel = std::move(label);
    return s;
}

OpenRouterAPIKey key(std::string name, double monthly, double byokMonthly, double daily, double byokDaily)
{
    OpenRouterAPIKey k;
    k.name = name;
    k.label = std::move(name);
    k.usageMonthly = monthly;
    k.byokUsageMonthly = byokMonthly;
    k.usageDaily = daily;
    k.byokUsageDaily = byokDaily;
    return k;
}

class DerivedValuesTest : public ::testing::Test {
protected:
    StoreFixture fx;
};

TEST_F(DerivedValuesTest, LatestSnapshotIsTheNewestAndTheFirstStoredOfEqualTimes)
{
    auto store = fx.make(std::nullopt, false);
    EXPECT_EQ(store->latestSnapshot(), std::nullopt);
    store->changeState([](PersistedMonitorState& s) {
        s.snapshots = {snapshotAt("2026-12-15T09:00:00Z", "old"), snapshotAt("2026-12-15T11:00:00Z", "first"),
                       snapshotAt("2026-12-15T11:00:00Z", "second"), snapshotAt("2026-12-15T10:00:00Z", "mid")};
    });
    ASSERT_TRUE(store->latestSnapshot().has_value());
    EXPECT_EQ(store->latestSnapshot()->keyLabel, "first");
}

TEST_F(DerivedValuesTest, KeysSortByMonthlyThenDailySpendStably)
{
    auto store = fx.make(std::nullopt, false);
    store->changeState([](PersistedMonitorState& s) {
        s.apiKeys = {key("a", 1, 0, 5, 0), key("b", 2, 1, 0, 0), key("c", 1, 0, 2, 4), key("d", 0.5, 0.5, 6, 0),
                     key("e", 3, 0, 0, 0)};
    });
    std::vector<std::string> names;
    for (const auto& k : store->sortedAPIKeys()) {
        names.push_back(k.label);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b", "e", "c", "d", "a"}));
}

TEST_F(DerivedValuesTest, ComputedOncePerStateRevision)
{
    auto store = fx.make(std::nullopt, false);
    store->changeState([](PersistedMonitorState& s) { s.snapshots = {snapshotAt("2026-12-15T09:00:00Z", "one")}; });
    const auto start = store->derivedComputationCount();
    for (int i = 0; i < 3; ++i) {
        static_cast<void>(store->latestSnapshot());
        static_cast<void>(store->sortedAPIKeys());
    }
    EXPECT_EQ(store->derivedComputationCount(), start + 2);

    store->changeState([](PersistedMonitorState& s) { s.configuration.lastRefreshStatus = "Connected"; });
    static_cast<void>(store->latestSnapshot());
    static_cast<void>(store->latestSnapshot());
    EXPECT_EQ(store->derivedComputationCount(), start + 3) << "any change recomputes, once";

    store->changeState([](PersistedMonitorState& s) { s.snapshots.push_back(snapshotAt("2026-12-15T12:00:00Z", "two")); });
    EXPECT_EQ(store->latestSnapshot()->keyLabel, "two") << "never a stale value";
}

}  // namespace
}  // namespace tallyglass
