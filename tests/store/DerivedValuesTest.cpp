#include <limits>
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

// Readings taken while the clock was two weeks ahead, and since set back: a
// reading dated ahead never hides one taken now, and is the latest only when
// every reading is. Once the clock reaches it, it counts like any other,
// without a state change.
TEST_F(DerivedValuesTest, AReadingDatedAheadOfTheClockNeverHidesOneTakenNow)
{
    const struct Case {
        const char* name;
        std::vector<UsageSnapshot> snapshots;
        const char* latest;
    } cases[] = {
        {"taken now, after two ahead",
         {snapshotAt("2026-12-15T11:55:00Z", "now"), snapshotAt("2026-12-29T11:50:00Z", "ahead"),
          snapshotAt("2026-12-29T11:45:00Z", "ahead, older")},
         "now"},
        {"stored in any order",
         {snapshotAt("2026-12-29T11:50:00Z", "ahead"), snapshotAt("2026-12-15T11:00:00Z", "older"),
          snapshotAt("2026-12-15T11:55:00Z", "now")},
         "now"},
        {"only readings dated ahead",
         {snapshotAt("2026-12-29T11:45:00Z", "ahead, older"), snapshotAt("2026-12-29T11:50:00Z", "ahead")},
         "ahead"},
    };
    for (const Case& c : cases) {
        PersistedMonitorState state;
        state.snapshots = c.snapshots;
        const auto store = fx.make(state, false);
        ASSERT_TRUE(store->latestSnapshot().has_value()) << c.name;
        EXPECT_EQ(store->latestSnapshot()->keyLabel, c.latest) << c.name;
    }

    PersistedMonitorState state;
    state.snapshots = {snapshotAt("2026-12-15T12:00:30Z", "half a minute ahead"),
                       snapshotAt("2026-12-15T11:55:00Z", "now")};
    const auto store = fx.make(state, false);
    EXPECT_EQ(store->latestSnapshot()->keyLabel, "now");
    fx.clock.advance(std::chrono::seconds{30});
    EXPECT_EQ(store->latestSnapshot()->keyLabel, "half a minute ahead");
}

// By the figures the rows show: a period's spend only within its period, so
// past the list's month the day decides, and past its day the list's order.
TEST_F(DerivedValuesTest, KeysSortByCurrentMonthlyThenDailySpendStably)
{
    auto store = fx.make(std::nullopt, false);
    store->changeState([](PersistedMonitorState& s) {
        s.apiKeys = {key("a", 1, 0, 5, 0), key("b", 2, 1, 0, 0), key("c", 1, 0, 2, 4), key("d", 0.5, 0.5, 6, 0),
                     key("e", 3, 0, 0, 0)};
        s.apiKeysLastUpdatedAt = at("2026-12-31T23:00:00Z");
    });
    const auto names = [&store] {
        std::vector<std::string> labels;
        for (const auto& k : store->sortedAPIKeys()) {
            labels.push_back(k.label);
        }
        return labels;
    };
    const struct {
        const char* now;
        std::vector<std::string> order;
    } cases[] = {
        {"2026-12-31T23:30:00Z", {"b", "e", "c", "d", "a"}},
        {"2027-01-01T00:30:00Z", {"a", "b", "c", "d", "e"}},
    };
    for (const auto& c : cases) {
        fx.clock.set(c.now);
        EXPECT_EQ(names(), c.order) << c.now;
    }
    // Read on Jan 1, the month is new and the day decides what it does not.
    store->changeState([](PersistedMonitorState& s) { s.apiKeysLastUpdatedAt = at("2027-01-01T00:10:00Z"); });
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "e", "c", "d", "a"}));
    fx.clock.set("2027-01-02T00:30:00Z");
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "e", "a", "c", "d"}));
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

OpenRouterActivityItem activity(std::string date, std::string model, std::string provider, double usage)
{
    OpenRouterActivityItem item;
    item.date = std::move(date);
    item.model = std::move(model);
    item.endpointID = "endpoint";
    item.providerName = std::move(provider);
    item.usage = usage;
    item.byokUsageInference = 0.5;
    item.requests = 2;
    return item;
}

