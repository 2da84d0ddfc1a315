#include "store/MonitorStore.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>
#include <utility>

#include <QCryptographicHash>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "core/model/Errors.hpp"
#include "store/OffMainThread.hpp"
#include "store/RefreshBookkeeping.hpp"
#include "store/StateFile.hpp"

namespace tallyglass {

namespace {

// Enough for every request and scan the store can have in flight at once.
constexpr int workPoolThreads = 8;

// The numeric settings a view can type into. JSON cannot carry NaN or
// infinity, so such a value never reaches the state: the setting keeps what it
// had.
struct NumericSettings {
    double usdToGBPRate;
    double refreshIntervalMinutes;
    std::optional<double> deepSeekLowBalanceThreshold;
    std::optional<double> geminiLowQuotaThreshold;
    BudgetSettings budget;

    static NumericSettings of(const PersistedMonitorState& state)
    {
        const AppConfiguration& c = state.configuration;
        return {c.usdToGBPRate, c.refreshIntervalMinutes, c.deepSeekLowBalanceThresholdOverride,
                c.geminiLowQuotaThresholdOverride, state.budget};
    }

    void restoreNonFinite(PersistedMonitorState& state) const
    {
        AppConfiguration& c = state.configuration;
        keepFinite(c.usdToGBPRate, usdToGBPRate);
        keepFinite(c.refreshIntervalMinutes, refreshIntervalMinutes);
        keepFinite(c.deepSeekLowBalanceThresholdOverride, deepSeekLowBalanceThreshold);
        keepFinite(c.geminiLowQuotaThresholdOverride, geminiLowQuotaThreshold);
        keepFinite(state.budget.lowBalanceThreshold, budget.lowBalanceThreshold);
        keepFinite(state.budget.criticalBalanceThreshold, budget.criticalBalanceThreshold);
        keepFinite(state.budget.dailyBudget, budget.dailyBudget);
        keepFinite(state.budget.monthlyBudget, budget.monthlyBudget);
    }

private:
    static void keepFinite(double& value, double previous)
    {
        if (!std::isfinite(value)) {
            value = previous;
        }
    }
    static void keepFinite(std::optional<double>& value, const std::optional<double>& previous)
    {
        if (value && !std::isfinite(*value)) {
            value = previous;
        }
    }
};

// Writes the state file; the failure's text, or none.
std::optional<std::string> writeStateFile(const QString& url, const PersistedMonitorState& state)
{
    try {
        stateFile::writeAtomically(url, stateFile::encode(state));
    } catch (const std::exception& error) {
        return userText(error);
    }
    return std::nullopt;
}

}  // namespace

MonitorStore::MonitorStore(std::optional<QString> stateURL, std::optional<PersistedMonitorState> initialState,
                           MonitorStoreServices services, bool scheduleAutomatically, QObject* parent)
    : QObject(parent),
      m_keychain(std::move(services.keychain)),
      m_client(std::move(services.client)),
      m_deepSeekClient(std::move(services.deepSeekClient)),
      m_providerScanner(std::move(services.providerScanner)),
      m_releaseChecker(std::move(services.releaseChecker)),
      m_notifications(std::move(services.notifications)),
      m_now(services.now ? std::move(services.now) : Clock{systemNow}),
      m_scheduleAutomatically(scheduleAutomatically),
      m_tickSource(std::move(services.tickSource)),
      m_wakeSource(std::move(services.wakeSource)),
      m_stateURL(std::move(stateURL))
{
    if (initialState) {
        m_state = std::move(*initialState);
    } else if (m_stateURL) {
        stateFile::LoadResult loaded = stateFile::load(*m_stateURL);
        m_state = std::move(loaded.state);
        m_persistenceMessage = std::move(loaded.message);
        m_saveAtStart = loaded.wasHeldToBounds;
    }
    m_configuredInterval = usageInterval(m_state.configuration.refreshIntervalMinutes);
    m_keyringPool.setMaxThreadCount(1);
    m_savePool.setMaxThreadCount(1);
    // The work here mostly waits on servers and disks, not on a processor: a
    // pool as small as a two-core machine would let two hanging requests (the
    // catalog and the release check, say) hold back every refresh until their
    // time-outs. Idle threads expire on their own.
    m_workPool.setMaxThreadCount(std::max(workPoolThreads, QThread::idealThreadCount()));

    // Not awaited: a keyring that is slow to answer (locked, or not answering
    // at all) must not hold up the program's start. Until it answers, the
    // profile is the one the state file holds, and the start-up refresh waits.
    if (m_keychain) {
        m_storedKeyCheck.emplace(refreshStoredKeyFlag());
    }
}

MonitorStore::~MonitorStore()
{
    finishSaves();
    for (const auto& source : {m_tickSource, m_wakeSource}) {
        if (source) {
            source->disconnect(this);
        }
    }
    if (m_refreshTask) {
        m_refreshTask->request_stop();
    }
    if (m_validationTask) {
        m_validationTask->request_stop();
    }
    m_lifetimeStop.request_stop();
    m_workPool.waitForDone();
    m_keyringPool.waitForDone();
}

QString MonitorStore::defaultStateURL()
{
    return stateFile::defaultLocation();
}

template <typename T>
void MonitorStore::publish(T& field, T value, void (MonitorStore::*changed)())
{
    if (field == value) {
        return;
    }
    field = std::move(value);
    emit(this->*changed)();
}

void MonitorStore::setRequestedDashboardSectionRawValue(std::optional<std::string> route)
{
    publish(m_requestedDashboardSectionRawValue, std::move(route), &MonitorStore::requestedDashboardSectionRawValueChanged);
}

void MonitorStore::changeState(const std::function<void(PersistedMonitorState&)>& change)
{
    const NumericSettings before = NumericSettings::of(m_state);
    change(m_state);
    before.restoreNonFinite(m_state);
    invalidateDerivedCache();
    emit stateChanged();
}

void MonitorStore::invalidateDerivedCache()
{
    ++m_stateRevision;
    m_cachedLatestSnapshot.reset();
    m_cachedSortedAPIKeys.reset();
    m_cachedAllModelSummaries.reset();
    m_cachedInferenceProviderSummaries.reset();
    m_cachedRecentModelCatalogChanges.reset();
    m_cachedActivityUsageSummary.reset();
}

template <typename T, typename Compute>
const T& MonitorStore::cached(std::optional<RevisionCache<T>>& slot, Compute&& compute) const
{
    if (!slot || slot->revision != m_stateRevision) {
        slot.reset();
        slot.emplace(RevisionCache<T>{m_stateRevision, compute()});
        ++m_derivedComputations;
    }
    return slot->value;
}

const std::optional<UsageSnapshot>& MonitorStore::latestSnapshot() const
{
    const Instant now = m_now();
    // The choice stands until the clock reaches the earliest reading dated
    // ahead of it, which then counts like any other.
    if (m_cachedLatestSnapshot && m_cachedLatestSnapshot->value.choiceHoldsUntil &&
        now >= *m_cachedLatestSnapshot->value.choiceHoldsUntil) {
        m_cachedLatestSnapshot.reset();
    }
    return cached(m_cachedLatestSnapshot,
                  [&] {
                      // The newest reading, the first stored of equal times. One
                      // dated ahead of the clock was taken while the clock was
                      // ahead (and has since been set back): it never hides one
                      // taken now, and is the latest only when every reading is.
                      LatestSnapshotCache latest;
                      const UsageSnapshot* chosen = nullptr;
                      bool chosenIsAhead = false;
                      for (const UsageSnapshot& snapshot : m_state.snapshots) {
                          const bool ahead = snapshot.capturedAt > now;
                          if (ahead && (!latest.choiceHoldsUntil || snapshot.capturedAt < *latest.choiceHoldsUntil)) {
                              latest.choiceHoldsUntil = snapshot.capturedAt;
                          }
                          if (chosen == nullptr ||
                              (ahead == chosenIsAhead ? snapshot.capturedAt > chosen->capturedAt : chosenIsAhead)) {
                              chosen = &snapshot;
                              chosenIsAhead = ahead;
                          }
                      }
                      if (chosen != nullptr) {
                          latest.snapshot = *chosen;
                      }
                      return latest;
                  })
        .snapshot;
}

const std::vector<OpenRouterAPIKey>& MonitorStore::sortedAPIKeys() const
{
    const Instant now = m_now();
    const Instant today = utc::startOfDay(now);
    if (m_cachedSortedAPIKeys && m_cachedSortedAPIKeys->value.utcDay != today) {
        m_cachedSortedAPIKeys.reset();
    }
    return cached(m_cachedSortedAPIKeys,
                  [&] {
                      // By the figures the rows show: a month's or a day's
                      // spend only while it lasts, none without the list's
                      // fetch time. Keys without current figures keep the
                      // list's order.
                      struct Ranked {
                          double monthly;
                          double daily;
                          std::size_t index;
                      };
                      const std::vector<OpenRouterAPIKey>& keys = m_state.apiKeys;
                      const std::optional<Instant> fetchedAt = m_state.apiKeysLastUpdatedAt;
                      std::vector<Ranked> ranked;
                      ranked.reserve(keys.size());
                      for (std::size_t i = 0; i < keys.size(); ++i) {
                          const SpendWindows spend =
                              fetchedAt ? SpendWindows::ofKey(keys[i], *fetchedAt, now) : SpendWindows{};
                          ranked.push_back({spend.monthly.value_or(0), spend.daily.value_or(0), i});
                      }
                      std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
                          return a.monthly != b.monthly ? a.monthly > b.monthly : a.daily > b.daily;
                      });
                      SortedKeysCache sorted{today, {}};
                      sorted.keys.reserve(ranked.size());
                      for (const Ranked& r : ranked) {
                          sorted.keys.push_back(keys[r.index]);
                      }
                      return sorted;
                  })
        .keys;
}

