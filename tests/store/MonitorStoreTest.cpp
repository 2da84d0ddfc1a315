/*
 * Exercises the monitor store against fakes for the keyring, the clock, the refresh tick and the
 * wake source, which the fixture owns and a test may change before building a store. Construction
 * reads the keyring and reconciles it with the given record. After that, state changes go through
 * changeState, and save makes a started store adopt a new interval. The start coroutine sets the
 * due time and, where scheduling is on, installs the tick and wake source; shutdown stops them.
 * Because the fake clock moves only when told to, due times can be compared exactly.
 */
#include "store/MonitorStore.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <QCoroTask>

#include "store/support/StoreFakes.hpp"

namespace tallyglass {
namespace {

using test::at;
using test::StoreFixture;

// Drives a coroutine that never suspends on anything the test does not
// control to its end.
template <typename T>
void finish(QCoro::Task<T> task)
{
    // The flag is a local captured by reference, so the task must complete inside then(); a
    // coroutine still waiting for the event loop leaves it false. ASSERT_TRUE returns from this
    // helper alone, so a calling test carries on after the failure is recorded.
    bool done = false;
    task.then([&] { done = true; });
    ASSERT_TRUE(done) << "the task suspended unexpectedly";
}

class MonitorStoreTest : public ::testing::Test {
protected:
    StoreFixture fx;
};

TEST_F(MonitorStoreTest, InitialPublishedValues)
{
    auto store = fx.make();
    EXPECT_FALSE(store->isRefreshing());
    EXPECT_FALSE(store->isValidatingAPIKey());
    EXPECT_EQ(store->notificationAuthorizationText(), "Checking…");
    EXPECT_FALSE(store->hasStarted());
    // A fresh record holds 5 minutes, which gives 300 seconds.
    EXPECT_EQ(store->configuredInterval(), 300);
    EXPECT_EQ(store->nextUsageRefreshAt(), std::nullopt);
    EXPECT_TRUE(store->modelCatalog().empty());
}

TEST_F(MonitorStoreTest, IntervalRule)
{
    // Minutes are multiplied by 60 and held within 60 to 3600 seconds: 0.5 gives 30 and is raised
    // to 60, 90 gives 5400 and is lowered to 3600. Infinity and NaN fall back to the default 300
    // instead of meeting a bound, so the finiteness rule has to come before the clamp.
    const std::pair<double, double> cases[] = {
        {5, 300},   {0.5, 60},   {0, 60},   {-3, 60},
        {90, 3600}, {1000, 3600}, {std::numeric_limits<double>::infinity(), 300},
        {std::numeric_limits<double>::quiet_NaN(), 300},
    };
    for (const auto& [minutes, seconds] : cases) {
        EXPECT_EQ(MonitorStore::usageInterval(minutes), seconds) << minutes;
        // The same rule must hold for an interval that arrives in a stored record, so no raw value
        // reaches the schedule.
        PersistedMonitorState initial;
        initial.configuration.refreshIntervalMinutes = minutes;
        EXPECT_EQ(fx.make(initial, false)->configuredInterval(), seconds) << minutes;
    }
}

TEST_F(MonitorStoreTest, StoredKeyTurnsTheAbsentSwitchOnInMemoryOnly)
{
    fx.keys->items["openrouter"] = "sk-or-key";
    {
        PersistedMonitorState initial;
        auto store = fx.make(initial);
        EXPECT_TRUE(store->state().profile.hasStoredKey);
        EXPECT_EQ(store->state().profile.credentialFingerprint, MonitorStore::fingerprint("sk-or-key"));
        EXPECT_EQ(store->state().configuration.openRouterEnabledOverride, true);
        EXPECT_FALSE(QFileInfo::exists(fx.statePath())) << "construction never writes";
    }
    // An explicit false outranks the key found in the keyring. The key fills the switch when it is
    // unset, so a user's choice to turn the provider off survives the next launch.
    PersistedMonitorState off;
    off.configuration.openRouterEnabledOverride = false;
    EXPECT_EQ(fx.make(off)->state().configuration.openRouterEnabledOverride, false);

    // Without a key the OpenRouter switch stays unset, which leaves a later key free to turn it
    // on. The DeepSeek flag differs: it is set to a definite false.
    fx.keys->items.clear();
    auto keyless = fx.make(PersistedMonitorState{});
    EXPECT_FALSE(keyless->state().profile.hasStoredKey);
    EXPECT_FALSE(keyless->state().configuration.openRouterEnabledOverride.has_value());
    EXPECT_EQ(keyless->state().configuration.hasStoredDeepSeekKeyOverride, false);
}

PersistedMonitorState stateWithAccountData(std::optional<std::string> fingerprint)
{
    // Mixes data that belongs to one account (snapshots, errors, active alerts, label) with a
    // tracked model, which is a setting. Passing no fingerprint gives a record that has cached
    // data but does not say which key it came from.
    PersistedMonitorState s;
    s.profile.label = "Old key";
    s.profile.hasStoredKey = true;
    s.profile.credentialFingerprint = std::move(fingerprint);
    UsageSnapshot snapshot;
    snapshot.capturedAt = at("2026-12-15T11:00:00Z");
    s.snapshots.push_back(snapshot);
    s.creditsError = "stale";
    s.configuration.activeAlertRawValues = {"lowBalance"};
    s.configuration.spendPaceAlertActiveOverride = true;
    s.configuration.trackedModelIDs = {"openai/gpt-4o"};
    return s;
}

TEST_F(MonitorStoreTest, AnotherKeyInTheKeyringClearsTheAccountCache)
{
    // The recorded fingerprint is that of another key, so the cached figures would belong to the
    // wrong account if they were kept.
    fx.keys->items["openrouter"] = "new-key";
    auto store = fx.make(stateWithAccountData(MonitorStore::fingerprint("old-key")));
    const auto& s = store->state();
    EXPECT_TRUE(s.snapshots.empty());
    EXPECT_FALSE(s.creditsError.has_value());
    EXPECT_TRUE(s.configuration.activeAlertRawValues.empty());
    // The pace alert goes to an explicit false, not to unset, and the label returns to its default
    // text.
    EXPECT_EQ(s.configuration.spendPaceAlertActiveOverride, false);
    EXPECT_EQ(s.profile.label, "OpenRouter API Key");
    EXPECT_TRUE(s.profile.hasStoredKey);
    EXPECT_EQ(s.profile.credentialFingerprint, MonitorStore::fingerprint("new-key"));
    EXPECT_EQ(s.configuration.trackedModelIDs, std::vector<std::string>{"openai/gpt-4o"}) << "settings survive";
}

TEST_F(MonitorStoreTest, SameKeyOrNoRecordedFingerprintKeepsTheCache)
{
    // Blanks and a final line break around the stored key (as a command line
    // stores it) are no part of the key.
    for (const char* stored : {"the-key", " the-key\n", "\tthe-key \r\n"}) {
        // Trimming comes before hashing, so the three spellings share one fingerprint. Hashing the
        // raw text would make a trailing newline look like a change of key and wipe the cache.
        fx.keys->items["openrouter"] = stored;
        for (const auto& recorded :
             {std::optional<std::string>{}, std::optional{MonitorStore::fingerprint("the-key")}}) {
            // With no recorded fingerprint there is no sign of a changed key, so the cache stays
            // and the current fingerprint is filled in for later comparisons.
            auto store = fx.make(stateWithAccountData(recorded));
            EXPECT_EQ(store->state().snapshots.size(), 1U) << stored;
            EXPECT_EQ(store->state().profile.label, "Old key") << stored;
            EXPECT_EQ(store->state().profile.credentialFingerprint, MonitorStore::fingerprint("the-key")) << stored;
        }
    }
    fx.keys->items["openrouter"] = " \n";
    EXPECT_FALSE(fx.make(stateWithAccountData(std::nullopt))->state().profile.hasStoredKey) << "blanks are no key";
}

TEST_F(MonitorStoreTest, UnreadableKeyringIsReported)
{
    fx.keys->items["openrouter"] = "k";
    fx.keys->items["deepseek"] = "d";
    // Both keys exist, but loading them fails. The record's claim of a stored key is then
    // overruled, and the reason lands in lastRefreshError, where it can be told apart from a
    // keyring that simply holds nothing.
    fx.keys->failLoads = true;
    auto store = fx.make(stateWithAccountData(std::nullopt));
    EXPECT_FALSE(store->state().profile.hasStoredKey);
    EXPECT_EQ(store->state().configuration.lastRefreshError, "Could not read system keyring: The system keyring is locked.");
    EXPECT_EQ(store->state().configuration.hasStoredDeepSeekKeyOverride, false);
}

TEST_F(MonitorStoreTest, EmptyStoredKeyCountsAsNone)
{
    fx.keys->items["openrouter"] = "";
    fx.keys->items["deepseek"] = "";
    auto store = fx.make(stateWithAccountData(std::nullopt));
    EXPECT_FALSE(store->state().profile.hasStoredKey);
    EXPECT_EQ(store->state().configuration.hasStoredDeepSeekKeyOverride, false);
    // The flag follows the keyring at the time of construction, so a new store is needed to see
    // the added key.
    fx.keys->items["deepseek"] = "ds";
    EXPECT_EQ(fx.make()->state().configuration.hasStoredDeepSeekKeyOverride, true);
}

TEST_F(MonitorStoreTest, EveryStateChangeBumpsTheRevisionAndSignalsOnce)
{
    auto store = fx.make();
    int emitted = 0;
    QObject::connect(store.get(), &MonitorStore::stateChanged, [&] { ++emitted; });
    const auto before = store->stateRevision();
    // Two fields change in one call, yet the revision and the signal move by one: the unit is the
    // call, not the field.
    store->changeState([](PersistedMonitorState& s) {
        s.configuration.selectedCurrencyRawValue = "gbp";
        s.configuration.usdToGBPRate = 0.8;
    });
    EXPECT_EQ(store->stateRevision(), before + 1);
    EXPECT_EQ(emitted, 1);
    // A call that alters nothing still counts. The state is not compared with its earlier value,
    // so listeners must tolerate a signal without a difference.
    store->changeState([](PersistedMonitorState&) {});
    EXPECT_EQ(store->stateRevision(), before + 2);
    EXPECT_EQ(emitted, 2);
}

TEST_F(MonitorStoreTest, StartRunsOnceAndInstallsOneTickAndOneWakeSource)
{
    auto store = fx.make();
    finish(store->start());
    finish(store->start());
    EXPECT_TRUE(store->hasStarted());
    EXPECT_EQ(fx.tick->starts, 1);
    EXPECT_EQ(fx.wake->starts, 1);
    EXPECT_EQ(store->nextUsageRefreshAt(), fx.clock.now() + std::chrono::seconds{300});
    // Asking for the schedule directly after start must not install a second tick, which would
    // double the refreshes.
    store->startAutoRefresh();
    EXPECT_EQ(fx.tick->starts, 1);
}

TEST_F(MonitorStoreTest, WithoutAutomaticScheduleNothingIsInstalledButTheDueTimeIsSet)
{
    // Scheduling is off here, so the due time has to be set apart from installing the tick;
    // otherwise it would stay unset.
    auto store = fx.make(std::nullopt, true, /*schedule=*/false);
    finish(store->start());
    EXPECT_EQ(fx.tick->starts, 0);
    EXPECT_EQ(fx.wake->starts, 0);
    EXPECT_EQ(store->nextUsageRefreshAt(), fx.clock.now() + std::chrono::seconds{300});
}

TEST_F(MonitorStoreTest, SavingAChangedIntervalAfterStartReschedules)
{
    auto store = fx.make();
    // 50 minutes is 3000 seconds. Before start, save leaves the running interval alone, and start
    // then picks up the new value.
    store->changeState([](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = 50; });
    store->save();
    EXPECT_EQ(store->configuredInterval(), 300) << "not started: nothing adopted";

    finish(store->start());
    EXPECT_EQ(store->configuredInterval(), 3000);
    EXPECT_EQ(store->nextUsageRefreshAt(), fx.clock.now() + std::chrono::seconds{3000});

    // Call the start time T. The due time was T+3000; at T+300 a one-minute interval gives T+360,
    // which is earlier and so replaces it.
    fx.clock.advance(std::chrono::minutes{5});
    store->changeState([](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = 1; });
    store->save();
    EXPECT_EQ(store->configuredInterval(), 60);
    EXPECT_EQ(store->nextUsageRefreshAt(), fx.clock.now() + std::chrono::seconds{60}) << "brought forward";

    // 30 minutes would give T+2100, later than the pending T+360, so the earlier time stays while
    // the interval itself becomes 1800.
    store->changeState([](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = 30; });
    store->save();
    EXPECT_EQ(store->configuredInterval(), 1800);
    EXPECT_EQ(store->nextUsageRefreshAt(), fx.clock.now() + std::chrono::seconds{60}) << "never pushed back";
}

TEST_F(MonitorStoreTest, SaveWhilePausedStillAdoptsTheInterval)
{
    // QFile does not create missing directories, so the path must exist before the open. Closing
    // the file flushes it before the store is built. Schema version 9 is above the 2 that the
    // state decoder accepts.
    QDir{}.mkpath(QFileInfo{fx.statePath()}.absolutePath());
    QFile file{fx.statePath()};
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"schemaVersion": 9})");
    file.close();
    auto store = fx.make();
    finish(store->start());
    store->changeState([](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = 10; });
    store->save();
    EXPECT_EQ(store->configuredInterval(), 600);
}

