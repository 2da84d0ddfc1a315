#include "app/shell/DashboardPages.hpp"

#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/openrouter/ActivityPage.hpp"
#include "ui/openrouter/ApiKeysPage.hpp"
#include "ui/openrouter/ModelsPage.hpp"
#include "ui/openrouter/OverviewPage.hpp"
#include "ui/openrouter/PriceWatchPage.hpp"
#include "ui/providers/LanternixViews.hpp"
#include "ui/providers/ProviderPages.hpp"

namespace tallyglass {

void registerDashboardPages(DashboardWindow& window)
{
    // One line per page, in sidebar order, for example:
    //   window.setPageFactory(DashboardSection::Kind::overview, &makeOverviewPage);
    window.setPageFactory(DashboardSection::Kind::overview, &makeOverviewPageWithProviders);
    window.setPageFactory(DashboardSection::Kind::activity, activityPageFactory());
    window.setPageFactory(DashboardSection::Kind::models, modelsPageFactory());
    window.setPageFactory(DashboardSection::Kind::pricing, &makePriceWatchPage);
    window.setPageFactory(DashboardSection::Kind::keys, apiKeysPageFactory());
    window.setPageFactory(DashboardSection::Kind::providers, &makeProvidersPage);
    window.setPageFactory(DashboardSection::Kind::provider, &makeSingleProviderPage);
    // Built for the gateway section, which no route or sidebar row reaches yet.
    window.setPageFactory(DashboardSection::Kind::lanternix, &makeLanternixUsagePage);
    // The settings pages share one factory with the shell's About page; the
    // shell sets it after this call.
}

QWidget* makeOverviewPageWithProviders(const DashboardSection& section, const DashboardPageContext& context,
                                       QWidget* parent)
{
    return overviewPageFactory(activeProvidersSectionFactory(context.store))(section, context, parent);
}

}  // namespace tallyglass