double MonitorStore::usageInterval(double refreshIntervalMinutes)
{
    if (!std::isfinite(refreshIntervalMinutes)) {
        return 300;
    }
    return std::clamp(refreshIntervalMinutes * 60.0, 60.0, 3600.0);
}

std::string MonitorStore::fingerprint(const std::string& key)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray{key.data(), static_cast<qsizetype>(key.size())}, QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

std::string MonitorStore::trimmedKey(const std::string& key)
{
    return QString::fromStdString(key).trimmed().toStdString();
}

bool MonitorStore::isSavingPaused() const
{
    return m_persistenceMessage && m_persistenceMessage->find(stateFile::savingPausedMarker) != std::string::npos;
}

void MonitorStore::setPersistenceMessage(std::optional<std::string> message)
{
    publish(m_persistenceMessage, std::move(message), &MonitorStore::persistenceMessageChanged);
}

void MonitorStore::save()
{
    const double interval = usageInterval(m_state.configuration.refreshIntervalMinutes);
    if (m_hasStarted && interval != m_configuredInterval) {
        startAutoRefresh();
    }
    if (!m_stateURL || isSavingPaused()) {
        return;
    }
    if (m_savesInBackground) {
        // Copied here, on the main thread, the only one that changes the state.
        m_unsaved = std::make_shared<const PersistedMonitorState>(m_state);
        writeUnsavedInBackground();
        return;
    }
    tookWrite(writeStateFile(*m_stateURL, m_state));
}

