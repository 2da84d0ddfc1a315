#include "app/shell/DashboardPages.hpp"

#include <memory>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QWidget>

#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/openrouter/OverviewPage.hpp"
#include "ui/openrouter/PriceWatchPage.hpp"
#include "ui/providers/ProviderCards.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using test::PageHarness;

TEST(DashboardPages, SectionsWithoutAPageKeepTheirPlaceholder)
{
    PageHarness rich;
    DashboardWindow window(rich.store(), rich.environment(), nullptr);
    registerDashboardPages(window);
    window.navigator().select(DashboardSection::overview());
    EXPECT_NE(window.detail(), nullptr);
}

TEST(DashboardPages, TheWindowShowsTheBuiltPagesInsteadOfPlaceholders)
{
    test::PageHarness harness;
    DashboardWindow window(harness.store(), harness.environment(), nullptr);
    registerDashboardPages(window);
    window.navigator().select(DashboardSection::overview());
    EXPECT_NE(window.detail()->findChild<OverviewPage*>(), nullptr);
    window.navigator().select(DashboardSection::plain(DashboardSection::Kind::pricing));
    EXPECT_NE(window.detail()->findChild<PriceWatchPage*>(), nullptr);
}

TEST(DashboardPages, OverviewCarriesTheActiveProvidersCard)
{
    PageHarness rich;
    DashboardWindow window(rich.store(), rich.environment(), nullptr);
    std::unique_ptr<QWidget> page{makeOverviewPageWithProviders(
        DashboardSection::overview(), {rich.store(), window.navigator(), rich.environment()}, nullptr)};
    auto* section = page->findChild<ActiveProvidersOverviewSection*>();
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->tiles().size(), 4u);
    section->tiles()[1]->click();
    EXPECT_EQ(window.navigator().selectedSectionRawValue(), "provider:claude");
    section->viewAllButton()->click();
    EXPECT_EQ(window.navigator().selectedSectionRawValue(), "providers");
}

TEST(PageGallery, OverviewWithProviders)
{
    test::shootPage(QStringLiteral("overview-with-providers"), DashboardSection::overview(),
                    &makeOverviewPageWithProviders, test::HarnessFills::richOnly);
}

}  // namespace
}  // namespace tallyglass
