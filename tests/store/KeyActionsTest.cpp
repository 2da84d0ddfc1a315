/*
 * Runs the store's key actions (validating, saving and removing an OpenRouter or DeepSeek key)
 * against a fake keyring and fake clients, and checks what ends up in the keyring, the persisted
 * state and the message shown. A test usually fills the keyring and an initial state, builds the
 * store from them, sets answers or failures, awaits the action and compares. Tests about
 * overlapping actions add a named gate before starting the request, wait until the request has
 * entered it, act in between and then release it. That order makes the overlap certain instead of
 * a matter of timing.
 */
#include <chrono>
#include <optional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "store/support/ActionFakes.hpp"

namespace tallyglass {
namespace {

using test::actions::ActionFixture;
using test::actions::await;

// Shared by the tests in which a late validation result could overwrite the removal message, so
// they compare against the same text as the plain removal test.
constexpr const char* removedMessage = "Key removed from system keyring.";

// googletest builds a new fixture object for each test, so keyring items, gates and failure
// switches do not carry over between tests. Rounds of a loop inside one test do share them, which
// is why the loops below clear or set them again.
class OpenRouterKeyTest : public ::testing::Test {
protected:
    ActionFixture fx;

    // A state with cached account data and a raised alert, as a refresh
    // would have left it.
    static PersistedMonitorState withAccountData()
    {
        // One entry per list and recognisable values are enough to tell "kept" from "cleared". The
        // profile stays at its default: whether a key is stored is learned from the keyring when
        // the store starts, not from this state.
        PersistedMonitorState s;
        s.snapshots.push_back(UsageSnapshot{});
        s.apiKeys.push_back(OpenRouterAPIKey{});
        s.creditsError = "old";
        s.configuration.activeAlertRawValues = {"lowBalance"};
        return s;
    }
};

// Runs one successful validation per row and checks the whole outcome. Being refused the credits
// does not fail the validation; it lowers the access recorded. The key's own management flag
// matters for the result when credits are refused, where it selects the message and sets
// managementCreditsUnavailable.
TEST_F(OpenRouterKeyTest, CreditsAnswerDecidesTheAccessRecorded)
{
    struct Case {
        const char* name;
        bool creditsRefused;
        // Three-valued on purpose: true, false, or not reported by the key answer. An unreported
        // flag gives a management key if credits can be read and an ordinary one if they are
        // refused.
        std::optional<bool> managementFlag;
        // Expected result, not input. It follows the credits answer: a key flagged true but
        // refused credits is expected to be recorded as false here, with creditsUnavailable true.
        bool isManagementKey;
        bool creditsUnavailable;
        const char* message;
    };
    const Case cases[] = {
        {"credits read", false, std::nullopt, true, false, "Key validated with account analytics access."},
        {"credits read, management key", false, true, true, false, "Key validated with account analytics access."},
        {"management key refused credits", true, true, false, true,
         "Management key saved with limited access. Use an account-wide key with credit access for full analytics."},
        {"ordinary key refused credits", true, false, false, false, "Key validated with key-level usage access."},
        {"unmarked key refused credits", true, std::nullopt, false, false,
         "Key validated with key-level usage access."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row saved its key under "openrouter". Without clearing it, this row's store
        // would start with a stored key and the check on the keyring below could pass on the old
        // item.
        fx.keys->items.clear();
        fx.openRouter->keyAnswer = [&](const std::string&) {
            OpenRouterKeyResponse r;
            r.data.label = "Work key";
            r.data.isManagementKey = c.managementFlag;
            return r;
        };
        fx.openRouter->creditsAnswer = [&](const std::string&) {
            if (c.creditsRefused) {
                // A forbidden credits answer is the one refusal that still lets the key be saved;
                // the credits errors listed in FailuresStoreNothing make the validation fail.
                throw OpenRouterClientError::forbidden();
            }
            return OpenRouterCreditsResponse{};
        };
        auto store = fx.store();
        // Taken before the call so that the later check proves this save raised the number. The
        // exact step is left open; a larger value is what marks older work as outdated.
        const std::uint64_t revision = store->credentialRevision();

        EXPECT_TRUE(await(store->validateAndSaveAPIKey("sk-or-good")));

        const ApiKeyProfile& p = store->state().profile;
        EXPECT_EQ(fx.keys->items["openrouter"], "sk-or-good");
        EXPECT_EQ(p.label, "Work key");
        EXPECT_TRUE(p.hasStoredKey);
        EXPECT_EQ(p.isManagementKey, c.isManagementKey);
        EXPECT_EQ(p.managementCreditsUnavailable, c.creditsUnavailable);
        EXPECT_EQ(p.credentialFingerprint, MonitorStore::fingerprint("sk-or-good"));
        EXPECT_EQ(p.lastValidatedAt, fx.clock.now());
        EXPECT_EQ(store->state().configuration.openRouterEnabledOverride, true);
        EXPECT_TRUE(store->apiKeyValidationSucceeded());
        EXPECT_EQ(store->apiKeyValidationMessage(), c.message);
        EXPECT_FALSE(store->isValidatingAPIKey());
        EXPECT_GT(store->credentialRevision(), revision) << "a refresh under the old key must be dropped";
        EXPECT_EQ(store->refreshes, 1);
        EXPECT_TRUE(QFileInfo::exists(fx.statePath()));
    }
}

// The error text ends the sentence with one stop of its own; the stored key is
// only spoken of when there is one.
TEST_F(OpenRouterKeyTest, FailuresStoreNothing)
{
    struct Case {
        const char* name;
        std::optional<OpenRouterClientError> keyError;
        std::optional<OpenRouterClientError> creditsError;
        bool keyringFails;
        // Expected text with its final punctuation. "connection dropped" must come out as
        // "connection dropped.", while "Is the proxy up?" already ends a sentence and gets no stop
        // added.
        std::string sentence;
    };
    const Case cases[] = {
        {"key rejected", OpenRouterClientError::unauthorized(), std::nullopt, false,
         "OpenRouter rejected the API key."},
        {"credits 401", std::nullopt, OpenRouterClientError::unauthorized(), false, "OpenRouter rejected the API key."},
        {"credits 402", std::nullopt, OpenRouterClientError::paymentRequired(), false,
         "OpenRouter reported insufficient account credits."},
        {"credits 429", std::nullopt, OpenRouterClientError::rateLimited(), false,
         "OpenRouter rate limited the refresh request."},
        {"credits 500", std::nullopt, OpenRouterClientError::serverError(500), false,
         "OpenRouter returned server error 500."},
        {"keyring fails", std::nullopt, std::nullopt, true, "The system keyring is locked."},
        {"text without a stop", OpenRouterClientError::transport("connection dropped"), std::nullopt, false,
         "connection dropped."},
        {"text ending in a question", OpenRouterClientError::transport("Is the proxy up?"), std::nullopt, false,
         "Is the proxy up?"},
    };
    for (const bool stored : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string{c.name} + (stored ? ", a key stored" : ", no key stored"));
            // The failure switches may still be on from the previous round. They must be off
            // before the store is built, because its startup reads the keyring to find out whether
            // a key is stored.
            fx.keys->failLoads = false;
            fx.keys->failSaves = false;
            fx.keys->items.clear();
            if (stored) {
                fx.keys->items["openrouter"] = "sk-or-old";
            }
            fx.openRouter->keyAnswer = [&](const std::string&) {
                if (c.keyError) {
                    throw *c.keyError;
                }
                return OpenRouterKeyResponse{};
            };
            fx.openRouter->creditsAnswer = [&](const std::string&) {
                if (c.creditsError) {
                    throw *c.creditsError;
                }
                return OpenRouterCreditsResponse{};
            };
            auto store = fx.store(withAccountData());
            // Guards the setup: the expected message depends on the store knowing about the old
            // key, so a round in which startup missed it would test the wrong case.
            ASSERT_EQ(store->state().profile.hasStoredKey, stored);
            // Switched on after startup, so the store knows its stored key correctly and the
            // keyring fails during the validation itself. Both requests succeed in that row, which
            // leaves the keyring as the sole cause of the failure.
            fx.keys->failLoads = c.keyringFails;
            fx.keys->failSaves = c.keyringFails;
            // Copied after startup, since finding the stored key already changes the profile. The
            // comparison below then covers what the validation did and nothing else.
            const PersistedMonitorState before = store->state();

            EXPECT_FALSE(await(store->validateAndSaveAPIKey("sk-or-bad")));

            // With a stored key, the row "text without a stop" yields "Could not validate this
            // key: connection dropped. Your stored key is unchanged."; without one, the text ends
            // after "dropped."
            EXPECT_EQ(store->apiKeyValidationMessage(),
                      "Could not validate this key: " + c.sentence + (stored ? " Your stored key is unchanged." : ""));
            EXPECT_FALSE(store->apiKeyValidationSucceeded());
            EXPECT_FALSE(store->isValidatingAPIKey());
            EXPECT_EQ(store->state(), before);
            EXPECT_EQ(fx.keys->items.contains("openrouter"), stored);
            if (stored) {
                EXPECT_EQ(fx.keys->items["openrouter"], "sk-or-old");
            }
            EXPECT_EQ(store->refreshes, 0);
        }
    }
    fx.keys->failLoads = false;
    fx.keys->failSaves = false;
}

TEST_F(OpenRouterKeyTest, BlankKeySendsNothingAndSurroundingSpaceIsTrimmed)
{
    auto store = fx.store();
    // Spaces, line breaks and tabs alone count as blank. The call is refused before any request is
    // made, and the message asks for a key instead of reporting a failed validation.
    EXPECT_FALSE(await(store->validateAndSaveAPIKey(" \n\t ")));
    EXPECT_EQ(store->apiKeyValidationMessage(), "Enter a key before validating.");
    EXPECT_FALSE(store->isValidatingAPIKey());
    EXPECT_TRUE(fx.openRouter->calls().empty());

    EXPECT_TRUE(await(store->validateAndSaveAPIKey("  sk-or-spaced\n")));
    // The trimmed key is used throughout: in both requests, in the keyring and in the fingerprint.
    // The list also fixes the order, with the key request before the credits request.
    EXPECT_EQ(fx.openRouter->calls(), (std::vector<std::string>{"key:sk-or-spaced", "credits:sk-or-spaced"}));
    EXPECT_EQ(fx.keys->items["openrouter"], "sk-or-spaced");
    EXPECT_EQ(store->state().profile.credentialFingerprint, MonitorStore::fingerprint("sk-or-spaced"));
}

TEST_F(OpenRouterKeyTest, FingerprintIsTheSHA256OfTheKeyBytes)
{
    // "abc" is the well-known SHA-256 example, so this fixes both the algorithm and the lower-case
    // hex form. A change to either would make fingerprints already persisted stop matching their
    // keys.
    EXPECT_EQ(MonitorStore::fingerprint("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A digest is 32 bytes, written as two hex digits each, so the length is 64 even when the key
    // holds a character outside ASCII.
    EXPECT_EQ(MonitorStore::fingerprint("sk-or-é").size(), 64U);
}

// Saves the same key first and another key second on one store. Validating the current key again
// must not throw away its cached readings, while a different key may belong to another account,
// whose data must not mix with the old.
TEST_F(OpenRouterKeyTest, SameKeyKeepsTheAccountCacheAnotherKeyClearsIt)
{
    fx.keys->items["openrouter"] = "sk-or-same";
    auto store = fx.store(withAccountData());
    EXPECT_TRUE(await(store->validateAndSaveAPIKey("sk-or-same")));
    EXPECT_EQ(store->state().snapshots.size(), 1U);
    EXPECT_EQ(store->state().configuration.activeAlertRawValues, std::vector<std::string>{"lowBalance"});

    EXPECT_TRUE(await(store->validateAndSaveAPIKey("sk-or-other")));
    EXPECT_TRUE(store->state().snapshots.empty());
    EXPECT_TRUE(store->state().apiKeys.empty());
    EXPECT_EQ(store->state().creditsError, std::nullopt);
    EXPECT_TRUE(store->state().configuration.activeAlertRawValues.empty());
}

// Holds the first validation at its gate and starts a second with another key. The second must
// return false at once, without a request, a message or any change to the busy flag, and the first
// must still finish and save its key.
TEST_F(OpenRouterKeyTest, SecondValidationWhileOneRunsIsRefused)
{
    fx.gates->add("key:sk-or-first")->release();
    // The test waits on this second gate, so the request has to be held here and not by the one
    // released on the line before.
    auto gate = fx.gates->add("key:sk-or-first");
    auto store = fx.store();
    auto first = store->validateAndSaveAPIKey("sk-or-first");
    gate->waitEntered();
    EXPECT_TRUE(store->isValidatingAPIKey());

    EXPECT_FALSE(await(store->validateAndSaveAPIKey("sk-or-second")));
    EXPECT_TRUE(store->isValidatingAPIKey());
    // No message is set for the refused call, and the running validation has nothing to report
    // yet.
    EXPECT_EQ(store->apiKeyValidationMessage(), std::nullopt);

    gate->release();
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_EQ(fx.keys->items["openrouter"], "sk-or-first");
    EXPECT_EQ(fx.openRouter->count("key:sk-or-second"), 0);
}

// While the key requests are in flight the credential changes; the late
// answer must store nothing and say nothing.
TEST_F(OpenRouterKeyTest, RemovalDuringValidationDropsTheLateResult)
{
    // With the stop honoured, the request ends early; without it, a good answer still arrives
    // after the removal. The second round shows that the store checks for itself whether the
    // result is still wanted and does not rely on the request being cancelled.
    for (const bool honourStop : {true, false}) {
        SCOPED_TRACE(honourStop ? "request stopped" : "answer arrives anyway");
        fx.openRouter->honourStop = honourStop;
        // Added before the validation starts, because the request has to find the gate when it
        // runs.
        auto gate = fx.gates->add("key:sk-or-late");
        auto store = fx.store();
        auto validation = store->validateAndSaveAPIKey("sk-or-late");
        gate->waitEntered();

        await(store->removeAPIKey());
        EXPECT_FALSE(store->isValidatingAPIKey()) << "removal ends the validation at once";
        EXPECT_EQ(store->apiKeyValidationMessage(), removedMessage);

        gate->release();
        EXPECT_FALSE(await(std::move(validation)));
        EXPECT_FALSE(fx.keys->items.contains("openrouter"));
        // A late result that got through would fill in the fingerprint and the stored-key flag, so
        // the comparison is with a wholly default profile.
        EXPECT_EQ(store->state().profile, ApiKeyProfile{});
        EXPECT_EQ(store->apiKeyValidationMessage(), removedMessage);
        EXPECT_FALSE(store->isValidatingAPIKey());
        EXPECT_EQ(store->refreshes, 0);
    }
}

// Same late answer as after a removal, but caused by shutdown. The pending result must still
// complete, with false, so that a caller waiting for it is not left hanging, and no message is
// set.
TEST_F(OpenRouterKeyTest, ShutdownDuringValidationDropsTheLateResult)
{
    auto gate = fx.gates->add("key:sk-or-late");
    auto store = fx.store();
    auto validation = store->validateAndSaveAPIKey("sk-or-late");
    gate->waitEntered();
    store->shutdown();
    gate->release();

    EXPECT_FALSE(await(std::move(validation)));
    EXPECT_FALSE(fx.keys->items.contains("openrouter"));
    EXPECT_FALSE(store->state().profile.hasStoredKey);
    EXPECT_EQ(store->apiKeyValidationMessage(), std::nullopt);
}

TEST_F(OpenRouterKeyTest, ReplacementDuringValidationKeepsTheNewKey)
{
    // Lets the old request deliver its answer even though the removal cancelled it. This is the
    // harder case: the old validation resumes with a valid result while the new one owns the busy
    // flag.
    fx.openRouter->honourStop = false;
    auto oldGate = fx.gates->add("key:sk-or-old");
    auto newGate = fx.gates->add("key:sk-or-new");
    auto store = fx.store();
    auto oldValidation = store->validateAndSaveAPIKey("sk-or-old");
    oldGate->waitEntered();
    await(store->removeAPIKey());
    auto newValidation = store->validateAndSaveAPIKey("sk-or-new");
    newGate->waitEntered();

    // The old one finishes first: it must neither store its key nor end the
    // new validation.
    oldGate->release();
    EXPECT_FALSE(await(std::move(oldValidation)));
    // The flag now belongs to the new validation. If the old one cleared it on its way out, a
    // third validation could start alongside the second.
    EXPECT_TRUE(store->isValidatingAPIKey());
    EXPECT_FALSE(fx.keys->items.contains("openrouter"));

    newGate->release();
    EXPECT_TRUE(await(std::move(newValidation)));
    EXPECT_EQ(fx.keys->items["openrouter"], "sk-or-new");
    EXPECT_EQ(store->state().profile.credentialFingerprint, MonitorStore::fingerprint("sk-or-new"));
    EXPECT_FALSE(store->isValidatingAPIKey());
    EXPECT_EQ(store->apiKeyValidationMessage(), "Key validated with account analytics access.");
}

// Here the key is already saved and the validation is waiting for the refresh it started. Removing
// the key at that point must cancel the refresh and win over the success message, although the
// validation itself still reports true.
TEST_F(OpenRouterKeyTest, RemovalDuringTheFollowUpRefreshInvalidatesIt)
{
    auto refreshGate = fx.gates->add("refresh");
    auto store = fx.store();
    auto validation = store->validateAndSaveAPIKey("sk-or-key");
    refreshGate->waitEntered();
    // The busy flag stays set through the follow-up refresh, not just until the key is saved.
    EXPECT_TRUE(store->isValidatingAPIKey());
    // Read after the save, which has raised the number once already, so the check below shows that
    // the removal raises it again.
    const std::uint64_t revision = store->credentialRevision();

    await(store->removeAPIKey());
    EXPECT_GT(store->credentialRevision(), revision);
    EXPECT_FALSE(store->isRefreshing());
    EXPECT_FALSE(store->isValidatingAPIKey());

    refreshGate->release();
    EXPECT_TRUE(await(std::move(validation))) << "the key had been stored before the refresh";
    EXPECT_FALSE(store->isValidatingAPIKey());
    EXPECT_EQ(store->state().profile, ApiKeyProfile{});
    EXPECT_FALSE(fx.keys->items.contains("openrouter"));
    // The validation resumes after the removal has written its message; its own success text must
    // not replace it.
    EXPECT_EQ(store->apiKeyValidationMessage(), removedMessage);
}

TEST_F(OpenRouterKeyTest, TheRefreshItStartsUsesTheNewKey)
{
    MonitorStoreServices services = fx.services();
    services.client = fx.openRouter;
    // Built directly with the fake client in its services, so the refresh really sends its request
    // and the fake can count it. The other tests of the save look at the refreshes counter
    // instead.
    MonitorStore store{fx.statePath(), PersistedMonitorState{}, services, false};
    // Lets the startup look into the keyring finish first, so that it cannot overlap with the
    // validation.
    await(store.awaitStoredKeyCheck());
    EXPECT_TRUE(await(store.validateAndSaveAPIKey("sk-or-fresh")));
    EXPECT_EQ(fx.openRouter->count("key:sk-or-fresh"), 2) << "the validation, then the account refresh";
    EXPECT_FALSE(store.isRefreshing());
    EXPECT_FALSE(store.isValidatingAPIKey());
}

// A refresh still running with the old key when a new one is saved must not
// write the old account's reading over the new one.
TEST_F(OpenRouterKeyTest, SavingAKeyDropsARefreshRunningWithTheOldOne)
{
    for (const bool honourStop : {true, false}) {
        SCOPED_TRACE(honourStop ? "request stopped" : "answer arrives anyway");
        fx.openRouter->honourStop = honourStop;
        fx.keys->items["openrouter"] = "sk-or-old";
        fx.openRouter->keyAnswer = [](const std::string& key) {
            OpenRouterKeyResponse r;
            // The label repeats the key that was asked about, so profile.label shows whose answer
            // was written last.
            r.data.label = key;
            return r;
        };
        MonitorStoreServices services = fx.services();
        services.client = fx.openRouter;
        MonitorStore store{fx.statePath(), PersistedMonitorState{}, services, false};
        await(store.awaitStoredKeyCheck());
        ASSERT_EQ(store.state().configuration.openRouterEnabledOverride, true);

        // Gates go by key, so this one holds the old key's refresh while the requests for
        // sk-or-new pass freely and the save can complete.
        auto gate = fx.gates->add("key:sk-or-old");
        auto oldRefresh = store.refresh();
        gate->waitEntered();
        EXPECT_TRUE(store.isRefreshing());

        EXPECT_TRUE(await(store.validateAndSaveAPIKey("sk-or-new")));
        // Includes the result of the new key's own refresh, since the save waits for it. Comparing
        // the whole state later catches any field the old refresh might still write.
        const PersistedMonitorState afterNewKey = store.state();
        EXPECT_EQ(afterNewKey.profile.label, "sk-or-new");

        gate->release();
        await(std::move(oldRefresh));
        EXPECT_EQ(store.state(), afterNewKey) << "the old key's result is dropped";
        EXPECT_FALSE(store.isRefreshing());
        fx.gates->add("key:sk-or-old")->release();
    }
}

// Fills the state with values tied to the OpenRouter key and values that are not, then checks
// which ones a removal clears. Status, errors, alerts, key issues and spend pace go; cached
// readings, the provider switch and the marks of other features stay.
TEST_F(OpenRouterKeyTest, RemovalResetsTheProfileAndKeepsTheAccountData)
{
    fx.keys->items["openrouter"] = "sk-or-key";
    PersistedMonitorState initial = withAccountData();
    initial.configuration.openRouterEnabledOverride = true;
    initial.configuration.lastRefreshStatus = "Updated";
    initial.configuration.lastRefreshError = "late";
    initial.configuration.deliveredAlertRawValuesOverride = std::vector<std::string>{"lowBalance"};
    initial.configuration.activeKeyHealthIssueIDsOverride = std::vector<std::string>{"h1-expired"};
    initial.configuration.deliveredKeyIssueIDsOverride = std::vector<std::string>{"h1-expired"};
    initial.configuration.spendPaceAlertActiveOverride = true;
    initial.configuration.spendPaceNotificationDeliveredOverride = true;
    initial.configuration.lastFailureNotificationAt = fx.clock.now();
    initial.configuration.pendingModelChangeIDsOverride = std::vector<std::string>{"A"};
    initial.configuration.deliveredProviderAlertIDsOverride = std::vector<std::string>{"deepseek-low-balance"};
    auto store = fx.store(initial);
    ASSERT_TRUE(store->state().profile.hasStoredKey);

    await(store->removeAPIKey());

    const PersistedMonitorState& s = store->state();
    EXPECT_EQ(s.profile, ApiKeyProfile{});
    EXPECT_EQ(s.configuration.lastRefreshStatus, "Not connected");
    EXPECT_EQ(s.configuration.lastRefreshError, std::nullopt);
    EXPECT_TRUE(s.configuration.activeAlertRawValues.empty());
    // These fields are optional, and an empty optional does not equal an empty list. The checks
    // therefore require a list that is present and empty, and for the spend pace flags a present
    // false.
    const std::vector<std::string> none;
    EXPECT_EQ(s.configuration.deliveredAlertRawValuesOverride, none);
    EXPECT_EQ(s.configuration.activeKeyHealthIssueIDsOverride, none);
    EXPECT_EQ(s.configuration.deliveredKeyIssueIDsOverride, none);
    EXPECT_EQ(s.configuration.spendPaceAlertActiveOverride, false);
    EXPECT_EQ(s.configuration.spendPaceNotificationDeliveredOverride, false);
    EXPECT_EQ(s.configuration.lastFailureNotificationAt, std::nullopt);
    // Model changes and provider alerts such as deepseek-low-balance do not depend on the
    // OpenRouter key. Clearing them would lose changes not yet handled or let an alert already
    // delivered be sent again.
    EXPECT_EQ(s.configuration.pendingModelChangeIDsOverride, std::vector<std::string>{"A"});
    EXPECT_EQ(s.configuration.deliveredProviderAlertIDsOverride, std::vector<std::string>{"deepseek-low-balance"});
    EXPECT_EQ(s.snapshots.size(), 1U);
    EXPECT_EQ(s.creditsError, "old");
    EXPECT_EQ(s.configuration.openRouterEnabledOverride, true);
    EXPECT_FALSE(fx.keys->items.contains("openrouter"));
    EXPECT_FALSE(store->apiKeyValidationSucceeded());
    EXPECT_EQ(store->apiKeyValidationMessage(), removedMessage);
}

// Removing the key leaves the cached reading; it keeps the meaning it was read
// with. A management key's reading (its credits were asked for) stood for the
// whole account's spend, summed over the key list, and still does; an ordinary
// key's reading stood for that key, whatever list an earlier key left.
TEST_F(OpenRouterKeyTest, RemovalKeepsWhatTheCachedSpendStoodFor)
{
    for (const bool management : {true, false}) {
        SCOPED_TRACE(management);
        // Stored again in each round, because the removal at the end of the previous one deleted
        // it.
        fx.keys->items["openrouter"] = "sk-or-key";
        PersistedMonitorState initial;
        initial.configuration.openRouterEnabledOverride = true;
        initial.profile.isManagementKey = management;
        UsageSnapshot reading;
        reading.capturedAt = fx.clock.now() - std::chrono::minutes{2};
        // Zero for the management key, so its figures cannot come from the reading's own usage.
        // The expected 0.92 for the day has to come from the key list below; the ordinary key must
        // show its own 0.4 although the same list is present.
        reading.usageDaily = management ? 0 : 0.4;
        reading.usageAllTime = management ? 0 : 12;
        if (management) {
            reading.totalCredits = 750;
            reading.accountTotalUsage = 656.43;
            reading.creditsMetadata = CreditsMetadata{reading.capturedAt, false, std::nullopt};
        }
        initial.snapshots = {reading};
        OpenRouterAPIKey busy;
        busy.usage = 656.43;
        busy.usageDaily = 0.92;
        initial.apiKeys = {busy};
        initial.apiKeysLastUpdatedAt = reading.capturedAt;
        auto store = fx.store(initial);
        // Packs the figures into one tuple for a single comparison. If no spend is available it
        // returns an all-default tuple, which cannot equal the earlier value, as that one has a
        // non-zero total.
        const auto figures = [&store] {
            const std::optional<SpendWindows> spend = store->latestSpendWindows();
            return spend ? std::tuple{spend->isAccountWide, spend->allTime, spend->daily, spend->monthly}
                         : std::tuple<bool, double, std::optional<double>, std::optional<double>>{};
        };
        const auto before = figures();
        // Checks the starting figures as well, so the comparison after the removal is not between
        // two equally wrong results: account-wide, 656.43 and 0.92 for the management key; not
        // account-wide, 12 and 0.4 for the ordinary one.
        ASSERT_EQ(before, std::tuple(management, management ? 656.43 : 12, std::optional{management ? 0.92 : 0.4},
                                     std::optional{0.0}));

        await(store->removeAPIKey());

        EXPECT_EQ(figures(), before);
    }
}

// The keyring still holds the key after a failed deletion, so the state must go on saying so. The
// revision stays the same too, which keeps work under that key valid.
TEST_F(OpenRouterKeyTest, FailedDeletionChangesNothingElse)
{
    fx.keys->items["openrouter"] = "sk-or-key";
    auto store = fx.store();
    const PersistedMonitorState before = store->state();
    const std::uint64_t revision = store->credentialRevision();
    fx.keys->failDeletes = true;

    await(store->removeAPIKey());

    EXPECT_EQ(store->apiKeyValidationMessage(), "Could not remove the key: The system keyring is locked.");
    EXPECT_FALSE(store->apiKeyValidationSucceeded());
    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(store->credentialRevision(), revision);
}

class DeepSeekKeyTest : public ::testing::Test {
protected:
    ActionFixture fx;
};

// Follows a key with surrounding space through to the keyring and checks the provider lists. From
// enabled gemini, codex and disabled deepseek, claude, the result is enabled codex, deepseek,
// gemini, in sorted order, and disabled claude: the provider moves from one list to the other.
TEST_F(DeepSeekKeyTest, ValidKeyIsStoredTrimmedAndTurnsTheProviderOn)
{
    PersistedMonitorState initial;
    initial.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"gemini", "codex"};
    initial.configuration.disabledProviderRawValuesOverride = std::vector<std::string>{"deepseek", "claude"};
    auto store = fx.store(initial);

    EXPECT_TRUE(await(store->validateAndSaveDeepSeekAPIKey("  sk-ds-key\n")));

    EXPECT_EQ(fx.deepSeek->keys(), std::vector<std::string>{"sk-ds-key"});
    EXPECT_EQ(fx.keys->items["deepseek"], "sk-ds-key");
    const AppConfiguration& c = store->state().configuration;
    EXPECT_EQ(c.hasStoredDeepSeekKeyOverride, true);
    EXPECT_EQ(c.enabledProviderRawValuesOverride, (std::vector<std::string>{"codex", "deepseek", "gemini"}));
    EXPECT_EQ(c.disabledProviderRawValuesOverride, std::vector<std::string>{"claude"});
    EXPECT_TRUE(store->deepSeekValidationSucceeded());
    EXPECT_EQ(store->deepSeekValidationMessage(), "DeepSeek API key validated and saved to system keyring.");
    EXPECT_FALSE(store->isValidatingDeepSeekKey());
    EXPECT_EQ(store->providerRefreshes, 1);
}

TEST_F(DeepSeekKeyTest, RejectionsAndBlankKeysStoreNothing)
{
    struct Case {
        const char* name;
        std::string key;
        bool balanceFails;
        bool keyringFails;
        std::string message;
        // Whether the balance request is expected. It is true for the keyring failure as well,
        // because the key is checked with the service before it is saved.
        bool requested;
    };
    const Case cases[] = {
        {"blank", " \n ", false, false, "Enter a DeepSeek API key.", false},
        {"rejected", "sk-ds-bad", true, false,
         "Could not validate DeepSeek key: " + DeepSeekAPIError::invalidAPIKey().errorDescription(), true},
        {"keyring fails", "sk-ds-good", false, true, "Could not validate DeepSeek key: The system keyring is locked.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx.keys->failSaves = c.keyringFails;
        fx.deepSeek->balanceAnswer = [&](const std::string&) {
            if (c.balanceFails) {
                throw DeepSeekAPIError::invalidAPIKey();
            }
            return DeepSeekBalanceResponse{};
        };
        auto store = fx.store();
        const PersistedMonitorState before = store->state();
        // The fake keeps its list of keys across the rows, so the check uses the difference and
        // not the total.
        const auto requestsBefore = fx.deepSeek->keys().size();
        int flagChanges = 0;
        QObject::connect(store.get(), &MonitorStore::isValidatingDeepSeekKeyChanged, [&] { ++flagChanges; });

        EXPECT_FALSE(await(store->validateAndSaveDeepSeekAPIKey(c.key)));

        EXPECT_EQ(store->deepSeekValidationMessage(), c.message);
        EXPECT_FALSE(store->deepSeekValidationSucceeded());
        EXPECT_FALSE(store->isValidatingDeepSeekKey());
        // A row that sends a request raises the flag and lowers it again, which makes two signals.
        // A blank key is turned away before the flag is touched, so there are none.
        EXPECT_EQ(flagChanges, c.requested ? 2 : 0);
        EXPECT_EQ(fx.deepSeek->keys().size() - requestsBefore, c.requested ? 1U : 0U);
        EXPECT_EQ(store->state(), before);
        EXPECT_FALSE(fx.keys->items.contains("deepseek"));
        EXPECT_EQ(store->providerRefreshes, 0);
    }
}

// Without a guard the late balance answer would store the key again after
// the user removed it, and report it saved.
TEST_F(DeepSeekKeyTest, RemovalDuringValidationWins)
{
    auto gate = fx.gates->add("balance:sk-ds-late");
    auto store = fx.store();
    auto validation = store->validateAndSaveDeepSeekAPIKey("sk-ds-late");
    gate->waitEntered();
    EXPECT_TRUE(store->isValidatingDeepSeekKey());

    await(store->removeDeepSeekAPIKey());
    gate->release();

    EXPECT_FALSE(await(std::move(validation)));
    EXPECT_FALSE(fx.keys->items.contains("deepseek"));
    EXPECT_EQ(store->state().configuration.hasStoredDeepSeekKeyOverride, false);
    // The removal's message has to survive the late answer, which would otherwise report the key
    // as saved.
    EXPECT_EQ(store->deepSeekValidationMessage(), "DeepSeek API key removed from system keyring.");
    EXPECT_FALSE(store->deepSeekValidationSucceeded());
    EXPECT_FALSE(store->isValidatingDeepSeekKey());

    // The next validation is not blocked by the dropped one.
    EXPECT_TRUE(await(store->validateAndSaveDeepSeekAPIKey("sk-ds-next")));
    EXPECT_EQ(fx.keys->items["deepseek"], "sk-ds-next");
}

// The DeepSeek validation has its own busy flag, so the rule of one validation at a time is
// checked here separately. The refused call leaves neither a message nor its key.
TEST_F(DeepSeekKeyTest, SecondValidationWhileOneRunsIsRefused)
{
    auto gate = fx.gates->add("balance:sk-ds-first");
    auto store = fx.store();
    auto first = store->validateAndSaveDeepSeekAPIKey("sk-ds-first");
    gate->waitEntered();
    EXPECT_FALSE(await(store->validateAndSaveDeepSeekAPIKey("sk-ds-second")));
    EXPECT_EQ(store->deepSeekValidationMessage(), std::nullopt);
    gate->release();
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_EQ(fx.keys->items["deepseek"], "sk-ds-first");
}

// Removing the key clears the stored-key flag but leaves deepseek in the enabled list, so the
// user's choice of providers survives. Providers are refreshed once after a successful removal and
// not after a failed one.
TEST_F(DeepSeekKeyTest, RemovalKeepsTheProviderEnabledAndRefreshesProviders)
{
    fx.keys->items["deepseek"] = "sk-ds-key";
    PersistedMonitorState initial;
    initial.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"deepseek"};
    auto store = fx.store(initial);
    ASSERT_EQ(store->state().configuration.hasStoredDeepSeekKeyOverride, true);

    await(store->removeDeepSeekAPIKey());

    EXPECT_FALSE(fx.keys->items.contains("deepseek"));
    EXPECT_EQ(store->state().configuration.hasStoredDeepSeekKeyOverride, false);
    EXPECT_EQ(store->state().configuration.enabledProviderRawValuesOverride, std::vector<std::string>{"deepseek"});
    EXPECT_EQ(store->deepSeekValidationMessage(), "DeepSeek API key removed from system keyring.");
    EXPECT_EQ(store->providerRefreshes, 1);

    // The key is already gone, but the keyring now fails the deletion itself. The new message
    // replaces the earlier success text, and the refresh count stays at 1.
    fx.keys->failDeletes = true;
    await(store->removeDeepSeekAPIKey());
    EXPECT_EQ(store->deepSeekValidationMessage(), "Could not remove DeepSeek key: The system keyring is locked.");
    EXPECT_EQ(store->providerRefreshes, 1);
}

}  // namespace
}  // namespace tallyglass
