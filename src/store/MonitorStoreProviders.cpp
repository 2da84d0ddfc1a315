// Provider enablement, detection, the provider refresh and its history samples.
#include "store/MonitorStore.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/model/Errors.hpp"
#include "core/providers/LocalProviderScanner.hpp"
#include "core/providers/ProviderHistoryAnalytics.hpp"
#include "core/services/DeepSeekClient.hpp"
#include "store/OffMainThread.hpp"
#include "store/RefreshBookkeeping.hpp"

namespace tallyglass {
namespace {

// Cap for each of the two histories, the DeepSeek balances and the provider quotas. The quota
// history is shared by all providers, so they count against it together.
constexpr std::size_t maxHistorySamples = stateBounds::historySamples;
// An unchanged value is stored again only once the last stored sample is this old, so frequent
// refreshes do not fill a history with repeats.
constexpr double repeatSampleSeconds = 300;

// Samples dated after a sample taken at `date` were taken while the clock was
// ahead (and has since been set back): the new one comes after them. They go,
// so that a history stays in the order it was taken, its last sample the newest.
template <typename T>
auto datedAfter(Instant date)
{
    // Strictly later: a sample taken at exactly `date` stays, so two windows recorded in one call
    // do not push each other out.
    return [date](const T& sample) { return sample.capturedAt > date; };
}

template <typename T>
void keepNewest(std::vector<T>& history)
{
    if (history.size() > maxHistorySamples) {
        // Histories run from oldest to newest, so the surplus goes from the front: two samples
        // over the cap remove the first two. The size check keeps the subtraction from reaching
        // before the beginning.
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(maxHistorySamples));
    }
}

// Makes a failed balance fetch visible as a DeepSeek entry with error status and its message,
// instead of leaving the provider out of the list.
ProviderUsageSnapshot deepSeekErrorSnapshot(Instant capturedAt, std::string message)
{
    ProviderUsageSnapshot snapshot = ProviderUsageSnapshot::empty(
        LLMProviderKind::deepseek, capturedAt, ProviderStatus::error, "DeepSeek API", std::nullopt, std::nullopt);
    snapshot.errorMessage = std::move(message);
    return snapshot;
}

}  // namespace

// Signals only a real change, so setting the flag to the value it already has is silent.
void MonitorStore::setRefreshingProviders(bool refreshing)
{
    if (m_isRefreshingProviders != refreshing) {
        m_isRefreshingProviders = refreshing;
        emit isRefreshingProvidersChanged();
    }
}

// An explicit off wins over an explicit on, and both win over detection, which counts only while
// automatic detection is enabled. A provider no scan has reported is off.
bool MonitorStore::isProviderEnabled(LLMProviderKind provider) const
{
    const AppConfiguration& c = m_state.configuration;
    if (bookkeeping::disabledProviders(c).contains(provider)) {
        return false;
    }
    if (bookkeeping::enabledProviders(c).contains(provider)) {
        return true;
    }
    if (!c.autoDetectProviders()) {
        return false;
    }
    const auto detected = m_detectedProviders.find(provider);
    return detected != m_detectedProviders.end() && detected->second.isDetected;
}

// Follows the order of allProviderKinds, whatever order the providers were switched on in.
std::vector<LLMProviderKind> MonitorStore::activeProviders() const
{
    std::vector<LLMProviderKind> active;
    for (const LLMProviderKind provider : allProviderKinds) {
        if (isProviderEnabled(provider)) {
            active.push_back(provider);
        }
    }
    return active;
}

