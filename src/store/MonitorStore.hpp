#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <QCoroTask>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/AlertEvaluator.hpp"
#include "core/model/CreditForecast.hpp"
#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/KeyHealth.hpp"
#include "core/model/ModelCatalogChanges.hpp"
#include "core/model/OpenRouterRecords.hpp"
#include "core/model/SpendWindows.hpp"
#include "core/model/UsageSnapshot.hpp"
#include "core/providers/ProviderModels.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"
#include "core/services/DeepSeekFetching.hpp"
#include "core/services/LanternixClient.hpp"
#include "core/services/UpdateEvaluator.hpp"
#include "store/APIKeyStorage.hpp"
#include "store/MonitorConnectionState.hpp"
#include "store/MonitorNotificationSending.hpp"
#include "store/PersistedMonitorState.hpp"
#include "store/ScheduleSources.hpp"
#include "store/StateBounds.hpp"
#include "store/TrackedModelPricingRow.hpp"

namespace tallyglass {

class OpenRouterFetching;
class DeepSeekFetching;
class ProviderUsageScanning;
class ReleaseChecking;
class MonitorNotificationSending;

// What the store is built on. The application wires the real services; tests
// pass fakes. Absent sources mean the store never ticks or sees a wake.
struct MonitorStoreServices {
    std::shared_ptr<APIKeyStorage> keychain;
    std::shared_ptr<OpenRouterFetching> client;
    std::shared_ptr<DeepSeekFetching> deepSeekClient;
    std::shared_ptr<ProviderUsageScanning> providerScanner;
    std::shared_ptr<ReleaseChecking> releaseChecker;
    std::shared_ptr<MonitorNotificationSending> notifications;
    Clock now = systemNow;
    std::shared_ptr<EventSource> tickSource;
    std::shared_ptr<EventSource> wakeSource;
};

// The observable centre of the application, on the main thread. Everything it
// knows lives in `state`; every change of `state` goes through changeState(),
// which bumps the state revision, empties the derived-value caches and emits
// stateChanged() once.
class MonitorStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(tallyglass::PersistedMonitorState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(bool isRefreshingModelPrices READ isRefreshingModelPrices NOTIFY isRefreshingModelPricesChanged)
    Q_PROPERTY(bool isValidatingAPIKey READ isValidatingAPIKey NOTIFY isValidatingAPIKeyChanged)
    Q_PROPERTY(std::optional<std::string> apiKeyValidationMessage READ apiKeyValidationMessage NOTIFY
                   apiKeyValidationMessageChanged)
    Q_PROPERTY(bool apiKeyValidationSucceeded READ apiKeyValidationSucceeded NOTIFY apiKeyValidationSucceededChanged)
    Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates NOTIFY isCheckingForUpdatesChanged)
    Q_PROPERTY(std::optional<std::string> updateStatusMessage READ updateStatusMessage NOTIFY updateStatusMessageChanged)
    Q_PROPERTY(std::optional<std::string> availableUpdateURL READ availableUpdateURL NOTIFY availableUpdateURLChanged)
    Q_PROPERTY(std::map<tallyglass::LLMProviderKind, tallyglass::ProviderDetectionResult> detectedProviders READ
                   detectedProviders NOTIFY detectedProvidersChanged)
    Q_PROPERTY(bool isRefreshingProviders READ isRefreshingProviders NOTIFY isRefreshingProvidersChanged)
    Q_PROPERTY(bool isValidatingDeepSeekKey READ isValidatingDeepSeekKey NOTIFY isValidatingDeepSeekKeyChanged)
    Q_PROPERTY(std::optional<std::string> deepSeekValidationMessage READ deepSeekValidationMessage NOTIFY
                   deepSeekValidationMessageChanged)
    Q_PROPERTY(
        bool deepSeekValidationSucceeded READ deepSeekValidationSucceeded NOTIFY deepSeekValidationSucceededChanged)
    Q_PROPERTY(std::optional<tallyglass::LanternixUsage> lanternixUsage READ lanternixUsage NOTIFY lanternixUsageChanged)
    Q_PROPERTY(std::optional<tallyglass::Instant> lanternixUpdatedAt READ lanternixUpdatedAt NOTIFY
                   lanternixUpdatedAtChanged)
    Q_PROPERTY(std::optional<std::string> lanternixError READ lanternixError NOTIFY lanternixErrorChanged)
    Q_PROPERTY(bool isRefreshingLanternix READ isRefreshingLanternix NOTIFY isRefreshingLanternixChanged)
    Q_PROPERTY(bool isConnectingLanternix READ isConnectingLanternix NOTIFY isConnectingLanternixChanged)
    Q_PROPERTY(bool isSetupSheetPresented READ isSetupSheetPresented WRITE setSetupSheetPresented NOTIFY
                   isSetupSheetPresentedChanged)
    Q_PROPERTY(std::optional<std::string> requestedDashboardSectionRawValue READ requestedDashboardSectionRawValue WRITE
                   setRequestedDashboardSectionRawValue NOTIFY requestedDashboardSectionRawValueChanged)
    Q_PROPERTY(std::vector<tallyglass::OpenRouterModel> modelCatalog READ modelCatalog NOTIFY modelCatalogChanged)
    Q_PROPERTY(std::string notificationAuthorizationText READ notificationAuthorizationText NOTIFY
                   notificationAuthorizationTextChanged)
    Q_PROPERTY(bool notificationAuthorizationGranted READ notificationAuthorizationGranted NOTIFY
                   notificationAuthorizationGrantedChanged)
    Q_PROPERTY(std::optional<std::string> persistenceMessage READ persistenceMessage NOTIFY persistenceMessageChanged)

public:
    // stateURL: where save() writes; none means never. initialState: used
    // instead of reading the file. scheduleAutomatically: whether start()
    // starts the tick and wake sources.
    MonitorStore(std::optional<QString> stateURL, std::optional<PersistedMonitorState> initialState,
                 MonitorStoreServices services, bool scheduleAutomatically, QObject* parent = nullptr);
    ~MonitorStore() override;

