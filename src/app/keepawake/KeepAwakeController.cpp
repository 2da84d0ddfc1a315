/*
 * Runs one keep-awake session: it holds a system assertion, and a display one if wanted, until a
 * deadline, a low battery or a caller ends it. start() takes the assertions and arms a one-second
 * timer; update() is the tick that renews the countdown and checks the battery. Apart from
 * destruction, a session ends through finish() and attemptStop(), and it stays active with a
 * pending message until both assertions are released.
 */
#include "app/keepawake/KeepAwakeController.hpp"

#include <cmath>
#include <string>

#include <QDBusConnection>
#include <QStringList>
#include <QTimer>

#include "core/model/LocaleFormat.hpp"
#include "platform/LinuxKeepAwakePowerBackend.hpp"

namespace tallyglass {

namespace {

constexpr int tickMilliseconds = 1000;
constexpr double batteryCheckInterval = 30.0;

QString describe(const std::exception& error)
{
    return QString::fromStdString(userText(error));
}

}  // namespace

// Rounds up, so "0:00" appears only once no time is left: 0.3 gives "0:01", 59.2 gives "1:00" and
// 3725 gives "1:02:05".
QString keepAwakeCountdownText(double remaining)
{
    double rounded = std::ceil(remaining);
    // Written as a negation so that NaN also ends up as 0.
    if (!(rounded > 0)) {
        rounded = 0;
    }
    // Far beyond any session length; keeps the conversion below defined.
    rounded = std::fmin(rounded, 1e9);
    const auto whole = static_cast<long long>(rounded);
    const long long hours = whole / 3600;
    const long long minutes = (whole % 3600) / 60;
    const long long seconds = whole % 60;
    if (whole >= 3600) {
        return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, seconds);
    }
    return QString::asprintf("%lld:%02lld", minutes, seconds);
}

KeepAwakeController::KeepAwakeController(QObject* parent)
    : KeepAwakeController(std::make_unique<SystemKeepAwakeClock>(),
                          std::make_unique<LinuxKeepAwakePowerBackend>(QDBusConnection::systemBus(),
                                                                       QDBusConnection::sessionBus()),
                          true, {}, parent)
{
}

KeepAwakeController::KeepAwakeController(std::unique_ptr<KeepAwakeClock> clock,
                                         std::unique_ptr<KeepAwakePowerBackend> power, bool automaticallyUpdates,
                                         WallClock wallClock, QObject* parent)
    : QObject(parent),
      m_clock(std::move(clock)),
      m_power(std::move(power)),
      m_automaticallyUpdates(automaticallyUpdates),
      m_wallClock(std::move(wallClock))
{
}

// Releases directly instead of through finish(), so these steps emit none of the controller's
// change signals during destruction. An exception leaving a destructor would end the program,
// hence the catch around each release.
KeepAwakeController::~KeepAwakeController()
{
    cancelUpdates();
    for (auto* assertion : {&m_displayAssertion, &m_systemAssertion}) {
        if (*assertion) {
            try {
                (*assertion)->release();
            } catch (const std::exception&) {
                // The assertion object gives the assertion back itself when dropped.
            }
            assertion->reset();
        }
    }
}

QString KeepAwakeController::countdownText() const
{
    if (!m_isActive || !m_remainingSeconds) {
        return {};
    }
    return keepAwakeCountdownText(*m_remainingSeconds);
}

void KeepAwakeController::start(KeepAwakeDuration duration)
{
    if (m_hasShutdown) {
        return;
    }
    // An earlier stop still has an assertion it couldn't release. It must be completed first; if
    // it fails again, the new session is not begun and the stop stays pending.
    if (m_pendingStopMessage) {
        attemptStop();
        if (m_isActive) {
            return;
        }
    }
    setErrorMessage({});
    // A battery already at the cutoff refuses the start and also ends a session that was running;
    // finish() shows the reason.
    if (const auto message = batteryStopMessage()) {
        finish(*message);
        return;
    }
    try {
        // On a restart the assertions already held are kept, so the computer isn't left without
        // one in between.
        if (!m_systemAssertion) {
            m_systemAssertion = m_power->acquireAssertion(KeepAwakeAssertionKind::system);
        }
        if (m_keepDisplayAwake && !m_displayAssertion) {
            m_displayAssertion = m_power->acquireAssertion(KeepAwakeAssertionKind::display);
        }
    } catch (const std::exception& error) {
        // All or nothing: whatever was taken for this start is given back.
        QString text = QStringLiteral("Couldn\u2019t start keep awake. ") + describe(error);
        // finish() clears or replaces the error message, so the text is stored after it; the error
        // of a release that failed in there is appended.
        finish(QString::fromUtf8(keepawake_text::unavailable));
        if (!m_errorMessage.isEmpty()) {
            text += QLatin1Char(' ') + m_errorMessage;
        }
        setErrorMessage(text);
        return;
    }

    // Active first, then the remaining time: countdownText() is null until both are set, so a
    // fresh start signals the countdown once.
    setActive(true);
    const double now = m_clock->now();
    if (const auto length = lengthSeconds(duration)) {
        // The deadline is on the session clock and the end date on the wall clock. With now at 40
        // and a length of 900, the deadline is 940.
        m_deadline = now + *length;
        setRemainingSeconds(*length);
        setEndDate(currentDate().addMSecs(static_cast<qint64>(*length * 1000)));
    } else {
        m_deadline.reset();
        setRemainingSeconds(std::nullopt);
        setEndDate({});
    }
    m_lastBatteryCheck = now;
    showRunningStatus();
    scheduleUpdates();
}