TEST_F(DerivedValuesTest, ActivityDerivedValuesAndTheirTotal)
{
    auto store = fx.make(std::nullopt, false);
    EXPECT_TRUE(store->allModelSummaries().empty());
    EXPECT_EQ(store->totalModelUsageUSD(), 0);
    store->changeState([](PersistedMonitorState& s) {
        s.activityItems = {activity("2026-12-14", "openai/gpt-4o", "OpenAI", 1),
                           activity("2026-12-15", "anthropic/claude", "Anthropic", 2),
                           activity("2026-12-15", "openai/gpt-4o", "Azure", 3)};
    });
    EXPECT_EQ(store->allModelSummaries().size(), 2U);
    EXPECT_EQ(store->inferenceProviderSummaries().size(), 3U);
    EXPECT_DOUBLE_EQ(store->totalModelUsageUSD(), 7.5) << "BYOK included";
    ASSERT_TRUE(store->activityUsageSummary().has_value());
}

// The activity served holds the completed UTC days only.
TEST_F(DerivedValuesTest, ActivitySummaryEndsAtTheLatestCompletedUTCDay)
{
    auto store = fx.make(std::nullopt, false);
    store->changeState([](PersistedMonitorState& s) {
        for (int back = 30; back >= 1; --back) {
            s.activityItems.push_back(
                activity(formatDay(at("2026-12-15T00:00:00Z") - std::chrono::days{back}), "m", "p", 1));
        }
    });
    for (const char* now : {"2026-12-15T00:00:01Z", "2026-12-15T23:59:59Z"}) {
        fx.clock.set(now);
        const auto& summary = store->activityUsageSummary();
        ASSERT_TRUE(summary.has_value()) << now;
        EXPECT_EQ(summary->trend.back().id(), "2026-12-14") << now;
        EXPECT_EQ(summary->latestDayUsage, 1.5) << now;
        EXPECT_EQ(summary->last7DaysUsage, 7 * 1.5) << now;
        EXPECT_EQ(summary->last30DaysUsage, 30 * 1.5) << now;
    }
}

// A dollar a day on Dec 1-30, as fetched at Dec 31 23:58. The rows hold the
// days before the fetch's UTC day, so after midnight their windows still end on
// Dec 30: a 50-day runway on 50 credits and 31.00 for the month (December's 30
// and its last day, or January's 31 days), before midnight as after it.
PersistedMonitorState fetchedJustBeforeMidnight(std::optional<Instant> fetchedAt)
{
    PersistedMonitorState state;
    state.activityLastUpdatedAt = fetchedAt;
    for (int day = 1; day <= 30; ++day) {
        OpenRouterActivityItem row =
            activity(formatDay(at("2026-11-30T00:00:00Z") + std::chrono::days{day}), "m", "p", 1);
        row.byokUsageInference = 0;
        state.activityItems.push_back(row);
    }
    UsageSnapshot snapshot = snapshotAt("2026-12-31T23:58:00Z", "k");
    snapshot.totalCredits = 80;
    snapshot.accountTotalUsage = 30;
    state.snapshots = {snapshot};
    return state;
}

// The windows keep ending the day before the fetch; only on the fetch's own day
// are they the latest ones and give a pace.
TEST_F(DerivedValuesTest, AfterUTCMidnightTheWindowsStillEndTheDayBeforeTheFetch)
{
    auto store = fx.make(fetchedJustBeforeMidnight(at("2026-12-31T23:58:00Z")), false);
    for (const char* now : {"2026-12-31T23:59:00Z", "2027-01-01T00:00:30Z", "2027-01-01T23:59:59Z"}) {
        fx.clock.set(now);
        const auto& summary = store->activityUsageSummary();
        ASSERT_TRUE(summary.has_value()) << now;
        EXPECT_EQ(summary->trend.back().id(), "2026-12-30") << now;
        EXPECT_EQ(summary->latestDayUsage, 1) << now;
        EXPECT_EQ(summary->last7DaysUsage, 7) << now;
        const bool fetchDay = utc::isSameDay(store->now(), at("2026-12-31T23:58:00Z"));
        const auto runway = CreditBurnDownSummary::make(store->latestSnapshot(), summary, store->now());
        ASSERT_EQ(runway.has_value(), fetchDay) << now;
        const auto forecast = SpendForecastSummary::make(store->latestSnapshot(), summary, 0, store->now());
        ASSERT_EQ(forecast.has_value(), fetchDay) << now;
        if (fetchDay) {
            EXPECT_NEAR(runway->estimatedDaysRemaining, 50, 1e-9) << now;
            EXPECT_NEAR(forecast->projectedMonthEndSpend, 31, 1e-9) << now;
        }
    }
}

