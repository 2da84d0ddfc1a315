#include "ui/dashboard/DashboardPages.hpp"

#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/openrouter/OverviewPage.hpp"
#include "ui/openrouter/PriceWatchPage.hpp"

namespace tallyglass {

void registerDashboardPages(DashboardWindow& window)
{
    // One line per page, in sidebar order, for example:
    //   window.setPageFactory(DashboardSection::Kind::overview, &makeOverviewPage);
    window.setPageFactory(DashboardSection::Kind::overview, &makeOverviewPage);
    // Activity:         DashboardSection::Kind::activity
    // Models:           DashboardSection::Kind::models
    window.setPageFactory(DashboardSection::Kind::pricing, &makePriceWatchPage);
    // API keys:         DashboardSection::Kind::keys
    // Providers:        DashboardSection::Kind::providers
    // Single provider:  DashboardSection::Kind::provider (section.providerKind() says which)
    // The settings pages share one factory with the shell's About page; the
    // shell sets it after this call.
}

}  // namespace tallyglass
