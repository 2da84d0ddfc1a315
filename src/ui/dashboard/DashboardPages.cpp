#include "ui/dashboard/DashboardPages.hpp"

#include "ui/dashboard/DashboardWindow.hpp"

namespace tallyglass {

void registerDashboardPages([[maybe_unused]] DashboardWindow& window)
{
    // One line per page, in sidebar order, for example:
    //   window.setPageFactory(DashboardSection::Kind::overview, &makeOverviewPage);
    // Overview:         DashboardSection::Kind::overview
    // Activity:         DashboardSection::Kind::activity
    // Models:           DashboardSection::Kind::models
    // Price watch:      DashboardSection::Kind::pricing
    // API keys:         DashboardSection::Kind::keys
    // Providers:        DashboardSection::Kind::providers
    // Single provider:  DashboardSection::Kind::provider (section.providerKind() says which)
    // The settings pages share one factory with the shell's About page; the
    // shell sets it after this call.
}

}  // namespace tallyglass