void MonitorStore::saveInBackground()
{
    m_savesInBackground = true;
}

void MonitorStore::writeUnsavedInBackground()
{
    // One write at a time: what is saved meanwhile waits for the next one.
    if (m_write || !m_unsaved || !m_stateURL || isSavingPaused()) {
        return;
    }
    m_write = QtConcurrent::run(&m_savePool, [url = *m_stateURL, state = std::exchange(m_unsaved, {})] {
        return writeStateFile(url, *state);
    });
    // The end of the write reaches the store as a posted event, never as a
    // call: finishSaves() waits for the write on the main thread, and may run
    // it there, and a continuation bound to the store would then run inside
    // that wait and replace the very write it waits on.
    auto* watcher = new QFutureWatcher<std::optional<std::string>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        takeFinishedWrite();
        writeUnsavedInBackground();
    });
    watcher->setFuture(*m_write);
}

void MonitorStore::takeFinishedWrite()
{
    // A write that finishSaves() took already, or a later one still running,
    // is left to its own watcher.
    if (m_write && m_write->isFinished()) {
        const std::optional<std::string> failure = m_write->result();
        m_write.reset();
        tookWrite(failure);
    }
}

void MonitorStore::finishSaves()
{
    if (m_write) {
        m_write->waitForFinished();
        takeFinishedWrite();
    }
    if (m_unsaved && m_stateURL && !isSavingPaused()) {
        tookWrite(writeStateFile(*m_stateURL, *std::exchange(m_unsaved, {})));
    }
    m_unsaved.reset();
}

