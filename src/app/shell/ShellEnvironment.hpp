#pragma once

#include <functional>

#include "ui/dashboard/DashboardEnvironment.hpp"

namespace tallyglass {

class AppUpdateButton;
class KeepAwakeController;
class MonitorStore;

// What the shell gives the panel and the dashboard: keep-awake and its
// controls, the update check, a refresh, bringing the application forward.
class ShellEnvironment : public DashboardEnvironment {
    Q_OBJECT

public:
    ShellEnvironment(MonitorStore& store, KeepAwakeController& awake, AppUpdateButton& updateAction,
                     std::function<void()> activate, QObject* parent = nullptr);

    [[nodiscard]] bool keepAwakeIsActive() const override;
    [[nodiscard]] std::optional<QString> keepAwakeCountdownText() const override;
    [[nodiscard]] QWidget* makeKeepAwakeButton(QWidget* parent) override;
    [[nodiscard]] QWidget* makeKeepAwakeControls(QWidget* parent) override;
    [[nodiscard]] QWidget* makeLaunchAtLoginToggle(QWidget* parent) override;
    [[nodiscard]] bool canCheckForUpdates() const override;
    void checkForUpdates() override;
    void refresh() override;
    void activateApplication() override;

private:
    MonitorStore& m_store;
    KeepAwakeController& m_awake;
    AppUpdateButton& m_updateAction;
    std::function<void()> m_activate;
};

}  // namespace tallyglass