TEST_F(MonitorStoreTest, ShutdownBumpsRevisionsAndStopsTheSchedule)
{
    // A store that was never started still counts its shutdown in both revisions.
    auto idle = fx.make();
    idle->shutdown();
    EXPECT_EQ(idle->credentialRevision(), 1U);
    EXPECT_EQ(idle->validationGeneration(), 1U);
    EXPECT_FALSE(idle->isRefreshing());

    // A second fixture gives this store its own tick and wake fakes, so their counts are not mixed
    // with those of the idle store.
    StoreFixture other;
    auto store = other.make();
    finish(store->start());
    EXPECT_TRUE(other.tick->isActive());
    store->shutdown();
    EXPECT_FALSE(other.tick->isActive());
    EXPECT_FALSE(other.wake->isActive());
    // The started flag outlives shutdown, and that is what keeps a later start from installing the
    // schedule again.
    EXPECT_TRUE(store->hasStarted());
    finish(store->start());
    EXPECT_EQ(other.tick->starts, 1) << "a later start returns at once";
}

TEST_F(MonitorStoreTest, FingerprintIsTheSha256OfTheKey)
{
    // The digest is written as 64 lower-case hex digits. Stored fingerprints are compared as text,
    // so another spelling would make existing records look like they belong to another key.
    EXPECT_EQ(MonitorStore::fingerprint("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(MonitorStore::fingerprint(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(MonitorStoreTest, TrimmedKey)
{
    EXPECT_EQ(MonitorStore::trimmedKey("  sk-or \n\t"), "sk-or");
    EXPECT_EQ(MonitorStore::trimmedKey(" \n "), "");
    // Blanks inside the key stay; trimming touches the two ends.
    EXPECT_EQ(MonitorStore::trimmedKey("a b"), "a b");
}

TEST_F(MonitorStoreTest, DashboardRouteIsPublished)
{
    auto store = fx.make();
    int changes = 0;
    QObject::connect(store.get(), &MonitorStore::requestedDashboardSectionRawValueChanged, [&] { ++changes; });
    store->setRequestedDashboardSectionRawValue("settings:about");
    // Repeating the same route sends no signal, so the count is one for the first set and one for
    // the reset: 2.
    store->setRequestedDashboardSectionRawValue("settings:about");
    EXPECT_EQ(store->requestedDashboardSectionRawValue(), "settings:about");
    store->setRequestedDashboardSectionRawValue(std::nullopt);
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace tallyglass
