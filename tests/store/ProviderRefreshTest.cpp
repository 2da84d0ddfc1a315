/*
 * Runs a MonitorStore against fakes for the provider scanner, the DeepSeek client, the key store,
 * the clock and the notifications, and checks what a provider refresh leaves behind. Each test
 * sets up a RefreshFixture, hands a starting PersistedMonitorState to make, awaits a scan or
 * refresh and then reads the store's state. One refresh feeds the next: its readings become
 * snapshots and history samples, the samples give the Gemini pace, and the delivered alert IDs
 * decide whether a low balance or quota is announced again. Tests about repetition therefore keep
 * one store, changing the fakes and moving the clock between refreshes.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QFile>

#include "core/services/DeepSeekFetching.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/AwaitTask.hpp"

namespace tallyglass {
namespace {

using namespace std::chrono_literals;
using Kind = LLMProviderKind;
using Strings = std::vector<std::string>;

// Only the enabled list is set; the other overrides keep their defaults, so a test adds the
// thresholds, history or snapshots it needs before passing the state to make.
PersistedMonitorState withProviders(Strings enabled)
{
    PersistedMonitorState state;
    state.configuration.enabledProviderRawValuesOverride = std::move(enabled);
    return state;
}

// Keeps the stored order, so comparing the result with a vector checks the order and the absence
// of duplicates as well as which providers are there.
std::vector<Kind> storedKinds(const MonitorStore& store)
{
    std::vector<Kind> kinds;
    for (const auto& s : store.state().providerSnapshots) {
        kinds.push_back(s.provider);
    }
    return kinds;
}

// Flash is given half the use of Pro so that the two windows can be told apart by their numbers:
// geminiReading(60) leaves 40% of Pro and 70% of Flash. Without the primary window only Flash is
// filled in, and usedPercent still counts double for it. Values above 100 are passed through
// unclamped on purpose, since some tests check what the store makes of them.
ProviderUsageSnapshot geminiReading(double usedPercent, bool withPrimary = true)
{
    auto reading = ProviderUsageSnapshot::empty(Kind::gemini, {}, ProviderStatus::active, "Gemini CLI", std::nullopt,
                                                std::nullopt);
    if (withPrimary) {
        reading.primaryRateWindow = ProviderRateWindow{"Pro", usedPercent, 1440, std::nullopt};
    }
    reading.secondaryRateWindow = ProviderRateWindow{"Flash", usedPercent / 2, 1440, std::nullopt};
    return reading;
}

// The first number of an info is the total, here the sum of the other two: {"USD", 12.5, 2.5, 10}
// is read back from the snapshot as a balance of 12.5.
DeepSeekBalanceResponse balanceOf(std::vector<DeepSeekBalanceInfo> infos)
{
    return DeepSeekBalanceResponse{true, std::move(infos)};
}

// Runs one installation scan with refresh per row and compares three results: the active
// providers, the enabled list as stored afterwards, and the snapshots, which have to match the
// active providers in order.
TEST(ProviderEnablement, DetectionAndSwitchesDecideWhatIsActive)
{
    // An absent optional means the configuration holds no override, which is not the same as an
    // empty list: in the rows where nothing joins, enabledAfter expects the override to be still
    // absent.
    struct Case {
        std::string name;
        std::optional<Strings> enabled;
        std::optional<Strings> disabled;
        std::optional<bool> autoDetect;
        bool deepSeekKey;
        std::vector<Kind> detected;
        std::vector<Kind> active;
        std::optional<Strings> enabledAfter;
    };
    // Gemini and Codex found in that order become active as Codex, Gemini, so the order of
    // discovery does not matter. A provider in both lists is off, yet its entry in the enabled
    // list is kept. Claude stays active with nothing detected, while "cursor" stays in the stored
    // list without becoming active. A DeepSeek key in the key store counts as a find, unless
    // DeepSeek is switched off.
    const std::vector<Case> cases{
        {"nothing found", std::nullopt, std::nullopt, std::nullopt, false, {}, {}, std::nullopt},
        {"found tools join", std::nullopt, std::nullopt, std::nullopt, false, {Kind::gemini, Kind::codex},
         {Kind::codex, Kind::gemini}, Strings{"codex", "gemini"}},
        {"switched off wins", Strings{"codex"}, Strings{"codex"}, std::nullopt, false, {Kind::codex}, {},
         Strings{"codex"}},
        {"auto-detection off", std::nullopt, std::nullopt, false, false, {Kind::claude}, {}, std::nullopt},
        {"stays on when gone", Strings{"claude", "cursor"}, std::nullopt, false, false, {}, {Kind::claude},
         Strings{"claude", "cursor"}},
        {"stored DeepSeek key", std::nullopt, std::nullopt, std::nullopt, true, {}, {Kind::deepseek},
         Strings{"deepseek"}},
        {"DeepSeek switched off", std::nullopt, Strings{"deepseek"}, std::nullopt, true, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RefreshFixture f;
        // Takes the OpenRouter account out of play, so that the refresh concerns the other
        // providers alone.
        f.keys->items.erase("openrouter");
        if (c.deepSeekKey) {
            f.keys->items["deepseek"] = "sk-ds";
        }
        for (const Kind kind : c.detected) {
            // Detection has to be in place before the scan below; a kind not listed in the row
            // keeps the fixture's default answer.
            f.scanner->detection[kind] = {kind, true, {"~/.tool"}, true};
        }
        PersistedMonitorState state;
        state.configuration.enabledProviderRawValuesOverride = c.enabled;
        state.configuration.disabledProviderRawValuesOverride = c.disabled;
        state.configuration.autoDetectProvidersOverride = c.autoDetect;
        auto store = f.make(state);

        test::await(store->scanInstalledProvidersAndRefresh());

        EXPECT_EQ(store->activeProviders(), c.active);
        EXPECT_EQ(store->state().configuration.enabledProviderRawValuesOverride, c.enabledAfter);
        EXPECT_EQ(storedKinds(*store), c.active);
    }
}

// With no tool found and no key stored the scan has nothing to add to the configuration, so it
// must not create the state file.
TEST(ProviderEnablement, DetectionThatChangesNothingWritesNothing)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    auto store = f.make(PersistedMonitorState{});

    test::await(store->scanInstalledProvidersAndRefresh());

    EXPECT_FALSE(QFile::exists(f.statePath()));
    // The four results are there although nothing was found: detection reports on the kinds it
    // looked for, not just on those that are installed.
    EXPECT_EQ(store->detectedProviders().size(), 4U);
}

// Switching on starts a refresh by itself, while switching off only changes the lists; the
// provider's old reading is gone after the next refresh.
TEST(ProviderEnablement, SwitchingWritesSortedListsAndOnlySwitchingOnRefreshes)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    auto store = f.make(withProviders({"gemini"}));

    store->setProviderEnabled(Kind::codex, true);
    // The refresh was started inside setProviderEnabled and there is no task here to await, so the
    // test runs the event loop until the flag clears. Checking the snapshots earlier could see the
    // state from before the scan.
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingProviders(); }));
    EXPECT_EQ(store->state().configuration.enabledProviderRawValuesOverride, (Strings{"codex", "gemini"}));
    EXPECT_EQ(storedKinds(*store), (std::vector<Kind>{Kind::codex, Kind::gemini}));
    // Remembered so that the check after switching off compares against the scans already made,
    // whatever their number.
    const int scans = f.scanner->scans;

    store->setProviderEnabled(Kind::codex, false);
    EXPECT_FALSE(store->isRefreshingProviders());
    EXPECT_EQ(f.scanner->scans, scans);
    EXPECT_EQ(store->state().configuration.disabledProviderRawValuesOverride, Strings{"codex"});

    test::await(store->refreshProviders());
    EXPECT_EQ(storedKinds(*store), std::vector<Kind>{Kind::gemini});
}

// The enabled list is deliberately out of display order: deepseek, gemini, claude, codex comes
// back as Codex, Claude, Gemini, DeepSeek.
TEST(ProviderRefresh, StoresOneReadingPerActiveProviderInDisplayOrder)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    auto store = f.make(withProviders({"deepseek", "gemini", "claude", "codex"}));

    test::await(store->refreshProviders());

    EXPECT_EQ(storedKinds(*store), (std::vector<Kind>{Kind::codex, Kind::claude, Kind::gemini, Kind::deepseek}));
    // One scan per active provider, DeepSeek included, although its balance comes from the API:
    // the scanner's reading is what remains when there is no key.
    EXPECT_EQ(f.scanner->scans, 4);
    EXPECT_FALSE(store->isRefreshingProviders());
    EXPECT_TRUE(QFile::exists(f.statePath()));
}

// An exception from the scanner reaches whoever awaits the refresh, but the refreshing flag and
// the connection state must be restored on the way out. Otherwise the store would go on reporting
// a refresh that has already ended.
TEST(ProviderRefresh, ScanThatThrowsStillEndsTheRefresh)
{
    test::RefreshFixture f;
    f.scanner->throwing = Kind::codex;
    auto store = f.make(withProviders({"codex", "claude"}));
    EXPECT_THROW(test::await(store->refreshProviders()), std::bad_alloc);
    EXPECT_FALSE(store->isRefreshingProviders());
    EXPECT_NE(store->connectionState(), MonitorConnectionState::refreshing);

    // With the fault gone the same store has to complete a refresh and hold both readings, which
    // shows that the failed one left nothing blocking.
    f.scanner->throwing.reset();
    test::await(store->refreshProviders());
    EXPECT_EQ(storedKinds(*store), (std::vector<Kind>{Kind::codex, Kind::claude}));
}

// Each row combines a key, a balance result and a models result. The balance decides the outcome:
// if it fails the reading is an error, while a failed models request still leaves an active
// reading and a balance sample.
TEST(ProviderRefresh, DeepSeekReadingFollowsTheKeyAndTheBalance)
{
    const auto cancelled = std::make_exception_ptr(CancellationError{});
    const auto rejected = std::make_exception_ptr(DeepSeekAPIError::unauthorized());
    // A null exception_ptr lets that request succeed. The field requests counts balance calls
    // only, and samples is the length of the balance history after the refresh.
    struct Case {
        std::string name;
        std::optional<std::string> key;
        std::exception_ptr balanceError;
        std::exception_ptr modelsError;
        ProviderStatus status;
        std::string source;
        std::optional<std::string> error;
        std::size_t samples;
        int requests;
        bool storedBefore = true;
    };
    // A key of nothing but white space is treated like no key: no request goes out and the
    // scanner's reading is stored, replacing the earlier one. In the "cancelled" row a request is
    // made, yet the earlier reading with source "kept" survives and no error is shown.
    const std::vector<Case> cases{
        {"no key", std::nullopt, nullptr, nullptr, ProviderStatus::apiKeyRequired, "scanner", std::nullopt, 0, 0},
        {"blank key", " \n", nullptr, nullptr, ProviderStatus::apiKeyRequired, "scanner", std::nullopt, 0, 0},
        {"balance fails", "sk-ds", rejected, nullptr, ProviderStatus::error, "DeepSeek API",
         "DeepSeek API key was rejected (401 Unauthorized).", 0, 1},
        {"models fail", "sk-ds", nullptr, rejected, ProviderStatus::active, "DeepSeek API", std::nullopt, 1, 1},
        // Cancelled is not failed: the reading stored before stays.
        {"cancelled", "sk-ds", cancelled, nullptr, ProviderStatus::active, "kept", std::nullopt, 0, 1},
        // With nothing stored before, the scanner's reading stands in.
        {"cancelled first", "sk-ds", cancelled, nullptr, ProviderStatus::apiKeyRequired, "scanner", std::nullopt, 0, 1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RefreshFixture f;
        f.keys->items.erase("openrouter");
        if (c.key) {
            f.keys->items["deepseek"] = *c.key;
        }
        f.deepSeek->balance = balanceOf({{"USD", 12.5, 2.5, 10}});
        f.deepSeek->balanceError = c.balanceError;
        f.deepSeek->modelsError = c.modelsError;
        auto state = withProviders({"deepseek"});
        // The source "kept" comes from neither the scanner nor the API, so finding it after the
        // refresh proves that this very snapshot was left in place.
        auto previous = ProviderUsageSnapshot::empty(Kind::deepseek, test::at("2026-12-15T11:00:00Z"),
                                                     ProviderStatus::active, "kept", std::nullopt, std::nullopt);
        if (c.storedBefore) {
            state.providerSnapshots = {previous};
        }
        auto store = f.make(state);

        test::await(store->refreshProviders());

        const auto& stored = store->state().providerSnapshots;
        // An assertion and not an expectation, because front() on an empty vector below would be
        // undefined behaviour.
        ASSERT_EQ(stored.size(), 1U);
        EXPECT_EQ(stored.front().status, c.status);
        EXPECT_EQ(stored.front().sourceSummary, c.source);
        EXPECT_EQ(stored.front().errorMessage, c.error);
        EXPECT_EQ(store->state().deepSeekBalanceHistory.size(), c.samples);
        EXPECT_EQ(f.deepSeek->balanceCalls, c.requests);
        // A request means that a usable key was read, and the configuration has to record that
        // even if the request then failed or was cancelled.
        if (c.requests > 0) {
            EXPECT_EQ(store->state().configuration.hasStoredDeepSeekKeyOverride, true);
        }
    }
}

// The sample has to be added to the history before the snapshot is built from it; in the other
// order the first refresh would have no history to work from and the spend would be absent.
TEST(ProviderRefresh, DeepSeekSnapshotSeesTheSampleTakenInTheSameRefresh)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    f.keys->items["deepseek"] = "sk-ds";
    // The dollar entry comes second, so the checks for USD and 12.5 show that it is picked by
    // currency and not by position.
    f.deepSeek->balance = balanceOf({{"CNY", 80, 0, 80}, {"USD", 12.5, 2.5, 10}});
    f.deepSeek->models = {"deepseek-chat"};
    auto store = f.make(withProviders({"deepseek"}));

    test::await(store->refreshProviders());

    const auto& history = store->state().deepSeekBalanceHistory;
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history.front().currency, "USD");
    EXPECT_EQ(history.front().capturedAt, f.clock.now());
    const auto& snapshot = store->state().providerSnapshots.front();
    EXPECT_EQ(snapshot.balanceUSD, 12.5);
    ASSERT_TRUE(snapshot.insights);
    EXPECT_EQ(snapshot.insights->availableModels, Strings{"deepseek-chat"});
    // With one sample the history gives a spend of nothing, not an absent one.
    EXPECT_EQ(snapshot.insights->dailySpendFromHistoryUSD, 0);
}

// One store goes through all the steps, since each expectation depends on the sample kept last. A
// step is sampled when the currency differs, the total has moved by at least 0.0001, or 300
// seconds have passed since the last sample.
TEST(ProviderHistory, RepeatedBalanceIsSampledOncePerFiveMinutes)
{
    // The time is counted from the previous step, not from the start, and samples is the running
    // length of the history.
    struct Step {
        std::chrono::seconds after;
        std::string currency;
        double total;
        std::size_t samples;
    };
    // The second step comes 299 s after the first sample and is skipped; one more second makes 300
    // and it is taken. In the last step 10.00025 differs from the stored 10.0002 by 0.00005, under
    // the limit, so the count stays at 4.
    const std::vector<Step> steps{
        {0s, "USD", 10, 1},
        {299s, "USD", 10, 1},       // same reading too soon
        {1s, "USD", 10, 2},         // 300 s after the last sample
        {1s, "CNY", 10, 3},         // another currency at once
        {1s, "CNY", 10.0002, 4},    // a change of 0.0001 or more at once
        {1s, "CNY", 10.00025, 4},   // a smaller one is the same reading
    };
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    f.keys->items["deepseek"] = "sk-ds";
    auto store = f.make(withProviders({"deepseek"}));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.total);
        f.clock.advance(step.after);
        f.deepSeek->balance = balanceOf({{step.currency, step.total, 0, step.total}});
        test::await(store->refreshProviders());
        EXPECT_EQ(store->state().deepSeekBalanceHistory.size(), step.samples);
    }
}

// Starts from a history that is already full, so that each new sample has to push out an old one.
TEST(ProviderHistory, QuotaSamplesAreClampedSkippedWhenRepeatedAndCappedAt300)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    auto state = withProviders({"gemini"});
    // The samples lie one minute apart, so the time of the first survivor tells how many were
    // dropped. The label "Old" keeps them apart from the Pro and Flash samples taken later.
    for (int i = 0; i < 300; ++i) {
        state.providerQuotaHistory.push_back(
            {test::at("2026-12-14T00:00:00Z") + std::chrono::minutes{i}, Kind::gemini, "Old", 50, std::nullopt});
    }
    // Pro is 120% used, which would leave -20% and is clamped to 0; Flash is 60% used and leaves
    // 40%.
    f.scanner->readings[Kind::gemini] = geminiReading(120);
    auto store = f.make(state);

    test::await(store->refreshProviders());
    const auto& history = store->state().providerQuotaHistory;
    ASSERT_EQ(history.size(), 300U);
    // 300 old samples and 2 new ones make 302, so the two oldest, at 00:00 and 00:01, go.
    EXPECT_EQ(history[0].capturedAt, test::at("2026-12-14T00:02:00Z"));
    EXPECT_EQ(history[298].windowLabel, "Pro");
    EXPECT_EQ(history[298].remainingPercent, 0);
    EXPECT_EQ(history[299].windowLabel, "Flash");
    EXPECT_EQ(history[299].remainingPercent, 40);

    // Within 0.05 points and 300 s: skipped; the other window moved and is kept.
    f.scanner->readings[Kind::gemini] = geminiReading(120);
    // Flash goes from 60% to 70% used, so 30% is left instead of 40%, while Pro repeats its
    // reading. This shows that the repeat check works per window and not on the reading as a
    // whole.
    f.scanner->readings[Kind::gemini].secondaryRateWindow->usedPercent = 70;
    f.clock.advance(60s);
    test::await(store->refreshProviders());
    const auto& after = store->state().providerQuotaHistory;
    ASSERT_EQ(after.size(), 300U);
    EXPECT_EQ(after.back().windowLabel, "Flash");
    EXPECT_EQ(after.back().remainingPercent, 30);
    // A second Pro sample would bring this count to 2; the size alone could not show it, because
    // the cap holds the history at 300 either way.
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const auto& s) { return s.windowLabel == "Pro"; }), 1);
}

// Samples taken while the clock was two weeks ahead go when one is taken now:
// none of them hides it (the skip of a repeated reading included), and each
// history stays in the order it was taken, its newest sample last.
TEST(ProviderHistory, ASampleTakenNowReplacesThoseDatedAheadOfIt)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    f.keys->items["deepseek"] = "sk-ds";
    auto state = withProviders({"deepseek", "gemini"});
    const Instant before = f.clock.now() - 1h;
    // Two weeks is far beyond the 300 s within which a repeat is skipped, so a plain comparison of
    // times would let these samples block new ones for days.
    const Instant ahead = f.clock.now() + std::chrono::days{14};
    state.deepSeekBalanceHistory = {{before, "USD", 12, 12, 0}, {ahead, "USD", 10, 10, 0}};
    state.providerQuotaHistory = {{before, Kind::gemini, "Pro", 80, std::nullopt},
                                  {ahead, Kind::gemini, "Pro", 40, std::nullopt},
                                  {ahead, Kind::gemini, "Flash", 70, std::nullopt}};
    // Equal to the balance dated ahead, so a repeat check made before that sample is removed would
    // skip this reading and leave no current one.
    f.deepSeek->balance = balanceOf({{"USD", 10, 0, 10}});
    // Pro is 60% used and leaves 40%, Flash is 30% used and leaves 70%: the same values as the two
    // samples dated ahead, again to tempt the repeat check.
    f.scanner->readings[Kind::gemini] = geminiReading(60);
    auto store = f.make(state);

    test::await(store->refreshProviders());

    const auto& balances = store->state().deepSeekBalanceHistory;
    ASSERT_EQ(balances.size(), 2U);
    EXPECT_EQ(balances.front().capturedAt, before);
    EXPECT_EQ(balances.back().capturedAt, f.clock.now());
    EXPECT_EQ(balances.back().totalBalance, 10);
    const auto& quotas = store->state().providerQuotaHistory;
    // The hour-old Pro sample stays and the two dated ahead give way to a new Pro and a new Flash
    // sample, which makes three again. The times below tell the new ones from the old.
    ASSERT_EQ(quotas.size(), 3U);
    EXPECT_EQ(quotas[0].capturedAt, before);
    for (std::size_t i = 1; i < quotas.size(); ++i) {
        EXPECT_EQ(quotas[i].capturedAt, f.clock.now()) << quotas[i].windowLabel;
    }
}

// A window past its reset still reports its old period's share: recorded now,
// it would chart as what is left now.
TEST(ProviderHistory, AWindowPastItsResetIsNotSampled)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    f.scanner->readings[Kind::gemini] = geminiReading(60);
    // Only the reset time differs in kind between the two windows: Pro ended two hours ago and is
    // left out, Flash runs for two more hours and is recorded.
    f.scanner->readings[Kind::gemini].primaryRateWindow->resetsAt = f.clock.now() - 2h;
    f.scanner->readings[Kind::gemini].secondaryRateWindow->resetsAt = f.clock.now() + 2h;
    auto store = f.make(withProviders({"gemini"}));

    test::await(store->refreshProviders());
    const auto& history = store->state().providerQuotaHistory;
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history.front().windowLabel, "Flash");
}

// The cap must also be applied when both windows are skipped as repeats, or a stored history that
// is too long would stay so until a reading changed.
TEST(ProviderHistory, LongerQuotaHistoryIsCutBackEvenWhenNothingIsAdded)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    auto state = withProviders({"gemini"});
    for (int i = 0; i < 303; ++i) {
        state.providerQuotaHistory.push_back(
            {test::at("2026-12-14T00:00:00Z") + std::chrono::minutes{i}, Kind::gemini, "Old", 50, std::nullopt});
    }
    const Instant minuteAgo = f.clock.now() - 60s;
    state.providerQuotaHistory.push_back({minuteAgo, Kind::gemini, "Pro", 90, std::nullopt});
    state.providerQuotaHistory.push_back({minuteAgo, Kind::gemini, "Flash", 95, std::nullopt});
    // Pro leaves 90% and Flash 95%, just what was stored a minute ago.
    f.scanner->readings[Kind::gemini] = geminiReading(10);  // both windows repeat the last samples
    auto store = f.make(state);

    test::await(store->refreshProviders());

    const auto& history = store->state().providerQuotaHistory;
    ASSERT_EQ(history.size(), 300U);
    // 303 old samples and 2 recent ones make 305, so five go from the front and the sample of
    // 00:05 becomes the oldest.
    EXPECT_EQ(history.front().capturedAt, test::at("2026-12-14T00:05:00Z"));
    EXPECT_EQ(history.back().windowLabel, "Flash");
    EXPECT_EQ(history.back().capturedAt, minuteAgo);
}

// A pace needs two samples of the window, so the first refresh leaves the insights empty and the
// second fills them.
TEST(ProviderRefresh, GeminiGainsItsQuotaPaceFromTheHistory)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    f.scanner->readings[Kind::gemini] = geminiReading(10);
    auto store = f.make(withProviders({"gemini"}));
    test::await(store->refreshProviders());
    EXPECT_FALSE(store->state().providerSnapshots.front().insights);

    f.scanner->readings[Kind::gemini] = geminiReading(20);
    f.clock.advance(30min);
    test::await(store->refreshProviders());

    const auto& insights = store->state().providerSnapshots.front().insights;
    ASSERT_TRUE(insights);
    ASSERT_TRUE(insights->quotaBurnPercentPerHour);
    // Pro went from 10% to 20% used in half an hour, which is 20 points per hour.
    EXPECT_NEAR(*insights->quotaBurnPercentPerHour, 20, 1e-9);
}

// The pace is taken from the primary window. Flash alone goes from 5% to 20% used and gives two
// samples, but they must not be passed off as the pace of the missing window.
TEST(ProviderRefresh, GeminiWithoutPrimaryWindowGetsSamplesButNoPace)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    f.scanner->readings[Kind::gemini] = geminiReading(10, false);
    auto store = f.make(withProviders({"gemini"}));
    test::await(store->refreshProviders());
    f.clock.advance(30min);
    f.scanner->readings[Kind::gemini] = geminiReading(40, false);
    test::await(store->refreshProviders());

    EXPECT_EQ(store->state().providerQuotaHistory.size(), 2U);
    EXPECT_FALSE(store->state().providerSnapshots.front().insights);
}

// Each row refreshes twice with the same readings: the first refresh may notify, the second has to
// stay silent because the alert's ID is recorded as delivered.
TEST(ProviderAlerts, LowDeepSeekBalanceAndGeminiQuotaNotifyOncePerSpell)
{
    struct Case {
        std::string name;
        DeepSeekBalanceResponse balance;
        std::optional<double> deepSeekThreshold;
        double geminiUsed;
        std::optional<double> geminiThreshold;
        std::vector<std::string> bodies;
        std::string displayCurrency = "usd";
        std::optional<Instant> geminiResetsAt = std::nullopt;
    };
    // A value equal to the threshold already counts as low. Yuan are compared by number, so 3.5 is
    // under 5 without conversion. The body rounds and clamps: 99.6% used leaves 0.4% and reads 0%,
    // as does 130%. The $4 balance at the rate of 0.8 is shown as 3.20 pounds, while the threshold
    // still applies to the dollars.
    const std::vector<Case> cases{
        {"balance equal to threshold", balanceOf({{"USD", 5, 0, 5}}), 5, 0, std::nullopt,
         {"Remaining balance is $5.00."}},
        {"yuan compared as it is", balanceOf({{"CNY", 3.5, 0, 3.5}}), 5, 0, std::nullopt,
         {"Remaining balance is \u00A53.50."}},
        {"quota left at or below", balanceOf({{"USD", 50, 0, 50}}), 5, 92, 10, {"Pro has 8% remaining."}},
        {"both, DeepSeek first", balanceOf({{"USD", 1, 0, 1}}), 5, 99.6, 10,
         {"Remaining balance is $1.00.", "Pro has 0% remaining."}},
        {"used beyond the whole quota", balanceOf({{"USD", 50, 0, 50}}), 5, 130, 10, {"Pro has 0% remaining."}},
        {"thresholds off", balanceOf({{"USD", 1, 0, 1}}), 0, 99, std::nullopt, {}},
        // The amount as the DeepSeek card shows it: dollars in the display currency.
        {"dollars shown as pounds", balanceOf({{"USD", 4, 0, 4}}), 5, 0, std::nullopt,
         {"Remaining balance is \u00A33.20."}, "gbp"},
        {"yuan stay yuan", balanceOf({{"CNY", 3.5, 0, 3.5}}), 5, 0, std::nullopt,
         {"Remaining balance is \u00A53.50."}, "gbp"},
        {"quota window running", balanceOf({{"USD", 50, 0, 50}}), 5, 92, 10, {"Pro has 8% remaining."}, "usd",
         test::at("2026-12-15T13:00:00Z")},
        {"quota window past its reset", balanceOf({{"USD", 50, 0, 50}}), 5, 92, 10, {}, "usd",
         test::at("2026-12-15T11:00:00Z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RefreshFixture f;
        f.keys->items.erase("openrouter");
        f.keys->items["deepseek"] = "sk-ds";
        f.deepSeek->balance = c.balance;
        f.scanner->readings[Kind::gemini] = geminiReading(c.geminiUsed);
        f.scanner->readings[Kind::gemini].primaryRateWindow->resetsAt = c.geminiResetsAt;
        auto state = withProviders({"gemini", "deepseek"});
        state.configuration.selectedCurrencyRawValue = c.displayCurrency;
        state.configuration.usdToGBPRate = 0.8;
        state.configuration.deepSeekLowBalanceThresholdOverride = c.deepSeekThreshold;
        state.configuration.geminiLowQuotaThresholdOverride = c.geminiThreshold;
        // Where Gemini has no threshold, its alert starts out as delivered. The size check after
        // the refresh then shows that the ID is cleared once the alert no longer holds; with both
        // thresholds off the list must end up empty.
        state.configuration.deliveredProviderAlertIDsOverride = Strings{"gemini-low-quota"};
        if (c.geminiThreshold) {
            state.configuration.deliveredProviderAlertIDsOverride = Strings{};
        }
        auto store = f.make(state);

        test::await(store->refreshProviders());
        EXPECT_EQ(f.notifications->bodies(), c.bodies);
        EXPECT_EQ(store->state().configuration.deliveredProviderAlertIDsOverride->size(), c.bodies.size());

        f.clock.advance(10min);
        test::await(store->refreshProviders());
        EXPECT_EQ(f.notifications->bodies(), c.bodies);  // still holding: silent
    }
}

// Without permission the alert is not recorded as delivered, so the same low balance is announced
// once permission is there.
TEST(ProviderAlerts, UndeliveredAlertIsTriedAgainAtTheNextRefresh)
{
    test::RefreshFixture f;
    f.keys->items.erase("openrouter");
    f.keys->items["deepseek"] = "sk-ds";
    f.deepSeek->balance = balanceOf({{"USD", 1, 0, 1}});
    auto state = withProviders({"deepseek"});
    state.configuration.deepSeekLowBalanceThresholdOverride = 5;
    f.notifications->current = MonitorNotificationPermission::denied;
    auto store = f.make(state);

    test::await(store->refreshProviders());
    EXPECT_EQ(store->state().configuration.deliveredProviderAlertIDsOverride, Strings{});
    f.notifications->current = MonitorNotificationPermission::allowed;
    f.clock.advance(10min);
    test::await(store->refreshProviders());
    EXPECT_EQ(f.notifications->posts.size(), 1U);
    EXPECT_EQ(f.notifications->posts.back().title, "DeepSeek balance low");
}

// Between two readings in which the alert holds, only a reading that shows the
// condition ended, or a change of key, lets it notify again; a reading that
// could not be taken says nothing about the condition.
TEST(ProviderAlerts, OnlyAnEndedConditionNotifiesAgain)
{
    // Still carries the windows of a low reading, 95% used, so the error status alone has to keep
    // it from being taken as news about the quota.
    auto geminiFailed = geminiReading(95);
    geminiFailed.status = ProviderStatus::error;
    geminiFailed.errorMessage = "Could not read the Gemini quota.";
    struct Case {
        std::string name;
        // Called before each of the two refreshes in the middle; it may change the fakes or act on
        // the store itself.
        std::function<void(test::RefreshFixture&, MonitorStore&)> between;
        std::vector<std::string> titles;
    };
    const std::string low = "DeepSeek balance low";
    const std::string quota = "Gemini / Antigravity quota low";
    // The first two titles come from the opening refresh, and what follows was notified later.
    // Failures add nothing, and a recovery repeats only the alert that had ended: a better balance
    // does not bring back the quota notice. Removing the key ends the balance alert too.
    const std::vector<Case> cases{
        {"connection reset",
         [](auto& f, auto&) {
             f.deepSeek->balanceError =
                 std::make_exception_ptr(DeepSeekAPIError::networkError("Connection reset by peer"));
         },
         {low, quota}},
        {"unreadable answer",
         [](auto& f, auto&) { f.deepSeek->balanceError = std::make_exception_ptr(DeepSeekAPIError::decodingError()); },
         {low, quota}},
        {"quota scan failed", [&](auto& f, auto&) { f.scanner->readings[Kind::gemini] = geminiFailed; }, {low, quota}},
        {"balance recovered", [](auto& f, auto&) { f.deepSeek->balance = balanceOf({{"USD", 50, 0, 50}}); },
         {low, quota, low}},
        {"quota recovered", [](auto& f, auto&) { f.scanner->readings[Kind::gemini] = geminiReading(20); },
         {low, quota, quota}},
        {"DeepSeek key removed", [](auto& f, auto&) { f.keys->items.erase("deepseek"); }, {low, quota, low}},
        // Another key may be another account: its low balance is news.
        {"DeepSeek key replaced",
         [](auto&, auto& store) { EXPECT_TRUE(test::await(store.validateAndSaveDeepSeekAPIKey("sk-ds-other"))); },
         {low, quota, low, low}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RefreshFixture f;
        f.keys->items.erase("openrouter");
        f.keys->items["deepseek"] = "sk-ds";
        // 18.42 is under the threshold of 20, and 95% used leaves 5%, under the threshold of 10,
        // so both alerts hold from the start.
        const auto lowBalance = balanceOf({{"USD", 18.42, 0, 18.42}});
        const auto lowQuota = geminiReading(95);
        f.deepSeek->balance = lowBalance;
        f.scanner->readings[Kind::gemini] = lowQuota;
        auto state = withProviders({"gemini", "deepseek"});
        state.configuration.deepSeekLowBalanceThresholdOverride = 20;
        state.configuration.geminiLowQuotaThresholdOverride = 10;
        auto store = f.make(state);
        test::await(store->refreshProviders());

        // Two rounds, because a state that lasts over several refreshes must give the same result
        // as a single one.
        for (int i = 0; i < 2; ++i) {
            f.clock.advance(6min);
            c.between(f, *store);
            test::await(store->refreshProviders());
        }
        f.clock.advance(6min);
        // Puts back the key and both low readings whatever the row changed, so the last refresh
        // shows whether the alert had been armed again in between.
        f.keys->items["deepseek"] = "sk-ds";
        f.deepSeek->balanceError = nullptr;
        f.deepSeek->balance = lowBalance;
        f.scanner->readings[Kind::gemini] = lowQuota;
        test::await(store->refreshProviders());

        std::vector<std::string> titles;
        for (const auto& post : f.notifications->posts) {
            titles.push_back(post.title);
        }
        EXPECT_EQ(titles, c.titles);
    }
}

}  // namespace
}  // namespace tallyglass