    MonitorStore(const MonitorStore&) = delete;
    MonitorStore& operator=(const MonitorStore&) = delete;

    // The state file in the per-user application data folder.
    [[nodiscard]] static QString defaultStateURL();
    // Where save() writes; none when the store keeps no file.
    [[nodiscard]] const std::optional<QString>& stateURL() const { return m_stateURL; }

    // Published values.
    [[nodiscard]] const PersistedMonitorState& state() const { return m_state; }
    [[nodiscard]] bool isRefreshing() const { return m_isRefreshing; }
    [[nodiscard]] bool isRefreshingModelPrices() const { return m_isRefreshingModelPrices; }
    [[nodiscard]] bool isValidatingAPIKey() const { return m_isValidatingAPIKey; }
    [[nodiscard]] const std::optional<std::string>& apiKeyValidationMessage() const { return m_apiKeyValidationMessage; }
    [[nodiscard]] bool apiKeyValidationSucceeded() const { return m_apiKeyValidationSucceeded; }
    [[nodiscard]] bool isCheckingForUpdates() const { return m_isCheckingForUpdates; }
    [[nodiscard]] const std::optional<std::string>& updateStatusMessage() const { return m_updateStatusMessage; }
    [[nodiscard]] const std::optional<std::string>& availableUpdateURL() const { return m_availableUpdateURL; }
    [[nodiscard]] bool isRefreshingProviders() const { return m_isRefreshingProviders; }
    [[nodiscard]] bool isValidatingDeepSeekKey() const { return m_isValidatingDeepSeekKey; }
    [[nodiscard]] const std::optional<std::string>& deepSeekValidationMessage() const
    {
        return m_deepSeekValidationMessage;
    }
    [[nodiscard]] bool deepSeekValidationSucceeded() const { return m_deepSeekValidationSucceeded; }
    [[nodiscard]] const std::optional<LanternixUsage>& lanternixUsage() const { return m_lanternixUsage; }
    [[nodiscard]] std::optional<Instant> lanternixUpdatedAt() const { return m_lanternixUpdatedAt; }
    [[nodiscard]] const std::optional<std::string>& lanternixError() const { return m_lanternixError; }
    [[nodiscard]] bool isRefreshingLanternix() const { return m_isRefreshingLanternix; }
    [[nodiscard]] bool isConnectingLanternix() const { return m_isConnectingLanternix; }
    [[nodiscard]] bool isSetupSheetPresented() const { return m_isSetupSheetPresented; }
    [[nodiscard]] const std::optional<std::string>& requestedDashboardSectionRawValue() const
    {
        return m_requestedDashboardSectionRawValue;
    }
    [[nodiscard]] const std::vector<OpenRouterModel>& modelCatalog() const { return m_modelCatalog; }
    [[nodiscard]] const std::string& notificationAuthorizationText() const { return m_notificationAuthorizationText; }
    [[nodiscard]] bool notificationAuthorizationGranted() const { return m_notificationAuthorizationGranted; }
    [[nodiscard]] const std::optional<std::string>& persistenceMessage() const { return m_persistenceMessage; }
    // What keeps the shell's own per-user settings (the page last open, the
    // notices shown) from being saved; told beside persistenceMessage, and
    // announced as it is.
    [[nodiscard]] const std::optional<std::string>& settingsMessage() const { return m_settingsMessage; }

