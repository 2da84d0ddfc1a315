/*
 * Checks how the persisted record is read from and written to JSON. Reading fills absent parts
 * with defaults but rejects wrong types, incomplete objects and newer schema versions with a
 * DecodingError. Writing leaves out unset optionals and normalises lists that act as sets. Most
 * checks decode a text or encode a record and compare the outcome with a whole value, so a round
 * trip shows that a field is handled in both directions.
 */
#include "store/PersistedMonitorState.hpp"

#include <string>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

PersistedMonitorState decodeState(std::string_view text)
{
    return decodeJson<PersistedMonitorState>(text);
}

// Holds the seven settings that a configuration object must contain and no optional one. Each
// differs from the fresh default, so a decoder that fell back to defaults would be noticed.
constexpr const char* minimalConfiguration = R"({
  "selectedCurrencyRawValue": "gbp", "usdToGBPRate": 0.8, "menuBarModeRawValue": "todaySpend",
  "refreshIntervalMinutes": 10, "lastRefreshStatus": "Connected",
  "activeAlertRawValues": ["lowBalance"], "trackedModelIDs": ["openai/gpt-4o"]
})";

TEST(PersistedMonitorState, EmptyObjectIsTheFreshRecord)
{
    // These defaults also apply to keys missing from a stored record, so changing one changes how
    // existing files are read.
    EXPECT_EQ(decodeState("{}"), PersistedMonitorState{});
    const AppConfiguration fresh;
    EXPECT_EQ(fresh.selectedCurrencyRawValue, "usd");
    EXPECT_EQ(fresh.usdToGBPRate, 0.79);
    EXPECT_EQ(fresh.menuBarModeRawValue, "balanceRemaining");
    EXPECT_EQ(fresh.refreshIntervalMinutes, 5);
    EXPECT_EQ(fresh.lastRefreshStatus, "Not connected");
    EXPECT_EQ(ApiKeyProfile{}.label, "OpenRouter API Key");
}

TEST(PersistedMonitorState, SchemaVersions)
{
    struct Case {
        const char* json;
        bool decodes;
    };
    // Any whole number up to 2, and null, is accepted and comes out as version 2, so zero and
    // negative numbers are no error. A higher number is refused, as are a string and a fraction,
    // even though "2" and 2.5 lie close to the accepted value.
    const Case cases[] = {
        {R"({"schemaVersion": 2})", true},  {R"({"schemaVersion": 1})", true},   {R"({"schemaVersion": 0})", true},
        {R"({"schemaVersion": -4})", true}, {R"({"schemaVersion": null})", true}, {R"({"schemaVersion": 3})", false},
        {R"({"schemaVersion": "2"})", false}, {R"({"schemaVersion": 2.5})", false},
    };
    for (const auto& c : cases) {
        if (c.decodes) {
            EXPECT_EQ(decodeState(c.json).schemaVersion, 2) << c.json;
        } else {
            EXPECT_THROW(static_cast<void>(decodeState(c.json)), DecodingError) << c.json;
        }
    }
    try {
        static_cast<void>(decodeState(R"({"schemaVersion": 7})"));
        // Reached if decoding does not throw; without it the test would pass with neither
        // expectation in the handler checked.
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.path(), "schemaVersion");
        EXPECT_NE(e.errorDescription().find("This state file needs a newer version of Tallyglass."), std::string::npos);
    }
}

