/*
 * Runs a MonitorStore through whole account refreshes and checks what it leaves behind: the merged
 * state, the state file, the alerts and the notifications posted. A RefreshFixture holds fake
 * client, keyring, notification, clock and tick objects; a test sets their answers, builds a store
 * on them, awaits refresh() and then reads the store. Time moves when a test advances or sets the
 * clock, so times are compared exactly. Calling make(std::nullopt) after a save stands for a
 * restart, since the new store starts from the file at the fixture's path. One test swaps the fake
 * client for the real one, talking to a loopback server.
 */
#include <map>
#include <regex>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QFile>

#include "core/services/CurlHttpTransport.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "store/RefreshBookkeeping.hpp"
#include "store/StateBounds.hpp"
#include "store/StateFile.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/AwaitTask.hpp"
#include "support/LoopbackServer.hpp"
#include "support/OpenRouterBodies.hpp"

namespace tallyglass {
namespace {

using namespace std::chrono_literals;

// Builds a key as the account's key list would return it, with the same text as name and label.
// Fields not given here keep their defaults, so a test sets just the spend or limit it is about.
OpenRouterAPIKey listedKey(std::string hash, std::string name, std::optional<std::string> expiresAt = std::nullopt)
{
    OpenRouterAPIKey key;
    key.hash = std::move(hash);
    // Copied here and moved on the next line. The order matters: moving first would leave the name
    // with whatever a moved-from string holds.
    key.name = name;
    key.label = std::move(name);
    key.expiresAt = std::move(expiresAt);
    return key;
}

// Two completed weeks of spend, as served on Dec 15, the recent week at twice
// the pace of the one before.
std::vector<OpenRouterActivityItem> spikingActivity()
{
    std::vector<OpenRouterActivityItem> rows;
    // Starts at 1 because the current day is not a completed one: day 1 is Dec 14 and day 14 is
    // Dec 1.
    for (int day = 1; day <= 14; ++day) {
        OpenRouterActivityItem row;
        row.date = formatDay(*utc::addingDays(test::at("2026-12-15T00:00:00Z"), -day));
        row.model = "openai/gpt-4o";
        row.providerName = "OpenAI";
        row.endpointID = "e1";
        row.requests = 1;
        // Days 1 to 7 add up to 7 x 2.0 = 14 and days 8 to 14 to 7 x 1.0 = 7, a rise of 100%. The
        // spend pace notification checked further down quotes that figure, so changing either
        // amount changes its text.
        row.usage = day <= 7 ? 2.0 : 1.0;
        rows.push_back(row);
    }
    return rows;
}

// A file that cannot be opened reads as empty instead of failing the test. A check that some text
// is absent therefore needs a check beside it that other text is present.
QByteArray fileContents(const QString& path)
{
    QFile file{path};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray{};
}

TEST(AccountRefresh, SuccessMergesIntoTheStateAndIsSaved)
{
    test::RefreshFixture f;
    f.openRouter->keys = {listedKey("h1", "CI")};
    f.openRouter->activity = spikingActivity();
    auto store = f.make();

    test::await(store->refresh());

    const PersistedMonitorState& s = store->state();
    ASSERT_EQ(s.snapshots.size(), 1U);
    EXPECT_EQ(s.snapshots.front().capturedAt, f.clock.now());
    EXPECT_EQ(s.snapshots.front().totalCredits, 100);
    EXPECT_EQ(s.configuration.lastRefreshStatus, "Connected");
    EXPECT_EQ(s.configuration.lastRefreshError, std::nullopt);
    EXPECT_EQ(s.apiKeys.size(), 1U);
    // All fourteen rows from spikingActivity() fit within the state's bound, so none is folded
    // away or dropped.
    EXPECT_EQ(s.activityItems.size(), 14U);
    EXPECT_EQ(s.creditsLastUpdatedAt, f.clock.now());
    EXPECT_EQ(s.activityLastUpdatedAt, f.clock.now());
    EXPECT_EQ(s.apiKeysLastUpdatedAt, f.clock.now());
    EXPECT_EQ(s.profile.label, "Main key");
    EXPECT_EQ(s.profile.lastValidatedAt, f.clock.now());
    EXPECT_EQ(store->consecutiveFailures(), 0);
    // The regular interval after a successful refresh is 300 seconds. Other tests advance the
    // clock by 5 minutes or 301 seconds to match it.
    EXPECT_EQ(store->nextUsageRefreshAt(), *addingSeconds(f.clock.now(), 300));
    EXPECT_FALSE(store->isRefreshing());

    const QByteArray written = fileContents(f.statePath());
    // Finding the label proves that the file was written and read. Without it the next check would
    // also pass on an empty result, and that check is what holds the rule that the API key itself
    // stays out of the state file.
    EXPECT_TRUE(written.contains("Main key"));
    EXPECT_FALSE(written.contains("sk-or-v1-test"));
}

TEST(AccountRefresh, KeyringThatCouldNotBeReadIsAskedAgainAtTheNextRefresh)
{
    test::RefreshFixture f;
    // Set before make(), because the store already tries the keyring while it is being built: the
    // error is checked before start() is called.
    f.keys->failLoads = true;
    auto store = f.make();
    EXPECT_FALSE(store->state().profile.hasStoredKey);
    EXPECT_EQ(store->state().configuration.lastRefreshError,
              "Could not read system keyring: The system keyring is locked.");

    // Still locked at start: asked again, still no key, nothing fetched.
    test::await(store->start());
    EXPECT_FALSE(store->state().profile.hasStoredKey);
    // No key means no request at all, not a request with an empty key.
    EXPECT_EQ(f.openRouter->keyCalls, 0);

    // Unlocked by the next scheduled refresh: the key is found and used.
    f.keys->failLoads = false;
    // One second past the 300-second interval, so that the tick finds a refresh due.
    f.clock.advance(301s);
    f.tick->fire();
    // fire() hands back no task to await, so the test spins the event loop. Both conditions are
    // needed: before the refresh has begun isRefreshing() is false too, and the call count rules
    // that moment out.
    ASSERT_TRUE(test::spinUntil([&] { return f.openRouter->keyCalls > 0 && !store->isRefreshing(); }));
    EXPECT_TRUE(store->state().profile.hasStoredKey);
    // The state identifies the key by a fingerprint, computed here from the same text the keyring
    // holds.
    EXPECT_EQ(store->state().profile.credentialFingerprint, MonitorStore::fingerprint("sk-or-v1-test"));
    EXPECT_EQ(store->state().configuration.lastRefreshStatus, "Connected");
    EXPECT_EQ(store->state().configuration.lastRefreshError, std::nullopt);
}

TEST(AccountRefresh, StoredKeyIsSentWithoutTheBlanksAroundIt)
{
    test::RefreshFixture f;
    // A key with a space before it and a line break after it, as pasting can leave it. The blanks
    // must be gone by the time the client is given the key.
    f.keys->items["openrouter"] = " sk-or-v1-test\n";
    auto store = f.make();
    test::await(store->refresh());
    EXPECT_EQ(f.openRouter->sentKey(), "sk-or-v1-test");
    EXPECT_EQ(store->state().configuration.lastRefreshStatus, "Connected");
}

TEST(AccountRefresh, KeepsTheNewest500Snapshots)
{
    test::RefreshFixture f;
    auto state = test::RefreshFixture::keyedState();
    for (int i = 0; i < 500; ++i) {
        UsageSnapshot old;
        // Snapshots are kept newest first, so the times fall as i rises: index 0 is at 08:20 on
        // Dec 1 (500 minutes in) and index 499 at 00:01.
        old.capturedAt = test::at("2026-12-01T00:00:00Z") + std::chrono::minutes{500 - i};
        state.snapshots.push_back(old);
    }
    // The refresh puts one reading in front, which makes 501, and the last one, index 499, has to
    // go. Index 498 then ends the list. It is copied now so that the check does not depend on the
    // store's own list.
    const UsageSnapshot secondOldest = state.snapshots[498];
    auto store = f.make(state);

    test::await(store->refresh());

    const auto& snapshots = store->state().snapshots;
    ASSERT_EQ(snapshots.size(), 500U);
    EXPECT_EQ(snapshots.front().capturedAt, f.clock.now());
    EXPECT_EQ(snapshots.back(), secondOldest);
}

// Readings taken while the clock was two weeks ahead go once a reading is
// taken now; those dated before it stay.
TEST(AccountRefresh, AReadingTakenNowReplacesThoseDatedAheadOfIt)
{
    test::RefreshFixture f;
    auto state = test::RefreshFixture::keyedState();
    // Newest first, as the state keeps them. The first two are two weeks past the fixture's clock,
    // the third lies shortly before it on Dec 15.
    for (const char* iso : {"2026-12-29T11:50:00Z", "2026-12-29T11:45:00Z", "2026-12-15T11:00:00Z"}) {
        UsageSnapshot reading;
        reading.capturedAt = test::at(iso);
        state.snapshots.push_back(reading);
    }
    auto store = f.make(state);

    test::await(store->refresh());

    const auto& snapshots = store->state().snapshots;
    ASSERT_EQ(snapshots.size(), 2U);
    EXPECT_EQ(snapshots.front().capturedAt, f.clock.now());
    EXPECT_EQ(snapshots.back().capturedAt, test::at("2026-12-15T11:00:00Z"));
    // With the Dec 29 readings still in the list, the latest snapshot would be one of those and
    // the new figures would stay hidden behind it for two weeks.
    EXPECT_EQ(store->latestSnapshot()->capturedAt, f.clock.now());
}

TEST(AccountRefresh, FailedCreditsKeepTheLastCreditsMarkedStaleAndJudgeNoBalance)
{
    test::RefreshFixture f;
    auto state = test::RefreshFixture::keyedState();
    UsageSnapshot earlier;
    earlier.capturedAt = test::at("2026-12-15T11:00:00Z");
    earlier.totalCredits = 100;
    // 100 - 95 leaves 5. The same figures come back in the new snapshot below, so judging them
    // again would have a low balance to report.
    earlier.accountTotalUsage = 95;  // below the low balance threshold
    state.snapshots.push_back(earlier);
    state.creditsLastUpdatedAt = earlier.capturedAt;
    state.configuration.activeAlertRawValues = {"lowBalance"};
    // Marked active and already delivered, which is the state a previous refresh leaves after
    // notifying. A second post would mean the mark had been lost.
    state.configuration.deliveredAlertRawValuesOverride = std::vector<std::string>{"lowBalance"};
    f.openRouter->creditsError = std::make_exception_ptr(OpenRouterClientError::forbidden());
    auto store = f.make(state);

    test::await(store->refresh());

    const PersistedMonitorState& s = store->state();
    const std::string message = "This key is not allowed to access the requested endpoint.";
    EXPECT_EQ(s.configuration.lastRefreshStatus, "Partial data");
    // The refresh error names the part that failed in front of the message, while creditsError
    // holds the message alone.
    EXPECT_EQ(s.configuration.lastRefreshError, "Account credits unavailable: " + message);
    EXPECT_EQ(s.creditsError, message);
    // The time stays that of the last successful read, 11:00, although a new snapshot is stored
    // now. Together with the stale mark it tells old credits from fresh ones.
    EXPECT_EQ(s.creditsLastUpdatedAt, earlier.capturedAt);
    ASSERT_EQ(s.snapshots.size(), 2U);
    const UsageSnapshot& stored = s.snapshots.front();
    EXPECT_EQ(stored.totalCredits, 100);
    EXPECT_EQ(stored.accountTotalUsage, 95);
    ASSERT_TRUE(stored.creditsMetadata);
    EXPECT_TRUE(stored.creditsMetadata->isStale);
    // The balance is not judged anew: its alert carries over, unrepeated.
    EXPECT_EQ(s.configuration.activeAlertRawValues, std::vector<std::string>{"lowBalance"});
    EXPECT_TRUE(f.notifications->posts.empty());
    // Partial data still counts as a completed refresh for the schedule: the next one comes after
    // the regular 300 seconds.
    EXPECT_EQ(store->nextUsageRefreshAt(), *addingSeconds(f.clock.now(), 300));
}

TEST(AccountRefresh, KeyLevelKeyRequestsNoAccountDataButJudgesKeyHealth)
{
    test::RefreshFixture f;
    auto state = test::RefreshFixture::keyedState();
    // Set both in the saved profile and in the answer to the key request further down, so that the
    // store sees an ordinary key before and after the refresh.
    state.profile.isManagementKey = false;
    // Left over from an earlier refresh. Account activity is not requested for this kind of key,
    // so the error no longer applies and has to be cleared.
    state.activityError = "old";
    state.configuration.spendPaceAlertActiveOverride = true;
    state.configuration.activeAlertRawValues = {"criticalBalance"};
    f.openRouter->key.data.isManagementKey = false;
    // Two weeks before the fixture's clock, so the key in use counts as expired.
    f.openRouter->key.data.expiresAt = "2026-12-01T00:00:00Z";
    f.openRouter->key.data.limitRemaining = 12.5;
    auto store = f.make(state);

    test::await(store->refresh());

    const PersistedMonitorState& s = store->state();
    EXPECT_EQ(f.openRouter->creditsCalls, 0);
    EXPECT_EQ(s.configuration.lastRefreshStatus, "Connected");
    EXPECT_EQ(s.activityError, std::nullopt);
    EXPECT_EQ(s.activityLastUpdatedAt, std::nullopt);
    // The key in use has no entry in a key list here, and its issue is filed under "current" where
    // a listed key's would carry its hash.
    EXPECT_EQ(s.configuration.activeKeyHealthIssueIDsOverride, std::vector<std::string>{"current-expired"});
    EXPECT_EQ(s.configuration.spendPaceAlertActiveOverride, true);  // not judged without activity
    // The key's own remaining limit is the balance judged: the critical alert clears.
    EXPECT_EQ(s.configuration.activeAlertRawValues, std::vector<std::string>{});
    // One post, for the expired key. An alert that clears is not announced.
    ASSERT_EQ(f.notifications->posts.size(), 1U);
    EXPECT_EQ(f.notifications->posts.front().title, "OpenRouter key needs attention");
}

TEST(AccountRefresh, AManagementKeysBudgetsAndSpendAreTheAccounts)
{
    test::RefreshFixture f;
    // The management key runs no completions; the account's keys, one of
    // them disabled, spend 2.5 today and 60 this month.
    f.openRouter->keys = {listedKey("h1", "CI"), listedKey("h2", "Old")};
    // Daily spend adds up over the two keys as 1.5 + 0.5 + 0.5 = 2.5, the middle figure being the
    // BYOK share. Leaving out either that share or the disabled key would give 2.0 and fail the
    // exact check below.
    f.openRouter->keys[0].usageDaily = 1.5;
    f.openRouter->keys[0].byokUsageDaily = 0.5;
    f.openRouter->keys[0].usageMonthly = 40;
    f.openRouter->keys[1].disabled = true;
    f.openRouter->keys[1].usageDaily = 0.5;
    f.openRouter->keys[1].usageMonthly = 20;
    auto store = f.make();

    // Until a list is read, the key's own windows are all there is.
    f.openRouter->keysError = std::make_exception_ptr(OpenRouterClientError::serverError(502));
    test::await(store->refresh());
    EXPECT_EQ(store->state().configuration.activeAlertRawValues, std::vector<std::string>{});
    EXPECT_FALSE(store->latestSpendWindows()->isAccountWide);

    // The refresh that first reads the list judges the budgets on it.
    f.openRouter->keysError = nullptr;
    f.clock.advance(5min);
    test::await(store->refresh());

    const AppConfiguration& c = store->state().configuration;
    EXPECT_EQ(c.activeAlertRawValues, (std::vector<std::string>{"dailyBudget", "monthlyBudget"}));
    EXPECT_EQ(f.notifications->bodies(), (std::vector<std::string>{"Daily OpenRouter budget has been exceeded.",
                                                                   "Monthly OpenRouter budget has been exceeded."}));
    const auto spend = store->latestSpendWindows();
    ASSERT_TRUE(spend);
    EXPECT_TRUE(spend->isAccountWide);
    EXPECT_EQ(spend->daily, 2.5);
    EXPECT_EQ(spend->monthly, 60);
    EXPECT_EQ(spend->readAt, f.clock.now());
    // The stored reading keeps the key's own figures.
    EXPECT_EQ(store->state().snapshots.front().usageDaily, 0);

    // A failed key list leaves the last one read standing: the alerts stay, unrepeated.
    f.openRouter->keysError = std::make_exception_ptr(OpenRouterClientError::serverError(502));
    f.clock.advance(5min);
    test::await(store->refresh());
    EXPECT_EQ(store->state().configuration.activeAlertRawValues,
              (std::vector<std::string>{"dailyBudget", "monthlyBudget"}));
    EXPECT_EQ(f.notifications->posts.size(), 2U);
    // The sums still come from the list read five minutes earlier.
    EXPECT_EQ(store->latestSpendWindows()->daily, 2.5);
}

// The state keeps only part of a long key list; the spend, the counts and key
// health still cover every key, after a restart too, and a list the client
// cut short makes the spend partial.
TEST(AccountRefresh, ALongKeyListKeepsItsFiguresOverEveryKey)
{
    test::RefreshFixture f;
    // Five more than the state keeps, so the totals cannot be had by adding up the stored keys
    // alone.
    const std::size_t count = stateBounds::apiKeys + 5;
    for (std::size_t i = 0; i < count; ++i) {
        OpenRouterAPIKey key = listedKey("h" + std::to_string(i), "Key " + std::to_string(i));
        // 1 and 0.5 are exact in binary, and so are their sums here, which lets the totals be
        // compared with EXPECT_EQ instead of a tolerance.
        key.usageMonthly = 1;
        key.usageDaily = 0.5;
        f.openRouter->keys.push_back(key);
    }
    f.openRouter->keys.front().disabled = true;
    // Spends no more than the others, but expires tomorrow.
    f.openRouter->keys.back().expiresAt = formatInternetDateTime(f.clock.now() + std::chrono::days{1});
    auto store = f.make();
    test::await(store->refresh());

    // Run against both the live and the restarted store. An ASSERT in here leaves the lambda, not
    // the whole test.
    const auto checkFigures = [&](const MonitorStore& s) {
        EXPECT_EQ(s.state().apiKeys.size(), stateBounds::apiKeys);
        EXPECT_EQ(s.state().apiKeys.back().hash, f.openRouter->keys.back().hash);
        const auto spend = s.latestSpendWindows();
        ASSERT_TRUE(spend);
        EXPECT_EQ(spend->monthly, static_cast<double>(count));
        EXPECT_EQ(spend->daily, static_cast<double>(count) / 2);
        EXPECT_FALSE(spend->isPartial);
        const KeyHealthSummary health = s.keyHealthSummary();
        EXPECT_EQ(health.totalKeys, static_cast<std::int64_t>(count));
        // The disabled key is counted but is not an issue: the list of issues holds the expiring
        // key alone.
        EXPECT_EQ(health.disabledKeys, 1);
        ASSERT_EQ(health.issues.size(), 1U);
        EXPECT_EQ(health.issues.front().id, f.openRouter->keys.back().hash + "-expiring");
    };
    checkFigures(*store);
    // Opens the file the first store saved. The totals over the keys that were cut have to come
    // from there, since this store has read no list yet.
    const auto restarted = f.make(std::nullopt);
    EXPECT_EQ(restarted->persistenceMessage(), std::nullopt);
    checkFigures(*restarted);

    // The fake still returns the same keys, now flagged as cut short. The sum stays the same and
    // only the partial mark changes.
    f.openRouter->keysPartial = true;
    f.clock.advance(5min);
    test::await(store->refresh());
    EXPECT_TRUE(store->latestSpendWindows()->isPartial);
    EXPECT_EQ(store->latestSpendWindows()->monthly, static_cast<double>(count));
}

// Seven models, each served by twelve providers over a hundred endpoints, for
// thirty days: more rows than the state keeps. Every model's, provider's and
// day's figures read as over all the rows, to the cent, before and after a
// restart.
TEST(AccountRefresh, AnAccountOfManyProvidersPerModelKeepsEveryFigure)
{
    test::RefreshFixture f;
    // 30 days x 7 models x 100 endpoints makes 21,000 rows. The days run from Dec 14 back to Nov
    // 15, all of them completed at the fixture's time.
    for (int day = 1; day <= 30; ++day) {
        for (int model = 0; model < 7; ++model) {
            for (int endpoint = 0; endpoint < 100; ++endpoint) {
                OpenRouterActivityItem row;
                row.date = formatDay(*utc::addingDays(test::at("2026-12-15T00:00:00Z"), -day));
                row.model = "vendor0" + std::to_string(model) + "/model-" + std::to_string(model);
                // Adding the model shifts which endpoints a provider serves from one model to the
                // next. With 100 endpoints over 12 providers, each provider still serves every
                // model.
                row.providerName = "Provider " + std::to_string((endpoint + model) % 12);
                row.endpointID = "ep-" + std::to_string(endpoint);
                // Whole cents that differ between rows. For day 1, endpoint 0 the remainder is 37,
                // so model 0 spends 0.37 and model 6 spends 7 x 0.37 = 2.59.
                row.usage = static_cast<double>((model + 1) * ((day * 37 + endpoint * 11) % 100)) / 100;
                row.requests = 1 + endpoint % 5;
                row.promptTokens = 100 * day + endpoint;
                f.openRouter->activity.push_back(row);
            }
        }
    }
    // Guards the test itself: should the bound be raised above the row count, nothing would be cut
    // and the checks below would prove nothing.
    ASSERT_GT(f.openRouter->activity.size(), stateBounds::activityItems);
    // The expected figures are taken from the full set of rows, with the same aggregate functions,
    // before the store has cut anything.
    const auto models = ModelUsageSummary::aggregate(f.openRouter->activity);
    const auto providers = InferenceProviderSummary::aggregate(f.openRouter->activity);
    const auto days = ActivityUsageSummary::aggregateCompletedDays(f.openRouter->activity, f.clock.now());
    auto store = f.make();
    test::await(store->refresh());

    // Compares by index, so the order of models and providers must match too, not just their sums.
    // Amounts may differ by half a cent from rounding; requests, model counts and tokens are
    // integers and must be exact.
    const auto checkFigures = [&](const MonitorStore& s) {
        EXPECT_LE(s.state().activityItems.size(), stateBounds::activityItems);
        ASSERT_EQ(s.allModelSummaries().size(), models.size());
        for (std::size_t i = 0; i < models.size(); ++i) {
            EXPECT_EQ(s.allModelSummaries()[i].model, models[i].model);
            EXPECT_NEAR(s.allModelSummaries()[i].usage, models[i].usage, 0.005) << models[i].model;
            EXPECT_EQ(s.allModelSummaries()[i].requests, models[i].requests) << models[i].model;
        }
        // Holds because every row lies within the last 30 completed days, so the total over models
        // and the total over days cover the same rows.
        EXPECT_NEAR(s.totalModelUsageUSD(), days->last30DaysUsage, 0.005);
        ASSERT_EQ(s.inferenceProviderSummaries().size(), providers.size());
        for (std::size_t i = 0; i < providers.size(); ++i) {
            EXPECT_EQ(s.inferenceProviderSummaries()[i].providerName, providers[i].providerName);
            EXPECT_NEAR(s.inferenceProviderSummaries()[i].usage, providers[i].usage, 0.005);
            EXPECT_EQ(s.inferenceProviderSummaries()[i].modelsCount, providers[i].modelsCount);
        }
        ASSERT_TRUE(s.activityUsageSummary());
        for (std::size_t i = 0; i < days->trend.size(); ++i) {
            EXPECT_NEAR(s.activityUsageSummary()->trend[i].totalUsage(), days->trend[i].totalUsage(), 0.005) << i;
            EXPECT_EQ(s.activityUsageSummary()->trend[i].totalTokens, days->trend[i].totalTokens) << i;
        }
    };
    checkFigures(*store);
    // The temporary store lives until the end of this statement, long enough for the checks.
    checkFigures(*f.make(std::nullopt));
}

// A server's figures near the largest double: a key page of two such keys,
// and more activity rows than the state keeps, two of them of one day, model
// and provider. Their sums could not be written, so the lists are refused as
// unreadable, the refresh says so, and every save, then and later, is kept.
TEST(AccountRefresh, FiguresTooLargeToAddUpAreRefusedAndSavesGoOn)
{
    // The usage is passed as text so that it reaches the parser exactly as a server would write
    // it. Two keys at 1e308 would add up to 2e308, above the largest double of about 1.8e308, and
    // JSON has no way to write infinity.
    const auto key = [](int i, const char* usage) {
        return R"({"hash":"h)" + std::to_string(i) + R"(","label":"k","disabled":false,"usage":)" + usage +
               R"(,"usage_daily":0,"usage_weekly":0,"usage_monthly":0,"byok_usage":0,"byok_usage_daily":0,)"
               R"("byok_usage_weekly":0,"byok_usage_monthly":0})";
    };
    // Rows 0 and 1 share the model m/0, the day and the provider, and differ in their endpoint.
    // They are the pair that would be added together when rows are merged to fit the bound; the
    // other rows each have a model of their own.
    const auto row = [](std::size_t i, const char* usage) {
        return R"({"byok_usage_inference":0,"completion_tokens":1,"date":"2026-12-14","endpoint_id":"e)" +
               std::to_string(i) + R"(","model":"m/)" + std::to_string(i < 2 ? 0 : i) +
               R"(","prompt_tokens":1,"provider_name":"P","reasoning_tokens":0,"requests":1,"usage":)" + usage + "}";
    };
    std::string rows;
    // The <= is intended: it yields one row more than the state keeps.
    for (std::size_t i = 0; i <= stateBounds::activityItems; ++i) {
        rows += (i == 0 ? "" : ",") + row(i, i < 2 ? "1e308" : "0.5");
    }
    test::LoopbackServer server;
    server.reply("/api/v1/key", 200, test::keyBody);
    server.reply("/api/v1/credits", 200, test::creditsBody);
    server.reply("/api/v1/activity", 200, R"({"data":[)" + rows + "]}");
    server.reply("/api/v1/keys", 200, R"({"data":[)" + key(1, "1e308") + "," + key(2, "1e308") + "]}");

    test::RefreshFixture f;
    MonitorStoreServices services = f.services();
    // The real client and transport take the place of the fake, because the refusal under test
    // happens while a response is being read. The server must already be running, as its origin
    // goes into the base URL.
    services.client =
        std::make_shared<OpenRouterClient>(server.origin() + "/api/v1", std::make_shared<CurlHttpTransport>());
    MonitorStore store{f.statePath(), test::RefreshFixture::keyedState(), services, false};
    // The store is built by hand here, so the test waits for its check of the stored key before
    // refreshing.
    test::await(store.awaitStoredKeyCheck());
    test::await(store.refresh());

    // Both lists are refused at their first entry, a single usage of 1e308, so both give this same
    // message and no sum is ever formed.
    const std::string refused = "Could not read OpenRouter response: The value of \"data[0].usage\" is out of range.";
    EXPECT_EQ(store.state().configuration.lastRefreshStatus, "Partial data");
    EXPECT_EQ(store.state().configuration.lastRefreshError,
              "Model activity unavailable: " + refused + " API key list unavailable: " + refused);
    EXPECT_EQ(store.persistenceMessage(), std::nullopt);
    // Key and credits were read well, so a snapshot was taken and written even though both lists
    // were refused.
    EXPECT_EQ(stateFile::load(f.statePath()).state.snapshots.size(), 1U);

    // New replies for the same paths, with ordinary figures. The second refresh shows that nothing
    // from the refused lists lingers.
    server.reply("/api/v1/activity", 200, test::activityBody);
    server.reply("/api/v1/keys", 200, R"({"data":[)" + key(1, "2.5") + "]}");
    f.clock.advance(5min);
    test::await(store.refresh());
    EXPECT_EQ(store.state().configuration.lastRefreshStatus, "Connected");
    EXPECT_EQ(store.persistenceMessage(), std::nullopt);
    const PersistedMonitorState saved = stateFile::load(f.statePath()).state;
    EXPECT_EQ(saved.snapshots.size(), 2U);
    EXPECT_EQ(saved.apiKeys.size(), 1U);
    EXPECT_EQ(saved.activityItems.size(), 1U);
}