    void setRequestedDashboardSectionRawValue(std::optional<std::string> route);
    // The dashboard's sheet writes back here when it closes, and asks for itself
    // when the window opens before onboarding is done.
    void setSetupSheetPresented(bool presented);

    // The one way to change the state, for the store and the views alike. A
    // setting that would become NaN or infinite keeps its previous value.
    void changeState(const std::function<void(PersistedMonitorState&)>& change);

    // Rewrites the whole state file; failures end in persistenceMessage (in
    // the background, once the write ends).
    void save();
    // From now on each save copies the state and writes it on a thread of its
    // own, the newest state last, so that an input that changes the state is
    // drawn without waiting for the file (a few megabytes at the largest).
    // shutdown() writes what is still unsaved before it returns, and saves
    // after it write in place again.
    void saveInBackground();
    [[nodiscard]] bool savesInBackground() const { return m_savesInBackground; }
    // For a state file whose folder cannot be written: from now on no save
    // writes, and persistenceMessage says so with `reason`. A message that
    // already pauses saving is kept; another one is kept before it.
    void runWithoutSaving(const std::string& reason);
    void setSettingsMessage(std::optional<std::string> message);
    // Writes the state as the state file holds it to `path`, whether or not
    // saving is paused; throws what the encoding or the write failed with.
    void exportState(const QString& path) const;

    // Runs once: starts the schedule and the start-up refresh.
    QCoro::Task<> start();
    // Waits for the keyring check that construction started. When the last
    // check got no answer (a failing, locked or silent keyring), asks the
    // keyring again: the refreshes call this before they look at the
    // stored-key flag.
    QCoro::Task<> awaitStoredKeyCheck();
    // Cancels the running work, drops its results and stops the schedule;
    // what was saved is on disk when it returns.
    void shutdown();

    [[nodiscard]] bool hasStarted() const { return m_hasStarted; }
    [[nodiscard]] std::uint64_t stateRevision() const { return m_stateRevision; }
    [[nodiscard]] std::uint64_t credentialRevision() const { return m_credentialRevision; }
    [[nodiscard]] std::uint64_t validationGeneration() const { return m_validationGeneration; }
    // Seconds between usage refreshes now in force.
    [[nodiscard]] double configuredInterval() const { return m_configuredInterval; }
    [[nodiscard]] std::optional<Instant> nextUsageRefreshAt() const { return m_nextUsageRefreshAt; }
    [[nodiscard]] std::optional<Instant> nextModelPricingRefreshAt() const { return m_nextModelPricingRefreshAt; }
    [[nodiscard]] Instant now() const { return m_now(); }