TEST(PersistedMonitorState, RequiredAndForgivenKeys)
{
    // A configuration must hold its seven settings; a missing configuration is fresh.
    EXPECT_THROW(static_cast<void>(decodeState(R"({"configuration": {"selectedCurrencyRawValue": "usd"}})")),
                 DecodingError);
    // A null profile is treated like an absent one, in contrast to the incomplete objects that
    // fail.
    EXPECT_EQ(decodeState(R"({"profile": null})").configuration, AppConfiguration{});

    const auto state = decodeState(std::string{R"({"configuration": )"} + minimalConfiguration + "}");
    EXPECT_EQ(state.configuration.selectedCurrencyRawValue, "gbp");
    EXPECT_EQ(state.configuration.trackedModelIDs, std::vector<std::string>{"openai/gpt-4o"});
    EXPECT_FALSE(state.configuration.openRouterEnabledOverride.has_value());

    // One fault per text: a wrong container, a profile with two of the three keys that a fresh one
    // writes, a date without a time, a time with fractional seconds, a number where text belongs,
    // and an activity row with missing fields. Each fails the whole record, not just its own
    // field.
    const char* failing[] = {
        R"([])",
        R"({"configuration": []})",
        R"({"profile": {"label": "x", "isManagementKey": false}})",
        R"({"creditsLastUpdatedAt": "2026-12-15"})",
        R"({"creditsLastUpdatedAt": "2026-12-15T10:00:00.5Z"})",
        R"({"snapshots": {}})",
        R"({"creditsError": 3})",
        R"({"activityItems": [{"date": "2026-12-15"}]})",
    };
    for (const char* text : failing) {
        EXPECT_THROW(static_cast<void>(decodeState(text)), DecodingError) << text;
    }
    EXPECT_EQ(decodeState(R"({"futureField": {"anything": 1}})"), PersistedMonitorState{}) << "unknown keys are ignored";
}

TEST(PersistedMonitorState, WrongTypedOptionalSettingFailsTheRecord)
{
    std::string config = minimalConfiguration;
    // Inserts the setting before the closing brace, which keeps the text valid JSON. The failure
    // then comes from the type: an optional key may be absent, but a present one of the wrong type
    // is not read as unset.
    config.insert(config.rfind('}'), R"(, "openRouterEnabledOverride": "yes")");
    EXPECT_THROW(static_cast<void>(decodeState(R"({"configuration": )" + config + "}")), DecodingError);
}

TEST(PersistedMonitorState, FreshRecordWritesNoOptionalKey)
{
    const Json j = json::encode(PersistedMonitorState{});
    for (const char* key : {"creditsLastUpdatedAt", "activityLastUpdatedAt", "apiKeysLastUpdatedAt", "creditsError",
                            "activityError", "apiKeysError"}) {
        EXPECT_FALSE(j.contains(key)) << key;
    }
    // The seven are the required settings, written even when their lists are empty. Unset
    // overrides add no key, so a reader can tell "not chosen" from a chosen value equal to the
    // default.
    EXPECT_EQ(j.at("configuration").size(), 7U) << j.at("configuration").dump();
    EXPECT_EQ(j.at("profile").size(), 3U) << j.at("profile").dump();
    EXPECT_EQ(j.at("schemaVersion"), 2);
}

TEST(PersistedMonitorState, RoundTripKeepsEverySetting)
{
    PersistedMonitorState s;
    s.creditsLastUpdatedAt = at("2026-12-15T10:00:00Z");
    s.apiKeysError = "API key list unavailable";
    AppConfiguration& c = s.configuration;
    c.appearanceRawValue = "dark";
    // An empty string, like the false, zero and empty list further down, must come back as a set
    // value. Treating such values as unset would lose the user's choice.
    c.lastRefreshError = "";
    // Listed against alphabetical order, to show that this list is not sorted on writing.
    c.trackedModelIDs = {"z/model", "a/model"};
    c.lowBalanceAlertEnabledOverride = false;
    c.keyExpiryWarningDaysOverride = 30;
    c.activeKeyHealthIssueIDsOverride = std::vector<std::string>{"current-expired"};
    c.lastFailureNotificationAt = at("2026-12-14T01:02:03Z");
    c.pendingModelChangeIDsOverride = std::vector<std::string>{};
    // Already sorted and without repeats. Encoding normalises this list, so any other order would
    // come back changed and break the equality below.
    c.enabledProviderRawValuesOverride = std::vector<std::string>{"codex", "gemini"};
    c.lanternixOrigin = "http://127.0.0.1:7000";
    c.openRouterEnabledOverride = true;
    c.deepSeekLowBalanceThresholdOverride = 2.5;
    c.geminiLowQuotaThresholdOverride = 0;
    s.profile.hasStoredKey = true;
    s.profile.managementCreditsUnavailable = false;
    s.profile.credentialFingerprint = std::string(64, 'a');
    s.profile.lastValidatedAt = at("2026-12-15T09:00:00Z");
    UsageSnapshot snapshot;
    snapshot.capturedAt = at("2026-12-15T11:00:00Z");
    snapshot.keyLabel = "main";
    snapshot.totalCredits = 25;
    s.snapshots.push_back(snapshot);

    EXPECT_EQ(json::decode<PersistedMonitorState>(json::encode(s)), s);
    EXPECT_EQ(json::encode(s).at("configuration").at("trackedModelIDs"), Json::parse(R"(["z/model","a/model"])"))
        << "tracked models keep the user's order";
}

