#include "core/model/KeyListTotals.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

const Instant kAt = at("2026-12-15T12:00:00Z");

OpenRouterAPIKey key(std::string hash, double monthly, double daily = 0)
{
    OpenRouterAPIKey k;
    k.hash = std::move(hash);
    k.label = "label-" + k.hash;
    k.usageMonthly = monthly;
    k.usageDaily = daily;
    return k;
}

std::vector<std::string> hashesOf(const std::vector<OpenRouterAPIKey>& keys)
{
    std::vector<std::string> hashes;
    for (const OpenRouterAPIKey& k : keys) {
        hashes.push_back(k.hash);
    }
    return hashes;
}

TEST(KeyListTotals, CountEveryKeyAndSumItsSpend)
{
    OpenRouterAPIKey a = key("a", 50, 6);
    a.usage = 100;
    a.usageWeekly = 10;
    a.byokUsage = 1;
    a.byokUsageDaily = 0.5;
    a.byokUsageWeekly = 2;
    a.byokUsageMonthly = 3;
    OpenRouterAPIKey b = a;
    b.hash = "b";
    b.disabled = true;

    const KeyListTotals totals = KeyListTotals::over({a, b, key("c", 0)}, true);
    EXPECT_EQ(totals, (KeyListTotals{3, 1, 200, 12, 20, 100, 2, 1, 4, 6, true, {}}));
    EXPECT_EQ(totals.totalUsageMonthly(), 106);
    EXPECT_EQ(KeyListTotals::over({}, false), KeyListTotals{});
}

// A list longer than the state keeps: the keys key health reports come first,
// then the rest by monthly, then daily spend; what is kept keeps its order.
TEST(KeyListTotals, KeysWorthKeepingPutsIssuesFirstThenSpend)
{
    OpenRouterAPIKey expiring = key("expiring", 0);
    expiring.expiresAt = formatInternetDateTime(kAt + std::chrono::days{3});
    OpenRouterAPIKey nearLimit = key("near", 0);
    nearLimit.limit = 100;
    nearLimit.limitRemaining = 5;
    OpenRouterAPIKey disabledExpired = key("disabled", 0);
    disabledExpired.disabled = true;
    disabledExpired.expiresAt = formatInternetDateTime(kAt - std::chrono::days{3});
    const std::vector<OpenRouterAPIKey> keys{key("small", 1),    expiring,           key("big", 90, 1),
                                             nearLimit,          key("tie-b", 5, 2), disabledExpired,
                                             key("tie-a", 5, 3), key("tie-c", 5, 2)};

    struct Case {
        std::size_t most;
        std::int64_t warningDays;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {8, 14, hashesOf(keys)},
        {2, 14, {"expiring", "near"}},
        {4, 14, {"expiring", "big", "near", "tie-a"}},
        // Ties on both spends keep the earlier key.
        {5, 14, {"expiring", "big", "near", "tie-b", "tie-a"}},
        // Not expiring within a warning of two days: only spend counts for it.
        {3, 2, {"big", "near", "tie-a"}},
        {0, 14, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hashesOf(keysWorthKeeping(keys, c.most, c.warningDays, kAt).keys), c.kept) << c.most;
    }
}

