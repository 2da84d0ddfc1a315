#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/Dates.hpp"
#include "core/model/KeyHealth.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/model/UsageSnapshot.hpp"
#include "store/AppAppearance.hpp"
#include "store/MonitorConnectionState.hpp"
#include "store/StateBounds.hpp"

namespace tallyglass {

class MonitorStore;

// --- Appearance and refresh ---

// The picker's label of an appearance: its raw value with a capital first letter.
[[nodiscard]] QString appearanceOptionTitle(AppAppearance appearance);

// The refresh interval as the row shows it: the whole minutes, fraction
// dropped, and " min". A value without a whole-number form (only an edited
// state file holds one) reads "– min".
[[nodiscard]] QString refreshIntervalText(double minutes);
// The stepper's spoken name: "Refresh every " and the same text.
[[nodiscard]] QString refreshIntervalSpokenLabel(double minutes);

// The range the state holds the interval to.
inline constexpr double refreshIntervalMinimum = stateBounds::leastRefreshIntervalMinutes;
inline constexpr double refreshIntervalMaximum = stateBounds::mostRefreshIntervalMinutes;

// --- Privacy & Data ---

inline constexpr const char* exportRowDefaultDescription =
    "Local settings and usage snapshots as JSON. API keys are never included.";
inline constexpr const char* clearRowDefaultDescription =
    "Deletes cached snapshots, activity, and model history. Keeps your API key and settings.";
inline constexpr const char* clearCacheSucceededMessage = "Local cache cleared.";

// The folder of the state file as the data folder row shows it, the home
// folder written as "~".
[[nodiscard]] QString localDataFolderText(const QString& stateFile, const QString& home);

// "Exported to <file name>." after a written export.
[[nodiscard]] QString exportSucceededMessage(const QString& path);
// "Export failed: " and what the write failed with.
[[nodiscard]] QString exportFailedMessage(const QString& reason);
// What the clear row reads after a clearing: the store's account of why the
// cleared state did not reach the state file, or that it was cleared.
[[nodiscard]] QString clearCacheMessage(const std::optional<std::string>& storeResult);

// --- Status ---

// What the Status section reads of the store.
struct StatusInput {
    // The OpenRouter account is switched on (only a stored true counts).
    bool openRouterOn = false;
    MonitorConnectionState connectionState = MonitorConnectionState::setupNeeded;
    bool hasStoredKey = false;
    bool isManagementKey = false;
    std::optional<Instant> lastValidatedAt;
    bool hasForecast = false;
    std::size_t trackedModelCount = 0;
    KeyHealthSummary keyHealth;
    std::optional<std::string> lastRefreshError;
    std::optional<std::string> persistenceMessage;

    [[nodiscard]] static StatusInput from(const MonitorStore& store);
};

struct StatusRowItem {
    QString label;
    QString value;
    friend bool operator==(const StatusRowItem&, const StatusRowItem&) = default;
};

// Every label the section can show, in order.
[[nodiscard]] const std::vector<QString>& statusRowLabels();
// The rows in order; "Last validated" only while a validation time is stored.
// With the OpenRouter account switched off, "Connection" reads "OpenRouter off"
// and "Analytics" "Off": the store's state then speaks of the local providers,
// and nothing of the account is read. "Account + activity" only while the
// account is on and a management key is stored.
[[nodiscard]] std::vector<StatusRowItem> statusRows(const StatusInput& input, const Locale& locale = Locale::current());
[[nodiscard]] QString keyHealthStatusText(const KeyHealthSummary& summary, const Locale& locale = Locale::current());

}  // namespace tallyglass