// Ends the session, or just shows `message` when nothing is held. The deadline and countdown go
// first; if a release then fails, the pending message makes update() do nothing but retry the
// stop.
void KeepAwakeController::finish(const QString& message)
{
    cancelUpdates();
    m_deadline.reset();
    setEndDate({});
    setRemainingSeconds(std::nullopt);
    m_lastBatteryCheck.reset();
    m_pendingStopMessage = message;
    attemptStop();
    if (m_isActive) {
        // A release failed: every tick retries it.
        scheduleUpdates();
    }
}

void KeepAwakeController::shutdown()
{
    // Set before finish(), so that a failed release doesn't arm the timer again; from here on
    // start() does nothing. The destructor tries once more to release what is left.
    m_hasShutdown = true;
    finish(QString::fromUtf8(keepawake_text::off));
}

// Tries both releases, even if the first throws. An assertion is dropped only after its release
// succeeded, so m_isActive stays true as long as one is held, and the pending message waits for
// the attempt that succeeds.
void KeepAwakeController::attemptStop()
{
    QStringList failures;
    for (auto* assertion : {&m_displayAssertion, &m_systemAssertion}) {
        if (!*assertion) {
            continue;
        }
        try {
            (*assertion)->release();
            assertion->reset();
        } catch (const std::exception& error) {
            failures << describe(error);
        }
    }
    setActive(m_displayAssertion || m_systemAssertion);
    if (m_isActive) {
        setStatusMessage(QString::fromUtf8(keepawake_text::stopping));
        setErrorMessage(failures.join(QLatin1Char(' ')));
        return;
    }
    setStatusMessage(m_pendingStopMessage.value_or(QString::fromUtf8(keepawake_text::off)));
    setErrorMessage({});
    m_pendingStopMessage.reset();
    cancelUpdates();
}

void KeepAwakeController::update()
{
    if (!m_isActive) {
        return;
    }
    if (m_pendingStopMessage) {
        attemptStop();
        return;
    }
    if (m_deadline) {
        double remaining = *m_deadline - m_clock->now();
        if (!(remaining > 0)) {
            finish(QString::fromUtf8(keepawake_text::sessionFinished));
            return;
        }
        setRemainingSeconds(remaining);
        // Worked out again at each tick, so the end date follows a wall clock that was set forward
        // or back.
        setEndDate(currentDate().addMSecs(static_cast<qint64>(remaining * 1000)));
    }
    checkBattery(false);
}

void KeepAwakeController::scheduleUpdates()
{
    // A timer already running is left alone, so restarting a session doesn't shift the tick. With
    // automatic updates off no timer is made, and the countdown advances only through calls of
    // update().
    if (!m_automaticallyUpdates || m_hasShutdown || (m_updateTimer && m_updateTimer->isActive()) || !m_isActive) {
        return;
    }
    if (!m_updateTimer) {
        m_updateTimer = new QTimer(this);
        m_updateTimer->setTimerType(Qt::PreciseTimer);
        m_updateTimer->setInterval(tickMilliseconds);
        connect(m_updateTimer, &QTimer::timeout, this, &KeepAwakeController::update);
    }
    m_updateTimer->start();
}

void KeepAwakeController::cancelUpdates()
{
    if (m_updateTimer) {
        m_updateTimer->stop();
    }
}

void KeepAwakeController::checkBattery(bool force)
{
    if (!m_isActive || m_pendingStopMessage || !m_batteryCutoffEnabled) {
        return;
    }
    const double now = m_clock->now();
    // Ticks ask for the battery state at most every 30 seconds; a changed setting passes `force`
    // and is checked at once.
    if (!force && m_lastBatteryCheck && now - *m_lastBatteryCheck < batteryCheckInterval) {
        return;
    }
    m_lastBatteryCheck = now;
    if (const auto message = batteryStopMessage()) {
        finish(*message);
    }
}

