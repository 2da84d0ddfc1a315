/*
 * Tests the store's actions on settings, the local cache and exports, against fakes for the
 * keyring, the clock and the servers. Most tests build a store from a given state, run one action,
 * then compare the state in memory with what stateFile::load reads from disk, so an action that
 * does not save fails too. The stores of ActionFixture count the refreshes they are asked for,
 * while two of the clearing tests use RefreshFixture to watch a real refresh run. Cases in one
 * test share its fixture and reset what they need by hand.
 */
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "store/StateFile.hpp"
#include "store/support/ActionFakes.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/AwaitTask.hpp"

namespace tallyglass {
namespace {

using test::actions::ActionFixture;
using test::actions::await;

// A file that cannot be opened reads as empty bytes, so a comparison with the expected content
// also covers a missing file.
QByteArray readAll(const QString& path)
{
    QFile file{path};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray{};
}

// Creates the parent folders first, since a new fixture may not have them. A failed ASSERT_TRUE
// returns from this helper only: the test is marked as failed, but its caller runs on. The bytes
// are in the file on return, because the destructor of QFile flushes and closes it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir{}.mkpath(QFileInfo{path}.absolutePath());
    QFile file{path};
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Everything a clear must leave alone and everything it must drop.
PersistedMonitorState richState()
{
    PersistedMonitorState s;
    s.snapshots.push_back(UsageSnapshot{});
    s.activityItems.push_back(OpenRouterActivityItem{});
    s.apiKeys.push_back(OpenRouterAPIKey{});
    s.creditsError = "credits";
    s.trackedModels.push_back(OpenRouterModel{});
    s.modelCatalogChanges.push_back(ModelCatalogChange{});
    s.providerSnapshots.push_back(ProviderUsageSnapshot{});
    s.deepSeekBalanceHistory.push_back(DeepSeekBalanceSample{});
    s.providerQuotaHistory.push_back(ProviderQuotaSample{});
    s.budget.dailyBudget = 7;
    AppConfiguration& c = s.configuration;
    c.selectedCurrencyRawValue = "gbp";
    c.trackedModelIDs = {"vendor/a"};
    c.modelPricingError = "No pricing found for: vendor/a";
    c.modelPricingLastUpdatedAt = test::at("2026-12-15T11:00:00Z");
    c.lastRefreshError = "late";
    c.activeAlertRawValues = {"dailyBudget"};
    c.openRouterEnabledOverride = true;
    c.hasCompletedOnboardingOverride = true;
    // The clear leaves this list alone, although it empties the similar
    // deliveredAlertRawValuesOverride. The id put in here lets the clearing test tell the two
    // apart.
    c.deliveredProviderAlertIDsOverride = std::vector<std::string>{"deepseek.low"};
    return s;
}

class SettingsActionsTest : public ::testing::Test {
protected:
    ActionFixture fx;
};

TEST_F(SettingsActionsTest, OpenRouterSwitch)
{
    // The last member is the number of refreshes expected: only switching on with a key stored
    // asks for one.
    struct Case {
        bool enabled;
        bool storedKey;
        int refreshes;
    };
    for (const Case& c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.storedKey);
        // The rounds share one keyring, so the key of the first case has to go, or the second,
        // which is on without a key, would still find it.
        fx.keys->items.clear();
        if (c.storedKey) {
            fx.keys->items["openrouter"] = "sk-or-key";
        }
        auto store = fx.store(richState());
        store->setOpenRouterEnabled(c.enabled);
        EXPECT_EQ(store->state().configuration.openRouterEnabledOverride, c.enabled);
        EXPECT_EQ(store->refreshes, c.refreshes);
        EXPECT_EQ(store->state().snapshots.size(), 1U) << "switching never drops data";
        // No save() is called here, so the value can only be in the file if the action wrote it.
        EXPECT_EQ(stateFile::load(fx.statePath()).state.configuration.openRouterEnabledOverride, c.enabled);
    }
}

TEST_F(SettingsActionsTest, CompletingOnboardingClosesTheSheetAndAlwaysRefreshes)
{
    // With the account switched off, and no key stored by this test, the switch above would ask
    // for no refresh. Completing onboarding still asks for one.
    PersistedMonitorState initial;
    initial.configuration.openRouterEnabledOverride = false;
    auto store = fx.store(initial);
    store->openSetupAssistant();
    EXPECT_TRUE(store->isSetupSheetPresented());

    int changes = 0;
    // Connected after the sheet was opened, so the one change counted is the closing by
    // completeOnboarding().
    QObject::connect(store.get(), &MonitorStore::isSetupSheetPresentedChanged, [&] { ++changes; });
    store->completeOnboarding();
    EXPECT_FALSE(store->isSetupSheetPresented());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->state().configuration.hasCompletedOnboardingOverride, true);
    EXPECT_EQ(store->refreshes, 1);
    EXPECT_EQ(stateFile::load(fx.statePath()).state.configuration.hasCompletedOnboardingOverride, true);
}