// Of the keys that need attention the worst go first, whatever they spend:
// expired, then expiring (the soonest first), then near their limit; so that
// no key left out is worse than one kept, now or as its expiry comes.
TEST(KeyListTotals, KeysWorthKeepingKeepsTheMostSevereFirst)
{
    const auto expiringIn = [](std::string hash, int days, double monthly) {
        OpenRouterAPIKey k = key(std::move(hash), monthly);
        k.expiresAt = formatInternetDateTime(kAt + std::chrono::days{days});
        return k;
    };
    OpenRouterAPIKey near = key("near", 900);
    near.limit = 100;
    near.limitRemaining = 1;
    const std::vector<OpenRouterAPIKey> keys{key("spends", 1000),        near,
                                             expiringIn("later", 9, 50), expiringIn("expired", -2, 0),
                                             expiringIn("soon", 2, 0),   expiringIn("expired-too", -40, 0)};
    struct Case {
        std::size_t most;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {1, {"expired"}},
        {2, {"expired", "expired-too"}},
        {3, {"expired", "soon", "expired-too"}},
        {4, {"later", "expired", "soon", "expired-too"}},
        {5, {"near", "later", "expired", "soon", "expired-too"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hashesOf(keysWorthKeeping(keys, c.most, 14, kAt).keys), c.kept) << c.most;
    }
}

OpenRouterAPIKey nearLimit(std::string hash, std::optional<std::string> cadence)
{
    OpenRouterAPIKey k = key(std::move(hash), 0);
    k.limit = 100;
    k.limitRemaining = 5;
    k.limitReset = std::move(cadence);
    return k;
}

// The keys a shortened list leaves out are counted by their issues as they
// stood at the read; an expiry stays an issue, a limit nearly spent ends
// with its period.
TEST(KeyListTotals, TheIssuesOfTheKeysLeftOutAreCountedUntilTheyEnd)
{
    OpenRouterAPIKey expired = key("expired", 0);
    expired.expiresAt = formatInternetDateTime(kAt - std::chrono::days{3});
    OpenRouterAPIKey expiringAndNear = nearLimit("both", "monthly");
    expiringAndNear.expiresAt = formatInternetDateTime(kAt + std::chrono::days{3});
    OpenRouterAPIKey disabled = nearLimit("disabled", "daily");
    disabled.disabled = true;
    const std::vector<OpenRouterAPIKey> keys{
        key("spends", 500),       expired, expiringAndNear, nearLimit("daily", " Daily "),
        nearLimit("weekly", "weekly"), nearLimit("never", std::nullopt), nearLimit("odd", "yearly"), disabled,
        key("idle", 0)};

    // Keeping one key keeps the first issue; the rest are counted by kind and
    // cadence (a cadence of no known period never restarts; a disabled key
    // has no issues).
    const KeptKeys kept = keysWorthKeeping(keys, 1, 14, kAt);
    EXPECT_EQ(hashesOf(kept.keys), std::vector<std::string>{"expired"});
    EXPECT_EQ(kept.leftOutIssues, (LeftOutKeyIssues{1, 1, 1, 1, 2}));
    EXPECT_EQ(keysWorthKeeping(keys, 9, 14, kAt).leftOutIssues, LeftOutKeyIssues{});

    // Every issue of the list left out.
    const LeftOutKeyIssues all{2, 1, 1, 1, 2};
    const Instant sameDay = kAt + std::chrono::hours{6};  // a Tuesday
    struct Case {
        Instant now;
        std::int64_t count;
    };
    const Case cases[] = {
        {sameDay, 7},
        {kAt + std::chrono::days{1}, 6},   // the daily limit restarted
        {kAt + std::chrono::days{6}, 5},   // and the weekly one
        {kAt + std::chrono::days{17}, 4},  // and the monthly one; the expiries stand
    };
    for (const Case& c : cases) {
        EXPECT_EQ(all.countAt(kAt, c.now), c.count) << formatInternetDateTime(c.now);
    }
    EXPECT_EQ(all.countAt(std::nullopt, sameDay), 4);  // a list of unknown time
}

TEST(KeyListTotals, RoundTripAndEarlierFilesWithoutLeftOutIssues)
{
    KeyListTotals totals = KeyListTotals::over({key("a", 5)}, false);
    totals.leftOutIssues = LeftOutKeyIssues{2, 1, 1, 1, 2};
    EXPECT_EQ(json::decode<KeyListTotals>(json::encode(totals)), totals);
    Json earlier = json::encode(totals);
    earlier.erase("leftOutIssues");
    // Not counted: of a list longer than the keys kept, how many is not known.
    EXPECT_EQ(json::decode<KeyListTotals>(earlier).leftOutIssues, std::nullopt);
}

}  // namespace
}  // namespace tallyglass