std::optional<QString> KeepAwakeController::batteryStopMessage()
{
    if (!m_batteryCutoffEnabled) {
        return std::nullopt;
    }
    const auto state = m_power->batteryState();
    // On mains power, or when the charge is unknown, the session goes on.
    if (!state || !state->onBattery || !state->percent) {
        return std::nullopt;
    }
    // The cutoff itself counts: with 20 set, 20 percent stops and 21 does not.
    if (*state->percent <= m_batteryCutoffPercent) {
        return QStringLiteral("Stopped at %1 battery")
            .arg(QString::fromStdString(formatPercent(static_cast<double>(*state->percent), 0)));
    }
    return std::nullopt;
}

void KeepAwakeController::setKeepDisplayAwake(bool value)
{
    if (value == m_keepDisplayAwake) {
        return;
    }
    m_keepDisplayAwake = value;
    emit keepDisplayAwakeChanged();
    if (m_isActive && !m_pendingStopMessage) {
        updateDisplayAssertion();
    }
}

void KeepAwakeController::updateDisplayAssertion()
{
    setErrorMessage({});
    try {
        if (m_keepDisplayAwake && !m_displayAssertion) {
            m_displayAssertion = m_power->acquireAssertion(KeepAwakeAssertionKind::display);
        } else if (!m_keepDisplayAwake && m_displayAssertion) {
            m_displayAssertion->release();
            m_displayAssertion.reset();
        }
    } catch (const std::exception& error) {
        // The option springs back to what is really held.
        setKeepDisplayAwake(m_displayAssertion != nullptr);
        // Set after the call above, which re-enters this method and clears the error. That inner
        // pass finds option and assertion in agreement and changes neither, so the recursion ends
        // there.
        setErrorMessage(QStringLiteral("Couldn\u2019t change display sleep. ") + describe(error));
    }
    showRunningStatus();
}

void KeepAwakeController::setBatteryCutoffEnabled(bool value)
{
    if (value == m_batteryCutoffEnabled) {
        return;
    }
    m_batteryCutoffEnabled = value;
    emit batteryCutoffEnabledChanged();
    if (m_isActive) {
        checkBattery(true);
    }
}

void KeepAwakeController::setBatteryCutoffPercent(int value)
{
    const int clamped = value < 1 ? 1 : (value > 100 ? 100 : value);
    // An out-of-range request counts as a change even when it clamps to the
    // stored value, so the views snap back and the cutoff is checked.
    const bool changed = value != m_batteryCutoffPercent;
    m_batteryCutoffPercent = clamped;
    if (!changed) {
        return;
    }
    emit batteryCutoffPercentChanged();
    if (m_isActive) {
        checkBattery(true);
    }
}

void KeepAwakeController::showRunningStatus()
{
    setStatusMessage(QString::fromUtf8(m_displayAssertion ? keepawake_text::keepingAwakeWithDisplay
                                                          : keepawake_text::keepingAwake));
}

void KeepAwakeController::setActive(bool value)
{
    if (value == m_isActive) {
        return;
    }
    // The countdown depends on the flag as well as on the remaining seconds, so it is compared
    // before and after and signalled only if the text differs.
    const QString before = countdownText();
    m_isActive = value;
    emit isActiveChanged();
    if (countdownText() != before) {
        emit countdownTextChanged();
    }
}

void KeepAwakeController::setEndDate(const QDateTime& value)
{
    if (value == m_endDate) {
        return;
    }
    m_endDate = value;
    emit endDateChanged();
}

void KeepAwakeController::setRemainingSeconds(std::optional<double> value)
{
    if (value == m_remainingSeconds) {
        return;
    }
    const QString before = countdownText();
    m_remainingSeconds = value;
    emit remainingSecondsChanged();
    if (countdownText() != before) {
        emit countdownTextChanged();
    }
}

void KeepAwakeController::setStatusMessage(const QString& value)
{
    if (value == m_statusMessage) {
        return;
    }
    m_statusMessage = value;
    emit statusMessageChanged();
}

void KeepAwakeController::setErrorMessage(const QString& value)
{
    // An empty text is stored as a null string, the form AwakeControlsInput documents for no
    // error.
    const QString normalized = value.isEmpty() ? QString() : value;
    if (normalized == m_errorMessage) {
        return;
    }
    m_errorMessage = normalized;
    emit errorMessageChanged();
}

QDateTime KeepAwakeController::currentDate() const
{
    return m_wallClock ? m_wallClock() : QDateTime::currentDateTimeUtc();
}

}  // namespace tallyglass
