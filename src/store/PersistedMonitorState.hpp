#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/BudgetSettings.hpp"
#include "core/model/Dates.hpp"
#include "core/model/KeyListTotals.hpp"
#include "core/model/ModelCatalogChanges.hpp"
#include "core/model/OpenRouterRecords.hpp"
#include "core/model/UsageSnapshot.hpp"
#include "core/providers/ProviderHistoryAnalytics.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"
#include "store/AppAppearance.hpp"

namespace tallyglass {

// The stored OpenRouter key as the state file describes it; never the key.
struct ApiKeyProfile {
    std::string label = "OpenRouter API Key";
    bool isManagementKey = false;
    std::optional<bool> managementCreditsUnavailable;
    bool hasStoredKey = false;
    std::optional<Instant> lastValidatedAt;
    std::optional<std::string> credentialFingerprint;

    friend bool operator==(const ApiKeyProfile&, const ApiKeyProfile&) = default;
};

// The user's settings and the bookkeeping of what was already notified. The
// fields named ...Override came later and are absent in older files; their
// readers supply the value an absent field stands for.
struct AppConfiguration {
    std::string selectedCurrencyRawValue = "usd";
    double usdToGBPRate = 0.79;
    std::string menuBarModeRawValue = "balanceRemaining";
    std::optional<std::string> appearanceRawValue;
    double refreshIntervalMinutes = 5;
    std::string lastRefreshStatus = "Not connected";
    std::optional<std::string> lastRefreshError;
    std::vector<std::string> activeAlertRawValues;
    std::vector<std::string> trackedModelIDs;
    std::optional<Instant> modelPricingLastUpdatedAt;
    std::optional<std::string> modelPricingError;
    std::optional<bool> lowBalanceAlertEnabledOverride;
    std::optional<bool> criticalBalanceAlertEnabledOverride;
    std::optional<bool> dailyBudgetAlertEnabledOverride;
    std::optional<bool> monthlyBudgetAlertEnabledOverride;
    std::optional<bool> failureNotificationsEnabledOverride;
    std::optional<bool> spendPaceNotificationsEnabledOverride;
    std::optional<bool> modelChangeNotificationsEnabledOverride;
    std::optional<bool> keyHealthNotificationsEnabledOverride;
    std::optional<std::int64_t> keyExpiryWarningDaysOverride;
    std::optional<std::vector<std::string>> activeKeyHealthIssueIDsOverride;
    std::optional<bool> spendPaceAlertActiveOverride;
    std::optional<Instant> lastFailureNotificationAt;
    std::optional<std::vector<std::string>> deliveredAlertRawValuesOverride;
    std::optional<std::vector<std::string>> deliveredKeyIssueIDsOverride;
    std::optional<bool> spendPaceNotificationDeliveredOverride;
    std::optional<std::vector<std::string>> pendingModelChangeIDsOverride;
    std::optional<bool> autoDetectProvidersOverride;
    std::optional<std::vector<std::string>> enabledProviderRawValuesOverride;
    std::optional<std::vector<std::string>> disabledProviderRawValuesOverride;
    std::optional<bool> hasStoredDeepSeekKeyOverride;
    std::optional<std::string> lanternixOrigin;
    std::optional<bool> openRouterEnabledOverride;
    std::optional<bool> hasCompletedOnboardingOverride;
    std::optional<double> deepSeekLowBalanceThresholdOverride;
    std::optional<double> geminiLowQuotaThresholdOverride;
    std::optional<std::vector<std::string>> deliveredProviderAlertIDsOverride;

    [[nodiscard]] std::int64_t keyExpiryWarningDays() const { return keyExpiryWarningDaysOverride.value_or(14); }
    [[nodiscard]] AppAppearance appearance() const;
    [[nodiscard]] bool autoDetectProviders() const { return autoDetectProvidersOverride.value_or(true); }
    // These two switches count as on only when stored as true.
    [[nodiscard]] bool openRouterEnabled() const { return openRouterEnabledOverride.value_or(false); }
    [[nodiscard]] bool hasCompletedOnboarding() const { return hasCompletedOnboardingOverride.value_or(false); }

