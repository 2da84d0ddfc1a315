/*
 * Converts the saved state, its settings and its key profile to and from JSON. Writing puts
 * set-like lists into a fixed order and drops pending change ids whose change has left the
 * history. Reading starts from a fresh state, checks the format version before anything else, then
 * fills in the fields the file holds. Absent top-level fields keep their fresh values, a wrongly
 * typed one fails with its key added to the error, and only provider readings are dropped one by
 * one.
 */
#include "store/PersistedMonitorState.hpp"

#include <algorithm>
#include <set>

#include "core/model/Json.hpp"

namespace tallyglass {

namespace {

using StringList = std::vector<std::string>;

// Sets are written sorted and without repeats, so equal settings give equal
// files whatever order they were built in.
StringList sortedSet(StringList values)
{
    // std::unique removes only neighbouring repeats, so the sort has to come first: {b, a, b}
    // becomes {a, b, b} and then {a, b}.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Keeps an absent list absent instead of turning it into an empty one, since an absent override
// and a stored empty list are different states.
std::optional<StringList> sortedSet(const std::optional<StringList>& values)
{
    if (!values) {
        return std::nullopt;
    }
    return sortedSet(*values);
}

// Absent or null keeps the fresh value; a value of the wrong type fails,
// however leniently what is inside it is read: the state's settings, budget
// and key profile and its lists are not left out whole.
template <typename T>
void readInto(const Json& j, std::string_view key, T& field)
{
    // Returning here leaves the field untouched, so the caller must have set it to its fresh value
    // beforehand; from_json for the whole state does so by resetting it first.
    const auto found = j.find(key);
    if (found == j.end() || found->is_null()) {
        return;
    }
    try {
        field = json::Coder<T>::decode(*found);
    } catch (const DecodingError& e) {
        // Adding the key on the way out lets the error name the place in the file, such as a
        // setting inside "configuration", and not just the innermost value.
        throw e.nested(key);
    }
}

// Overload resolution picks this more specialised version for optional fields. It assigns whatever
// the read returns, so unlike the version above it does not leave the previous value in place when
// the key is absent.
template <typename T>
void readInto(const Json& j, std::string_view key, std::optional<T>& field)
{
    field = json::optional<T>(j, key);
}

// Pending ids that name a change still in the history, sorted.
std::optional<StringList> pendingStillInHistory(const std::optional<StringList>& pending,
                                                const std::vector<ModelCatalogChange>& changes)
{
    if (!pending) {
        return std::nullopt;
    }
    // Collecting the history's ids first makes each lookup below logarithmic instead of a scan of
    // the whole history.
    std::set<Uuid> known;
    for (const auto& change : changes) {
        known.insert(change.id);
    }
    StringList kept;
    for (const std::string& id : *pending) {
        // Comparing parsed UUIDs, not text, means the spelling in the list need not match the
        // history's. Text that is no UUID can name no change and is dropped.
        const auto uuid = Uuid::fromString(id);
        if (uuid && known.contains(*uuid)) {
            // The id is written back in the form uuidString gives, so two spellings of the same
            // UUID become equal strings and the final sortedSet merges them.
            kept.push_back(uuid->uuidString());
        }
    }
    // If no id survives, the result is an empty list and not nullopt: pending ids {b, a, a} with
    // only a in the history give {a}, and with an empty history give {}.
    return sortedSet(std::move(kept));
}

}  // namespace

// An absent value and a text that names no known appearance both mean following the system, so an
// unknown setting does no harm to the rest of the configuration.
AppAppearance AppConfiguration::appearance() const
{
    if (!appearanceRawValue) {
        return AppAppearance::system;
    }
    return appAppearanceFromRaw(*appearanceRawValue).value_or(AppAppearance::system);
}

void to_json(Json& j, const ApiKeyProfile& v)
{
    j = Json::object();
    json::put(j, "label", v.label);
    json::put(j, "isManagementKey", v.isManagementKey);
    json::put(j, "managementCreditsUnavailable", v.managementCreditsUnavailable);
    json::put(j, "hasStoredKey", v.hasStoredKey);
    json::put(j, "lastValidatedAt", v.lastValidatedAt);
    json::put(j, "credentialFingerprint", v.credentialFingerprint);
}

// The label and the two plain flags are required once a profile object is present; their defaults
// in the struct do not stand in for them here. Fresh values apply only when the whole profile is
// absent or null, which readInto handles before this is called.
void from_json(const Json& j, ApiKeyProfile& v)
{
    v.label = json::required<std::string>(j, "label");
    v.isManagementKey = json::required<bool>(j, "isManagementKey");
    v.managementCreditsUnavailable = json::optional<bool>(j, "managementCreditsUnavailable");
    v.hasStoredKey = json::required<bool>(j, "hasStoredKey");
    v.lastValidatedAt = json::optional<Instant>(j, "lastValidatedAt");
    v.credentialFingerprint = json::optional<std::string>(j, "credentialFingerprint");
}

// The keys here and in from_json below are separate literals and must match exactly, so a new
// field needs a line in both. Lists that act as sets are sorted on a copy; the configuration in
// memory keeps its own order, and can therefore compare unequal to the one read back.
void to_json(Json& j, const AppConfiguration& v)
{
    j = Json::object();
    json::put(j, "selectedCurrencyRawValue", v.selectedCurrencyRawValue);
    json::put(j, "usdToGBPRate", v.usdToGBPRate);
    json::put(j, "menuBarModeRawValue", v.menuBarModeRawValue);
    json::put(j, "appearanceRawValue", v.appearanceRawValue);
    json::put(j, "refreshIntervalMinutes", v.refreshIntervalMinutes);
    json::put(j, "lastRefreshStatus", v.lastRefreshStatus);
    json::put(j, "lastRefreshError", v.lastRefreshError);
    json::put(j, "activeAlertRawValues", sortedSet(v.activeAlertRawValues));
    // The one list here written as it stands: the order of the tracked models, and any repeats,
    // are kept.
    json::put(j, "trackedModelIDs", v.trackedModelIDs);
    json::put(j, "modelPricingLastUpdatedAt", v.modelPricingLastUpdatedAt);
    json::put(j, "modelPricingError", v.modelPricingError);
    json::put(j, "lowBalanceAlertEnabledOverride", v.lowBalanceAlertEnabledOverride);
    json::put(j, "criticalBalanceAlertEnabledOverride", v.criticalBalanceAlertEnabledOverride);
    json::put(j, "dailyBudgetAlertEnabledOverride", v.dailyBudgetAlertEnabledOverride);
    json::put(j, "monthlyBudgetAlertEnabledOverride", v.monthlyBudgetAlertEnabledOverride);
    json::put(j, "failureNotificationsEnabledOverride", v.failureNotificationsEnabledOverride);
    json::put(j, "spendPaceNotificationsEnabledOverride", v.spendPaceNotificationsEnabledOverride);
    json::put(j, "modelChangeNotificationsEnabledOverride", v.modelChangeNotificationsEnabledOverride);
    json::put(j, "keyHealthNotificationsEnabledOverride", v.keyHealthNotificationsEnabledOverride);
    json::put(j, "keyExpiryWarningDaysOverride", v.keyExpiryWarningDaysOverride);
    json::put(j, "activeKeyHealthIssueIDsOverride", sortedSet(v.activeKeyHealthIssueIDsOverride));
    json::put(j, "spendPaceAlertActiveOverride", v.spendPaceAlertActiveOverride);
    json::put(j, "lastFailureNotificationAt", v.lastFailureNotificationAt);
    json::put(j, "deliveredAlertRawValuesOverride", sortedSet(v.deliveredAlertRawValuesOverride));
    json::put(j, "deliveredKeyIssueIDsOverride", sortedSet(v.deliveredKeyIssueIDsOverride));
    json::put(j, "spendPaceNotificationDeliveredOverride", v.spendPaceNotificationDeliveredOverride);
    // Only sorted at this point, because a configuration does not know the change history. The
    // state's to_json replaces this value with the filtered list.
    json::put(j, "pendingModelChangeIDsOverride", sortedSet(v.pendingModelChangeIDsOverride));
    json::put(j, "autoDetectProvidersOverride", v.autoDetectProvidersOverride);
    json::put(j, "enabledProviderRawValuesOverride", sortedSet(v.enabledProviderRawValuesOverride));
    json::put(j, "disabledProviderRawValuesOverride", sortedSet(v.disabledProviderRawValuesOverride));
    json::put(j, "hasStoredDeepSeekKeyOverride", v.hasStoredDeepSeekKeyOverride);
    json::put(j, "lanternixOrigin", v.lanternixOrigin);
    json::put(j, "openRouterEnabledOverride", v.openRouterEnabledOverride);
    json::put(j, "hasCompletedOnboardingOverride", v.hasCompletedOnboardingOverride);
    json::put(j, "deepSeekLowBalanceThresholdOverride", v.deepSeekLowBalanceThresholdOverride);
    json::put(j, "geminiLowQuotaThresholdOverride", v.geminiLowQuotaThresholdOverride);
    json::put(j, "deliveredProviderAlertIDsOverride", sortedSet(v.deliveredProviderAlertIDsOverride));
}

void from_json(const Json& j, AppConfiguration& v)
{
    v.selectedCurrencyRawValue = json::required<std::string>(j, "selectedCurrencyRawValue");
    // A setting that does not read, read leniently, is the fresh one.
    const AppConfiguration fresh;
    // The third argument is the fallback: 0.79 for the rate here and 5 minutes for the refresh
    // interval below, both taken from the struct's defaults so that the numbers live in one place.
    v.usdToGBPRate = json::required<double>(j, "usdToGBPRate", fresh.usdToGBPRate);
    v.menuBarModeRawValue = json::required<std::string>(j, "menuBarModeRawValue");
    v.appearanceRawValue = json::optional<std::string>(j, "appearanceRawValue");
    v.refreshIntervalMinutes = json::required<double>(j, "refreshIntervalMinutes", fresh.refreshIntervalMinutes);
    v.lastRefreshStatus = json::required<std::string>(j, "lastRefreshStatus");
    v.lastRefreshError = json::optional<std::string>(j, "lastRefreshError");
    v.activeAlertRawValues = json::required<StringList>(j, "activeAlertRawValues");
    v.trackedModelIDs = json::required<StringList>(j, "trackedModelIDs");
    v.modelPricingLastUpdatedAt = json::optional<Instant>(j, "modelPricingLastUpdatedAt");
    v.modelPricingError = json::optional<std::string>(j, "modelPricingError");
    // An absent switch stays nullopt and is not filled in here. The accessors supply the meaning,
    // true for these alerts and notifications, so a save does not turn a default into an explicit
    // choice.
    v.lowBalanceAlertEnabledOverride = json::optional<bool>(j, "lowBalanceAlertEnabledOverride");
    v.criticalBalanceAlertEnabledOverride = json::optional<bool>(j, "criticalBalanceAlertEnabledOverride");
    v.dailyBudgetAlertEnabledOverride = json::optional<bool>(j, "dailyBudgetAlertEnabledOverride");
    v.monthlyBudgetAlertEnabledOverride = json::optional<bool>(j, "monthlyBudgetAlertEnabledOverride");
    v.failureNotificationsEnabledOverride = json::optional<bool>(j, "failureNotificationsEnabledOverride");
    v.spendPaceNotificationsEnabledOverride = json::optional<bool>(j, "spendPaceNotificationsEnabledOverride");
    v.modelChangeNotificationsEnabledOverride = json::optional<bool>(j, "modelChangeNotificationsEnabledOverride");
    v.keyHealthNotificationsEnabledOverride = json::optional<bool>(j, "keyHealthNotificationsEnabledOverride");
    // Absent counts as 14 days, through keyExpiryWarningDays().
    v.keyExpiryWarningDaysOverride = json::optional<std::int64_t>(j, "keyExpiryWarningDaysOverride");
    v.activeKeyHealthIssueIDsOverride = json::optional<StringList>(j, "activeKeyHealthIssueIDsOverride");
    v.spendPaceAlertActiveOverride = json::optional<bool>(j, "spendPaceAlertActiveOverride");
    v.lastFailureNotificationAt = json::optional<Instant>(j, "lastFailureNotificationAt");
    v.deliveredAlertRawValuesOverride = json::optional<StringList>(j, "deliveredAlertRawValuesOverride");
    v.deliveredKeyIssueIDsOverride = json::optional<StringList>(j, "deliveredKeyIssueIDsOverride");
    v.spendPaceNotificationDeliveredOverride = json::optional<bool>(j, "spendPaceNotificationDeliveredOverride");
    v.pendingModelChangeIDsOverride = json::optional<StringList>(j, "pendingModelChangeIDsOverride");
    v.autoDetectProvidersOverride = json::optional<bool>(j, "autoDetectProvidersOverride");
    v.enabledProviderRawValuesOverride = json::optional<StringList>(j, "enabledProviderRawValuesOverride");
    v.disabledProviderRawValuesOverride = json::optional<StringList>(j, "disabledProviderRawValuesOverride");
    v.hasStoredDeepSeekKeyOverride = json::optional<bool>(j, "hasStoredDeepSeekKeyOverride");
    v.lanternixOrigin = json::optional<std::string>(j, "lanternixOrigin");
    // Unlike the alert switches, this one and the onboarding flag count as off when absent.
    v.openRouterEnabledOverride = json::optional<bool>(j, "openRouterEnabledOverride");
    v.hasCompletedOnboardingOverride = json::optional<bool>(j, "hasCompletedOnboardingOverride");
    v.deepSeekLowBalanceThresholdOverride = json::optional<double>(j, "deepSeekLowBalanceThresholdOverride");
    v.geminiLowQuotaThresholdOverride = json::optional<double>(j, "geminiLowQuotaThresholdOverride");
    v.deliveredProviderAlertIDsOverride = json::optional<StringList>(j, "deliveredProviderAlertIDsOverride");
}

void to_json(Json& j, const PersistedMonitorState& v)
{
    j = Json::object();
    json::put(j, "schemaVersion", v.schemaVersion);
    json::put(j, "creditsLastUpdatedAt", v.creditsLastUpdatedAt);
    json::put(j, "activityLastUpdatedAt", v.activityLastUpdatedAt);
    json::put(j, "apiKeysLastUpdatedAt", v.apiKeysLastUpdatedAt);
    json::put(j, "creditsError", v.creditsError);
    json::put(j, "activityError", v.activityError);
    json::put(j, "apiKeysError", v.apiKeysError);
    // The configuration is encoded on its own first so that its pending ids can be replaced before
    // it goes into the state object.
    Json configuration = json::encode(v.configuration);
    // Removes the unfiltered list before the filtered one is put in, so ids without a matching
    // change cannot remain under this key.
    configuration.erase("pendingModelChangeIDsOverride");
    json::put(configuration, "pendingModelChangeIDsOverride",
              pendingStillInHistory(v.configuration.pendingModelChangeIDsOverride, v.modelCatalogChanges));
    j["configuration"] = std::move(configuration);
    json::put(j, "budget", v.budget);
    json::put(j, "profile", v.profile);
    json::put(j, "snapshots", v.snapshots);
    json::put(j, "activityItems", v.activityItems);
    json::put(j, "activityModelCount", v.activityModelCount);
    json::put(j, "apiKeys", v.apiKeys);
    json::put(j, "apiKeyTotals", v.apiKeyTotals);
    json::put(j, "trackedModels", v.trackedModels);
    // The same history the pending ids were filtered against, so each id written above has its
    // change in this list.
    json::put(j, "modelCatalogChanges", v.modelCatalogChanges);
    json::put(j, "providerSnapshots", v.providerSnapshots);
    json::put(j, "deepSeekBalanceHistory", v.deepSeekBalanceHistory);
    json::put(j, "providerQuotaHistory", v.providerQuotaHistory);
}

void from_json(const Json& j, PersistedMonitorState& v)
{
    // Clears whatever the target held, since an absent key leaves many fields untouched and old
    // values would otherwise mix with the file's. If a later read throws, the target is left
    // partly filled.
    v = PersistedMonitorState{};
    {
        // However leniently the rest is read: a file that does not say which
        // format it holds is not read as this one.
        const json::StrictReading strictly;
        // The check comes first so that a newer format is refused as such and not reported as some
        // field that fails to decode. With a current version of 2, a file saying 3 is refused,
        // while 1, 2 or no version at all is read on.
        if (const auto version = json::optional<std::int64_t>(j, "schemaVersion")) {
            if (*version > PersistedMonitorState::currentSchemaVersion) {
                throw DecodingError::withText("schemaVersion", newerStateFormatDescription);
            }
        }
    }
    // An older file is labelled with the current version once read, so the next save declares the
    // format it is really written in.
    v.schemaVersion = PersistedMonitorState::currentSchemaVersion;
    readInto(j, "creditsLastUpdatedAt", v.creditsLastUpdatedAt);
    readInto(j, "activityLastUpdatedAt", v.activityLastUpdatedAt);
    readInto(j, "apiKeysLastUpdatedAt", v.apiKeysLastUpdatedAt);
    readInto(j, "creditsError", v.creditsError);
    readInto(j, "activityError", v.activityError);
    readInto(j, "apiKeysError", v.apiKeysError);
    // An absent configuration, budget or profile keeps its fresh value whole, but one that is
    // present must satisfy its own decoder, including that decoder's required fields.
    readInto(j, "configuration", v.configuration);
    readInto(j, "budget", v.budget);
    readInto(j, "profile", v.profile);
    readInto(j, "snapshots", v.snapshots);
    readInto(j, "activityItems", v.activityItems);
    readInto(j, "activityModelCount", v.activityModelCount);
    readInto(j, "apiKeys", v.apiKeys);
    readInto(j, "apiKeyTotals", v.apiKeyTotals);
    readInto(j, "trackedModels", v.trackedModels);
    readInto(j, "modelCatalogChanges", v.modelCatalogChanges);
    // Read by hand because readInto decodes the list in one go, so a single bad element would fail
    // all of it. Absent or null leaves the list empty.
    if (const auto found = j.find("providerSnapshots"); found != j.end() && !found->is_null()) {
        // Leniency covers the elements, not the list: an object or a string in its place fails the
        // whole read.
        if (!found->is_array()) {
            throw DecodingError("providerSnapshots", "isn't a list");
        }
        for (const Json& element : *found) {
            try {
                // The element is appended only after it has decoded completely, so a failure
                // leaves nothing half-read behind. If the second of three elements fails, the
                // first and third are kept in their order.
                v.providerSnapshots.push_back(json::Coder<ProviderUsageSnapshot>::decode(element));
            } catch (const std::exception&) {
                // Dropped alone; the other readings stay.
                json::LenientReading::noteChange();
            }
        }
    }
    // The histories go back to the strict rule: they are decoded as whole values, and a failure
    // here is passed on with the key instead of dropping one sample.
    readInto(j, "deepSeekBalanceHistory", v.deepSeekBalanceHistory);
    readInto(j, "providerQuotaHistory", v.providerQuotaHistory);
}

}  // namespace tallyglass
