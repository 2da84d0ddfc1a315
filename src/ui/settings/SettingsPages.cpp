/*
 * Ties settings tabs to the code that builds their pages and wraps the result for the dashboard.
 * The factory from settingsDashboardPages asks a dashboard section for its tab, looks up the page
 * factory for that tab, and puts a SettingsView around it with the store and environment of the
 * dashboard's context. The About page takes another way in: its builder is handed over by the
 * caller and replaces the empty factory that the lookup gives for it.
 */
#include "ui/settings/SettingsPages.hpp"

#include <utility>

#include "ui/dashboard/DashboardSection.hpp"
#include "ui/settings/BudgetsSettingsPage.hpp"
#include "ui/settings/GeneralPage.hpp"
#include "ui/settings/KeepAwakePage.hpp"
#include "ui/settings/KeySections.hpp"
#include "ui/settings/ProvidersPage.hpp"
#include "ui/settings/SettingsView.hpp"
#include "ui/settings/TrackedModelsSettingsPage.hpp"

namespace tallyglass {

SettingsPageFactory settingsPageFactory(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
    case SettingsTab::data:
        return makeGeneralPage;
    case SettingsTab::providers:
        return makeProvidersPage;
    case SettingsTab::keepAwake:
        return makeKeepAwakePage;
    case SettingsTab::models:
        return makeTrackedModelsPage;
    case SettingsTab::budgets:
        return makeBudgetsPage;
    case SettingsTab::about:
        // The shell's own page (settingsDashboardPages).
        return {};
    }
    // Reached only for a value that is no enumerator, since each case above returns.
    return {};
}

ProvidersPageSections providersPageSections()
{
    return ProvidersPageSections{
        .openRouterKey = makeOpenRouterKeySection,
        .openRouterMenuBar = makeMenuBarSection,
        .deepSeekKey = makeDeepSeekKeySection,
    };
}

QString settingsPageTitle(SettingsTab tab)
{
    // The page is titled as its sidebar entry.
    return QString::fromStdString(DashboardSection::settings(tab).title());
}

DashboardPageFactory settingsDashboardPages(std::function<QWidget*(QWidget* parent)> aboutPage)
{
    return [aboutPage = std::move(aboutPage)](const DashboardSection& section, const DashboardPageContext& context,
                                              QWidget* parent) -> QWidget* {
        const std::optional<SettingsTab> tab = section.settingsTab();
        if (!tab) {
            // Null means that the section is not a settings one; nothing was built.
            return nullptr;
        }
        SettingsPageFactory page = settingsPageFactory(*tab);
        // Without a builder for About the factory stays empty, and SettingsView puts a blank
        // widget under the title instead of calling it.
        if (*tab == SettingsTab::about && aboutPage) {
            page = [aboutPage](const SettingsPageContext&, QWidget* pageParent) { return aboutPage(pageParent); };
        }
        return new SettingsView(SettingsPageContext{context.store, context.environment, *tab}, page, parent);
    };
}

}  // namespace tallyglass