TEST(PersistedMonitorState, SetsAreWrittenSortedWithoutRepeats)
{
    AppConfiguration c;
    // The repeated gemini is written once and codex moves ahead of it. A stable order means equal
    // sets give equal files.
    c.enabledProviderRawValuesOverride = std::vector<std::string>{"gemini", "codex", "gemini"};
    c.activeAlertRawValues = {"monthlyBudget", "dailyBudget"};
    c.deliveredKeyIssueIDsOverride = std::vector<std::string>{"k2-expired", "k1-near-limit"};
    const Json j = json::encode(c);
    EXPECT_EQ(j.at("enabledProviderRawValuesOverride"), Json::parse(R"(["codex","gemini"])"));
    EXPECT_EQ(j.at("activeAlertRawValues"), Json::parse(R"(["dailyBudget","monthlyBudget"])"));
    EXPECT_EQ(j.at("deliveredKeyIssueIDsOverride"), Json::parse(R"(["k1-near-limit","k2-expired"])"));
}

TEST(PersistedMonitorState, Accessors)
{
    AppConfiguration c;
    EXPECT_EQ(c.keyExpiryWarningDays(), 14);
    EXPECT_TRUE(c.autoDetectProviders());
    EXPECT_TRUE(c.keyHealthNotificationsEnabled());
    EXPECT_EQ(c.appearance(), AppAppearance::system);
    // A known name is mapped to its value, while an unknown one such as "sepia" falls back to the
    // system appearance and raises no error.
    c.appearanceRawValue = "dark";
    EXPECT_EQ(c.appearance(), AppAppearance::dark);
    c.appearanceRawValue = "sepia";
    EXPECT_EQ(c.appearance(), AppAppearance::system);
    // An override that is set wins over the default, including false over a default of true.
    c.keyExpiryWarningDaysOverride = 3;
    c.autoDetectProvidersOverride = false;
    c.keyHealthNotificationsEnabledOverride = false;
    EXPECT_EQ(c.keyExpiryWarningDays(), 3);
    EXPECT_FALSE(c.autoDetectProviders());
    EXPECT_FALSE(c.keyHealthNotificationsEnabled());
}

}  // namespace
}  // namespace tallyglass

namespace tallyglass {
namespace {

ProviderUsageSnapshot providerSnapshot(LLMProviderKind provider)
{
    return ProviderUsageSnapshot::empty(provider, test::at("2026-12-15T10:00:00Z"), ProviderStatus::active,
                                        "CLI", std::nullopt, std::nullopt);
}

TEST(PersistedMonitorStateLists, OneUnreadableProviderSnapshotIsDroppedOtherListsFailWhole)
{
    PersistedMonitorState s;
    s.providerSnapshots = {providerSnapshot(LLMProviderKind::codex), providerSnapshot(LLMProviderKind::claude),
                           providerSnapshot(LLMProviderKind::gemini)};
    Json j = json::encode(s);
    // The damaged entry is the middle one, so the result shows that reading goes on after it and
    // that the order of the others is kept.
    j["providerSnapshots"][1]["status"] = "somethingNew";
    const auto decoded = json::decode<PersistedMonitorState>(j);
    // An assertion that stops the test, because the lines below index both elements.
    ASSERT_EQ(decoded.providerSnapshots.size(), 2U);
    EXPECT_EQ(decoded.providerSnapshots[0].provider, LLMProviderKind::codex);
    EXPECT_EQ(decoded.providerSnapshots[1].provider, LLMProviderKind::gemini);

    // The first row is complete and the second is not. Unlike the provider snapshots, one bad row
    // here rejects the record.
    Json rows = Json::parse(R"({"activityItems": [
        {"date": "2026-12-15", "model": "m", "model_permaslug": "m", "endpoint_id": "e", "provider_name": "p",
         "usage": 1, "byok_usage_inference": 0, "requests": 1, "prompt_tokens": 1, "completion_tokens": 1,
         "reasoning_tokens": 0},
        {"date": "2026-12-15"}]})");
    EXPECT_THROW(static_cast<void>(json::decode<PersistedMonitorState>(rows)), DecodingError);
    // The leniency covers single entries; a value that is not a list at all still fails.
    EXPECT_THROW(static_cast<void>(json::decode<PersistedMonitorState>(Json::parse(R"({"providerSnapshots": {}})"))),
                 DecodingError);
}

