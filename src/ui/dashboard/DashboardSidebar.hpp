#pragma once

#include <QWidget>

#include "ui/dashboard/DashboardViewModels.hpp"

class QListWidget;
class QListWidgetItem;

namespace tallyglass {

class DashboardEnvironment;
class DashboardNavigator;
class MonitorStore;
class SidebarAccountFooter;

// The left column of the dashboard: the brand header, every page as a row in
// groups, count badges, and the account footer. Picking a row moves the window's
// selection; nothing else is written.
class DashboardSidebar : public QWidget {
    Q_OBJECT
public:
    DashboardSidebar(MonitorStore& store, DashboardNavigator& navigator, DashboardEnvironment& environment,
                     QWidget* parent = nullptr);

    [[nodiscard]] QListWidget* list() const { return m_list; }
    [[nodiscard]] SidebarAccountFooter* footer() const { return m_footer; }
    [[nodiscard]] const std::vector<SidebarGroup>& groups() const { return m_groups; }

    // Rebuilds the rows from the store.
    void rebuild();

private:
    void showSelection();
    void rowActivated(QListWidgetItem* item);

    MonitorStore& m_store;
    DashboardNavigator& m_navigator;
    QListWidget* m_list;
    SidebarAccountFooter* m_footer;
    std::vector<SidebarGroup> m_groups;
    bool m_rebuilding = false;
};

}  // namespace tallyglass