void MonitorStore::tookWrite(const std::optional<std::string>& failure)
{
    if (failure) {
        // Reported, not retried: the next save tries again.
        setPersistenceMessage(std::string{stateFile::saveFailedPrefix} + *failure);
        return;
    }
    if (m_persistenceMessage && m_persistenceMessage->starts_with(stateFile::saveFailedPrefix)) {
        setPersistenceMessage(std::nullopt);
    }
}

void MonitorStore::runWithoutSaving(const std::string& reason)
{
    if (isSavingPaused()) {
        return;
    }
    // A file set aside while loading keeps its place in the message.
    std::string message = m_persistenceMessage ? *m_persistenceMessage + " " : std::string{};
    setPersistenceMessage(message + stateFile::readOnlyMessage(reason));
}

void MonitorStore::setSettingsMessage(std::optional<std::string> message)
{
    publish(m_settingsMessage, std::move(message), &MonitorStore::persistenceMessageChanged);
}

void MonitorStore::exportState(const QString& path) const
{
    stateFile::writeAtomically(path, stateFile::encode(m_state));
}

void MonitorStore::startAutoRefresh()
{
    const double interval = usageInterval(m_state.configuration.refreshIntervalMinutes);
    const Instant now = m_now();
    const std::optional<Instant> dueAfterInterval = addingSeconds(now, interval);
    if (interval != m_configuredInterval) {
        m_configuredInterval = interval;
        // A shorter interval brings the next refresh forward; a longer one
        // never pushes it back.
        if (!m_nextUsageRefreshAt || (dueAfterInterval && *dueAfterInterval < *m_nextUsageRefreshAt)) {
            m_nextUsageRefreshAt = dueAfterInterval;
        }
    }
    if (!m_nextUsageRefreshAt) {
        m_nextUsageRefreshAt = dueAfterInterval;
    }
    if (!m_scheduleAutomatically || m_timerInstalled) {
        return;
    }
    m_timerInstalled = true;
    for (const auto& source : {m_tickSource, m_wakeSource}) {
        if (!source) {
            continue;
        }
        connect(source.get(), &EventSource::fired, this, [this] { runScheduledRefresh(); });
        source->start();
    }
}

QCoro::Task<> MonitorStore::start()
{
    if (m_hasStarted) {
        co_return;
    }
    m_hasStarted = true;
    // A file whose counts or amounts the state could not keep as they were
    // is written as the state holds them, rather than at the next change,
    // which may be long in coming; not before the start, which is where a
    // run without saving has been settled.
    if (std::exchange(m_saveAtStart, false)) {
        save();
    }
    // The state file may hold the alerts of a day that ended while the
    // program was not running.
    followCalendar();
    startAutoRefresh();
    co_await runStartupRefresh();
}

void MonitorStore::shutdown()
{
    // What was saved is on disk before the program ends, and what is saved
    // from now on is written in place.
    finishSaves();
    m_savesInBackground = false;
    ++m_credentialRevision;
    if (m_refreshTask) {
        m_refreshTask->request_stop();
        m_refreshTask.reset();
    }
    if (m_validationTask) {
        m_validationTask->request_stop();
        m_validationTask.reset();
    }
    ++m_validationGeneration;
    publish(m_isValidatingAPIKey, false, &MonitorStore::isValidatingAPIKeyChanged);
    publish(m_isRefreshing, false, &MonitorStore::isRefreshingChanged);
    if (m_timerInstalled) {
        for (const auto& source : {m_tickSource, m_wakeSource}) {
            if (source) {
                source->disconnect(this);
                source->stop();
            }
        }
        m_timerInstalled = false;
    }
}