TEST(PersistedMonitorStateLists, FreshBudgetAndEveryListRoundTrips)
{
    PersistedMonitorState s;
    EXPECT_EQ(s.budget, (BudgetSettings{10, 2, 2, 50}));
    EXPECT_EQ(json::decode<PersistedMonitorState>(Json::parse("{}")).budget, (BudgetSettings{10, 2, 2, 50}));
    // All four figures differ from the defaults checked above, so a figure lost on the way would
    // show.
    s.budget = BudgetSettings{20, 5, 3, 100};
    s.providerSnapshots = {providerSnapshot(LLMProviderKind::deepseek)};
    s.deepSeekBalanceHistory = {DeepSeekBalanceSample{test::at("2026-12-15T10:00:00Z"), "USD", 9.5, 9, 0.5}};
    s.providerQuotaHistory = {ProviderQuotaSample{test::at("2026-12-15T10:00:00Z"), LLMProviderKind::gemini, "Pro",
                                                  42.5, test::at("2026-12-16T00:00:00Z")}};
    ModelCatalogChange change;
    change.id = *Uuid::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    change.modelID = "openai/gpt-4o";
    change.modelName = "GPT-4o";
    change.kind = ModelCatalogChangeKind::priceIncreased;
    change.detectedAt = test::at("2026-12-15T10:00:00Z");
    s.modelCatalogChanges = {change};
    // The pending id has to name a change in the history set just above; otherwise encoding would
    // drop it and the round trip would not match.
    s.configuration.pendingModelChangeIDsOverride = std::vector<std::string>{change.id.uuidString()};
    EXPECT_EQ(json::decode<PersistedMonitorState>(json::encode(s)), s);
}

TEST(PersistedMonitorStateLists, PendingModelChangesAreWrittenSortedAndOnlyWhileInTheHistory)
{
    PersistedMonitorState s;
    const char* ids[] = {"B0000000-0000-4000-8000-000000000000", "A0000000-0000-4000-8000-000000000000",
                         "C0000000-0000-4000-8000-000000000000"};
    // The history receives the B and A ids, leaving C as a well-formed id without a change behind
    // it.
    for (const char* id : {ids[0], ids[1]}) {
        ModelCatalogChange change;
        change.id = *Uuid::fromString(id);
        s.modelCatalogChanges.push_back(change);
    }
    // Of the five entries, C is dropped for lack of a change and "not-a-uuid" because it does not
    // parse. The lower-case spelling is the same id as A, so it collapses into it. What remains is
    // sorted: A, then B.
    s.configuration.pendingModelChangeIDsOverride =
        std::vector<std::string>{ids[0], ids[2], "not-a-uuid", ids[1], "a0000000-0000-4000-8000-000000000000"};
    const Json written = json::encode(s).at("configuration").at("pendingModelChangeIDsOverride");
    EXPECT_EQ(written, Json::parse(std::string{R"([")"} + ids[1] + R"(",")" + ids[0] + R"("])"));

    // With no history every pending id is dropped, but the list was set, so an empty array is
    // written. Leaving the key out would turn "set and empty" into "unset" on the next read.
    s.modelCatalogChanges.clear();
    EXPECT_EQ(json::encode(s).at("configuration").at("pendingModelChangeIDsOverride"), Json::array())
        << "present and empty stays present";
    s.configuration.pendingModelChangeIDsOverride.reset();
    EXPECT_FALSE(json::encode(s).at("configuration").contains("pendingModelChangeIDsOverride"));
}

}  // namespace
}  // namespace tallyglass