    // The usage interval for a setting in minutes: 60 to 3600 seconds, 300
    // when the setting is not a finite number.
    [[nodiscard]] static double usageInterval(double refreshIntervalMinutes);
    // SHA-256 of the key's UTF-8 bytes as 64 lower-case hex digits.
    [[nodiscard]] static std::string fingerprint(const std::string& key);
    // The key without surrounding whitespace and line breaks.
    [[nodiscard]] static std::string trimmedKey(const std::string& key);

    // Derives the interval, brings the next due time forward when it became
    // shorter, and starts the tick and wake sources once.
    void startAutoRefresh();

    // Derived values, computed at most once per state revision. A returned
    // reference stays valid until the state next changes.
    // The newest reading by its date; one dated ahead of the clock only when
    // all are. Its reference also lasts only until the clock reaches such a
    // reading, which is then chosen afresh.
    [[nodiscard]] const std::optional<UsageSnapshot>& latestSnapshot() const;
    // By monthly spend (BYOK included), then daily spend, both descending;
    // equal keys keep their stored order.
    [[nodiscard]] const std::vector<OpenRouterAPIKey>& sortedAPIKeys() const;
    [[nodiscard]] const std::vector<ModelUsageSummary>& allModelSummaries() const;
    [[nodiscard]] const std::vector<InferenceProviderSummary>& inferenceProviderSummaries() const;
    // Also recomputed at the first read after UTC midnight.
    [[nodiscard]] const std::optional<ActivityUsageSummary>& activityUsageSummary() const;
    // Newest first; equal times keep their stored order.
    [[nodiscard]] const std::vector<ModelCatalogChange>& recentModelCatalogChanges() const;

    // Computed at every read: they follow the clock, the refresh flags and
    // the detection as well as the state.
    [[nodiscard]] double totalModelUsageUSD() const;
    // The spend of the latest reading at the clock's now: with a management
    // key whose key list was read, the account's (summed over the stored
    // list); else the key's own windows. A window whose period has ended since
    // it was read has no figure. Absent without a reading.
    [[nodiscard]] std::optional<SpendWindows> latestSpendWindows() const;
    // Counts and spend over the account's whole key list, of which the state
    // may keep only a part.
    [[nodiscard]] KeyListTotals apiKeyTotals() const;
    // The balance and budget alerts active now: those the last evaluation
    // left active, less the budget alerts whose day or month has ended since.
    [[nodiscard]] AlertKindSet activeAlerts() const;
    [[nodiscard]] KeyHealthSummary keyHealthSummary() const;
    [[nodiscard]] MoneyFormatter moneyFormatter() const;
    // The stored reading of each active provider, or a placeholder.
    [[nodiscard]] std::vector<ProviderUsageSnapshot> activeProviderSnapshots() const;
    // The provider is active and no reading of it is stored (none yet, or
    // none since Clear Cache): its placeholder stands for a reading on its way.
    [[nodiscard]] bool awaitsProviderReading(LLMProviderKind provider) const;
    // The active providers of which no reading is stored: every view that
    // shows a provider's status says "Syncing" for them, and none dates them.
    [[nodiscard]] std::set<LLMProviderKind> providersAwaitingReading() const;
    // Whether a provider's reading holds figures of the time it was taken:
    // not one that shows only its failure, nor one that only asks for a key.
    // Only such a reading dates the data shown.
    [[nodiscard]] static bool holdsProviderData(const ProviderUsageSnapshot& snapshot);
    // When the provider data the views show was read: the newest capture among
    // the stored readings of the active providers that hold data. A
    // placeholder dates nothing.
    [[nodiscard]] std::optional<Instant> latestProviderDataCapturedAt() const;
    // Some active provider delivers no data: its reading failed, or it is
    // switched on but not on this machine. While the account is off the
    // connection state reads partial data for it, and the tray marks it.
    [[nodiscard]] bool isProviderDataMissing() const;
    // The last account refresh failed outright, however it failed (no answer
    // in time, an HTTP error, no connection): the account data shown was read
    // before it. Stays so while the next refresh runs, until one succeeds.
    [[nodiscard]] bool lastRefreshFailed() const;
    [[nodiscard]] MonitorConnectionState connectionState() const;