QCoro::Task<> MonitorStore::awaitStoredKeyCheck()
{
    if (!m_keychain) {
        co_return;
    }
    if (!m_storedKeyCheck || (m_storedKeyCheck->isReady() && !m_storedKeysAnswered)) {
        m_storedKeyCheck.emplace(refreshStoredKeyFlag());
    }
    co_await *m_storedKeyCheck;
}

QCoro::Task<> MonitorStore::refreshStoredKeyFlag()
{
    const QPointer<MonitorStore> self{this};
    // A validation or removal that ends while the keyring is read has the
    // newer word on the keys.
    const std::uint64_t credentialRevision = m_credentialRevision;
    const std::uint64_t deepSeekKeyRevision = m_deepSeekKeyRevision;
    struct StoredKeys {
        std::optional<std::string> openRouter;
        std::exception_ptr openRouterError;
        bool hasDeepSeekKey = false;
    };
    auto reading = offMainThread(m_keyringPool, [keychain = m_keychain, stop = m_lifetimeStop.get_token()] {
        StoredKeys keys;
        try {
            keys.openRouter = keychain->loadAPIKey(stop);
        } catch (...) {
            // A keyring that failed the first key is not asked for the second
            // (a silent one would keep the check waiting twice as long); that
            // key counts as absent until the next check.
            keys.openRouterError = std::current_exception();
            return keys;
        }
        try {
            const std::optional<std::string> key = keychain->loadDeepSeekAPIKey(stop);
            keys.hasDeepSeekKey = key && !trimmedKey(*key).empty();
        } catch (const std::exception&) {
            // Counts as no key and shows nothing: the OpenRouter key was read.
        }
        return keys;
    });
    const StoredKeys keys = co_await reading;
    if (!self || (keys.openRouterError && isCancellation(keys.openRouterError))) {
        co_return;
    }
    m_storedKeysAnswered = !keys.openRouterError;

    if (m_credentialRevision == credentialRevision) {
        constexpr std::string_view unreadablePrefix = "Could not read system keyring: ";
        if (keys.openRouterError) {
            const std::string text = std::string{unreadablePrefix} + userText(keys.openRouterError);
            changeState([&](PersistedMonitorState& s) {
                s.profile.hasStoredKey = false;
                s.configuration.lastRefreshError = text;
            });
        } else {
            // A keyring that answered this time takes back what it said when it
            // could not be read.
            if (m_state.configuration.lastRefreshError
                && m_state.configuration.lastRefreshError->starts_with(unreadablePrefix)) {
                changeState([](PersistedMonitorState& s) { s.configuration.lastRefreshError.reset(); });
            }
            // Blanks around a key (a line break from the command line that stored
            // it) are no part of it: the validated key is stored trimmed.
            const std::string key = trimmedKey(keys.openRouter.value_or(std::string{}));
            if (!key.empty()) {
                const std::string keyFingerprint = fingerprint(key);
                const auto& recorded = m_state.profile.credentialFingerprint;
                if (recorded && *recorded != keyFingerprint) {
                    // Another key than the one the cached account data belongs to.
                    clearAccountCache();
                    changeState([](PersistedMonitorState& s) { s.profile = ApiKeyProfile{}; });
                }
                changeState([&](PersistedMonitorState& s) {
                    s.profile.hasStoredKey = true;
                    s.profile.credentialFingerprint = keyFingerprint;
                });
            } else {
                changeState([](PersistedMonitorState& s) { s.profile.hasStoredKey = false; });
            }
        }
        if (!m_state.configuration.openRouterEnabledOverride && m_state.profile.hasStoredKey) {
            changeState([](PersistedMonitorState& s) { s.configuration.openRouterEnabledOverride = true; });
        }
    }
    if (m_deepSeekKeyRevision == deepSeekKeyRevision) {
        changeState(
            [&](PersistedMonitorState& s) { s.configuration.hasStoredDeepSeekKeyOverride = keys.hasDeepSeekKey; });
    }
}

