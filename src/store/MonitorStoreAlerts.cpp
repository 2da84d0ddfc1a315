// Posting notifications and the provider alerts of the monitor store.
#include "store/MonitorStore.hpp"

#include <algorithm>

#include "core/model/Uuid.hpp"
#include "store/NotificationTexts.hpp"
#include "store/RefreshBookkeeping.hpp"

namespace tallyglass {
namespace {

// Measured in seconds, so failure notices are at least half an hour apart.
constexpr double failureNotificationSpacingSeconds = 1800;

}  // namespace

// Turns a permission into the two published properties, its text and a granted flag. Each signal
// goes out only on a real change and after its member is assigned, so a slot that reads the
// property gets the new value. Anything but allowed counts as not granted.
void MonitorStore::publishNotificationPermission(MonitorNotificationPermission permission)
{
    std::string text = notificationPermissionText(permission);
    if (m_notificationAuthorizationText != text) {
        m_notificationAuthorizationText = std::move(text);
        emit notificationAuthorizationTextChanged();
    }
    const bool granted = permission == MonitorNotificationPermission::allowed;
    if (m_notificationAuthorizationGranted != granted) {
        m_notificationAuthorizationGranted = granted;
        emit notificationAuthorizationGrantedChanged();
    }
}

// The path that the send methods below share. It returns true only when the sender accepted the
// post and the revision, if given, is still current afterwards. A caller that passes no revision
// skips the credential check, while the permission and stop checks still apply.
QCoro::Task<bool> MonitorStore::postNotification(std::string title, std::string body, std::string kind,
                                                 std::optional<std::uint64_t> revision, std::stop_token stop)
{
    // The local shared pointer keeps the sender alive across the suspensions below, even if the
    // store is destroyed or its member replaced meanwhile.
    const std::shared_ptr<MonitorNotificationSending> sender = m_notifications;
    if (!sender) {
        co_return false;
    }
    // QPointer turns null when the store is destroyed. Members may be touched after a co_await
    // only once this has been checked.
    const QPointer<MonitorStore> self{this};
    MonitorNotificationPermission permission = co_await sender->permission();
    if (permission == MonitorNotificationPermission::notDetermined) {
        try {
            // Only the permission read afterwards counts.
            static_cast<void>(co_await sender->requestAuthorization());
        } catch (...) {
        }
        permission = co_await sender->permission();
    }
    // One check covers all the awaits above, since between them only the local sender is used.
    if (!self) {
        co_return false;
    }
    // Published before the tests that may end the post, so the settings text follows the real
    // permission even when nothing is sent.
    publishNotificationPermission(permission);
    if (permission != MonitorNotificationPermission::allowed || (revision && *revision != m_credentialRevision)
        || stop.stop_requested()) {
        co_return false;
    }
    // A flag rather than a return in the handler lets a failed post and a vanished store leave by
    // the same exit.
    bool failed = false;
    try {
        // A fresh random identifier goes with the kind, so two posts of the same kind do not share
        // one.
        co_await sender->post(std::move(title), std::move(body), notificationText::identifier(kind, Uuid::random()));
    } catch (...) {
        failed = true;
    }
    if (failed || !self) {
        co_return false;
    }
    // Shown for a credential replaced meanwhile: not counted as delivered.
    co_return !revision || *revision == m_credentialRevision;
}

QCoro::Task<bool> MonitorStore::sendNotification(AlertKind kind, std::uint64_t revision, std::stop_token stop)
{
    co_return co_await postNotification(std::string{notificationText::appTitle}, notificationText::alertBody(kind),
                                        std::string{EnumRaw<AlertKind>::toRaw(kind)}, revision, stop);
}

QCoro::Task<bool> MonitorStore::sendKeyHealthNotification(std::vector<KeyHealthIssue> issues, std::uint64_t revision,
                                                          std::stop_token stop)
{
    // Nothing to report gives false before any permission is asked for.
    if (issues.empty()) {
        co_return false;
    }
    const MoneyFormatter money = moneyFormatter();
    co_return co_await postNotification(std::string{notificationText::keyHealthTitle},
                                        notificationText::keyHealthBody(issues, money),
                                        std::string{notificationText::keyHealthKind}, revision, stop);
}

QCoro::Task<bool> MonitorStore::sendSpendPaceNotification(SpendForecastSummary forecast, std::uint64_t revision,
                                                          std::stop_token stop)
{
    const MoneyFormatter money = moneyFormatter();
    co_return co_await postNotification(std::string{notificationText::spendPaceTitle},
                                        notificationText::spendPaceBody(forecast, money),
                                        std::string{notificationText::spendPaceKind}, revision, stop);
}

// Passes no revision: a change in the model catalog is still news after the OpenRouter key was
// replaced, so a new credential does not stop the post.
QCoro::Task<bool> MonitorStore::sendModelChangeNotification(std::vector<ModelCatalogChange> changes)
{
    if (changes.empty()) {
        co_return false;
    }
    co_return co_await postNotification(std::string{notificationText::modelChangeTitle},
                                        notificationText::modelChangeBody(changes),
                                        std::string{notificationText::modelChangeKind}, std::nullopt);
}

// Goes through the same permission steps as a real alert, so a test on an undecided permission
// also brings up the request.
QCoro::Task<bool> MonitorStore::sendTestNotification()
{
    co_return co_await postNotification(std::string{notificationText::appTitle}, std::string{notificationText::testBody},
                                        std::string{notificationText::testKind}, std::nullopt);
}

// Reads the permission without requesting it, unlike postNotification, so calling it does not
// prompt the user.
QCoro::Task<> MonitorStore::refreshNotificationAuthorizationStatus()
{
    const std::shared_ptr<MonitorNotificationSending> sender = m_notifications;
    if (!sender) {
        co_return;
    }
    const QPointer<MonitorStore> self{this};
    const MonitorNotificationPermission permission = co_await sender->permission();
    if (self) {
        publishNotificationPermission(permission);
    }
}

// Does its work once per UTC day: later calls on the same day return at the first comparison. A
// clock set back to an earlier day also counts as a change, because the test is for equality.
void MonitorStore::followCalendar()
{
    const Instant today = utc::startOfDay(m_now());
    if (m_calendarDay == today) {
        return;
    }
    m_calendarDay = today;
    const AlertBookkeeping current = currentAlerts();
    const AppConfiguration& c = m_state.configuration;
    // The alerts as they stand now are compared with the stored lists. Any difference means that
    // the lists in the configuration have to be rewritten.
    const bool expired = current != AlertBookkeeping{bookkeeping::activeAlerts(c), bookkeeping::deliveredAlerts(c)};
    // Applied even when nothing expired: the spend texts read the clock, and
    // the views redraw at a state change only.
    changeState([&](PersistedMonitorState& s) {
        if (expired) {
            s.configuration.activeAlertRawValues = bookkeeping::rawList(current.active);
            s.configuration.deliveredAlertRawValuesOverride = bookkeeping::rawList(current.delivered);
        }
    });
    // A new day alone changes nothing in the configuration, so it is written out only when the
    // lists were.
    if (expired) {
        save();
    }
}

bool MonitorStore::shouldSendFailureNotification() const
{
    const auto& last = m_state.configuration.lastFailureNotificationAt;
    // Without an earlier notice the answer is yes. The comparison is strict: after exactly 1800
    // seconds it is still no, after 1801 it is yes.
    return !last || secondsBetween(*last, m_now()) > failureNotificationSpacingSeconds;
}

// Works in three steps: collect the alerts whose condition holds, post those not yet marked as
// delivered, then keep only the marks that are still justified. A mark therefore silences an alert
// for one spell, and a new spell notifies again.
QCoro::Task<> MonitorStore::evaluateProviderAlerts()
{
    const QPointer<MonitorStore> self{this};
    bookkeeping::TextSet active;
    // Alerts whose reading failed: the failure says nothing about the
    // condition, so their marks stay until a reading shows it ended. Dropping
    // them would notify again, for the same spell, at the next good reading.
    bookkeeping::TextSet unjudged;
    // A configuration without the list counts as one with no alert delivered.
    bookkeeping::TextSet delivered =
        bookkeeping::textSet(m_state.configuration.deliveredProviderAlertIDsOverride.value_or(std::vector<std::string>{}));

    struct Alert {
        std::string id;
        std::string title;
        std::string body;
    };
    std::vector<Alert> holding;
    // Returns a copy of the first snapshot for the provider, or nothing when there is none.
    const auto firstOf = [this](LLMProviderKind provider) -> std::optional<ProviderUsageSnapshot> {
        const auto& snapshots = m_state.providerSnapshots;
        const auto found = std::find_if(snapshots.begin(), snapshots.end(),
                                        [provider](const auto& s) { return s.provider == provider; });
        return found == snapshots.end() ? std::nullopt : std::optional{*found};
    };
    const auto failed = [](const std::optional<ProviderUsageSnapshot>& reading) {
        return reading && reading->status == ProviderStatus::error;
    };
    const AppConfiguration& c = m_state.configuration;
    // A missing, zero or negative threshold switches the alert off. It then lands in neither
    // active nor unjudged, so an old mark is dropped at the end.
    if (const auto deepSeek = firstOf(LLMProviderKind::deepseek);
        c.deepSeekLowBalanceThresholdOverride && *c.deepSeekLowBalanceThresholdOverride > 0) {
        if (failed(deepSeek)) {
            // A provider with no snapshot does not come here: only a reading with error status
            // protects the mark.
            unjudged.insert(std::string{notificationText::deepSeekLowBalanceKind});
        } else if (deepSeek && deepSeek->status == ProviderStatus::active && deepSeek->balanceUSD
                   && *deepSeek->balanceUSD <= *c.deepSeekLowBalanceThresholdOverride) {
            holding.push_back({std::string{notificationText::deepSeekLowBalanceKind},
                               std::string{notificationText::deepSeekLowBalanceTitle},
                               notificationText::deepSeekLowBalanceBody(*deepSeek->balanceUSD,
                                                                        deepSeek->balanceCurrencyCode.value_or("USD"),
                                                                        moneyFormatter())});
        }
    }
    // A window past its reset has started afresh: the low share it read is over.
    if (const auto gemini = firstOf(LLMProviderKind::gemini);
        c.geminiLowQuotaThresholdOverride && *c.geminiLowQuotaThresholdOverride > 0) {
        if (failed(gemini)) {
            unjudged.insert(std::string{notificationText::geminiLowQuotaKind});
        } else if (gemini && gemini->status == ProviderStatus::active && gemini->primaryRateWindow
                   && !gemini->primaryRateWindow->hasEnded(m_now())) {
            // Clamped because the used share may lie outside 0 to 100: 130 used gives 0 remaining,
            // not -30. With 85 used, 15 remain, which alerts at a threshold of 20 but not at 10.
            const double remaining = std::clamp(100 - gemini->primaryRateWindow->usedPercent, 0.0, 100.0);
            if (remaining <= *c.geminiLowQuotaThresholdOverride) {
                holding.push_back({std::string{notificationText::geminiLowQuotaKind},
                                   std::string{notificationText::geminiLowQuotaTitle},
                                   notificationText::geminiLowQuotaBody(gemini->primaryRateWindow->label, remaining)});
            }
        }
    }

    for (auto& alert : holding) {
        // Entered before the delivered test, so that an alert skipped as already delivered still
        // keeps its mark below.
        active.insert(alert.id);
        if (delivered.contains(alert.id)) {
            continue;
        }
        // Title and body are moved, as they are not needed again, but the id is copied because it
        // is inserted into delivered afterwards.
        const bool posted =
            co_await postNotification(std::move(alert.title), std::move(alert.body), alert.id, m_credentialRevision);
        if (!self) {
            co_return;
        }
        // An alert that could not be posted stays unmarked, so the next evaluation tries it again.
        if (posted) {
            delivered.insert(alert.id);
        }
    }

    // With A and B delivered, A active and B neither active nor unjudged, only A stays. B is
    // posted anew when its condition returns.
    bookkeeping::TextSet stillDelivered;
    std::copy_if(delivered.begin(), delivered.end(), std::inserter(stillDelivered, stillDelivered.begin()),
                 [&](const std::string& id) { return active.contains(id) || unjudged.contains(id); });
    changeState([&](PersistedMonitorState& s) {
        s.configuration.deliveredProviderAlertIDsOverride = bookkeeping::sortedList(stillDelivered);
    });
}

}  // namespace tallyglass