    // How many derived values were computed so far (a cache miss each).
    [[nodiscard]] std::uint64_t derivedComputationCount() const { return m_derivedComputations; }

    // --- Refresh engine: schedule, account and provider refresh, notifications ---

    // The account refresh and the provider refresh side by side; returns when
    // both are done. A request while an account refresh runs does not wait for it.
    QCoro::Task<> refresh();
    // Scans the active providers and stores one reading per provider.
    QCoro::Task<> refreshProviders();
    // Detects the installed tools, lets detection switch them on, refreshes.
    QCoro::Task<> scanInstalledProvidersAndRefresh();
    [[nodiscard]] bool isProviderEnabled(LLMProviderKind provider) const;
    // Enabled providers in display order.
    [[nodiscard]] std::vector<LLMProviderKind> activeProviders() const;
    void setProviderEnabled(LLMProviderKind provider, bool enabled);
    [[nodiscard]] const std::map<LLMProviderKind, ProviderDetectionResult>& detectedProviders() const
    {
        return m_detectedProviders;
    }
    [[nodiscard]] std::int64_t consecutiveFailures() const { return m_consecutiveFailures; }
    QCoro::Task<bool> sendTestNotification();
    QCoro::Task<> refreshNotificationAuthorizationStatus();
    // Reports tracked-model changes in one notification; false for none.
    QCoro::Task<bool> sendModelChangeNotification(std::vector<ModelCatalogChange> changes);

    // Update check (MonitorStoreUpdates.cpp). Absent when the check was
    // refused (one already runs), cancelled or failed; the outcome is in
    // updateStatusMessage. The download offered is the release's build for
    // `architecture`: this program's own, unless a test asks for another.
    QCoro::Task<std::optional<UpdateCheckResult>> checkForUpdates(std::string currentVersion,
                                                                  CpuArchitecture architecture = buildArchitecture());

    // API keys (MonitorStoreKeys.cpp).
    QCoro::Task<bool> validateAndSaveAPIKey(std::string key);
    QCoro::Task<> removeAPIKey();
    QCoro::Task<bool> validateAndSaveDeepSeekAPIKey(std::string key);
    QCoro::Task<> removeDeepSeekAPIKey();

    // Tracked models and prices (MonitorStoreModels.cpp).
    // False for a blank id, one already tracked, or one past the most the
    // state keeps (stateBounds::trackedModels).
    bool addTrackedModelID(const std::string& id);
    void removeTrackedModelID(const std::string& id);
    [[nodiscard]] std::vector<OpenRouterModel> modelSuggestions(const std::string& query, std::size_t limit) const;
    QCoro::Task<> refreshModelCatalogIfNeeded();
    [[nodiscard]] const std::vector<TrackedModelPricingRow>& trackedModelPricingRows() const;
    // Models are tracked and no catalog read has answered for them: none
    // ever, or none since the cache was cleared (a failed read answers with
    // its error). What the views show of their prices and changes is on its way.
    [[nodiscard]] bool awaitsModelPricingRead() const;
    void clearModelChangeHistory();
    QCoro::Task<> refreshModelPricingIfNeeded();
    QCoro::Task<> refreshModelPricing();
    static constexpr std::size_t modelChangeHistoryLimit = stateBounds::modelCatalogChanges;
    // The refresh status an account refresh that failed outright leaves.
    static constexpr const char* refreshFailedStatus = "Refresh failed";
    // The key's message once "Remove Key…" took it from the keyring: a thing
    // done, which the views mark as such, though no validation succeeded.
    static constexpr const char* openRouterKeyRemovedMessage = "Key removed from system keyring.";
    static constexpr const char* deepSeekKeyRemovedMessage = "DeepSeek API key removed from system keyring.";

