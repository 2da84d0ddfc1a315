/*
 * Adapts the shell's objects to the interface that the dashboard environment defines. Queries read
 * the keep-awake controller and the update action at the time of the call, and commands go on to
 * the action, the store or the callback. The constructor relays change signals, so a listener
 * knows when to ask again. The store, controller and action are held by reference and must outlive
 * this object.
 */
#include "app/shell/ShellEnvironment.hpp"

#include "app/keepawake/AwakeControlsView.hpp"
#include "app/keepawake/KeepAwakeController.hpp"
#include "app/login/LaunchAtLoginToggle.hpp"
#include "app/updates/AppUpdateButton.hpp"
#include "store/MonitorStore.hpp"

namespace tallyglass {

ShellEnvironment::ShellEnvironment(MonitorStore& store, KeepAwakeController& awake, AppUpdateButton& updateAction,
                                   std::function<void()> activate, QObject* parent)
    : DashboardEnvironment(parent),
      m_store(store),
      m_awake(awake),
      m_updateAction(updateAction),
      m_activate(std::move(activate))
{
    // Both signals feed one, so a listener cannot tell a change of state from a change of
    // countdown text.
    connect(&awake, &KeepAwakeController::isActiveChanged, this, &DashboardEnvironment::keepAwakeChanged);
    connect(&awake, &KeepAwakeController::countdownTextChanged, this, &DashboardEnvironment::keepAwakeChanged);
    connect(&updateAction, &QAction::enabledChanged, this, &DashboardEnvironment::updatesChanged);
}

bool ShellEnvironment::keepAwakeIsActive() const
{
    return m_awake.isActive();
}

std::optional<QString> ShellEnvironment::keepAwakeCountdownText() const
{
    const QString text = m_awake.countdownText();
    // The controller's empty text becomes nullopt, so callers test for a value rather than for an
    // empty string.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

QWidget* ShellEnvironment::makeKeepAwakeButton(QWidget* parent)
{
    return new AwakeToolbarButtonView(m_awake, parent);
}

QWidget* ShellEnvironment::makeKeepAwakeControls(QWidget* parent)
{
    return new AwakeControlsView(m_awake, true, parent);
}

QWidget* ShellEnvironment::makeLaunchAtLoginToggle(QWidget* parent)
{
    return new LaunchAtLoginToggle(parent);
}

bool ShellEnvironment::canCheckForUpdates() const
{
    return m_updateAction.isEnabled();
}

void ShellEnvironment::checkForUpdates()
{
    m_updateAction.trigger();
}

void ShellEnvironment::refresh()
{
    m_store.refresh();
}

void ShellEnvironment::activateApplication()
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (m_activate) {
        m_activate();
    }
}

}  // namespace tallyglass
