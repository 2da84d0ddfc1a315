
#include <set>

#include <gtest/gtest.h>

#include <QApplication>

#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using test::PageHarness;

TEST(PageHarness, RichStoreHoldsEveryKindOfReading)
{
    PageHarness rich;
    const MonitorStore& store = rich.store();
    EXPECT_EQ(store.now(), test::harnessNow());
    EXPECT_EQ(store.connectionState(), MonitorConnectionState::connected);
    ASSERT_TRUE(store.latestSnapshot().has_value());
    ASSERT_TRUE(store.activityUsageSummary().has_value());
    EXPECT_EQ(store.activityUsageSummary()->trend.size(), 30u);
    EXPECT_GT(store.activityUsageSummary()->last30DaysUsage, 0);
    EXPECT_EQ(store.state().apiKeys.size(), 8u);
    std::set<KeyHealthIssueKind> kinds;
    for (const auto& issue : store.keyHealthSummary().issues) {
        kinds.insert(issue.kind);
    }
    EXPECT_EQ(kinds, (std::set<KeyHealthIssueKind>{KeyHealthIssueKind::expired, KeyHealthIssueKind::expiringSoon,
                                                    KeyHealthIssueKind::nearLimit}));
    EXPECT_GE(store.allModelSummaries().size(), 5u);
    EXPECT_EQ(store.recentModelCatalogChanges().size(), 5u);
    EXPECT_EQ(store.trackedModelPricingRows().size(), 4u);
    EXPECT_EQ(store.activeProviderSnapshots().size(), 4u);
    for (const auto& reading : store.activeProviderSnapshots()) {
        EXPECT_EQ(reading.status, ProviderStatus::active) << rawValue(reading.provider);
    }
    EXPECT_FALSE(store.isRefreshing());
}

TEST(PageHarness, EmptyStoreIsAFreshInstall)
{
    PageHarness empty{PageHarness::Fill::empty};
    const MonitorStore& store = empty.store();
    EXPECT_EQ(store.connectionState(), MonitorConnectionState::setupNeeded);
    EXPECT_FALSE(store.latestSnapshot().has_value());
    EXPECT_FALSE(store.activityUsageSummary().has_value());
    EXPECT_TRUE(store.activeProviderSnapshots().empty());
    EXPECT_FALSE(store.isSetupSheetPresented());
}

// The scaffold on both stores: proves the harness and the gallery end to end.
TEST(PageGallery, EmptyScaffold)
{
    const auto shots = test::shootPage(QStringLiteral("scaffold"), DashboardSection::overview(),
                                       [](const DashboardSection&, const DashboardPageContext&, QWidget*) -> QWidget* {
                                           return nullptr;
                                       });
    ASSERT_EQ(shots.size(), 8u);
    EXPECT_EQ(shots.front().name, QStringLiteral("scaffold-880x620-light"));
    EXPECT_EQ(shots.front().image.size(), QSize(880, 620) * 2);
    EXPECT_EQ(shots.back().name, QStringLiteral("scaffold-empty-1180x860-dark"));
}

}  // namespace
}  // namespace tallyglass