// Rows with no fetch time, or one ahead of the clock, count as fetched now.
TEST_F(DerivedValuesTest, RowsWithoutAFetchTimeEndTheDayBeforeNow)
{
    for (const auto fetchedAt : {std::optional<Instant>{}, std::optional{at("2027-01-05T00:00:00Z")}}) {
        fx.clock.set("2027-01-01T00:00:30Z");
        auto store = fx.make(fetchedJustBeforeMidnight(fetchedAt), false);
        ASSERT_TRUE(store->activityUsageSummary().has_value());
        EXPECT_EQ(store->activityUsageSummary()->trend.back().id(), "2026-12-31");
    }
}

TEST_F(DerivedValuesTest, ActivitySummaryIsRecomputedAfterUTCMidnightWithoutAStateChange)
{
    fx.clock.set("2026-12-15T23:59:30Z");
    auto store = fx.make(std::nullopt, false);
    store->changeState([](PersistedMonitorState& s) { s.activityItems = {activity("2026-12-15", "m", "p", 1)}; });
    const auto revision = store->stateRevision();
    static_cast<void>(store->activityUsageSummary());
    const auto afterFirst = store->derivedComputationCount();
    fx.clock.set("2026-12-15T23:59:59Z");
    static_cast<void>(store->activityUsageSummary());
    EXPECT_EQ(store->derivedComputationCount(), afterFirst) << "same UTC day: cached";

    // Local time here (Kiritimati, UTC+14) changed day long ago; only the UTC day counts.
    fx.clock.set("2026-12-16T00:00:01Z");
    ASSERT_TRUE(store->activityUsageSummary().has_value());
    EXPECT_EQ(store->derivedComputationCount(), afterFirst + 1);
    static_cast<void>(store->activityUsageSummary());
    EXPECT_EQ(store->derivedComputationCount(), afterFirst + 1);
    EXPECT_EQ(store->stateRevision(), revision);
}

TEST_F(DerivedValuesTest, RecentModelChangesNewestFirstStable)
{
    auto store = fx.make(std::nullopt, false);
    store->changeState([](PersistedMonitorState& s) {
        for (const auto& [name, when] : {std::pair{"a", "2026-12-10T00:00:00Z"}, std::pair{"b", "2026-12-12T00:00:00Z"},
                                         std::pair{"c", "2026-12-10T00:00:00Z"}}) {
            ModelCatalogChange change;
            change.modelName = name;
            change.detectedAt = at(when);
            s.modelCatalogChanges.push_back(change);
        }
    });
    std::string order;
    for (const auto& change : store->recentModelCatalogChanges()) {
        order += change.modelName;
    }
    EXPECT_EQ(order, "bac");
}

TEST_F(DerivedValuesTest, MoneyFormatterFromTheSettings)
{
    struct Case {
        const char* currency;
        double rate;
        DisplayCurrency expectedCurrency;
        double expectedRate;
    };
    const Case cases[] = {
        {"gbp", 0.8, DisplayCurrency::gbp, 0.8},
        {"usd", 0.8, DisplayCurrency::usd, 0.8},
        {"GBP", 0.8, DisplayCurrency::usd, 0.8},
        {"eur", 0.8, DisplayCurrency::usd, 0.8},
        {"gbp", 0, DisplayCurrency::gbp, 0.79},
        {"gbp", -1, DisplayCurrency::gbp, 0.79},
    };
    for (const auto& c : cases) {
        PersistedMonitorState s;
        s.configuration.selectedCurrencyRawValue = c.currency;
        s.configuration.usdToGBPRate = c.rate;
        const MoneyFormatter formatter = fx.make(s, false)->moneyFormatter();
        EXPECT_EQ(formatter.currency(), c.expectedCurrency) << c.currency << " " << c.rate;
        EXPECT_EQ(formatter.usdToGBP(), c.expectedRate) << c.currency << " " << c.rate;
    }
    for (const double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        PersistedMonitorState s;
        s.configuration.selectedCurrencyRawValue = "gbp";
        s.configuration.usdToGBPRate = bad;
        EXPECT_EQ(fx.make(s, false)->moneyFormatter().usdToGBP(), 0.79);
    }
}

TEST_F(DerivedValuesTest, KeyHealthUsesTheLatestSnapshotAndTheWarningDays)
{
    PersistedMonitorState s;
    UsageSnapshot snapshot = snapshotAt("2026-12-15T11:00:00Z", "main");
    snapshot.keyExpiresAt = "2026-12-25T00:00:00Z";
    s.snapshots = {snapshot};
    auto store = fx.make(s, false);
    const auto issues = store->keyHealthSummary().issues;
    ASSERT_EQ(issues.size(), 1U) << "ten days out, warned from 14";
    EXPECT_EQ(issues[0].kind, KeyHealthIssueKind::expiringSoon);
    store->changeState([](PersistedMonitorState& st) { st.configuration.keyExpiryWarningDaysOverride = 7; });
    EXPECT_TRUE(store->keyHealthSummary().issues.empty());
}

