#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "store/system/LoginItemService.hpp"

namespace tallyglass {

enum class LaunchAtLoginStatusTone {
    accent,     // enabled
    warning,    // waiting for the user's approval
    secondary,  // anything else
};

[[nodiscard]] QString launchAtLoginStatusText(LoginItemStatus status);
[[nodiscard]] LaunchAtLoginStatusTone launchAtLoginStatusTone(const QString& statusText);

// State of the "Launch Tallyglass at login" switch. It holds no truth of its
// own: after every change, and whenever the switch is shown (refresh()), it reads
// the system's status back, so a registration that failed or still needs approval
// shows as off.
class LaunchAtLoginController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    // The program's own registration: the XDG autostart entry for this executable.
    explicit LaunchAtLoginController(QObject* parent = nullptr);
    explicit LaunchAtLoginController(std::shared_ptr<LoginItemService> service, QObject* parent = nullptr);

    [[nodiscard]] bool isEnabled() const { return m_isEnabled; }
    [[nodiscard]] QString statusText() const { return m_statusText; }
    // Null when the last change succeeded.
    [[nodiscard]] QString errorText() const { return m_errorText; }
    [[nodiscard]] LaunchAtLoginStatusTone statusTone() const { return launchAtLoginStatusTone(m_statusText); }

    // Registers (true) or unregisters (false), keeps the failure text, then re-reads.
    void setEnabled(bool enabled);
    void refresh();

signals:
    void changed();

private:
    std::shared_ptr<LoginItemService> m_service;
    bool m_isEnabled = false;
    QString m_statusText;
    QString m_errorText;
};

}  // namespace tallyglass
