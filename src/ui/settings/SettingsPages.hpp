#pragma once

#include <functional>

#include <QString>

#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/dashboard/SettingsTab.hpp"

class QWidget;

namespace tallyglass {

class DashboardEnvironment;
class DashboardNavigator;
class MonitorStore;
class SettingsSection;

// What a settings page is built with.
struct SettingsPageContext {
    MonitorStore& store;
    DashboardEnvironment& environment;
    SettingsTab tab;
};

// Builds the content of one settings tab under the page title: a SettingsForm
// for the form pages. The page is built afresh for every visit, so whatever it
// keeps of its own (a typed key, a message) starts again each time.
using SettingsPageFactory = std::function<QWidget*(const SettingsPageContext& context, QWidget* parent)>;
// Builds one section of a page that lives in a file of its own.
using SettingsSectionFactory = std::function<SettingsSection*(const SettingsPageContext& context, QWidget* parent)>;

// The sections of the Providers page between the local tools and the gateway,
// each built by its own file; an empty factory leaves its section out.
struct ProvidersPageSections {
    SettingsSectionFactory openRouterKey;
    // Shown only while the OpenRouter switch is on; the page shows and hides it.
    SettingsSectionFactory openRouterMenuBar;
    SettingsSectionFactory deepSeekKey;
};

// The one place where each tab's page and the Providers page's key sections
// are registered. An empty factory means the tab has no page yet.
[[nodiscard]] SettingsPageFactory settingsPageFactory(SettingsTab tab);
[[nodiscard]] ProvidersPageSections providersPageSections();

// The title above a tab's page; the data tab is the General page.
[[nodiscard]] QString settingsPageTitle(SettingsTab tab);

// What the dashboard builds for a settings section: the page frame with the
// tab's page. `aboutPage` builds the About page, which the application shell owns.
[[nodiscard]] DashboardPageFactory settingsDashboardPages(std::function<QWidget*(QWidget* parent)> aboutPage);

}  // namespace tallyglass