// Moves the provider from one list to the other. Leaving it in the off list would keep it
// disabled, since that list is checked first; merely taking it out of the on list would let
// detection bring it back.
void MonitorStore::setProviderEnabled(LLMProviderKind provider, bool enabled)
{
    bookkeeping::ProviderSet on = bookkeeping::enabledProviders(m_state.configuration);
    bookkeeping::ProviderSet off = bookkeeping::disabledProviders(m_state.configuration);
    if (enabled) {
        on.insert(provider);
        off.erase(provider);
    } else {
        on.erase(provider);
        off.insert(provider);
    }
    changeState([&](PersistedMonitorState& s) { s.configuration.enabledProviderRawValuesOverride = bookkeeping::rawList(on); });
    changeState(
        [&](PersistedMonitorState& s) { s.configuration.disabledProviderRawValuesOverride = bookkeeping::rawList(off); });
    save();
    if (enabled) {
        // Not awaited: the switch answers at once, the reading follows.
        refreshProviders();
    }
}

// Detects providers, adds the finds to the enabled list and then refreshes. Without a scanner, the
// detection results already held are used. An exception from detection is not caught here, so it
// ends the run before the refresh.
QCoro::Task<> MonitorStore::scanInstalledProvidersAndRefresh()
{
    const QPointer<MonitorStore> self{this};
    if (const std::shared_ptr<ProviderUsageScanning> scanner = m_providerScanner) {
        // Named first: temporaries inside a co_await expression are not safe here.
        auto detection = offMainThread(
            m_workPool, [scanner, stop = m_lifetimeStop.get_token()] { return scanner->detectProviders(stop); });
        auto detected = co_await detection;
        if (!self) {
            co_return;
        }
        m_detectedProviders = std::move(detected);
        emit detectedProvidersChanged();
    }

    // Taken after the detection was awaited, so a switch the user changed meanwhile is respected.
    const AppConfiguration& c = m_state.configuration;
    if (c.autoDetectProviders()) {
        const bookkeeping::ProviderSet enabled = bookkeeping::enabledProviders(c);
        const bookkeeping::ProviderSet disabled = bookkeeping::disabledProviders(c);
        // Starts from the enabled set and only adds to it, so a provider that is no longer
        // detected stays enabled.
        bookkeeping::ProviderSet joined = enabled;
        for (const auto& [provider, result] : m_detectedProviders) {
            if (result.isDetected && !disabled.contains(provider)) {
                joined.insert(provider);
            }
        }
        // A stored DeepSeek key counts as a detection of its own, whatever the scan reported, but
        // it does not override an explicit off either.
        if (c.hasStoredDeepSeekKeyOverride.value_or(false) && !disabled.contains(LLMProviderKind::deepseek)) {
            joined.insert(LLMProviderKind::deepseek);
        }
        // Nothing new means no state change and no save. With A enabled, A and B detected and B
        // switched off, the joined set is still just A.
        if (joined != enabled) {
            changeState([&](PersistedMonitorState& s) {
                s.configuration.enabledProviderRawValuesOverride = bookkeeping::rawList(joined);
            });
            save();
        }
    }
    co_await refreshProviders();
}