    [[nodiscard]] bool lowBalanceAlertEnabled() const { return lowBalanceAlertEnabledOverride.value_or(true); }
    [[nodiscard]] bool criticalBalanceAlertEnabled() const { return criticalBalanceAlertEnabledOverride.value_or(true); }
    [[nodiscard]] bool dailyBudgetAlertEnabled() const { return dailyBudgetAlertEnabledOverride.value_or(true); }
    [[nodiscard]] bool monthlyBudgetAlertEnabled() const { return monthlyBudgetAlertEnabledOverride.value_or(true); }
    [[nodiscard]] bool failureNotificationsEnabled() const { return failureNotificationsEnabledOverride.value_or(true); }
    [[nodiscard]] bool spendPaceNotificationsEnabled() const { return spendPaceNotificationsEnabledOverride.value_or(true); }
    [[nodiscard]] bool modelChangeNotificationsEnabled() const { return modelChangeNotificationsEnabledOverride.value_or(true); }
    [[nodiscard]] bool keyHealthNotificationsEnabled() const { return keyHealthNotificationsEnabledOverride.value_or(true); }

    friend bool operator==(const AppConfiguration&, const AppConfiguration&) = default;
};

// Everything the application keeps between runs: one JSON object in the state
// file and in the export. API keys are never part of it. Written, the pending
// model-change ids keep only those of changes still in the history, so the
// list cannot outgrow it.
struct PersistedMonitorState {
    static constexpr std::int64_t currentSchemaVersion = 2;

    std::int64_t schemaVersion = currentSchemaVersion;
    std::optional<Instant> creditsLastUpdatedAt;
    std::optional<Instant> activityLastUpdatedAt;
    std::optional<Instant> apiKeysLastUpdatedAt;
    std::optional<std::string> creditsError;
    std::optional<std::string> activityError;
    std::optional<std::string> apiKeysError;
    AppConfiguration configuration;
    BudgetSettings budget = BudgetSettings::fresh();
    ApiKeyProfile profile;
    std::vector<UsageSnapshot> snapshots;
    std::vector<OpenRouterActivityItem> activityItems;
    // How many models the activity named as read, before the state folded
    // any into "Other models" to keep its rows; absent in files from before.
    std::optional<std::int64_t> activityModelCount;
    // The part of the account's key list worth keeping (stateBounds::apiKeys),
    std::vector<OpenRouterAPIKey> apiKeys;
    // and the counts and spend over the whole list, read with it. Absent in
    // files from before the list was bounded, where the list was whole.
    std::optional<KeyListTotals> apiKeyTotals;
    std::vector<OpenRouterModel> trackedModels;
    std::vector<ModelCatalogChange> modelCatalogChanges;
    // One reading per active provider; an element that no longer decodes is
    // dropped, not the file.
    std::vector<ProviderUsageSnapshot> providerSnapshots;
    // Oldest first, at most 300 each.
    std::vector<DeepSeekBalanceSample> deepSeekBalanceHistory;
    std::vector<ProviderQuotaSample> providerQuotaHistory;

    friend bool operator==(const PersistedMonitorState&, const PersistedMonitorState&) = default;
};

// Raised when a file declares a format newer than this build reads.
inline constexpr const char* newerStateFormatDescription = "This state file needs a newer version of Tallyglass.";

void to_json(nlohmann::json& j, const ApiKeyProfile& v);
void from_json(const nlohmann::json& j, ApiKeyProfile& v);
void to_json(nlohmann::json& j, const AppConfiguration& v);
void from_json(const nlohmann::json& j, AppConfiguration& v);
void to_json(nlohmann::json& j, const PersistedMonitorState& v);
void from_json(const nlohmann::json& j, PersistedMonitorState& v);

}  // namespace tallyglass
