/*
 * Checks the values the dashboard derives from a monitor store: its connection state, switches,
 * active providers, alerts, currency and whether its data counts as cached. Each store-based test
 * fills a PersistedMonitorState, builds a real MonitorStore from it with a fixed clock, and passes
 * that store to the free functions in dashboard_store. Nothing is refreshed in between, so a
 * result depends on the persisted state and the clock alone.
 */
#include "ui/dashboard/DashboardStoreReadings.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/MonitorStore.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using dashboard_store::MonitorConnectionState;
using std::chrono::seconds;

// The one moment that both the store's clock and the snapshot ages are measured from. With the
// real clock, the cases one second apart at the age limit would depend on how fast the test runs.
const Instant testNow = test::at("2026-12-15T12:00:00Z");

// Takes the state by value, so a caller that passes a named state keeps its own copy and can alter
// it for a second store. The clock must be set before services is moved into the store.
std::unique_ptr<MonitorStore> storeWith(PersistedMonitorState state)
{
    MonitorStoreServices services;
    services.now = [] { return testNow; };
    return std::make_unique<MonitorStore>(std::nullopt, std::move(state), std::move(services), false);
}

// Leaves the other fields at their defaults, since age is what these cases vary. A larger age
// gives an earlier capture time.
UsageSnapshot snapshotAged(seconds age)
{
    UsageSnapshot snapshot;
    snapshot.capturedAt = testNow - age;
    return snapshot;
}

TEST(DashboardStoreReadings, ConnectionStateFirstRuleWins)
{
    // An empty openRouter leaves the override unset, and an empty snapshotAge stores no snapshot
    // at all. An error that is present but empty is a case of its own: it still counts as an
    // error.
    struct Case {
        const char* name;
        std::optional<bool> openRouter;
        bool key;
        std::string status;
        std::optional<std::string> error;
        std::optional<seconds> snapshotAge;
        double intervalMinutes;
        std::vector<std::string> enabledProviders;
        MonitorConnectionState expected;
    };
    // Several rows meet two conditions at once to fix which one wins. With a 5 minute interval,
    // 900 seconds is still connected and 901 is stale, although twice the interval is just 600.
    // With 30 minutes, twice the interval is 3600, so 3500 passes. With OpenRouter off, neither
    // the missing snapshot nor the failed status matters, and the enabled providers decide.
    const Case cases[] = {
        {"on without key",
         true,
         false,
         "Connected",
         std::nullopt,
         seconds{10},
         5,
         {},
         MonitorConnectionState::setupNeeded},
        {"failed beats error",
         true,
         true,
         "Refresh failed",
         "boom",
         seconds{10},
         5,
         {},
         MonitorConnectionState::offline},
        {"no snapshot", true, true, "Connected", std::nullopt, std::nullopt, 5, {}, MonitorConnectionState::stale},
        {"old beats error", true, true, "Connected", "warn", seconds{901}, 5, {}, MonitorConnectionState::stale},
        {"at the age limit",
         true,
         true,
         "Connected",
         std::nullopt,
         seconds{900},
         5,
         {},
         MonitorConnectionState::connected},
        {"twice a long interval",
         true,
         true,
         "Connected",
         std::nullopt,
         seconds{3500},
         30,
         {},
         MonitorConnectionState::connected},
        {"empty error text", true, true, "Connected", "", seconds{10}, 5, {}, MonitorConnectionState::partialData},
        {"partial status",
         true,
         true,
         "Partial data",
         std::nullopt,
         seconds{10},
         5,
         {},
         MonitorConnectionState::partialData},
        {"off, no providers",
         std::nullopt,
         false,
         "Connected",
         std::nullopt,
         std::nullopt,
         5,
         {},
         MonitorConnectionState::setupNeeded},
        {"off with a provider",
         false,
         false,
         "Refresh failed",
         std::nullopt,
         std::nullopt,
         5,
         {"claude"},
         MonitorConnectionState::connected},
        {"off, a provider in error",
         false,
         false,
         "Connected",
         std::nullopt,
         std::nullopt,
         5,
         {"codex", "gemini"},
         MonitorConnectionState::partialData},
        {"off, error of a switched-off provider",
         false,
         false,
         "Connected",
         std::nullopt,
         std::nullopt,
         5,
         {"codex"},
         MonitorConnectionState::connected},
    };
    // The same three provider readings go into each case, so the enabled list alone decides which
    // of them matter. Codex needing a key does not lower the state, and claude, with no reading,
    // counts as connected. Gemini's error gives partial data once gemini is enabled, and is
    // ignored when it is not.
    for (const auto& c : cases) {
        PersistedMonitorState state;
        state.configuration.openRouterEnabledOverride = c.openRouter;
        state.profile.hasStoredKey = c.key;
        state.configuration.lastRefreshStatus = c.status;
        state.configuration.lastRefreshError = c.error;
        state.configuration.refreshIntervalMinutes = c.intervalMinutes;
        state.configuration.enabledProviderRawValuesOverride = c.enabledProviders;
        if (c.snapshotAge) {
            state.snapshots.push_back(snapshotAged(*c.snapshotAge));
        }
        // Gemini's reading failed; only its first stored reading counts.
        state.providerSnapshots.push_back(ProviderUsageSnapshot::empty(
            LLMProviderKind::codex, testNow, ProviderStatus::apiKeyRequired, "scanner", std::nullopt, std::nullopt));
        state.providerSnapshots.push_back(ProviderUsageSnapshot::empty(
            LLMProviderKind::gemini, testNow, ProviderStatus::error, "scanner", std::nullopt, std::nullopt));
        state.providerSnapshots.push_back(ProviderUsageSnapshot::empty(
            LLMProviderKind::gemini, testNow, ProviderStatus::active, "scanner", std::nullopt, std::nullopt));
        const auto store = storeWith(state);
        EXPECT_EQ(dashboard_store::connectionState(*store), c.expected) << c.name;
    }
}