TEST_F(SettingsActionsTest, TheSetupSheetFlagIsWrittenBackByTheSheet)
{
    auto store = fx.store(PersistedMonitorState{});
    int changes = 0;
    QObject::connect(store.get(), &MonitorStore::isSetupSheetPresentedChanged, [&] { ++changes; });
    // Of the four calls only the first and the third change the flag: true, true again through
    // openSetupAssistant(), false, false again. That makes the two signals expected below.
    store->setSetupSheetPresented(true);
    store->openSetupAssistant();
    EXPECT_TRUE(store->isSetupSheetPresented());
    store->setSetupSheetPresented(false);
    store->setSetupSheetPresented(false);
    EXPECT_FALSE(store->isSetupSheetPresented());
    EXPECT_EQ(changes, 2) << "only a change is announced";
    EXPECT_EQ(store->refreshes, 0);
    EXPECT_FALSE(store->state().configuration.hasCompletedOnboarding()) << "closing the sheet is not finishing";
}

// What was cleared is read again at once, whatever is switched on: the
// refresh reads the account when it is on and keyed, and the providers.
TEST_F(SettingsActionsTest, ClearingLocalDataKeepsSettingsAndDropsCaches)
{
    struct Case {
        bool storedKey;
        bool openRouterOn;
        int refreshes;
    };
    for (const Case& clearing : {Case{true, true, 1}, Case{false, true, 1}, Case{true, false, 1}}) {
        SCOPED_TRACE(testing::Message() << "key " << clearing.storedKey << ", on " << clearing.openRouterOn);
        fx.keys->items.clear();
        if (clearing.storedKey) {
            fx.keys->items["openrouter"] = "sk-or-key";
        }
        PersistedMonitorState initial = richState();
        initial.configuration.openRouterEnabledOverride = clearing.openRouterOn;
        auto store = fx.store(initial);
        // Taken from the store, not from `initial`: building a store records in the state what the
        // keyring holds, and that must not look like the work of the clear.
        const PersistedMonitorState before = store->state();

        EXPECT_EQ(store->clearLocalCache(), std::nullopt);

        // Applies the clear's changes to a copy and compares whole states, so each field not named
        // here has to come through unchanged, among them the budget, the currency, the tracked
        // model ids and the two provider histories.
        PersistedMonitorState expected = before;
        expected.snapshots.clear();
        expected.activityItems.clear();
        expected.apiKeys.clear();
        expected.creditsError.reset();
        expected.trackedModels.clear();
        expected.modelCatalogChanges.clear();
        expected.providerSnapshots.clear();
        AppConfiguration& c = expected.configuration;
        c.modelPricingError.reset();
        c.modelPricingLastUpdatedAt.reset();
        c.lastRefreshError.reset();
        // These overrides must be present and empty, or present and false. An optional without a
        // value would compare unequal.
        c.pendingModelChangeIDsOverride = std::vector<std::string>{};
        c.activeAlertRawValues.clear();
        c.deliveredAlertRawValuesOverride = std::vector<std::string>{};
        c.activeKeyHealthIssueIDsOverride = std::vector<std::string>{};
        c.deliveredKeyIssueIDsOverride = std::vector<std::string>{};
        c.spendPaceAlertActiveOverride = false;
        c.spendPaceNotificationDeliveredOverride = false;
        // The key alone decides the text: the third case has the account switched off, yet reads
        // "Cache cleared" because its key is stored.
        c.lastRefreshStatus = clearing.storedKey ? "Cache cleared" : "Not connected";
        EXPECT_EQ(store->state(), expected);
        EXPECT_EQ(stateFile::load(fx.statePath()).state, expected);
        EXPECT_TRUE(fx.keys->items.contains("openrouter") == clearing.storedKey) << "keys stay in the keyring";
        EXPECT_EQ(store->refreshes, clearing.refreshes);
    }
}

