#pragma once

#include <optional>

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

    // Brings the rows up to date with the store and the selection: rows whose
    // values changed are redrawn in place; the list is laid out anew only when
    // rows come or go.
    void rebuild();
    // How many times the rows were laid out anew, for tests.
    [[nodiscard]] int layoutCount() const { return m_layoutCount; }

private:
    void layOutRows(const std::vector<SidebarGroup>& groups, const DashboardSection& highlight);
    void updateRows(const std::vector<SidebarGroup>& groups, const DashboardSection& highlight);
    void styleList();
    // Rows as tall as lets every one of them be seen, within limits.
    void fitRowHeights();
    void rowActivated(QListWidgetItem* item);

    MonitorStore& m_store;
    DashboardNavigator& m_navigator;
    QListWidget* m_list;
    SidebarAccountFooter* m_footer;
    std::vector<SidebarGroup> m_groups;
    std::optional<DashboardSection> m_shownHighlight;
    bool m_rebuilding = false;
    int m_layoutCount = 0;
    int m_rowHeight = 0;  // set by fitRowHeights
};

}  // namespace tallyglass