    // Settings, onboarding and local data (MonitorStoreSettings.cpp).
    void openSetupAssistant();
    void setOpenRouterEnabled(bool enabled);
    void completeOnboarding();
    // None when the cleared state reached the state file (or there is no
    // file); else why it did not.
    std::optional<std::string> clearLocalCache();

protected:
    // Hooks into the refresh engine and the notifier, run by the actions
    // above; tests override them to gate or observe.
    // The OpenRouter account and provider refresh.
    virtual QCoro::Task<> runRefresh();
    // The local and API provider refresh.
    virtual QCoro::Task<> runProviderRefresh();
    // Posts one notification for the changes; true when it was posted.
    virtual QCoro::Task<bool> postModelChangeNotification(std::vector<ModelCatalogChange> changes);

signals:
    void detectedProvidersChanged();
    void stateChanged();
    void isRefreshingChanged();
    void isRefreshingModelPricesChanged();
    void isValidatingAPIKeyChanged();
    void apiKeyValidationMessageChanged();
    void apiKeyValidationSucceededChanged();
    void isCheckingForUpdatesChanged();
    void updateStatusMessageChanged();
    void availableUpdateURLChanged();
    void isRefreshingProvidersChanged();
    void isValidatingDeepSeekKeyChanged();
    void deepSeekValidationMessageChanged();
    void deepSeekValidationSucceededChanged();
    void lanternixUsageChanged();
    void lanternixUpdatedAtChanged();
    void lanternixErrorChanged();
    void isRefreshingLanternixChanged();
    void isConnectingLanternixChanged();
    void isSetupSheetPresentedChanged();
    void requestedDashboardSectionRawValueChanged();
    void modelCatalogChanged();
    void notificationAuthorizationTextChanged();
    void notificationAuthorizationGrantedChanged();
    void persistenceMessageChanged();

private:
    template <typename T>
    void publish(T& field, T value, void (MonitorStore::*changed)());

    void invalidateDerivedCache();
    // The reading of `provider` the views show: the first stored, or null.
    [[nodiscard]] const ProviderUsageSnapshot* storedProviderSnapshot(LLMProviderKind provider) const;
    // Reads both keys and reconciles the stored-key flags with them.
    QCoro::Task<> refreshStoredKeyFlag();
    void clearAccountCache();
    void resetAlertDelivery(PersistedMonitorState& state) const;
    void setPersistenceMessage(std::optional<std::string> message);
    // What a write of the state file ended with: the failure's text, or none.
    void tookWrite(const std::optional<std::string>& failure);
    void writeUnsavedInBackground();
    void takeFinishedWrite();
    // Waits for the write under way, then writes what is still unsaved in
    // place, each failure in persistenceMessage.
    void finishSaves();
    [[nodiscard]] bool isSavingPaused() const;

    // API keys.
    QCoro::Task<bool> performKeyValidation(std::string key, std::uint64_t generation, std::stop_token stop);
    void invalidateCredentialRequests(bool cancelValidation);
    // Moves on whenever the stored DeepSeek key changes (saved or removed).
    std::uint64_t m_deepSeekKeyRevision = 0;
    // Tracked models: the schedule's look at the price due time.
    QCoro::Task<> refreshModelPricingWhenDue();
    // Some tracked identifier waits for its first catalog read.
    [[nodiscard]] bool anyTrackedModelAwaitsRead() const;
    // A catalog read ends: the flag goes down, and a price read asked for
    // while it ran starts now if some tracked identifier is still unread.
    void endModelCatalogRead();