void MonitorStore::resetAlertDelivery(PersistedMonitorState& state) const
{
    AppConfiguration& c = state.configuration;
    c.activeAlertRawValues.clear();
    c.deliveredAlertRawValuesOverride = std::vector<std::string>{};
    c.activeKeyHealthIssueIDsOverride = std::vector<std::string>{};
    c.deliveredKeyIssueIDsOverride = std::vector<std::string>{};
    c.spendPaceAlertActiveOverride = false;
    c.spendPaceNotificationDeliveredOverride = false;
    c.lastFailureNotificationAt.reset();
}

void MonitorStore::clearAccountCache()
{
    changeState([this](PersistedMonitorState& s) {
        s.snapshots.clear();
        s.activityItems.clear();
        s.activityModelCount.reset();
        s.apiKeys.clear();
        s.apiKeyTotals.reset();
        s.creditsLastUpdatedAt.reset();
        s.activityLastUpdatedAt.reset();
        s.apiKeysLastUpdatedAt.reset();
        s.creditsError.reset();
        s.activityError.reset();
        s.apiKeysError.reset();
        resetAlertDelivery(s);
    });
}

const std::vector<ModelUsageSummary>& MonitorStore::allModelSummaries() const
{
    return cached(m_cachedAllModelSummaries, [this] { return ModelUsageSummary::aggregate(m_state.activityItems); });
}

const std::vector<InferenceProviderSummary>& MonitorStore::inferenceProviderSummaries() const
{
    return cached(m_cachedInferenceProviderSummaries,
                  [this] { return InferenceProviderSummary::aggregate(m_state.activityItems); });
}

const std::optional<ActivityUsageSummary>& MonitorStore::activityUsageSummary() const
{
    const Instant now = m_now();
    const Instant today = utc::startOfDay(now);
    // The rows hold the UTC days before the fetch that returned them, which is
    // when they were stored: after UTC midnight, until the next fetch, the day
    // just completed is one they could not hold, not a day without spend.
    // Rows without a fetch time (or with one ahead of the clock) count as
    // fetched now, so their windows move at UTC midnight even when the state
    // does not.
    const Instant fetchedAt = std::min(m_state.activityLastUpdatedAt.value_or(now), now);
    if (m_cachedActivityUsageSummary && m_cachedActivityUsageSummary->value.utcDay != today) {
        m_cachedActivityUsageSummary.reset();
    }
    return cached(m_cachedActivityUsageSummary,
                  [&] {
                      return DayCache{today,
                                      ActivityUsageSummary::aggregateCompletedDays(m_state.activityItems, fetchedAt)};
                  })
        .summary;
}

const std::vector<ModelCatalogChange>& MonitorStore::recentModelCatalogChanges() const
{
    return cached(m_cachedRecentModelCatalogChanges, [this] {
        std::vector<ModelCatalogChange> changes = m_state.modelCatalogChanges;
        std::stable_sort(changes.begin(), changes.end(), [](const ModelCatalogChange& a, const ModelCatalogChange& b) {
            return a.detectedAt > b.detectedAt;
        });
        return changes;
    });
}

double MonitorStore::totalModelUsageUSD() const
{
    double total = 0;
    for (const auto& summary : allModelSummaries()) {
        total += summary.usage;
    }
    return total;
}

SpendWindows MonitorStore::spendWindows(const UsageSnapshot& reading) const
{
    // A reading keeps the meaning it was read with. While a key is stored, its
    // profile tells what its readings stand for. A removed key leaves the
    // default profile behind but its readings in place, and those still tell
    // for themselves: only a management key's refresh asks for the credits.
    // Read through the default profile, an account's reading would show the
    // management key's own spend, always 0.
    const ApiKeyProfile& profile = m_state.profile;
    const bool readWithManagementKey =
        profile.hasStoredKey ? profile.isManagementKey : reading.creditsMetadata.has_value();
    return SpendWindows::current(reading, readWithManagementKey, apiKeyTotals(), m_state.apiKeysLastUpdatedAt,
                                 m_now());
}

