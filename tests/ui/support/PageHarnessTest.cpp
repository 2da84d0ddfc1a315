
#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include <QApplication>

#include "core/model/SpendWindows.hpp"
#include "support/TestTime.hpp"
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

// One account a person can judge from any shot: the listed keys' windows are
// the activity rows plus today's hours, and no figure exceeds the one it is part of.
TEST(PageHarness, RichAccountAgreesWithItself)
{
    const Instant now = test::harnessNow();
    const PersistedMonitorState state = PageHarness::richState(now);
    ASSERT_TRUE(state.profile.isManagementKey);
    ASSERT_FALSE(state.snapshots.empty());
    for (const UsageSnapshot& s : state.snapshots) {
        // A management key runs no completions of its own.
        EXPECT_EQ(s.usageAllTime + s.byokUsageAllTime, 0);
        EXPECT_EQ(s.usageDaily + s.usageWeekly + s.usageMonthly, 0);
        EXPECT_EQ(s.byokUsageDaily + s.byokUsageWeekly + s.byokUsageMonthly, 0);
    }
    const double used = *state.snapshots.front().accountTotalUsage;

    const Instant today = utc::startOfDay(now);
    const auto ymd = std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(today)};
    const Instant monthStart = std::chrono::sys_days{ymd.year() / ymd.month() / 1};
    const auto weekday = std::chrono::weekday{std::chrono::floor<std::chrono::days>(today)}.iso_encoding();
    const Instant weekStart = today - std::chrono::days{weekday - 1};
    double last30 = 0;
    double thisWeek = 0;
    double thisMonth = 0;
    for (const OpenRouterActivityItem& item : state.activityItems) {
        const Instant day = test::at(item.date);
        ASSERT_LT(day, today) << "completed days only";
        const double spent = item.usage + item.byokUsageInference;
        last30 += spent;
        thisWeek += day >= weekStart ? spent : 0;
        thisMonth += day >= monthStart ? spent : 0;
    }

    double daily = 0;
    double weekly = 0;
    double monthly = 0;
    double allTime = 0;
    for (const OpenRouterAPIKey& key : state.apiKeys) {
        const std::string name = key.displayName();
        EXPECT_LE(key.totalUsageDaily(), key.totalUsageWeekly()) << name;
        EXPECT_LE(key.totalUsageWeekly(), key.totalUsageMonthly()) << name;
        EXPECT_LE(key.totalUsageMonthly(), key.totalUsage()) << name;
        if (key.limit && key.limitReset) {
            const double spent = *key.limitReset == "daily"    ? key.usageDaily
                                 : *key.limitReset == "weekly" ? key.usageWeekly
                                                               : key.usageMonthly;
            EXPECT_NEAR(*key.limitRemaining, *key.limit - spent, 0.005) << name;
        } else if (key.limit) {
            EXPECT_NEAR(*key.limitRemaining, *key.limit - key.usage, 0.005) << name;
        }
        daily += key.totalUsageDaily();
        weekly += key.totalUsageWeekly();
        monthly += key.totalUsageMonthly();
        allTime += key.totalUsage();
    }
    EXPECT_GT(daily, 0);
    EXPECT_NEAR(weekly - daily, thisWeek, 0.005);
    EXPECT_NEAR(monthly - daily, thisMonth, 0.005);
    EXPECT_LE(monthly, last30) << "month to date within the last 30 days";
    EXPECT_GE(allTime, last30);
    EXPECT_LE(allTime, used) << "every key together within what the account used";
    EXPECT_LE(used, *state.snapshots.front().totalCredits);
    // Older readings used less.
    for (std::size_t i = 1; i < state.snapshots.size(); ++i) {
        EXPECT_LT(*state.snapshots[i].accountTotalUsage, *state.snapshots[i - 1].accountTotalUsage);
    }

    // Read within the clock's UTC day, so the day's, week's and month's windows all show.
    ASSERT_TRUE(state.apiKeysLastUpdatedAt);
    const SpendWindows windows = SpendWindows::current(
        state.snapshots.front(), true, KeyListTotals::over(state.apiKeys, false), state.apiKeysLastUpdatedAt, now);
    EXPECT_TRUE(windows.isAccountWide);
    ASSERT_TRUE(windows.daily && windows.weekly && windows.monthly);
    EXPECT_NEAR(*windows.monthly, monthly, 0.005);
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
    const auto shots = test::shootPage(
        QStringLiteral("scaffold"), DashboardSection::overview(),
        [](const DashboardSection&, const DashboardPageContext&, QWidget*) -> QWidget* { return nullptr; });
    ASSERT_EQ(shots.size(), 8u);
    EXPECT_EQ(shots.front().name, QStringLiteral("scaffold-880x620-light"));
    EXPECT_EQ(shots.front().image.size(), QSize(880, 620) * 2);
    EXPECT_EQ(shots.back().name, QStringLiteral("scaffold-empty-1180x860-dark"));
}

}  // namespace
}  // namespace tallyglass
