// The schedule and the OpenRouter account refresh of the monitor store.
#include "store/MonitorStore.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/model/ActivityRowsKept.hpp"
#include "core/model/CreditForecast.hpp"
#include "core/model/Errors.hpp"
#include "core/services/HeapMemory.hpp"
#include "core/services/RefreshService.hpp"
#include "store/NotificationTexts.hpp"
#include "store/OffMainThread.hpp"
#include "store/RefreshBookkeeping.hpp"
#include "store/StateBounds.hpp"

namespace tallyglass {
namespace {

constexpr double maxBackoffSeconds = 3600;

bool isOpenRouterOn(const PersistedMonitorState& state)
{
    return state.configuration.openRouterEnabled() && state.profile.hasStoredKey;
}

}  // namespace

void MonitorStore::setRefreshing(bool refreshing)
{
    if (m_isRefreshing != refreshing) {
        m_isRefreshing = refreshing;
        emit isRefreshingChanged();
    }
}

QCoro::Task<> MonitorStore::runScheduledRefresh()
{
    if (!m_hasStarted) {
        co_return;
    }
    followCalendar();
    const QPointer<MonitorStore> self{this};
    const Instant now = m_now();
    if (!m_nextUsageRefreshAt || now >= *m_nextUsageRefreshAt) {
        co_await awaitStoredKeyCheck();
        if (!self) {
            co_return;
        }
        if (isOpenRouterOn(m_state)) {
            // The account refresh sets the next due time when it completes.
            co_await refresh();
        } else if (!activeProviders().empty()) {
            co_await refreshProviders();
            if (self) {
                m_nextUsageRefreshAt = addingSeconds(m_now(), m_configuredInterval);
            }
        }
        // Otherwise the refresh stays due and the next tick looks again.
    }
    if (self) {
        auto prices = refreshModelPricingWhenDue();
        co_await prices;
    }
}

QCoro::Task<> MonitorStore::refresh()
{
    const QPointer<MonitorStore> self{this};
    co_await awaitStoredKeyCheck();
    if (!self) {
        co_return;
    }
    // Started first so the scans overlap the account's network round trips.
    QCoro::Task<> providers = refreshProviders();
    co_await refreshOpenRouter();
    co_await providers;
}

QCoro::Task<> MonitorStore::refreshOpenRouter()
{
    if (!isOpenRouterOn(m_state) || m_isRefreshing) {
        co_return;
    }
    const QPointer<MonitorStore> self{this};
    const std::uint64_t revision = m_credentialRevision;
    setRefreshing(true);
    std::stop_source task;
    m_refreshTask = task;
    co_await performRefresh(revision, task.get_token());
    // A newer refresh may own the handle once the credential moved on.
    if (self && m_credentialRevision == revision) {
        m_refreshTask.reset();
    }
}

QCoro::Task<> MonitorStore::runStartupRefresh()
{
    const QPointer<MonitorStore> self{this};
    // Detection switches DeepSeek on by its stored key, and the account
    // refresh needs to know whether there is one.
    co_await awaitStoredKeyCheck();
    if (!self) {
        co_return;
    }
    co_await scanInstalledProvidersAndRefresh();
    if (self && isOpenRouterOn(m_state)) {
        co_await refreshOpenRouter();
    }
    if (self) {
        auto prices = refreshModelPricingIfNeeded();
        co_await prices;
    }
}

QCoro::Task<> MonitorStore::performRefresh(std::uint64_t revision, std::stop_token stop)
{
    const QPointer<MonitorStore> self{this};
    const auto isStale = [&] { return m_credentialRevision != revision || stop.stop_requested(); };
    const auto finish = [&] {
        if (m_credentialRevision == revision) {
            setRefreshing(false);
        }
    };

    std::optional<RefreshOutcome> outcome;
    std::exception_ptr failure;
    try {
        auto loading = offMainThread(m_keyringPool, [keychain = m_keychain, stop] {
            return keychain ? keychain->loadAPIKey(stop).value_or(std::string{}) : std::string{};
        });
        const std::string stored = co_await loading;
        if (!self) {
            co_return;
        }
        // Sent as validated: without blanks around it.
        const std::string key = trimmedKey(stored);
        const RefreshService service{m_client, m_now};
        // Named first: temporaries inside a co_await expression are not safe here.
        auto fetch = offMainThread(m_workPool, [service, key, includeCredits = m_state.profile.isManagementKey,
                                                warningDays = m_state.configuration.keyExpiryWarningDays(), stop] {
            RefreshOutcome fetched = service.refresh(key, includeCredits, stop);
            // A long activity list is bounded here, off the main thread,
            // rather than where the state takes it.
            if (fetched.activityStatus.isSuccess()) {
                fetched.activityItems =
                    activityWorthKeeping(std::move(fetched.activityItems), stateBounds::activityItems, stop);
            }
            if (stop.stop_requested()) {
                throw CancellationError();
            }
            // The state keeps part of a long key list; the outcome's totals cover all of it.
            if (const auto listedAt = fetched.keysStatus.fetchedAt()) {
                KeptKeys kept =
                    keysWorthKeeping(std::move(fetched.apiKeys), stateBounds::apiKeys, warningDays, *listedAt);
                fetched.apiKeys = std::move(kept.keys);
                fetched.apiKeyTotals.leftOutIssues = kept.leftOutIssues;
            }
            // All that reading the answers took but what is kept is free
            // now, tens of megabytes for a large account: handed back here
            // rather than held until the next refresh.
            releaseFreeHeap();
            return fetched;
        });
        outcome = co_await fetch;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }

    if (failure) {
        if (isStale() || isCancellation(failure)) {
            finish();
            co_return;
        }
        const std::string message = userText(failure);
        changeState([&](PersistedMonitorState& s) {
            s.configuration.lastRefreshStatus = refreshFailedStatus;
            s.configuration.lastRefreshError = message;
        });
        ++m_consecutiveFailures;
        const auto doublings = std::min<std::int64_t>(m_consecutiveFailures, 5) - 1;
        const double delay =
            std::min(m_configuredInterval * std::pow(2.0, static_cast<double>(doublings)), maxBackoffSeconds);
        m_nextUsageRefreshAt = addingSeconds(m_now(), delay);
        save();
        if (m_state.configuration.failureNotificationsEnabled() && shouldSendFailureNotification()) {
            const bool posted = co_await postNotification(std::string{notificationText::refreshFailedTitle}, message,
                                                          std::string{notificationText::refreshFailedKind},
                                                          revision, stop);
            if (!self) {
                co_return;
            }
            if (posted && m_credentialRevision == revision) {
                changeState([&](PersistedMonitorState& s) { s.configuration.lastFailureNotificationAt = m_now(); });
                save();
            }
        }
        finish();
        co_return;
    }

    // Results of a replaced or removed key never reach the state.
    if (isStale() || !m_state.profile.hasStoredKey) {
        finish();
        co_return;
    }

    const RefreshOutcome& result = *outcome;
    const Instant now = m_now();
    const bool isManagementKey = m_state.profile.isManagementKey;
    UsageSnapshot stored = result.snapshot;
    if (const auto creditsFailure = result.creditsStatus.failureMessage()) {
        stored = result.snapshot.retainingCredits(latestSnapshot(), creditsFailure);
    }
    // Taken before this reading lands, whose windows are all current.
    const AlertBookkeeping before = currentAlerts();
    const bool judgeKeys = result.keysStatus.isSuccess() || !isManagementKey;
    const bool activityFetched = result.activityStatus.isSuccess();

    changeState([&](PersistedMonitorState& s) {
        // Readings dated after this one were taken while the clock was ahead:
        // this one, taken now, comes after them, and they go.
        std::erase_if(s.snapshots, [&](const UsageSnapshot& kept) { return kept.capturedAt > stored.capturedAt; });
        s.snapshots.insert(s.snapshots.begin(), stored);
        if (result.creditsStatus.isSuccess()) {
            s.creditsLastUpdatedAt = result.creditsStatus.fetchedAt();
        }
        s.creditsError = result.creditsStatus.failureMessage();
        if (result.activityStatus.isSuccess()) {
            s.activityItems = result.activityItems;
            s.activityModelCount = result.activityModelCount;
            s.activityLastUpdatedAt = result.activityStatus.fetchedAt();
        }
        s.activityError = result.activityStatus.failureMessage();
        if (result.keysStatus.isSuccess()) {
            s.apiKeys = result.apiKeys;
            s.apiKeyTotals = result.apiKeyTotals;
            s.apiKeysLastUpdatedAt = result.keysStatus.fetchedAt();
        }
        s.apiKeysError = result.keysStatus.failureMessage();
        s.profile.label = stored.keyLabel;
        s.profile.lastValidatedAt = now;
        // The oldest reading beyond the history's bound goes, and what came
        // from the server is cut to its bounds.
        stateBounds::apply(s);
    });

    // The one evaluation of the alerts, once the key list in force is in the
    // state: the budgets read the spend the views show, which for a
    // management key is the list's, this refresh's or else the one kept, and
    // only windows of the current day and month.
    const AlertDecision decision =
        AlertEvaluator{}.evaluate(result.snapshot, spendWindows(stored), m_state.budget, before.active,
                                  !(isManagementKey && !result.creditsStatus.isSuccess()));
    changeState([&](PersistedMonitorState& s) {
        AppConfiguration& c = s.configuration;
        AlertKindSet active;
        for (const AlertKind kind : decision.activeAlerts) {
            if (bookkeeping::isAlertEnabled(c, kind)) {
                active.insert(kind);
            }
        }
        AlertKindSet stillDelivered;
        std::set_intersection(active.begin(), active.end(), before.delivered.begin(), before.delivered.end(),
                              std::inserter(stillDelivered, stillDelivered.begin()));
        c.activeAlertRawValues = bookkeeping::rawList(active);
        c.deliveredAlertRawValuesOverride = bookkeeping::rawList(stillDelivered);
        c.lastRefreshStatus = result.optionalDataWarning ? "Partial data" : "Connected";
        c.lastRefreshError = result.optionalDataWarning;
        c.lastFailureNotificationAt.reset();
    });
    m_consecutiveFailures = 0;
    m_nextUsageRefreshAt = addingSeconds(now, m_configuredInterval);

    const KeyHealthSummary health = KeyHealthSummary::make(stored, m_state.apiKeys, m_state.apiKeysLastUpdatedAt,
                                                           m_state.configuration.keyExpiryWarningDays(),
                                                           keyNearLimitRatio, now);
    if (judgeKeys) {
        changeState([&](PersistedMonitorState& s) {
            AppConfiguration& c = s.configuration;
            const bookkeeping::TextSet previous = bookkeeping::deliveredKeyIssues(c);
            bookkeeping::TextSet active;
            for (const auto& issue : health.issues) {
                active.insert(issue.id);
            }
            bookkeeping::TextSet stillDelivered;
            std::set_intersection(active.begin(), active.end(), previous.begin(), previous.end(),
                                  std::inserter(stillDelivered, stillDelivered.begin()));
            c.activeKeyHealthIssueIDsOverride = bookkeeping::sortedList(active);
            c.deliveredKeyIssueIDsOverride = bookkeeping::sortedList(stillDelivered);
        });
    }

    const std::optional<SpendForecastSummary> forecast =
        SpendForecastSummary::fromSpend(latestSpendWindows(), activityUsageSummary(), 0, now);
    if (activityFetched) {
        changeState([&](PersistedMonitorState& s) {
            AppConfiguration& c = s.configuration;
            const bool wasDelivered = bookkeeping::spendPaceDelivered(c);
            const bool spike = forecast && forecast->isSpendSpike;
            c.spendPaceAlertActiveOverride = spike;
            c.spendPaceNotificationDeliveredOverride = wasDelivered && spike;
        });
    }
    save();

    // Notifications, each awaited before the next; the credential may change
    // while one is shown.
    for (const AlertKind kind : allAlertKinds) {
        const AppConfiguration& c = m_state.configuration;
        if (!bookkeeping::activeAlerts(c).contains(kind) || bookkeeping::deliveredAlerts(c).contains(kind)
            || !decision.evaluatedAlerts.contains(kind)) {
            continue;
        }
        if (isStale()) {
            finish();
            co_return;
        }
        const bool posted = co_await sendNotification(kind, revision, stop);
        if (!self) {
            co_return;
        }
        if (posted && m_credentialRevision == revision) {
            changeState([&](PersistedMonitorState& s) {
                AlertKindSet delivered = bookkeeping::deliveredAlerts(s.configuration);
                delivered.insert(kind);
                s.configuration.deliveredAlertRawValuesOverride = bookkeeping::rawList(delivered);
            });
            save();
        }
    }

    if (m_state.configuration.keyHealthNotificationsEnabled() && judgeKeys) {
        const bookkeeping::TextSet delivered = bookkeeping::deliveredKeyIssues(m_state.configuration);
        std::vector<KeyHealthIssue> pending;
        for (const auto& issue : health.issues) {
            if (!delivered.contains(issue.id)) {
                pending.push_back(issue);
            }
        }
        if (!pending.empty()) {
            const bool posted = co_await sendKeyHealthNotification(pending, revision, stop);
            if (!self) {
                co_return;
            }
            if (posted && m_credentialRevision == revision) {
                changeState([&](PersistedMonitorState& s) {
                    bookkeeping::TextSet ids = bookkeeping::deliveredKeyIssues(s.configuration);
                    for (const auto& issue : pending) {
                        ids.insert(issue.id);
                    }
                    s.configuration.deliveredKeyIssueIDsOverride = bookkeeping::sortedList(ids);
                });
                save();
            }
        }
    }

    if (m_state.configuration.spendPaceNotificationsEnabled() && activityFetched
        && m_state.configuration.spendPaceAlertActiveOverride.value_or(false)
        && !bookkeeping::spendPaceDelivered(m_state.configuration) && forecast) {
        const bool posted = co_await sendSpendPaceNotification(*forecast, revision, stop);
        if (!self) {
            co_return;
        }
        if (posted && m_credentialRevision == revision) {
            changeState([](PersistedMonitorState& s) { s.configuration.spendPaceNotificationDeliveredOverride = true; });
            save();
        }
    }
    finish();
}

}  // namespace tallyglass
