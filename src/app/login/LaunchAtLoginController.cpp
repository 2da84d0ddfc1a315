/*
 * Turns the login item service's status into the switch state and status text that a view shows,
 * and passes the user's changes to the service. A change goes through setEnabled(), which then
 * calls refresh() whether or not the service threw, so the published state comes from the service
 * and not from the request.
 */
#include "app/login/LaunchAtLoginController.hpp"

#include "platform/XdgAutostartLoginItem.hpp"

namespace tallyglass {

QString launchAtLoginStatusText(LoginItemStatus status)
{
    switch (status) {
    case LoginItemStatus::notRegistered:
        return QStringLiteral("Disabled");
    case LoginItemStatus::enabled:
        return QStringLiteral("Enabled");
    case LoginItemStatus::requiresApproval:
        return QStringLiteral("Requires approval in system settings");
    case LoginItemStatus::notFound:
        return QStringLiteral("Program not found");
    case LoginItemStatus::unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

LaunchAtLoginStatusTone launchAtLoginStatusTone(const QString& statusText)
{
    if (statusText == QStringLiteral("Enabled")) {
        return LaunchAtLoginStatusTone::accent;
    }
    // Matches on the wording from launchAtLoginStatusText(): "Requires approval in system
    // settings" gives warning. Rewording that text, or the "Enabled" above, changes the tone and
    // so the colour.
    if (statusText.contains(QStringLiteral("approval"))) {
        return LaunchAtLoginStatusTone::warning;
    }
    return LaunchAtLoginStatusTone::secondary;
}

LaunchAtLoginController::LaunchAtLoginController(QObject* parent)
    : LaunchAtLoginController(std::make_shared<XdgAutostartLoginItem>(XdgAutostartLoginItem::forThisProgram()), parent)
{
}

LaunchAtLoginController::LaunchAtLoginController(std::shared_ptr<LoginItemService> service, QObject* parent)
    : QObject(parent), m_service(std::move(service))
{
    const auto status = m_service->status();
    // Only `enabled` turns the switch on; requiresApproval shows as off, with the status text
    // giving the reason.
    m_isEnabled = status == LoginItemStatus::enabled;
    m_statusText = launchAtLoginStatusText(status);
}

void LaunchAtLoginController::setEnabled(bool enabled)
{
    try {
        if (enabled) {
            m_service->registerItem();
        } else {
            m_service->unregisterItem();
        }
        // Reached only when the service call did not throw, so a success clears the text of an
        // earlier failure.
        m_errorText = QString();
    } catch (const std::exception& error) {
        m_errorText = QString::fromStdString(userText(error));
    }
    // Runs after a failure too, and leaves m_errorText alone, so the one changed() signal delivers
    // the failure text together with the status just read.
    refresh();
}

void LaunchAtLoginController::refresh()
{
    const auto status = m_service->status();
    m_isEnabled = status == LoginItemStatus::enabled;
    m_statusText = launchAtLoginStatusText(status);
    // Always published: a switch flipped by the user must snap back to the real state.
    emit changed();
}

}  // namespace tallyglass