TEST(DashboardStoreReadings, SwitchesProvidersAlertsAndCurrency)
{
    PersistedMonitorState state;
    // One list tests three rules. The result comes in the order codex, deepseek, not in the stored
    // order; gemini is dropped because the disabled list below wins over the enabled one; and the
    // unknown name is skipped without spoiling the rest.
    state.configuration.enabledProviderRawValuesOverride = {"deepseek", "codex", "gemini", "nonsense"};
    state.configuration.disabledProviderRawValuesOverride = {"gemini"};
    // An alert name that is not recognised must not light the alert state, even though the list is
    // not empty.
    state.configuration.activeAlertRawValues = {"notAnAlert"};
    // Currency names match by exact case, so the capitals are unknown here and the formatter falls
    // back to dollars. The second half uses the lower-case name and gets pounds.
    state.configuration.selectedCurrencyRawValue = "GBP";
    auto store = storeWith(state);
    EXPECT_FALSE(dashboard_store::isOpenRouterEnabled(*store));
    EXPECT_FALSE(dashboard_store::hasCompletedOnboarding(*store));
    EXPECT_EQ(dashboard_store::activeProviders(*store),
              (std::vector<LLMProviderKind>{LLMProviderKind::codex, LLMProviderKind::deepseek}));
    EXPECT_FALSE(dashboard_store::hasActiveAlerts(*store));
    EXPECT_EQ(dashboard_store::moneyFormatter(*store).currency(), DisplayCurrency::usd);

    // Carries on with the same state, which the first store did not consume. Off is now an
    // explicit choice, where before it followed from having neither an override nor a stored key.
    state.configuration.openRouterEnabledOverride = false;
    state.configuration.hasCompletedOnboardingOverride = true;
    state.configuration.activeAlertRawValues = {"dailyBudget"};
    state.configuration.selectedCurrencyRawValue = "gbp";
    // A negative rate cannot convert money, so the formatter is expected to use 0.79 in its place.
    state.configuration.usdToGBPRate = -1;
    store = storeWith(state);
    EXPECT_FALSE(dashboard_store::isOpenRouterEnabled(*store));
    EXPECT_TRUE(dashboard_store::hasCompletedOnboarding(*store));
    EXPECT_TRUE(dashboard_store::hasActiveAlerts(*store));
    EXPECT_EQ(dashboard_store::moneyFormatter(*store).currency(), DisplayCurrency::gbp);
    EXPECT_EQ(dashboard_store::moneyFormatter(*store).usdToGBP(), 0.79);
}

TEST(DashboardStoreReadings, CachedDataRule)
{
    // Cached here means that the figures on show may be out of date or were never fetched. Partial
    // data is not cached, and a running refresh does not by itself make the data so.
    EXPECT_TRUE(dashboard_store::dataIsCachedState(MonitorConnectionState::offline));
    EXPECT_TRUE(dashboard_store::dataIsCachedState(MonitorConnectionState::stale));
    EXPECT_TRUE(dashboard_store::dataIsCachedState(MonitorConnectionState::setupNeeded));
    EXPECT_FALSE(dashboard_store::dataIsCachedState(MonitorConnectionState::refreshing));
    EXPECT_FALSE(dashboard_store::dataIsCachedState(MonitorConnectionState::connected));
    EXPECT_FALSE(dashboard_store::dataIsCachedState(MonitorConnectionState::partialData));
}

}  // namespace
}  // namespace tallyglass