// Behind the action the real refresh: from the moment the cache is cleared the
// views read the account as loading, not as waiting for a key.
TEST(ClearingLocalData, AnAccountWithAStoredKeyLoadsAgainAtOnce)
{
    test::RefreshFixture f;
    auto store = f.make();
    test::await(store->refresh());
    ASSERT_EQ(store->connectionState(), MonitorConnectionState::connected);

    EXPECT_EQ(store->clearLocalCache(), std::nullopt);
    EXPECT_TRUE(store->state().snapshots.empty());
    // Read before the test waits for anything, so the clear itself must have put the store into
    // this state within the call.
    EXPECT_EQ(store->connectionState(), MonitorConnectionState::refreshing);

    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshing(); }));
    EXPECT_EQ(store->state().snapshots.size(), 1U);
    EXPECT_EQ(store->connectionState(), MonitorConnectionState::connected);
}

// Without the account (switched off, or no OpenRouter key) the providers
// are read again at once too, not at the next due refresh.
TEST(ClearingLocalData, TheProvidersLoadAgainAtOnceWithoutTheAccount)
{
    for (const bool openRouterOn : {false, true}) {
        SCOPED_TRACE(openRouterOn ? "on without a key" : "switched off");
        test::RefreshFixture f;
        f.keys->items.clear();
        f.keys->items["deepseek"] = "sk-deepseek";
        f.deepSeek->balance.isAvailable = true;
        PersistedMonitorState initial;
        initial.configuration.openRouterEnabledOverride = openRouterOn;
        // Two providers are switched on, so a complete read gives two snapshots, the number
        // checked before the clear and waited for after it.
        initial.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex", "deepseek"};
        auto store = f.make(initial);
        test::await(store->refreshProviders());
        ASSERT_EQ(store->state().providerSnapshots.size(), 2U);
        // The calls so far are noted because the fakes count from the start of the round. The
        // exact differences below also catch a second read that should not have begun.
        const int scans = f.scanner->scans;
        const int balances = f.deepSeek->balanceCalls;

        EXPECT_EQ(store->clearLocalCache(), std::nullopt);
        EXPECT_TRUE(store->state().providerSnapshots.empty());
        ASSERT_TRUE(test::spinUntil([&] { return store->state().providerSnapshots.size() == 2U; }));
        EXPECT_EQ(f.scanner->scans, scans + 2);
        EXPECT_EQ(f.deepSeek->balanceCalls, balances + 1);
        EXPECT_EQ(f.openRouter->keyCalls, 0);
        // Waits for the flag as well as for the snapshots, so that the store does not end with a
        // read under way.
        ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingProviders(); }));
    }
}

