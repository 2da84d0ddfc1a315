#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include "ui/dashboard/DashboardSection.hpp"

class QSettings;
class QSplitter;
class QStackedWidget;

namespace tallyglass {

class DashboardCommands;
class DashboardEnvironment;
class DashboardNavigator;
class DashboardSidebar;
class DashboardToolbar;
class MonitorStore;

// What a page is built with besides its section.
struct DashboardPageContext {
    MonitorStore& store;
    DashboardNavigator& selection;
    DashboardEnvironment& environment;
};
using DashboardPageFactory =
    std::function<QWidget*(const DashboardSection& section, const DashboardPageContext& context, QWidget* parent)>;
// The content of the setup assistant's sheet.
using SetupSheetFactory = std::function<QWidget*(MonitorStore& store, QWidget* parent)>;

inline constexpr QSize dashboardDefaultSize{1180, 860};
inline constexpr QSize dashboardMinimumSize{880, 620};
inline constexpr int sidebarMinimumWidth = 210;
inline constexpr int sidebarIdealWidth = 232;
inline constexpr int sidebarMaximumWidth = 300;

// The dashboard window: sidebar and detail column, the toolbar and the menus,
// the selection kept per window, requests from other views applied, and the
// setup assistant presented when the store asks for it. Closing hides it.
//
// A page once built is kept, out of sight, while another one shows, and the
// sidebar's pages are built ahead, one at a time, while the window is open
// and idle: a switch then only shows a page that is already there. A kept
// page that a change in the store left behind is brought up to date the same
// way, one page at a time once the window is idle, so that it is current
// when shown. A page that comes back is as a new one would be: at its top,
// and one a person clicked or typed in is not kept but built anew.
class DashboardWindow : public QMainWindow {
    Q_OBJECT
public:
    // `storage` keeps the selected section between runs (none: memory only).
    DashboardWindow(MonitorStore& store, DashboardEnvironment& environment, QSettings* storage,
                    QWidget* parent = nullptr);
    ~DashboardWindow() override;
    DashboardWindow(const DashboardWindow&) = delete;
    DashboardWindow& operator=(const DashboardWindow&) = delete;

    // Later pages register here; a section without a page shows its empty state.
    void setPageFactory(DashboardSection::Kind kind, DashboardPageFactory factory);
    void setSetupSheetFactory(SetupSheetFactory factory);

    // Shows or raises the window and brings the application forward.
    void openDashboard();

    [[nodiscard]] DashboardNavigator& navigator() const { return *m_navigator; }
    [[nodiscard]] DashboardSidebar* sidebar() const { return m_sidebar; }
    [[nodiscard]] DashboardToolbar* toolbar() const { return m_toolbar; }
    [[nodiscard]] DashboardCommands& commands() const { return *m_commands; }
    [[nodiscard]] QSplitter* splitter() const { return m_splitter; }
    [[nodiscard]] QWidget* detail() const { return m_detail; }
    // The page built for a route, shown or kept out of sight; none if not built.
    [[nodiscard]] QWidget* builtPage(const std::string& route) const;
    [[nodiscard]] int builtPageCount() const;
    [[nodiscard]] QDialog* setupSheet() const { return m_setupSheet; }
    // The cross-fade from the page before, while it runs.
    [[nodiscard]] QVariantAnimation* pageFade() const { return m_pageFade; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class SwitchTrace;

    void showSection();
    [[nodiscard]] QWidget* buildPage(const DashboardSection& section);
    // Pages of this kind are built anew when next wanted.
    void dropPages(DashboardSection::Kind kind);
    // The sections of the sidebar's rows that a person can reach now.
    [[nodiscard]] std::vector<DashboardSection> sidebarSections() const;
    void scheduleBuildAhead(int delayMilliseconds);
    // Builds the next sidebar page not built yet, or else brings the next
    // kept page that fell behind the store up to date.
    void buildNextAhead();
    // Lays the picture of the page that went over the new one, in its place,
    // and fades it out.
    void crossFade(const QPixmap& outgoing, const QRect& area);
    void endPageFade();
    // The sheet follows the store's flag: it opens while the flag is set and
    // closes only when the store clears it.
    void storeAskedForSetupSheet();
    // At once when the window is on screen, else as soon as it is.
    void presentSetupSheetWhenExposed();
    void presentSetupSheet();
    // Keeps the sheet centred over the window wherever the window goes.
    void centreSetupSheet();

    MonitorStore& m_store;
    DashboardEnvironment& m_environment;
    DashboardNavigator* m_navigator;
    DashboardCommands* m_commands;
    QSplitter* m_splitter;
    DashboardSidebar* m_sidebar;
    DashboardToolbar* m_toolbar;
    QWidget* m_detailColumn;
    QStackedWidget* m_stack;
    QPointer<QWidget> m_detail;
    // By route; the one shown is among them.
    std::map<std::string, QPointer<QWidget>> m_built;
    QTimer m_buildAhead;
    SwitchTrace* m_trace = nullptr;
    QPointer<QVariantAnimation> m_pageFade;
    std::string m_detailRoute;
    QPointer<QDialog> m_setupSheet;
    bool m_setupSheetAwaitsExposure = false;
    std::map<DashboardSection::Kind, DashboardPageFactory> m_pages;
    SetupSheetFactory m_setupSheetFactory;
};

}  // namespace tallyglass
