#include "ui/dashboard/DashboardPages.hpp"

#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/openrouter/ActivityPage.hpp"
#include "ui/openrouter/ApiKeysPage.hpp"
#include "ui/openrouter/ModelsPage.hpp"

namespace tallyglass {

void registerDashboardPages([[maybe_unused]] DashboardWindow& window)
{
    // One line per page, in sidebar order, for example:
    //   window.setPageFactory(DashboardSection::Kind::overview, &makeOverviewPage);
    // Overview:         DashboardSection::Kind::overview
    window.setPageFactory(DashboardSection::Kind::activity, &makeActivityPage);
    window.setPageFactory(DashboardSection::Kind::models, &makeModelsPage);
    // Price watch:      DashboardSection::Kind::pricing
    window.setPageFactory(DashboardSection::Kind::keys, &makeApiKeysPage);
    // Providers:        DashboardSection::Kind::providers
    // Single provider:  DashboardSection::Kind::provider (section.providerKind() says which)
    // The settings pages share one factory with the shell's About page; the
    // shell sets it after this call.
}

}  // namespace tallyglass