// More keys with issues than the state keeps: key health counts them all,
// the kept ones as they stand now and the rest as they stood when read, until
// their limits restart; a list cut short counts at least that many.
TEST(AccountRefresh, TheIssuesOfEveryKeyAreCountedWhenMoreHaveIssuesThanAreKept)
{
    test::RefreshFixture f;
    const std::size_t nearLimit = 1'500;
    const std::size_t expired = 1'500;
    // 5,000 keys: 1,500 with 5 of 100 left, 1,500 expired two days ago and 2,000 in good order.
    for (std::size_t i = 0; i < nearLimit + expired + 2'000; ++i) {
        OpenRouterAPIKey key = listedKey("h" + std::to_string(i), "Key " + std::to_string(i));
        if (i < nearLimit) {
            key.limit = 100;
            key.limitRemaining = 5;
            // The reset period is what later tells that these limits have started over. The
            // expired keys have nothing of the kind and stay an issue.
            key.limitReset = "monthly";
        } else if (i < nearLimit + expired) {
            key.expiresAt = formatInternetDateTime(f.clock.now() - std::chrono::days{2});
        }
        f.openRouter->keys.push_back(key);
    }
    auto store = f.make();
    test::await(store->refresh());
    ASSERT_EQ(store->state().apiKeys.size(), stateBounds::apiKeys);

    KeyHealthSummary health = store->keyHealthSummary();
    // There are more keys with issues than places, so every kept key has one and the list is as
    // long as the bound. The count goes beyond it, to 1,500 + 1,500 = 3,000.
    EXPECT_EQ(health.issues.size(), stateBounds::apiKeys);
    EXPECT_EQ(health.issueCount(), static_cast<std::int64_t>(nearLimit + expired));
    EXPECT_EQ(health.totalKeys, static_cast<std::int64_t>(nearLimit + expired + 2'000));
    EXPECT_FALSE(health.countsAreLowerBounds);
    // The same after a restart.
    EXPECT_EQ(f.make(std::nullopt)->keyHealthSummary().issueCount(), health.issueCount());

    // A new month with no new list: the limits nearly spent have restarted.
    const Instant read = f.clock.now();
    // Steps a day at a time into the next UTC month without a refresh, so the store still works
    // from the old list.
    while (utc::isSameMonth(f.clock.now(), read)) {
        f.clock.advance(std::chrono::days{1});
    }
    // 3,000 less the 1,500 limits that restarted. This covers keys the state did not keep as well,
    // so their reset must have been recorded when the list was read.
    EXPECT_EQ(store->keyHealthSummary().issueCount(), static_cast<std::int64_t>(expired));

    f.openRouter->keysPartial = true;
    test::await(store->refresh());
    health = store->keyHealthSummary();
    EXPECT_TRUE(health.countsAreLowerBounds);
    // The fake still reports 5 of 100 left, and as this is now a reading of the new month, those
    // keys count again.
    EXPECT_EQ(health.issueCount(), static_cast<std::int64_t>(nearLimit + expired));
}

TEST(AccountRefresh, BudgetAlertsEndWithTheirDayOrMonth)
{
    using Kinds = std::vector<std::string>;
    // One turn of the clock past midnight, with the alerts expected to outlast it and those
    // expected to be posted again.
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        // Still active (and delivered) once the day has turned, before any new reading.
        Kinds kept;
        // Notified afresh when the new period's reading is over budget again.
        Kinds renewed;
    };
    // Each jump is 2 minutes 47 seconds, less than the 300-second interval, so the tick has no
    // refresh to start. New Year ends both the day and the month; Dec 16 ends the day alone.
    const Case cases[] = {
        {"into a new month", "2026-12-31T23:58:00Z", "2027-01-01T00:00:47Z", {}, {"dailyBudget", "monthlyBudget"}},
        {"into a new day of the month",
         "2026-12-15T23:58:00Z",
         "2026-12-16T00:00:47Z",
         {"monthlyBudget"},
         {"dailyBudget"}},
    };
    const std::map<std::string, std::string> bodyOf{{"dailyBudget", "Daily OpenRouter budget has been exceeded."},
                                                    {"monthlyBudget", "Monthly OpenRouter budget has been exceeded."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RefreshFixture f;
        f.clock.set(c.before);
        auto state = test::RefreshFixture::keyedState();
        // The last two figures are the budgets in play: 1.15 is over the daily 0.5 and 45 over the
        // monthly 40, so both alerts start out active.
        state.budget = BudgetSettings{10, 2, 0.5, 40};
        // The account's keys: 1.15 spent today, 45 this month.
        f.openRouter->keys = {listedKey("h1", "CI")};
        f.openRouter->keys[0].usageDaily = 1.15;
        f.openRouter->keys[0].usageMonthly = 45;
        auto store = f.make(state);
        test::await(store->start());
        ASSERT_EQ(f.notifications->posts.size(), 2U);

        // The day turns with no refresh due: the ended windows' alerts go, and
        // the views hear of it.
        f.clock.set(c.after);
        int changes = 0;
        QObject::connect(store.get(), &MonitorStore::stateChanged, [&] { ++changes; });
        // The checks follow without spinning the event loop, so the turn of the day has to be
        // handled within fire() itself.
        f.tick->fire();
        EXPECT_GT(changes, 0);
        EXPECT_EQ(bookkeeping::rawList(store->activeAlerts()), c.kept);
        EXPECT_EQ(store->state().configuration.activeAlertRawValues, c.kept);
        // The delivery mark must go together with the alert. If it stayed, the new period's alert
        // would be taken for one already notified.
        EXPECT_EQ(store->state().configuration.deliveredAlertRawValuesOverride, c.kept);
        EXPECT_EQ(stateFile::load(f.statePath()).state.configuration.activeAlertRawValues, c.kept);
        // Absent, not zero: nothing has been read for the new day yet.
        EXPECT_FALSE(store->latestSpendWindows()->daily);

        // A failed key list leaves the earlier day's list in place, which judges nothing of today.
        f.openRouter->keysError = std::make_exception_ptr(OpenRouterClientError::serverError(502));
        // The list still in place says 1.15 for the day before. Judged as today's spend, it would
        // raise the daily alert again and post a third notification.
        f.clock.advance(5min);
        test::await(store->refresh());
        EXPECT_EQ(store->state().configuration.activeAlertRawValues, c.kept);
        EXPECT_EQ(f.notifications->posts.size(), 2U);

        // The new period's own reading over budget again: a new alert, the
        // ones still in their period unrepeated.
        f.openRouter->keysError = nullptr;
        f.clock.advance(5min);
        test::await(store->refresh());
        EXPECT_EQ(store->state().configuration.activeAlertRawValues, (Kinds{"dailyBudget", "monthlyBudget"}));
        std::vector<std::string> renewed;
        // The first two posts belong to the period before the turn, so what was renewed starts at
        // index 2.
        for (std::size_t i = 2; i < f.notifications->posts.size(); ++i) {
            renewed.push_back(f.notifications->posts[i].body);
        }
        Kinds expected;
        for (const auto& kind : c.renewed) {
            expected.push_back(bodyOf.at(kind));
        }
        EXPECT_EQ(renewed, expected);
    }
}

TEST(AccountRefresh, ARestartAfterMidnightKeepsNoneOfTheEarlierDaysBudgets)
{
    // An ordinary key over both budgets on Dec 31, as the state file was left.
    test::RefreshFixture f;
    f.clock.set("2026-12-31T23:58:00Z");
    auto state = test::RefreshFixture::keyedState();
    state.profile.isManagementKey = false;
    state.budget = BudgetSettings{10, 2, 0.5, 40};
    UsageSnapshot reading;
    reading.capturedAt = f.clock.now();
    reading.usageAllTime = 300;
    reading.usageDaily = 1.15;
    reading.usageWeekly = 8;
    reading.usageMonthly = 45;
    state.snapshots.push_back(reading);
    state.configuration.lastRefreshStatus = "Connected";
    state.configuration.activeAlertRawValues = {"dailyBudget", "monthlyBudget"};
    state.configuration.deliveredAlertRawValuesOverride = state.configuration.activeAlertRawValues;
    // Writes the file through a store that is gone at the end of the statement, as if the
    // application had quit on Dec 31.
    f.make(state)->save();

    // Restarted on Jan 1 while OpenRouter cannot be reached.
    f.clock.set("2027-01-01T00:00:47Z");
    f.openRouter->keyError = std::make_exception_ptr(std::runtime_error("The server could not be reached."));
    auto store = f.make(std::nullopt);
    // Checked before start(), so loading the file is enough to drop alerts whose day or month has
    // ended.
    EXPECT_TRUE(store->activeAlerts().empty());
    const auto spend = store->latestSpendWindows();
    ASSERT_TRUE(spend);
    EXPECT_EQ(spend->daily, std::nullopt);
    EXPECT_EQ(spend->weekly, 8);  // Thursday and Friday share a week
    EXPECT_EQ(spend->monthly, std::nullopt);
    // The all-time figure has no period that could end, so it outlasts any turn of the clock.
    EXPECT_EQ(spend->allTime, 300);

    test::await(store->start());
    EXPECT_EQ(store->state().configuration.lastRefreshStatus, "Refresh failed");
    EXPECT_EQ(store->state().configuration.activeAlertRawValues, std::vector<std::string>{});
    EXPECT_EQ(stateFile::load(f.statePath()).state.configuration.activeAlertRawValues, std::vector<std::string>{});
    // The failed refresh posts its own message and nothing else: no budget alert is raised from
    // the old reading.
    EXPECT_EQ(f.notifications->bodies(), std::vector<std::string>{"The server could not be reached."});
}

TEST(AccountRefresh, KeyRemovedWhileInFlightDropsTheResult)
{
    test::RefreshFixture f;
    auto store = f.make();
    // The gate has to be in place before refresh() is called, as it holds the key request open
    // until it is released.
    const auto keyGate = f.openRouter->gates.add("key");

    // A QCoro task starts running when it is created, so refresh() is already waiting at the gate
    // when the next line takes the key away. Awaiting it here instead would hang, with nobody left
    // to release the gate.
    QCoro::Task<> running = store->refresh();
    store->changeState([](PersistedMonitorState& s) { s.profile.hasStoredKey = false; });
    keyGate->release();
    test::await(std::move(running));

    EXPECT_TRUE(store->state().snapshots.empty());
    EXPECT_EQ(store->state().configuration.lastRefreshStatus, "Not connected");
    // Without a key nothing is scheduled either.
    EXPECT_EQ(store->nextUsageRefreshAt(), std::nullopt);
    EXPECT_TRUE(f.notifications->posts.empty());
    // Neither the change nor the dropped refresh wrote anything, so the late result cannot turn up
    // after a restart.
    EXPECT_FALSE(QFile::exists(f.statePath()));
}

TEST(AccountRefresh, NotifiesAlertsKeyHealthAndSpendPaceInOrderOncePerSpell)
{
    test::RefreshFixture f;
    f.openRouter->credits.data = {100, 95};  // low balance
    // The expired key brings the key health post; the second one is healthy and carries the spend
    // that breaks the daily budget.
    f.openRouter->keys = {listedKey("h1", "CI", "2026-12-01T00:00:00Z"), listedKey("h2", "App")};
    f.openRouter->keys[1].usageDaily = 3;  // the account over the daily budget of 2
    f.openRouter->activity = spikingActivity();
    auto store = f.make();

    test::await(store->refresh());

    // A reference, so the counts further down see later posts as well.
    const auto& posts = f.notifications->posts;
    ASSERT_EQ(posts.size(), 4U);
    EXPECT_EQ(posts[0].title, "Tallyglass");
    EXPECT_EQ(posts[0].body, "OpenRouter balance is below the low balance threshold.");
    // The identifier ends in a UUID that differs from run to run, so its shape is matched instead
    // of its text.
    EXPECT_TRUE(std::regex_match(posts[0].identifier,
                                 std::regex{"tallyglass-lowBalance-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"}));
    EXPECT_EQ(posts[1].body, "Daily OpenRouter budget has been exceeded.");
    EXPECT_EQ(posts[2].title, "OpenRouter key needs attention");
    EXPECT_EQ(posts[2].body, "CI has expired.");
    EXPECT_EQ(posts[3].title, "OpenRouter account spend increased");
    EXPECT_TRUE(posts[3].body.starts_with("Recent spend is 100% above the previous week.")) << posts[3].body;
    const AppConfiguration& c = store->state().configuration;
    // The marks are not stored in the order of posting: the low balance was posted first.
    EXPECT_EQ(c.deliveredAlertRawValuesOverride, (std::vector<std::string>{"dailyBudget", "lowBalance"}));
    EXPECT_EQ(c.deliveredKeyIssueIDsOverride, std::vector<std::string>{"h1-expired"});
    EXPECT_EQ(c.spendPaceNotificationDeliveredOverride, true);

    // Still active: silent.
    f.clock.advance(5min);
    test::await(store->refresh());
    EXPECT_EQ(posts.size(), 4U);

    // The balance recovers, then falls again: a new spell, notified alone.
    f.openRouter->credits.data = {100, 10};
    f.clock.advance(5min);
    test::await(store->refresh());
    EXPECT_EQ(store->state().configuration.deliveredAlertRawValuesOverride, std::vector<std::string>{"dailyBudget"});
    f.openRouter->credits.data = {100, 95};
    f.clock.advance(5min);
    test::await(store->refresh());
    // One more than before: the budget, the expired key and the spend pace have been active
    // throughout and stay silent.
    ASSERT_EQ(posts.size(), 5U);
    EXPECT_EQ(posts[4].body, "OpenRouter balance is below the low balance threshold.");
}

TEST(AccountRefresh, AlertsActiveBeforeDeliveryMarksExistedAreNotRepeated)
{
    test::RefreshFixture f;
    auto state = test::RefreshFixture::keyedState();
    // Active, with no delivery marks set at all, as opposed to an empty list of them. The store
    // then takes the active alerts as delivered, so the low balance that is still there is not
    // posted again.
    state.configuration.activeAlertRawValues = {"lowBalance"};
    f.openRouter->credits.data = {100, 95};
    auto store = f.make(state);

    test::await(store->refresh());

    EXPECT_TRUE(f.notifications->posts.empty());
    EXPECT_EQ(store->state().configuration.deliveredAlertRawValuesOverride, std::vector<std::string>{"lowBalance"});
}

TEST(AccountRefresh, AlertSwitchedOffAndOnAgainWhileActiveIsNotifiedAgain)
{
    test::RefreshFixture f;
    f.openRouter->credits.data = {100, 95};  // low balance throughout
    auto store = f.make();
    // Sets the switch, lets an interval pass and refreshes. An empty value leaves the alert at its
    // default, which is on, as the first post shows.
    const auto refreshWithSwitch = [&](std::optional<bool> on) {
        store->changeState([&](PersistedMonitorState& s) { s.configuration.lowBalanceAlertEnabledOverride = on; });
        f.clock.advance(5min);
        test::await(store->refresh());
    };

    refreshWithSwitch(std::nullopt);
    ASSERT_EQ(f.notifications->posts.size(), 1U);
    refreshWithSwitch(false);
    EXPECT_EQ(f.notifications->posts.size(), 1U);
    EXPECT_EQ(store->state().configuration.activeAlertRawValues, std::vector<std::string>{});
    // Switching the alert off ends its spell and clears its mark, even though the balance is still
    // low. Switching it on again therefore counts as a new alert.
    EXPECT_EQ(store->state().configuration.deliveredAlertRawValuesOverride, std::vector<std::string>{});
    refreshWithSwitch(true);
    ASSERT_EQ(f.notifications->posts.size(), 2U);
    EXPECT_EQ(f.notifications->posts.back().body, "OpenRouter balance is below the low balance threshold.");
}

TEST(AccountRefresh, NewKeyIssueBesideADeliveredOneIsNotifiedAlone)
{
    test::RefreshFixture f;
    f.openRouter->keys = {listedKey("h1", "CI", "2026-12-01T00:00:00Z")};
    auto store = f.make();
    test::await(store->refresh());
    ASSERT_EQ(f.notifications->posts.size(), 1U);

    // Added behind the first key, whose issue has been delivered. Marks are kept per issue, so the
    // new one is posted without repeating the old.
    f.openRouter->keys.push_back(listedKey("h2", "Deploy", "2026-12-02T00:00:00Z"));
    f.clock.advance(5min);
    test::await(store->refresh());

    ASSERT_EQ(f.notifications->posts.size(), 2U);
    EXPECT_EQ(f.notifications->posts.back().body, "Deploy has expired.");
    EXPECT_EQ(store->state().configuration.deliveredKeyIssueIDsOverride,
              (std::vector<std::string>{"h1-expired", "h2-expired"}));
}

TEST(AccountRefresh, FailureNotificationsAreSpacedWithinARunOfFailures)
{
    test::RefreshFixture f;
    auto store = f.make();
    const auto failuresPosted = [&] {
        // Counts by title, so that posts of other kinds could not upset the numbers.
        return std::count_if(f.notifications->posts.begin(), f.notifications->posts.end(),
                             [](const auto& p) { return p.title == "OpenRouter refresh failed"; });
    };
    f.openRouter->keyError = std::make_exception_ptr(OpenRouterClientError::unauthorized());

    test::await(store->refresh());
    ASSERT_EQ(failuresPosted(), 1);
    EXPECT_EQ(f.notifications->posts.back().body, "OpenRouter rejected the API key.");
    EXPECT_EQ(store->state().configuration.lastFailureNotificationAt, f.clock.now());

    // Exactly 1,800 seconds after the first post is still too soon; one second more is enough. The
    // refused attempt in between does not restart the wait.
    f.clock.advance(1800s);
    test::await(store->refresh());
    EXPECT_EQ(failuresPosted(), 1);
    f.clock.advance(1s);
    test::await(store->refresh());
    EXPECT_EQ(failuresPosted(), 2);

    // A success ends the run and clears the time of the last post. The next failure is posted at
    // once, just 2 seconds after the previous one.
    f.openRouter->keyError = nullptr;
    f.clock.advance(1s);
    test::await(store->refresh());
    EXPECT_EQ(store->state().configuration.lastFailureNotificationAt, std::nullopt);
    f.openRouter->keyError = std::make_exception_ptr(OpenRouterClientError::rateLimited());
    f.clock.advance(1s);
    test::await(store->refresh());
    EXPECT_EQ(failuresPosted(), 3);
}

TEST(AccountRefresh, KeyReplacedWhilePostingStopsTheRefreshsNotifications)
{
    test::RefreshFixture f;
    // Leaves 5, so a low balance alert is due as well as the daily budget alert from a spend of 3.
    // Two posts would follow if nothing stepped in.
    f.openRouter->credits.data = {100, 95};
    f.openRouter->keys = {listedKey("h1", "CI")};
    f.openRouter->keys.front().usageDaily = 3;
    auto store = f.make();
    // Shuts the store down from inside the first post, while the refresh still has another to
    // send. The refresh must notice on return and stop.
    f.notifications->duringPost = [&] { store->shutdown(); };

    test::await(store->refresh());

    EXPECT_EQ(f.notifications->posts.size(), 1U);
    // The first alert did go out, but its mark is not recorded, since the refresh that sent it no
    // longer counts.
    EXPECT_EQ(store->state().configuration.deliveredAlertRawValuesOverride, std::vector<std::string>{});
}

TEST(AccountRefresh, UndeliveredAlertIsTriedAgainAtTheNextRefresh)
{
    test::RefreshFixture f;
    f.openRouter->credits.data = {100, 95};
    // With permission denied the alert is judged but cannot be shown. It must not be marked as
    // delivered, or it would never be seen while the balance stays low.
    f.notifications->current = MonitorNotificationPermission::denied;
    auto store = f.make();

    test::await(store->refresh());
    EXPECT_TRUE(f.notifications->posts.empty());
    EXPECT_EQ(store->notificationAuthorizationText(), "Not allowed in system settings");
    EXPECT_FALSE(store->notificationAuthorizationGranted());

    f.notifications->current = MonitorNotificationPermission::allowed;
    f.clock.advance(5min);
    test::await(store->refresh());
    // The balance has been low all along, so this is the first alert of the same spell finally
    // getting through.
    ASSERT_EQ(f.notifications->posts.size(), 1U);
    EXPECT_EQ(store->notificationAuthorizationText(), "Allowed");
}

TEST(AccountRefresh, TestNotificationFollowsThePermission)
{
    struct Case {
        MonitorNotificationPermission before;
        // What the permission becomes if the store asks for it, which it may not do.
        MonitorNotificationPermission afterAsking;
        bool posted;
        int requests;
        std::string text;
    };
    using P = MonitorNotificationPermission;
    // Asking happens while the user has not decided. The denied and unavailable rows would turn to
    // allowed if asked, so a needless request would show up both in the count and in the text.
    const std::vector<Case> cases{
        {P::notDetermined, P::allowed, true, 1, "Allowed"},
        {P::notDetermined, P::notDetermined, false, 1, "Not requested"},
        {P::denied, P::allowed, false, 0, "Not allowed in system settings"},
        {P::unavailable, P::allowed, false, 0, "No notification service on this desktop"},
    };
    for (const auto& c : cases) {
        // The text differs in every row, so it also serves to name the case in a failure message.
        SCOPED_TRACE(c.text);
        test::RefreshFixture f;
        f.notifications->current = c.before;
        f.notifications->afterRequest = c.afterAsking;
        auto store = f.make();

        EXPECT_EQ(test::await(store->sendTestNotification()), c.posted);
        EXPECT_EQ(f.notifications->requests, c.requests);
        EXPECT_EQ(store->notificationAuthorizationText(), c.text);
        // Guards front(), which must not be called on an empty list of posts.
        if (c.posted) {
            EXPECT_EQ(f.notifications->posts.front().body, "Notifications are ready.");
        }
    }
}

}  // namespace
}  // namespace tallyglass