// The catalog is read for the tracked models at once too, though the read
// before the clear put the next one an hour ahead: until it answers the prices
// are on their way, not missing, and then they are back.
TEST_F(SettingsActionsTest, ClearingLocalDataReadsTheCatalogAgainAtOnce)
{
    OpenRouterModel entry;
    entry.id = "vendor/a";
    entry.name = "Vendor A";
    entry.pricing.prompt = "0.000001";
    entry.pricing.completion = "0.000002";
    fx.openRouter->modelsAnswer = [entry] { return std::vector<OpenRouterModel>{entry}; };
    PersistedMonitorState initial;
    initial.configuration.trackedModelIDs = {"vendor/a"};
    auto store = fx.store(initial);
    await(store->refreshModelPricing());
    ASSERT_EQ(store->state().trackedModels, std::vector<OpenRouterModel>{entry});
    ASSERT_EQ(store->nextModelPricingRefreshAt(), fx.clock.now() + std::chrono::hours{1});

    // Five minutes make the time of the second read differ from the first, so
    // modelPricingLastUpdatedAt can show which read set it. They are also well short of the hour,
    // so the schedule alone would not start a read.
    fx.clock.advance(std::chrono::minutes{5});
    // The gate holds the catalog's answer until release(), which keeps the read in flight while
    // the flags and the row are checked. It has to be there before the clear, since the clear
    // starts the read.
    auto gate = fx.gates->add("models");
    EXPECT_EQ(store->clearLocalCache(), std::nullopt);
    ASSERT_TRUE(store->isRefreshingModelPrices()) << "the read starts with the clear";
    EXPECT_TRUE(store->awaitsModelPricingRead());
    ASSERT_EQ(store->trackedModelPricingRows().size(), 1U);
    EXPECT_TRUE(store->trackedModelPricingRows()[0].awaitsCatalogRead);

    ASSERT_TRUE(test::spinUntil([&] { return gate->entered() == 1; }));
    gate->release();
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingModelPrices(); }));
    EXPECT_EQ(fx.openRouter->count("models"), 2);
    EXPECT_EQ(store->state().trackedModels, std::vector<OpenRouterModel>{entry});
    EXPECT_EQ(store->state().configuration.modelPricingLastUpdatedAt, fx.clock.now());
    EXPECT_EQ(store->state().configuration.modelPricingError, std::nullopt);
    EXPECT_FALSE(store->awaitsModelPricingRead());
    EXPECT_TRUE(store->state().modelCatalogChanges.empty()) << "a cleared snapshot is no previous catalog";
    EXPECT_EQ(store->nextModelPricingRefreshAt(), fx.clock.now() + std::chrono::hours{1});
    EXPECT_EQ(stateFile::load(fx.statePath()).state.trackedModels, std::vector<OpenRouterModel>{entry});
}

TEST_F(SettingsActionsTest, ClearingLocalDataSaysWhenTheFileKeepsTheOldData)
{
    // Saving paused: a newer file that must not be overwritten.
    const QByteArray newer = R"({"schemaVersion": 3})";
    writeFile(fx.statePath(), newer);
    // Without an initial state the store reads the file, and so learns that it must not save.
    auto paused = fx.store(std::nullopt);
    const auto reason = paused->clearLocalCache();
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(*reason, stateFile::newerFormatMessage);
    EXPECT_EQ(paused->state().configuration.lastRefreshStatus,
              std::string{"Cache cleared in memory only: "} + stateFile::newerFormatMessage);
    EXPECT_TRUE(paused->state().snapshots.empty());
    EXPECT_EQ(readAll(fx.statePath()), newer);

    // Saving fails: a plain file where the state folder should be. Saved in
    // place or, as the program saves, in the background.
    for (const bool background : {false, true}) {
        ActionFixture blocked;
        const QString folder = QFileInfo{blocked.statePath()}.absolutePath();
        // Puts a plain file where the state folder would go: writeFile creates the folders above
        // it and writes under another name, and the rename moves the file into place. Each save
        // then fails on creating the folder.
        writeFile(folder + QStringLiteral(".tmp"), "x");
        ASSERT_TRUE(QFile::rename(folder + QStringLiteral(".tmp"), folder));
        auto failing = blocked.store(richState());
        if (background) {
            // The reason has to be in the return value in this round too, so the clear must know
            // how the write ended before it returns.
            failing->saveInBackground();
        }
        const auto why = failing->clearLocalCache();
        ASSERT_TRUE(why.has_value()) << background;
        EXPECT_TRUE(why->starts_with(stateFile::saveFailedPrefix)) << *why;
        EXPECT_EQ(failing->state().configuration.lastRefreshStatus, "Cache cleared in memory only: " + *why);
    }

    // No state file at all: clearing memory is the whole job.
    EXPECT_EQ(fx.store(richState(), false)->clearLocalCache(), std::nullopt);
}