    QCoro::Task<> runScheduledRefresh();
    // The spend `reading` stands for at the clock's now, beside the stored key list.
    [[nodiscard]] SpendWindows spendWindows(const UsageSnapshot& reading) const;
    // The alerts the last evaluation left active and those already
    // delivered, both less the budget alerts whose day or month has ended
    // since: such an alert is neither shown nor kept, and a new period's
    // overrun is notified afresh.
    struct AlertBookkeeping {
        AlertKindSet active;
        AlertKindSet delivered;
        friend bool operator==(const AlertBookkeeping&, const AlertBookkeeping&) = default;
    };
    [[nodiscard]] AlertBookkeeping currentAlerts() const;
    // At the first look on a new UTC day: drops the alerts whose window ended
    // from the state and tells the views, whose spend texts follow the clock.
    void followCalendar();
    QCoro::Task<> runStartupRefresh();

    // --- Refresh engine ---
    QCoro::Task<> refreshOpenRouter();
    QCoro::Task<> performRefresh(std::uint64_t revision, std::stop_token stop);
    // Posts one notification of `kind` unless the permission is missing, the
    // credential moved past `revision` or `stop` was requested; true when posted
    // for a credential still current.
    QCoro::Task<bool> postNotification(std::string title, std::string body, std::string kind,
                                       std::optional<std::uint64_t> revision, std::stop_token stop = {});
    QCoro::Task<bool> sendNotification(AlertKind kind, std::uint64_t revision, std::stop_token stop);
    QCoro::Task<bool> sendKeyHealthNotification(std::vector<KeyHealthIssue> issues, std::uint64_t revision,
                                                std::stop_token stop);
    QCoro::Task<bool> sendSpendPaceNotification(SpendForecastSummary forecast, std::uint64_t revision,
                                                std::stop_token stop);
    [[nodiscard]] bool shouldSendFailureNotification() const;
    void publishNotificationPermission(MonitorNotificationPermission permission);
    QCoro::Task<> evaluateProviderAlerts();
    void recordDeepSeekBalanceSample(const DeepSeekBalanceResponse& balance, Instant date);
    void recordProviderQuotaSamples(const ProviderUsageSnapshot& snapshot, Instant date);
    void setRefreshing(bool refreshing);
    void setRefreshingProviders(bool refreshing);

    // Published.
    PersistedMonitorState m_state;
    bool m_isRefreshing = false;
    bool m_isRefreshingModelPrices = false;
    bool m_isValidatingAPIKey = false;
    std::optional<std::string> m_apiKeyValidationMessage;
    bool m_apiKeyValidationSucceeded = false;
    bool m_isCheckingForUpdates = false;
    std::optional<std::string> m_updateStatusMessage;
    std::optional<std::string> m_availableUpdateURL;
    bool m_isRefreshingProviders = false;
    bool m_isValidatingDeepSeekKey = false;
    std::optional<std::string> m_deepSeekValidationMessage;
    bool m_deepSeekValidationSucceeded = false;
    std::optional<LanternixUsage> m_lanternixUsage;
    std::optional<Instant> m_lanternixUpdatedAt;
    std::optional<std::string> m_lanternixError;
    bool m_isRefreshingLanternix = false;
    bool m_isConnectingLanternix = false;
    std::int64_t m_lanternixRevision = 0;
    bool m_isSetupSheetPresented = false;
    std::optional<std::string> m_requestedDashboardSectionRawValue;
    std::vector<OpenRouterModel> m_modelCatalog;
    std::string m_notificationAuthorizationText = "Checking…";
    bool m_notificationAuthorizationGranted = false;
    std::optional<std::string> m_persistenceMessage;
    std::optional<std::string> m_settingsMessage;