TEST_F(DerivedValuesTest, KeyHealthForgetsANearLimitOnceTheLimitRestarts)
{
    fx.clock.set("2026-12-31T23:55:00Z");
    PersistedMonitorState s;
    UsageSnapshot snapshot = snapshotAt("2026-12-31T23:50:00Z", "main");
    snapshot.keyLimit = 10;
    snapshot.keyLimitRemaining = 0.5;
    snapshot.keyLimitReset = "monthly";
    s.snapshots = {snapshot};
    OpenRouterAPIKey listed = key("listed", 0, 0, 0, 0);
    listed.hash = "h";
    listed.limit = 10;
    listed.limitRemaining = 0.5;
    listed.limitReset = "daily";
    s.apiKeys = {listed};
    s.apiKeysLastUpdatedAt = at("2026-12-31T23:50:00Z");
    auto store = fx.make(s, false);
    EXPECT_EQ(store->keyHealthSummary().issues.size(), 2U);
    fx.clock.set("2027-01-01T00:05:00Z");
    EXPECT_TRUE(store->keyHealthSummary().issues.empty()) << "both limits restarted at midnight";
}

TEST_F(DerivedValuesTest, ActiveProviderSnapshotsUseTheStoredOneOrAPlaceholder)
{
    PersistedMonitorState s;
    s.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"claude", "codex"};
    auto stored = ProviderUsageSnapshot::empty(LLMProviderKind::claude, at("2026-12-15T08:00:00Z"),
                                               ProviderStatus::active, "first", std::nullopt, std::nullopt);
    auto duplicate = stored;
    duplicate.sourceSummary = "second";
    s.providerSnapshots = {stored, duplicate};
    auto store = fx.make(s, false);
    const auto snapshots = store->activeProviderSnapshots();
    ASSERT_EQ(snapshots.size(), 2U);
    EXPECT_EQ(snapshots[0].provider, LLMProviderKind::codex);
    EXPECT_EQ(snapshots[0].status, ProviderStatus::detectedNoUsage);
    EXPECT_EQ(snapshots[0].sourceSummary, "Enabled");
    EXPECT_EQ(snapshots[0].capturedAt, fx.clock.now());
    EXPECT_TRUE(snapshots[0].isCostEstimated);
    EXPECT_FALSE(snapshots[0].todayCostUSD.has_value());
    EXPECT_EQ(snapshots[1].sourceSummary, "first") << "the first stored of a provider";
}

// The age of the provider data the views show: a provider not read yet (a
// placeholder made at each read) and a reading that holds only its failure
// date nothing; an inactive provider's reading is not shown.
TEST_F(DerivedValuesTest, ProviderDataIsAsOldAsTheStoredReadingsThatShowIt)
{
    const auto stored = [](LLMProviderKind provider, const char* iso, ProviderStatus status, std::int64_t tokens) {
        auto snapshot = ProviderUsageSnapshot::empty(provider, at(iso), status, "CLI", std::nullopt, std::nullopt);
        snapshot.last30DaysTokens = tokens;
        return snapshot;
    };
    struct Case {
        const char* name;
        std::vector<ProviderUsageSnapshot> snapshots;
        std::optional<Instant> expected;
    };
    const Case cases[] = {
        {"none stored", {}, std::nullopt},
        {"the newest",
         {stored(LLMProviderKind::codex, "2026-12-15T09:00:00Z", ProviderStatus::active, 10),
          stored(LLMProviderKind::claude, "2026-12-15T10:00:00Z", ProviderStatus::detectedNoUsage, 0)},
         at("2026-12-15T10:00:00Z")},
        {"a failure alone",
         {stored(LLMProviderKind::codex, "2026-12-15T09:00:00Z", ProviderStatus::active, 10),
          stored(LLMProviderKind::claude, "2026-12-15T11:00:00Z", ProviderStatus::error, 0)},
         at("2026-12-15T09:00:00Z")},
        {"a failure beside data",
         {stored(LLMProviderKind::claude, "2026-12-15T11:00:00Z", ProviderStatus::error, 10)},
         at("2026-12-15T11:00:00Z")},
        {"an inactive provider",
         {stored(LLMProviderKind::codex, "2026-12-15T09:00:00Z", ProviderStatus::active, 10),
          stored(LLMProviderKind::deepseek, "2026-12-15T11:30:00Z", ProviderStatus::active, 10)},
         at("2026-12-15T09:00:00Z")},
    };
    for (const Case& c : cases) {
        PersistedMonitorState s;
        s.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex", "claude", "gemini"};
        s.providerSnapshots = c.snapshots;
        EXPECT_EQ(fx.make(s, false)->latestProviderDataCapturedAt(), c.expected) << c.name;
    }
}