// One pass over the active providers: local scans, the DeepSeek reading over its client, the
// Gemini quota pace, then the new snapshots replace the old list as a whole, alerts are evaluated
// and the state is saved. A provider that is no longer active therefore drops out of the list. A
// call during a running pass returns at once and is not remembered.
QCoro::Task<> MonitorStore::refreshProviders()
{
    // Fixed for the whole pass: a provider switched on while it runs has to wait for the next one.
    const std::vector<LLMProviderKind> active = activeProviders();
    if (active.empty() || m_isRefreshingProviders) {
        co_return;
    }
    setRefreshingProviders(true);
    const QPointer<MonitorStore> self{this};
    // The flag goes down on every way out, a scan that throws included; a
    // store that is gone has nothing to clear.
    struct FlagReset {
        QPointer<MonitorStore> store;
        ~FlagReset()
        {
            if (store) {
                store->setRefreshingProviders(false);
            }
        }
    };
    const FlagReset flagReset{self};
    // One instant serves the whole pass, so snapshots, history samples and the pace calculation
    // agree on when the reading was taken.
    const Instant now = m_now();
    const std::stop_token lifetime = m_lifetimeStop.get_token();

    std::vector<ProviderUsageSnapshot> collected;
    if (const std::shared_ptr<ProviderUsageScanning> scanner = m_providerScanner) {
        // All scans start before the first is awaited, so they run side by side.
        std::vector<QCoro::Task<ProviderUsageSnapshot>> scans;
        for (const LLMProviderKind provider : active) {
            scans.push_back(offMainThread(m_workPool, [scanner, provider, now, lifetime] {
                return scanner->scanProvider(provider, now, lifetime);
            }));
        }
        // Every scan is awaited, whatever another one threw, before the first
        // failure goes on to the caller: none is left running unowned.
        std::exception_ptr scanFailure;
        for (auto& scan : scans) {
            try {
                collected.push_back(co_await scan);
            } catch (...) {
                if (!scanFailure) {
                    scanFailure = std::current_exception();
                }
            }
        }
        // Checked before the failure is passed on, so a store that is gone ends quietly even if a
        // scan threw.
        if (!self) {
            co_return;
        }
        // Leaves before any snapshot is replaced, so one failed scan keeps the whole previous list
        // in place.
        if (scanFailure) {
            std::rethrow_exception(scanFailure);
        }
    }

    // DeepSeek gets a second reading through its client, which replaces the scanner's. Without a
    // usable key or a client, the scanner's snapshot stands.
    if (std::find(active.begin(), active.end(), LLMProviderKind::deepseek) != active.end()) {
        std::optional<std::string> key;
        if (m_keychain) {
            try {
                // Runs on a pool of its own, so a keyring call that takes long holds no thread of
                // the work pool.
                auto loading = offMainThread(m_keyringPool, [keychain = m_keychain, lifetime] {
                    return keychain->loadDeepSeekAPIKey(lifetime);
                });
                key = co_await loading;
            } catch (const std::exception&) {
                // A keyring that cannot be read counts as no key.
            }
            if (!self) {
                co_return;
            }
            if (key) {
                key = trimmedKey(*key);
            }
        }
        const std::shared_ptr<DeepSeekFetching> client = m_deepSeekClient;
        if (key && !key->empty() && client) {
            // Records that a key exists, not that it works, so it is set before the fetch has
            // answered. scanInstalledProvidersAndRefresh reads it to enable the provider.
            changeState([](PersistedMonitorState& s) { s.configuration.hasStoredDeepSeekKeyOverride = true; });
            std::stop_source modelsStop;
            // The balance and the model list are both started before either is awaited, so they
            // run side by side. The balance is awaited first because it decides whether the model
            // list is of any use.
            QCoro::Task<DeepSeekBalanceResponse> balanceTask = offMainThread(
                m_workPool, [client, key = *key, lifetime] { return client->fetchBalance(key, lifetime); });
            QCoro::Task<std::vector<std::string>> modelsTask =
                offMainThread(m_workPool, [client, key = *key, lifetime, stop = modelsStop.get_token()] {
                    // Either the store going away or a failed balance ends it.
                    std::stop_source either;
                    // A stop callback runs at once if its token is already stopped, so a stop
                    // requested before this job begins is not lost. Both callbacks are declared
                    // after `either` and so are destroyed before it, which keeps their reference
                    // valid.
                    const std::stop_callback onLifetime{lifetime, [&either] { either.request_stop(); }};
                    const std::stop_callback onStop{stop, [&either] { either.request_stop(); }};
                    return client->fetchModels(key, either.get_token());
                });
            std::optional<DeepSeekBalanceResponse> balance;
            std::exception_ptr balanceError;
            try {
                balance = co_await balanceTask;
            } catch (...) {
                balanceError = std::current_exception();
            }
            if (!self) {
                co_return;
            }
            std::optional<ProviderUsageSnapshot> deepSeek;
            if (balanceError) {
                // A model list alone makes no reading, so that fetch is told to stop.
                modelsStop.request_stop();
                if (isCancellation(balanceError)) {
                    // Cancelled is not failed: the last reading stays as it was.
                    const auto& stored = m_state.providerSnapshots;
                    const auto previous = std::find_if(stored.begin(), stored.end(), [](const auto& s) {
                        return s.provider == LLMProviderKind::deepseek;
                    });
                    if (previous != stored.end()) {
                        deepSeek = *previous;
                    }
                } else {
                    // Unlike a cancellation, a real failure replaces the last good reading with
                    // one that carries the error text.
                    deepSeek = deepSeekErrorSnapshot(now, userText(balanceError));
                }
            } else {
                std::vector<std::string> models;
                try {
                    models = co_await modelsTask;
                } catch (...) {
                    // The balance alone still makes a reading.
                }
                if (!self) {
                    co_return;
                }
                // Recorded first, so the history handed to makeSnapshot already takes this balance
                // into account.
                recordDeepSeekBalanceSample(*balance, now);
                deepSeek = DeepSeekClient::makeSnapshot(*balance, models, m_state.deepSeekBalanceHistory, now);
            }
            // A cancelled fetch with no earlier reading leaves the scanner's,
            // so the provider still has one.
            if (deepSeek) {
                // The scanner may have delivered its own DeepSeek snapshot; without this the list
                // would hold the provider twice.
                std::erase_if(collected, [](const auto& s) { return s.provider == LLMProviderKind::deepseek; });
                collected.push_back(std::move(*deepSeek));
            }
        }
    }

    const auto gemini = std::find_if(collected.begin(), collected.end(),
                                     [](const auto& s) { return s.provider == LLMProviderKind::gemini; });
    // Nothing in this block adds to or removes from `collected`, so the iterator stays valid until
    // the snapshot is rewritten through it.
    if (gemini != collected.end()) {
        // Done before the samples are copied out below, so the pace is worked out from a history
        // that takes in the current reading.
        recordProviderQuotaSamples(*gemini, now);
        if (const auto& window = gemini->primaryRateWindow) {
            std::vector<ProviderQuotaSample> samples;
            std::copy_if(m_state.providerQuotaHistory.begin(), m_state.providerQuotaHistory.end(),
                         std::back_inserter(samples),
                         [](const auto& s) { return s.provider == LLMProviderKind::gemini; });
            // Only the primary window gets a pace, though samples of the secondary one are
            // recorded too. If no pace can be given, the snapshot stays as the scan delivered it.
            if (const auto pace = ProviderHistoryAnalytics::summarizeQuotaPace(samples, window->label, *window, now)) {
                // Starts from the insights the scan supplied, or from blank ones if there were
                // none, so setting the pace needs no special case.
                const ProviderInsightMetrics insights = gemini->insights.value_or(ProviderInsightMetrics{});
                *gemini = gemini->withInsights(
                    insights.withQuotaPace(pace->burnPercentPerHour, pace->projectedExhaustionBeforeReset));
            }
        }
    }

    // Restores the fixed provider order, since a DeepSeek reading was appended at the end.
    std::stable_sort(collected.begin(), collected.end(), [](const auto& a, const auto& b) {
        return static_cast<int>(a.provider) < static_cast<int>(b.provider);
    });
    // Stored before the alerts are evaluated, because evaluateProviderAlerts takes no arguments
    // and has to find the new snapshots in the store.
    changeState([&](PersistedMonitorState& s) { s.providerSnapshots = std::move(collected); });
    co_await evaluateProviderAlerts();
    if (!self) {
        co_return;
    }
    save();
}