KeyListTotals MonitorStore::apiKeyTotals() const
{
    return m_state.apiKeyTotals ? *m_state.apiKeyTotals : KeyListTotals::over(m_state.apiKeys, false);
}

std::optional<SpendWindows> MonitorStore::latestSpendWindows() const
{
    const auto& snapshot = latestSnapshot();
    if (!snapshot) {
        return std::nullopt;
    }
    return spendWindows(*snapshot);
}

MonitorStore::AlertBookkeeping MonitorStore::currentAlerts() const
{
    const AppConfiguration& c = m_state.configuration;
    AlertBookkeeping alerts{bookkeeping::activeAlerts(c), bookkeeping::deliveredAlerts(c)};
    // The budgets were last judged on the latest reading beside the stored
    // list, the one whose windows this reads.
    const std::optional<SpendWindows> spend = latestSpendWindows();
    if (!spend || !spend->daily) {
        alerts.active.erase(AlertKind::dailyBudget);
        alerts.delivered.erase(AlertKind::dailyBudget);
    }
    if (!spend || !spend->monthly) {
        alerts.active.erase(AlertKind::monthlyBudget);
        alerts.delivered.erase(AlertKind::monthlyBudget);
    }
    // A balance judged on the key's limit (no account credits read) ends with
    // that limit's period, as the budgets end with theirs.
    const std::optional<UsageSnapshot>& snapshot = latestSnapshot();
    const bool judgedOnKeyLimit = snapshot && !(snapshot->totalCredits && snapshot->accountTotalUsage);
    if (judgedOnKeyLimit && spend && spend->keyLimitHasReset) {
        for (const AlertKind kind : {AlertKind::lowBalance, AlertKind::criticalBalance}) {
            alerts.active.erase(kind);
            alerts.delivered.erase(kind);
        }
    }
    return alerts;
}

AlertKindSet MonitorStore::activeAlerts() const
{
    return currentAlerts().active;
}

KeyHealthSummary MonitorStore::keyHealthSummary() const
{
    KeyHealthSummary summary = KeyHealthSummary::make(latestSnapshot(), m_state.apiKeys, m_state.apiKeysLastUpdatedAt,
                                                      m_state.configuration.keyExpiryWarningDays(), keyNearLimitRatio,
                                                      m_now());
    // Every key of a list longer than the one kept was counted when it was
    // read: the kept part is checked now, the rest as it was then.
    if (const auto& totals = m_state.apiKeyTotals; totals && !m_state.apiKeys.empty()) {
        summary.totalKeys = totals->keyCount;
        summary.disabledKeys = totals->disabledKeyCount;
        if (totals->leftOutIssues) {
            summary.unlistedIssueCount = totals->leftOutIssues->countAt(m_state.apiKeysLastUpdatedAt, m_now());
        } else {
            summary.unlistedIssuesAreUnknown = totals->keyCount > static_cast<std::int64_t>(m_state.apiKeys.size());
        }
        summary.countsAreLowerBounds = totals->isPartial;
    }
    return summary;
}

MoneyFormatter MonitorStore::moneyFormatter() const
{
    const AppConfiguration& c = m_state.configuration;
    const DisplayCurrency currency = c.selectedCurrencyRawValue == "gbp" ? DisplayCurrency::gbp : DisplayCurrency::usd;
    const double rate = std::isfinite(c.usdToGBPRate) && c.usdToGBPRate > 0 ? c.usdToGBPRate : 0.79;
    return MoneyFormatter{currency, rate};
}

std::vector<ProviderUsageSnapshot> MonitorStore::activeProviderSnapshots() const
{
    std::vector<ProviderUsageSnapshot> snapshots;
    for (const LLMProviderKind provider : activeProviders()) {
        if (const ProviderUsageSnapshot* stored = storedProviderSnapshot(provider)) {
            snapshots.push_back(*stored);
            continue;
        }
        std::string sourceSummary = "Enabled";
        if (const auto detected = m_detectedProviders.find(provider); detected != m_detectedProviders.end()) {
            sourceSummary.clear();
            for (const std::string& source : detected->second.detectedSources) {
                sourceSummary += (sourceSummary.empty() ? "" : " · ") + source;
            }
        }
        snapshots.push_back(ProviderUsageSnapshot::empty(provider, m_now(), ProviderStatus::detectedNoUsage,
                                                         std::move(sourceSummary), std::nullopt, std::nullopt));
    }
    return snapshots;
}

