#include "ui/dashboard/DashboardPages.hpp"

#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/openrouter/ActivityPage.hpp"
#include "ui/openrouter/ApiKeysPage.hpp"
#include "ui/openrouter/ModelsPage.hpp"
#include "ui/providers/LanternixViews.hpp"
#include "ui/providers/ProviderPages.hpp"

namespace tallyglass {

void registerDashboardPages(DashboardWindow& window)
{
    // One line per page, in sidebar order, for example:
    //   window.setPageFactory(DashboardSection::Kind::overview, &makeOverviewPage);
    // Overview:         DashboardSection::Kind::overview
    window.setPageFactory(DashboardSection::Kind::activity, &makeActivityPage);
    window.setPageFactory(DashboardSection::Kind::models, &makeModelsPage);
    // Price watch:      DashboardSection::Kind::pricing
    window.setPageFactory(DashboardSection::Kind::keys, &makeApiKeysPage);
    window.setPageFactory(DashboardSection::Kind::providers, &makeProvidersPage);
    window.setPageFactory(DashboardSection::Kind::provider, &makeSingleProviderPage);
    // Built for the gateway section, which no route or sidebar row reaches yet.
    window.setPageFactory(DashboardSection::Kind::lanternix, &makeLanternixUsagePage);
    // The settings pages share one factory with the shell's About page; the
    // shell sets it after this call.
}

}  // namespace tallyglass