struct ConnectionCase {
    const char* name;
    bool openRouterOn;
    bool hasKey;
    const char* status;
    std::optional<std::string> error;
    std::optional<const char*> snapshotAt;
    double intervalMinutes;
    MonitorConnectionState expected;
};

TEST_F(DerivedValuesTest, ConnectionStateWithOpenRouterOn)
{
    // The clock reads 2026-12-15T12:00:00Z.
    const ConnectionCase cases[] = {
        {"no key", true, false, "Connected", std::nullopt, "2026-12-15T11:59:00Z", 5, MonitorConnectionState::setupNeeded},
        {"failed beats partial", true, true, "Refresh failed", "boom", "2026-12-15T11:59:00Z", 5,
         MonitorConnectionState::offline},
        {"no snapshot", true, true, "Connected", std::nullopt, std::nullopt, 5, MonitorConnectionState::stale},
        {"15 min at 5", true, true, "Connected", std::nullopt, "2026-12-15T11:45:00Z", 5,
         MonitorConnectionState::connected},
        {"just over 15 min", true, true, "Connected", std::nullopt, "2026-12-15T11:44:59Z", 5,
         MonitorConnectionState::stale},
        {"old with error is stale", true, true, "Partial data", "x", "2026-12-15T11:00:00Z", 5,
         MonitorConnectionState::stale},
        {"an hour at 30", true, true, "Connected", std::nullopt, "2026-12-15T11:00:00Z", 30,
         MonitorConnectionState::connected},
        {"empty error text", true, true, "Connected", std::string{}, "2026-12-15T11:59:00Z", 5,
         MonitorConnectionState::partialData},
        {"partial status", true, true, "Partial data", std::nullopt, "2026-12-15T11:59:00Z", 5,
         MonitorConnectionState::partialData},
        {"fresh", true, true, "Connected", std::nullopt, "2026-12-15T11:59:00Z", 5, MonitorConnectionState::connected},
        {"off and nothing active", false, true, "Connected", std::nullopt, "2026-12-15T11:59:00Z", 5,
         MonitorConnectionState::setupNeeded},
    };
    for (const auto& c : cases) {
        PersistedMonitorState s;
        s.configuration.openRouterEnabledOverride = c.openRouterOn;
        s.configuration.lastRefreshStatus = c.status;
        s.configuration.lastRefreshError = c.error;
        s.configuration.refreshIntervalMinutes = c.intervalMinutes;
        if (c.snapshotAt) {
            s.snapshots = {snapshotAt(*c.snapshotAt, "k")};
        }
        if (c.hasKey) {
            fx.keys->items["openrouter"] = "sk";
        } else {
            fx.keys->items.erase("openrouter");
        }
        EXPECT_EQ(fx.make(s, false)->connectionState(), c.expected) << c.name;
    }
}

TEST_F(DerivedValuesTest, ConnectionStateWithOpenRouterOffFollowsProviders)
{
    const std::pair<ProviderStatus, MonitorConnectionState> cases[] = {
        {ProviderStatus::error, MonitorConnectionState::partialData},
        // Switched on but not on this machine: nothing of it is connected.
        {ProviderStatus::notDetected, MonitorConnectionState::partialData},
        {ProviderStatus::detectedNoUsage, MonitorConnectionState::connected},
        {ProviderStatus::apiKeyRequired, MonitorConnectionState::connected},
        {ProviderStatus::active, MonitorConnectionState::connected},
    };
    for (const auto& [status, expected] : cases) {
        PersistedMonitorState s;
        s.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"gemini"};
        s.providerSnapshots = {ProviderUsageSnapshot::empty(LLMProviderKind::gemini, at("2026-12-15T08:00:00Z"), status,
                                                            "CLI", std::nullopt, std::nullopt)};
        EXPECT_EQ(fx.make(s, false)->connectionState(), expected) << rawValue(status);
    }
}

}  // namespace
}  // namespace tallyglass