// Adds at most one sample for a response. The USD balance is preferred and the first listed one
// stands in for it; a response without balances leaves the history untouched.
void MonitorStore::recordDeepSeekBalanceSample(const DeepSeekBalanceResponse& balance, Instant date)
{
    if (balance.balanceInfos.empty()) {
        return;
    }
    const auto usd = std::find_if(balance.balanceInfos.begin(), balance.balanceInfos.end(),
                                  [](const auto& info) { return info.currency == "USD"; });
    const DeepSeekBalanceInfo& info = usd != balance.balanceInfos.end() ? *usd : balance.balanceInfos.front();
    const DeepSeekBalanceSample sample{date, info.currency, info.totalBalance, info.toppedUpBalance,
                                       info.grantedBalance};
    const auto ahead = datedAfter<DeepSeekBalanceSample>(date);
    // Looked up first, so the state is changed only when there is something to remove. A sample
    // dated 12:10 goes when the new one is taken at 12:00.
    if (std::any_of(m_state.deepSeekBalanceHistory.begin(), m_state.deepSeekBalanceHistory.end(), ahead)) {
        changeState([&](PersistedMonitorState& s) { std::erase_if(s.deepSeekBalanceHistory, ahead); });
    }
    const auto& history = m_state.deepSeekBalanceHistory;
    if (!history.empty()) {
        const DeepSeekBalanceSample& last = history.back();
        // All three must hold to skip the sample: a balance of 5.00 seen again after 120 seconds
        // is dropped, after 300 seconds it is stored, and 5.01 is stored at once. The age counts
        // from the last stored sample, so skipped readings do not put off the next one.
        if (last.currency == sample.currency && std::abs(last.totalBalance - sample.totalBalance) < 0.0001
            && secondsBetween(last.capturedAt, date) < repeatSampleSeconds) {
            return;
        }
    }
    changeState([&](PersistedMonitorState& s) {
        s.deepSeekBalanceHistory.push_back(sample);
        keepNewest(s.deepSeekBalanceHistory);
    });
}

