#pragma once

#include <functional>

#include <QObject>

#include "ui/dashboard/DashboardViewModels.hpp"

class QAction;
class QMenu;

namespace tallyglass {

class DashboardEnvironment;
class DashboardNavigator;
class MonitorStore;

// The application's own menu entries: "Settings…" and the Monitor menu with its
// shortcuts. The section entries reach the dashboard window that has the focus
// through its navigator, and do nothing without one.
class DashboardCommands : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Opens or focuses the dashboard window and brings the application forward.
        std::function<void()> openDashboard;
        // The selection of the focused dashboard window; none when it has no focus.
        std::function<DashboardNavigator*()> focusedSelection;
    };

    DashboardCommands(MonitorStore& store, DashboardEnvironment& environment, Hooks hooks, QObject* parent = nullptr);
    ~DashboardCommands() override;
    DashboardCommands(const DashboardCommands&) = delete;
    DashboardCommands& operator=(const DashboardCommands&) = delete;

    [[nodiscard]] QMenu* applicationMenu() const { return m_applicationMenu; }
    [[nodiscard]] QMenu* monitorMenu() const { return m_monitorMenu; }
    [[nodiscard]] MenuInputs inputs() const;
    // Brings the Monitor menu up to date with the store: entries whose state
    // changed are updated in place; the menu is filled anew only when entries
    // come or go.
    void update();
    // How many times the Monitor menu was filled anew, for tests.
    [[nodiscard]] int monitorMenuFillCount() const { return m_monitorFills; }
    // The action with this text in either menu, for the shell and for tests.
    [[nodiscard]] QAction* action(const QString& text) const;

    void run(const MenuEntry& entry);

private:
    MonitorStore& m_store;
    DashboardEnvironment& m_environment;
    Hooks m_hooks;
    QMenu* m_applicationMenu;
    QMenu* m_monitorMenu;
    std::vector<MenuEntry> m_monitorEntries;
    std::vector<QAction*> m_monitorActions;
    int m_monitorFills = 0;
};

}  // namespace tallyglass