bool MonitorStore::awaitsProviderReading(LLMProviderKind provider) const
{
    return isProviderEnabled(provider) && storedProviderSnapshot(provider) == nullptr;
}

std::set<LLMProviderKind> MonitorStore::providersAwaitingReading() const
{
    std::set<LLMProviderKind> awaiting;
    for (const LLMProviderKind provider : activeProviders()) {
        if (storedProviderSnapshot(provider) == nullptr) {
            awaiting.insert(provider);
        }
    }
    return awaiting;
}

bool MonitorStore::holdsProviderData(const ProviderUsageSnapshot& snapshot)
{
    if (snapshot.isFailureOnly()) {
        return false;
    }
    const bool asksForKeyOnly = snapshot.status == ProviderStatus::apiKeyRequired && !snapshot.primaryRateWindow &&
                                !snapshot.secondaryRateWindow && snapshot.additionalRateWindows.empty() &&
                                !snapshot.balanceUSD && snapshot.last30DaysTokens < 1;
    return !asksForKeyOnly;
}

std::optional<Instant> MonitorStore::latestProviderDataCapturedAt() const
{
    std::optional<Instant> latest;
    for (const LLMProviderKind provider : activeProviders()) {
        const ProviderUsageSnapshot* stored = storedProviderSnapshot(provider);
        if (stored != nullptr && holdsProviderData(*stored) && (!latest || stored->capturedAt > *latest)) {
            latest = stored->capturedAt;
        }
    }
    return latest;
}

const ProviderUsageSnapshot* MonitorStore::storedProviderSnapshot(LLMProviderKind provider) const
{
    const auto& stored = m_state.providerSnapshots;
    const auto it = std::find_if(stored.begin(), stored.end(),
                                 [&](const ProviderUsageSnapshot& s) { return s.provider == provider; });
    return it != stored.end() ? &*it : nullptr;
}

MonitorConnectionState MonitorStore::connectionState() const
{
    if (m_isRefreshing || m_isRefreshingProviders) {
        return MonitorConnectionState::refreshing;
    }
    const AppConfiguration& c = m_state.configuration;
    if (c.openRouterEnabled()) {
        if (!m_state.profile.hasStoredKey) {
            return MonitorConnectionState::setupNeeded;
        }
        if (lastRefreshFailed()) {
            return MonitorConnectionState::offline;
        }
        const auto& latest = latestSnapshot();
        if (!latest) {
            return MonitorConnectionState::stale;
        }
        // Twice the set interval, at least 15 minutes; the setting as stored,
        // not the clamped schedule.
        const double ageLimit = std::max(900.0, c.refreshIntervalMinutes * 120.0);
        if (secondsBetween(latest->capturedAt, m_now()) > ageLimit) {
            return MonitorConnectionState::stale;
        }
        if (c.lastRefreshError || c.lastRefreshStatus == "Partial data") {
            return MonitorConnectionState::partialData;
        }
        return MonitorConnectionState::connected;
    }
    if (activeProviders().empty()) {
        return MonitorConnectionState::setupNeeded;
    }
    return isProviderDataMissing() ? MonitorConnectionState::partialData : MonitorConnectionState::connected;
}

bool MonitorStore::lastRefreshFailed() const
{
    return m_state.configuration.lastRefreshStatus == refreshFailedStatus;
}

bool MonitorStore::isProviderDataMissing() const
{
    const std::vector<ProviderUsageSnapshot> snapshots = activeProviderSnapshots();
    // A provider switched on but not found on the machine delivers no data,
    // as a failing one does not.
    return std::any_of(snapshots.begin(), snapshots.end(), [](const ProviderUsageSnapshot& s) {
        return s.status == ProviderStatus::error || s.status == ProviderStatus::notDetected;
    });
}

}  // namespace tallyglass
