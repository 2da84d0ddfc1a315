#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "app/keepawake/KeepAwakeClock.hpp"
#include "app/keepawake/KeepAwakeDuration.hpp"
#include "store/system/KeepAwakePowerBackend.hpp"

class QTimer;

namespace tallyglass {

// Texts the controller publishes; the views compare against some of them.
namespace keepawake_text {
inline constexpr const char* off = "Off";
inline constexpr const char* stopped = "Stopped";
inline constexpr const char* sessionFinished = "Session finished";
inline constexpr const char* unavailable = "Keep awake unavailable";
inline constexpr const char* stopping = "Stopping keep awake\u2026";
inline constexpr const char* keepingAwake = "Keeping computer awake";
inline constexpr const char* keepingAwakeWithDisplay = "Keeping computer and display awake";
}  // namespace keepawake_text

// The one keep-awake session of the program: takes and gives back the power
// assertions, counts the session down on a clock that keeps running through
// suspend, and stops on low battery when asked. Lives on the main thread; nothing
// of it is persisted, so every launch starts off.
class KeepAwakeController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(QDateTime endDate READ endDate NOTIFY endDateChanged)
    Q_PROPERTY(std::optional<double> remainingSeconds READ remainingSeconds NOTIFY remainingSecondsChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool keepDisplayAwake READ keepDisplayAwake WRITE setKeepDisplayAwake NOTIFY keepDisplayAwakeChanged)
    Q_PROPERTY(bool batteryCutoffEnabled READ batteryCutoffEnabled WRITE setBatteryCutoffEnabled NOTIFY
                   batteryCutoffEnabledChanged)
    Q_PROPERTY(int batteryCutoffPercent READ batteryCutoffPercent WRITE setBatteryCutoffPercent NOTIFY
                   batteryCutoffPercentChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY countdownTextChanged)

public:
    using WallClock = std::function<QDateTime()>;

    // The program's controller: the boot-time clock, logind, the screen saver and
    // UPower on the machine's own buses, and a tick every second.
    explicit KeepAwakeController(QObject* parent = nullptr);
    // With `automaticallyUpdates` false no timer ever runs and the owner calls
    // update() itself. `wallClock` gives the current date for endDate; the
    // system's UTC time when empty.
    KeepAwakeController(std::unique_ptr<KeepAwakeClock> clock, std::unique_ptr<KeepAwakePowerBackend> power,
                        bool automaticallyUpdates, WallClock wallClock = {}, QObject* parent = nullptr);
    ~KeepAwakeController() override;

    KeepAwakeController(const KeepAwakeController&) = delete;
    KeepAwakeController& operator=(const KeepAwakeController&) = delete;

    // A session is running, or a stop waits for an assertion whose release failed.
    [[nodiscard]] bool isActive() const { return m_isActive; }
    // Null unless a timed session runs.
    [[nodiscard]] QDateTime endDate() const { return m_endDate; }
    [[nodiscard]] std::optional<double> remainingSeconds() const { return m_remainingSeconds; }
    [[nodiscard]] QString statusMessage() const { return m_statusMessage; }
    // Null when there is no error to show.
    [[nodiscard]] QString errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool keepDisplayAwake() const { return m_keepDisplayAwake; }
    [[nodiscard]] bool batteryCutoffEnabled() const { return m_batteryCutoffEnabled; }
    [[nodiscard]] int batteryCutoffPercent() const { return m_batteryCutoffPercent; }
    // "m:ss" or "h:mm:ss" of the time left, rounded up; null unless a timed
    // session is active.
    [[nodiscard]] QString countdownText() const;
    [[nodiscard]] bool hasShutdown() const { return m_hasShutdown; }

    void setKeepDisplayAwake(bool value);
    void setBatteryCutoffEnabled(bool value);
    // Clamped to 1...100.
    void setBatteryCutoffPercent(int value);

    // Starts a session, or restarts the running one's countdown with `duration`.
    void start(KeepAwakeDuration duration);
    // Ends the session; `message` becomes the status once both assertions are back.
    void finish(const QString& message);
    // One tick: countdown, deadline, battery cutoff, retry of a stuck stop.
    void update();
    // Termination: no session may start afterwards; ends any running one with "Off".
    void shutdown();

signals:
    void isActiveChanged();
    void endDateChanged();
    void remainingSecondsChanged();
    void statusMessageChanged();
    void errorMessageChanged();
    void keepDisplayAwakeChanged();
    void batteryCutoffEnabledChanged();
    void batteryCutoffPercentChanged();
    void countdownTextChanged();

private:
    void attemptStop();
    void scheduleUpdates();
    void cancelUpdates();
    void checkBattery(bool force);
    [[nodiscard]] std::optional<QString> batteryStopMessage();
    void updateDisplayAssertion();
    void showRunningStatus();

    void setActive(bool value);
    void setEndDate(const QDateTime& value);
    void setRemainingSeconds(std::optional<double> value);
    void setStatusMessage(const QString& value);
    void setErrorMessage(const QString& value);
    [[nodiscard]] QDateTime currentDate() const;

    std::unique_ptr<KeepAwakeClock> m_clock;
    std::unique_ptr<KeepAwakePowerBackend> m_power;
    bool m_automaticallyUpdates;
    WallClock m_wallClock;

    bool m_isActive = false;
    QDateTime m_endDate;
    std::optional<double> m_remainingSeconds;
    QString m_statusMessage{QString::fromUtf8(keepawake_text::off)};
    QString m_errorMessage;
    bool m_keepDisplayAwake = false;
    bool m_batteryCutoffEnabled = false;
    int m_batteryCutoffPercent = 20;

    std::unique_ptr<KeepAwakeAssertion> m_systemAssertion;
    std::unique_ptr<KeepAwakeAssertion> m_displayAssertion;
    std::optional<double> m_deadline;
    std::optional<double> m_lastBatteryCheck;
    std::optional<QString> m_pendingStopMessage;
    QTimer* m_updateTimer = nullptr;
    bool m_hasShutdown = false;
};

// The countdown text for `remaining` seconds: rounded up, never below 0.
[[nodiscard]] QString keepAwakeCountdownText(double remaining);

}  // namespace tallyglass