class ExportTest : public ::testing::Test {
protected:
    ActionFixture fx;

    // Lies directly in the fixture's folder, where the state file does not, so a listing of that
    // folder shows the export and whatever was left beside it.
    [[nodiscard]] QString exportPath() const { return QDir{fx.folder.path()}.filePath(QStringLiteral("export.json")); }
};

TEST_F(ExportTest, HoldsNoKeyIsOwnerOnlyAndDecodesToTheState)
{
    // Both keys end in the same text, which is searched for on its own below, so a key that was
    // cut or masked at its front is found as well.
    const std::string openRouterKey = "sk-or-v1-0123456789abcdef-export-secret";
    const std::string deepSeekKey = "sk-ds-9876543210-export-secret";
    auto store = fx.store(richState());
    ASSERT_TRUE(await(store->validateAndSaveAPIKey(openRouterKey)));
    ASSERT_TRUE(await(store->validateAndSaveDeepSeekAPIKey(deepSeekKey)));
    // An older file created with default permissions is in the way, so the check for owner-only
    // access covers replacing a file and not just creating one.
    writeFile(exportPath(), "an older export that must be replaced whole");

    store->exportState(exportPath());

    const QByteArray bytes = readAll(exportPath());
    for (const std::string& secret : {openRouterKey, deepSeekKey, std::string{"export-secret"}}) {
        EXPECT_FALSE(bytes.contains(secret.c_str())) << secret;
    }
    EXPECT_TRUE(bytes.contains(MonitorStore::fingerprint(openRouterKey).c_str()));
    EXPECT_EQ(std::filesystem::status(exportPath().toStdString()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const stateFile::LoadResult decoded = stateFile::load(exportPath());
    EXPECT_EQ(decoded.message, std::nullopt);
    EXPECT_EQ(decoded.state, store->state());
    EXPECT_EQ(QDir{fx.folder.path()}.entryList(QDir::Files), QStringList{QStringLiteral("export.json")})
        << "no temporary file is left beside it";
}

TEST_F(ExportTest, WritesWhileSavingIsPaused)
{
    writeFile(fx.statePath(), R"({"schemaVersion": 3})");
    auto store = fx.store(std::nullopt);
    // Makes sure that saving really is paused, without which the export would prove nothing here.
    ASSERT_TRUE(store->persistenceMessage().has_value());
    store->exportState(exportPath());
    EXPECT_EQ(stateFile::load(exportPath()).state, store->state());
}

TEST_F(ExportTest, FailureThrowsAndChangesNothing)
{
    // The export's parent is a plain file, which can be neither used nor created as a folder, so
    // the write has to fail.
    writeFile(QDir{fx.folder.path()}.filePath(QStringLiteral("not-a-folder")), "x");
    auto store = fx.store(richState());
    const PersistedMonitorState before = store->state();
    // Comparing the revision as well asks for no change at all, not just for an equal state at the
    // end.
    const auto revision = store->stateRevision();
    EXPECT_ANY_THROW(store->exportState(QDir{fx.folder.path()}.filePath(QStringLiteral("not-a-folder/export.json"))));
    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(store->stateRevision(), revision);
    EXPECT_EQ(store->persistenceMessage(), std::nullopt);
}

}  // namespace
}  // namespace tallyglass