// Records the remaining share of the primary and the secondary window, whichever are present and
// still running. Samples are told apart by provider and window label, since one history holds them
// all.
void MonitorStore::recordProviderQuotaSamples(const ProviderUsageSnapshot& snapshot, Instant date)
{
    const auto ahead = datedAfter<ProviderQuotaSample>(date);
    if (std::any_of(m_state.providerQuotaHistory.begin(), m_state.providerQuotaHistory.end(), ahead)) {
        // Removes later-dated samples of every provider, not just this one's, because the order
        // has to hold for the shared history.
        changeState([&](PersistedMonitorState& s) { std::erase_if(s.providerQuotaHistory, ahead); });
    }
    std::vector<ProviderRateWindow> windows;
    for (const auto& window : {snapshot.primaryRateWindow, snapshot.secondaryRateWindow}) {
        // A window past its reset still carries the share of its old period,
        // which would chart as if it held now.
        if (window && !window->hasEnded(date)) {
            windows.push_back(*window);
        }
    }
    for (const auto& window : windows) {
        // Turns the used share into the remaining one and keeps it within 0 to 100: 30 used gives
        // 70, and 103 used gives 0 rather than -3.
        const ProviderQuotaSample sample{date, snapshot.provider, window.label,
                                         std::clamp(100 - window.usedPercent, 0.0, 100.0), window.resetsAt};
        const auto& history = m_state.providerQuotaHistory;
        // Searched from the back, since the newest sample of this provider and window may lie
        // behind those of others. The iterator is not used after the push below, which could
        // invalidate it.
        const auto last = std::find_if(history.rbegin(), history.rend(), [&](const auto& s) {
            return s.provider == sample.provider && s.windowLabel == sample.windowLabel;
        });
        // Within 300 seconds, a move from 60.0 to 60.03 percent counts as a repeat and 60.1 does
        // not. Only this window is skipped; the other one is still judged for itself.
        if (last != history.rend() && std::abs(last->remainingPercent - sample.remainingPercent) < 0.05
            && secondsBetween(last->capturedAt, date) < repeatSampleSeconds) {
            continue;
        }
        changeState([&](PersistedMonitorState& s) { s.providerQuotaHistory.push_back(sample); });
    }
    // Also when nothing was added: a history that came in longer is cut back too.
    if (m_state.providerQuotaHistory.size() > maxHistorySamples) {
        changeState([](PersistedMonitorState& s) { keepNewest(s.providerQuotaHistory); });
    }
}

}  // namespace tallyglass