    // Services.
    std::shared_ptr<APIKeyStorage> m_keychain;
    std::shared_ptr<OpenRouterFetching> m_client;
    std::shared_ptr<DeepSeekFetching> m_deepSeekClient;
    std::shared_ptr<ProviderUsageScanning> m_providerScanner;
    std::shared_ptr<ReleaseChecking> m_releaseChecker;
    std::shared_ptr<MonitorNotificationSending> m_notifications;
    Clock m_now;
    bool m_scheduleAutomatically;
    std::shared_ptr<EventSource> m_tickSource;
    std::shared_ptr<EventSource> m_wakeSource;
    bool m_timerInstalled = false;
    std::optional<QString> m_stateURL;
    // Blocking work (network, files) runs here so coroutines on the main
    // thread never wait on it.
    QThreadPool m_workPool;
    // The keyring's calls, one at a time in the order they were made, so a
    // removal queued after a save also lands after it.
    QThreadPool m_keyringPool;
    // Saves in the background (saveInBackground): the write under way, and
    // of the states saved while it runs only the newest, written next.
    bool m_savesInBackground = false;
    std::optional<QFuture<std::optional<std::string>>> m_write;
    std::shared_ptr<const PersistedMonitorState> m_unsaved;
    QThreadPool m_savePool;
    // The running or last keyring check, and whether the keyring answered it.
    std::optional<QCoro::Task<>> m_storedKeyCheck;
    bool m_storedKeysAnswered = false;

    // Schedule and running work.
    bool m_hasStarted = false;
    // The state file read held more than the state keeps.
    bool m_saveAtStart = false;
    std::uint64_t m_credentialRevision = 0;
    std::optional<std::stop_source> m_refreshTask;
    std::optional<std::stop_source> m_validationTask;
    std::uint64_t m_validationGeneration = 0;
    std::int64_t m_consecutiveFailures = 0;
    double m_configuredInterval = 300;
    std::optional<Instant> m_nextUsageRefreshAt;
    std::optional<Instant> m_nextModelPricingRefreshAt;
    // A price read was asked for while a catalog read ran.
    bool m_modelPricingAskedAgain = false;
    // The UTC day followCalendar() last looked at.
    std::optional<Instant> m_calendarDay;
    std::map<LLMProviderKind, ProviderDetectionResult> m_detectedProviders;
    // Stops the untracked work (scans, DeepSeek fetches) when the store goes away.
    std::stop_source m_lifetimeStop;

    std::uint64_t m_stateRevision = 0;

    template <typename T>
    struct RevisionCache {
        std::uint64_t revision;
        T value;
    };
    template <typename T, typename Compute>
    const T& cached(std::optional<RevisionCache<T>>& slot, Compute&& compute) const;

    // The latest reading, chosen against the clock when some reading is dated
    // ahead of it; the choice holds until the clock reaches that reading.
    struct LatestSnapshotCache {
        std::optional<Instant> choiceHoldsUntil;
        std::optional<UsageSnapshot> snapshot;
    };
    mutable std::optional<RevisionCache<LatestSnapshotCache>> m_cachedLatestSnapshot;
    // Sorted by figures that end with their UTC day, week or month.
    struct SortedKeysCache {
        Instant utcDay;
        std::vector<OpenRouterAPIKey> keys;
    };
    mutable std::optional<RevisionCache<SortedKeysCache>> m_cachedSortedAPIKeys;
    mutable std::optional<RevisionCache<std::vector<ModelUsageSummary>>> m_cachedAllModelSummaries;
    mutable std::optional<RevisionCache<std::vector<InferenceProviderSummary>>> m_cachedInferenceProviderSummaries;
    mutable std::optional<RevisionCache<std::vector<ModelCatalogChange>>> m_cachedRecentModelCatalogChanges;
    struct DayCache {
        Instant utcDay;
        std::optional<ActivityUsageSummary> summary;
    };
    mutable std::optional<RevisionCache<DayCache>> m_cachedActivityUsageSummary;
    mutable std::optional<RevisionCache<std::vector<TrackedModelPricingRow>>> m_cachedTrackedModelPricingRows;
    mutable std::uint64_t m_derivedComputations = 0;
};

}  // namespace tallyglass
