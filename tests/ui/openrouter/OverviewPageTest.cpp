#include "ui/openrouter/OverviewPage.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include "core/services/OpenRouterClient.hpp"
#include "store/MonitorStore.hpp"
#include "support/AwaitTask.hpp"
#include "support/TestTime.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/dashboard/SidebarAccountFooter.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FlowRow.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/BalanceHeroCard.hpp"
#include "ui/openrouter/SpendForecastCard.hpp"
#include "ui/openrouter/TopModelsCard.hpp"
#include "ui/openrouter/UsageMetricGrid.hpp"
#include "ui/panel/GlanceTiles.hpp"
#include "ui/panel/GlanceView.hpp"
#include "ui/providers/ProviderCards.hpp"
#include "ui/providers/ProviderPages.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using Kind = DashboardSection::Kind;
using test::at;

struct Overview {
    explicit Overview(test::PageHarness::Fill fill) : harness(fill), navigator(harness.store(), nullptr)
    {
        navigator.select(DashboardSection::overview());
        page = std::make_unique<OverviewPage>(harness.store(), navigator);
    }
    test::PageHarness harness;
    DashboardNavigator navigator;
    std::unique_ptr<OverviewPage> page;
};

TEST(OverviewPageTest, RichAccountShowsTheOpenRouterBlockAndTheStoreFigures)
{
    Overview overview(test::PageHarness::Fill::rich);
    OverviewPage& page = *overview.page;
    EXPECT_TRUE(page.welcomeCard()->isHidden());
    EXPECT_FALSE(page.openRouterBlock()->isHidden());

    const auto input = OverviewInput::from(overview.harness.store());
    const auto hero = balanceHeroModel(overviewModel(input).hero);
    EXPECT_EQ(page.hero()->balanceView()->text(), hero.balanceText);
    EXPECT_NE(hero.balanceText, QStringLiteral("—"));
    EXPECT_EQ(page.metrics()->tiles()[0]->valueView()->text(),
              usageMetricGridModel(overviewModel(input).metrics).today.value);
    EXPECT_FALSE(page.topModels()->model().rows.empty());
    // The forecast never gets a budget, so no budget marker appears even with one set.
    EXPECT_GT(overview.harness.store().state().budget.monthlyBudget, 0);
    EXPECT_EQ(page.forecast()->model().budget, 0);
}

TEST(OverviewPageTest, NothingMonitoredShowsOnlyTheWelcomeCard)
{
    Overview overview(test::PageHarness::Fill::empty);
    OverviewPage& page = *overview.page;
    EXPECT_FALSE(page.welcomeCard()->isHidden());
    const auto* welcome = page.welcomeCard()->findChild<EmptyStateView*>();
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->messageView()->text(),
              "Choose which providers and models you want to monitor in the tray and Dashboard.");
    EXPECT_TRUE(page.openRouterBlock()->isHidden());
    EXPECT_TRUE(page.providersBlock() == nullptr || page.providersBlock()->isHidden());
    EXPECT_EQ(page.model().lastUpdatedAt, std::nullopt);
    EXPECT_FALSE(page.model().isCached);

    // The setup assistant opens through the store; the selection stays.
    page.setupButton()->click();
    EXPECT_TRUE(overview.harness.store().isSetupSheetPresented());
    EXPECT_EQ(overview.navigator.section(), DashboardSection::overview());
}

// With the account off the page is as fresh as the provider data it shows: a
// provider not read yet and one whose reading failed outright are not
// "updated" now.
TEST(OverviewPageTest, ProvidersAloneAreAsFreshAsTheirData)
{
    Overview overview(test::PageHarness::Fill::rich);
    const Instant now = test::harnessNow();
    PersistedMonitorState state = test::PageHarness::richState();
    state.configuration.openRouterEnabledOverride = false;
    state.configuration.autoDetectProvidersOverride = false;
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex", "claude", "gemini"};
    auto codex = ProviderUsageSnapshot::empty(LLMProviderKind::codex, now - std::chrono::hours{2},
                                              ProviderStatus::active, "CLI", std::nullopt, std::nullopt);
    codex.last30DaysTokens = 1200;
    auto claude = ProviderUsageSnapshot::empty(LLMProviderKind::claude, now, ProviderStatus::error, "Local logs",
                                               std::nullopt, std::nullopt);
    claude.errorMessage = "The logs could not be read.";
    state.providerSnapshots = {codex, claude};  // Gemini is not read yet
    overview.harness.setState(state);
    EXPECT_EQ(overviewModel(OverviewInput::from(overview.harness.store())).lastUpdatedAt, codex.capturedAt);
}

TEST(OverviewPageTest, SeeAllMovesToTheModelsPage)
{
    Overview overview(test::PageHarness::Fill::rich);
    ASSERT_NE(overview.page->topModels()->seeAllButton(), nullptr);
    overview.page->topModels()->seeAllButton()->click();
    EXPECT_EQ(overview.navigator.section(), DashboardSection::plain(Kind::models));
}

TEST(OverviewPageTest, ProviderSectionIsBuiltWithTheSelectionActions)
{
    test::PageHarness harness;
    DashboardNavigator navigator(harness.store(), nullptr);
    std::function<void()> selectProviders;
    std::function<void(LLMProviderKind)> selectProvider;
    std::size_t shown = 0;
    OverviewPage page(harness.store(), navigator,
                      [&](const std::vector<ProviderUsageSnapshot>& snapshots, const MoneyFormatter&,
                          std::function<void()> all, std::function<void(LLMProviderKind)> one) -> QWidget* {
                          shown = snapshots.size();
                          selectProviders = std::move(all);
                          selectProvider = std::move(one);
                          return new QWidget;
                      });
    EXPECT_EQ(shown, harness.store().activeProviderSnapshots().size());
    ASSERT_TRUE(page.providersBlock() != nullptr);
    selectProvider(LLMProviderKind::claude);
    EXPECT_EQ(navigator.section(), DashboardSection::provider(LLMProviderKind::claude));
    selectProviders();
    EXPECT_EQ(navigator.section(), DashboardSection::plain(Kind::providers));
}

TEST(OverviewPageTest, StaleCreditsMarkTheHeroAndTheScaffoldCached)
{
    test::PageHarness harness;
    auto state = test::PageHarness::richState();
    state.snapshots.front().creditsMetadata = CreditsMetadata{test::harnessNow(), true, "timed out"};
    harness.setState(state);
    DashboardNavigator navigator(harness.store(), nullptr);
    const DashboardPageContext context{harness.store(), navigator, harness.environment()};
    std::unique_ptr<QWidget> page(makeOverviewPage(DashboardSection::overview(), context, nullptr));
    auto* scaffold = qobject_cast<DashboardPage*>(page.get());
    ASSERT_NE(scaffold, nullptr);
    EXPECT_TRUE(scaffold->freshnessChip()->text().startsWith(QStringLiteral("Cached")));
    auto* content = page->findChild<OverviewPage*>();
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(content->hero()->cachedPill()->isHidden());

    // A fresh reading clears both.
    state.snapshots.front().creditsMetadata->isStale = false;
    harness.setState(state);
    EXPECT_FALSE(scaffold->freshnessChip()->text().startsWith(QStringLiteral("Cached")));
    EXPECT_TRUE(content->hero()->cachedPill()->isHidden());
}

// With a management key the activity is fetched: a fetch that failed is told
// apart from a key that may not read it.
TEST(OverviewPageTest, AFailedActivityFetchIsToldApartFromNoAccess)
{
    const struct {
        std::string error;
        const char* weekDetail;
        const char* topModels;
        const char* topModelsTitle;
        const char* forecast;
    } cases[] = {
        {OpenRouterClientError::serverError(500).errorDescription(), "Activity could not be loaded",
         "Model activity could not be loaded.", "Model activity unavailable",
         "Forecasts appear once activity can be loaded."},
        // Refused: the week's figure of the key list is known, and says whose it is.
        {OpenRouterClientError::forbidden().errorDescription(), "All keys · UTC week",
         "No model activity returned for recent days.", "No model activity",
         "Forecasts appear once recent activity data is available."},
    };
    for (const auto& c : cases) {
        test::PageHarness harness;
        auto state = test::PageHarness::richState();
        state.activityItems.clear();
        state.activityError = c.error;
        harness.setState(state);
        DashboardNavigator navigator(harness.store(), nullptr);
        OverviewPage page(harness.store(), navigator);
        EXPECT_EQ(page.metrics()->tiles()[1]->detailView()->text(), c.weekDetail) << c.error;
        EXPECT_EQ(page.topModels()->model().emptyMessage, c.topModels) << c.error;
        EXPECT_EQ(page.topModels()->model().emptyTitle, c.topModelsTitle) << c.error;
        EXPECT_FALSE(page.forecast()->model().hasSummary) << c.error;
        EXPECT_EQ(page.forecast()->model().emptyMessage, c.forecast) << c.error;
    }
}

// A management account whose last activity fetch failed with a server error.
TEST(PageGallery, OverviewWhenActivityCouldNotBeLoaded)
{
    test::PageHarness harness;
    auto state = test::PageHarness::richState();
    state.activityItems.clear();
    state.activityError = OpenRouterClientError::serverError(500).errorDescription();
    harness.setState(state);
    DashboardNavigator navigator(harness.store(), nullptr);
    for (const QSize size : {QSize{600, 0}, QSize{900, 0}}) {
        test::shootWidget(
            "overview-content-activity-failed", [&] { return new OverviewPage(harness.store(), navigator); }, size);
    }
}

// The account's activity as fetched on Dec 15, failing since; on Jan 1 the key
// is read afresh.
PersistedMonitorState activityFromDec15ReadOnNewYear()
{
    auto state = test::PageHarness::richState();
    state.activityError = OpenRouterClientError::serverError(500).errorDescription();
    const Instant newYear = at("2027-01-01T00:07:00Z");
    state.snapshots.front().capturedAt = newYear;
    state.snapshots.front().creditsMetadata = CreditsMetadata{newYear, false, std::nullopt};
    state.creditsLastUpdatedAt = newYear;
    return state;
}

bool showsText(const QWidget* widget, const QString& text)
{
    const auto views = widget->findChildren<TextView*>();
    return std::any_of(views.begin(), views.end(), [&](const TextView* view) { return view->text() == text; });
}

// The runway tile's tint and the forecast banner's mark tell of what their
// own texts say, through the store: a long runway is not in the danger colour
// for a budget the tile does not name, and a baseline still building carries
// no seal of approval.
TEST(OverviewPageTest, MarksTellWhatTheirTextsSay)
{
    Overview overview(test::PageHarness::Fill::rich);
    PersistedMonitorState state = test::PageHarness::richState();
    state.budget.monthlyBudget = 0.01;
    // Only the last week's activity: no week before it to compare with.
    std::erase_if(state.activityItems, [](const OpenRouterActivityItem& item) { return item.date < "2026-12-08"; });
    overview.harness.setState(state);
    OverviewPage& page = *overview.page;

    MetricTile* runway = page.metrics()->tiles()[3];
    ASSERT_TRUE(showsText(runway, "Credit runway"));
    ASSERT_TRUE(runway->valueView()->text().endsWith(" days"));
    const auto* chip = runway->findChild<IconChip*>();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->tint(), Brand::teal) << runway->valueView()->text().toStdString();

    const InsightBanner* banner = page.forecast()->banner();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->textView()->text(), "Building a week-over-week baseline from recent activity.");
    EXPECT_EQ(banner->symbolView()->symbol(), "info.circle.fill");
    EXPECT_EQ(banner->color(), SystemColors::secondaryLabel);
}

// Beside a fresh reading, weeks-old activity is named by its days on every card
// that shows it, and gives no pace.
TEST(OverviewPageTest, WeeksOldActivityIsNamedByItsDaysBesideAFreshReading)
{
    Overview overview(test::PageHarness::Fill::rich);
    OverviewPage& page = *overview.page;
    const auto& tiles = page.metrics()->tiles();
    EXPECT_TRUE(showsText(tiles[1], "Last 7 days"));
    EXPECT_TRUE(page.forecast()->model().hasSummary);

    overview.harness.clock.set("2027-01-01T00:07:00Z");
    overview.harness.setState(activityFromDec15ReadOnNewYear());
    EXPECT_TRUE(showsText(tiles[1], "Dec 8 - Dec 14"));
    EXPECT_TRUE(showsText(tiles[2], "Nov 15 - Dec 14"));
    EXPECT_TRUE(showsText(tiles[3], "Monthly budget"));  // no runway
    EXPECT_EQ(page.hero()->model().trendTitle, "Daily spend · Nov 15 - Dec 14");
    EXPECT_EQ(page.topModels()->model().subtitle, "OpenRouter · Share of spend Nov 15 - Dec 14");
    EXPECT_FALSE(page.forecast()->model().hasSummary);
    EXPECT_EQ(page.forecast()->model().emptyMessage, "Forecasts appear once activity can be loaded.");
}

TEST(PageGallery, OverviewWithWeeksOldActivity)
{
    test::PageHarness harness;
    harness.clock.set("2027-01-01T00:07:00Z");
    harness.setState(activityFromDec15ReadOnNewYear());
    DashboardNavigator navigator(harness.store(), nullptr);
    for (const QSize size : {QSize{600, 1500}, QSize{900, 1300}}) {
        test::shootWidget(
            "overview-content-old-activity", [&] { return new OverviewPage(harness.store(), navigator); }, size);
    }
}

TEST(OverviewPageTest, AfterMidnightTheDaysSpendAndItsBudgetBadgeAreGone)
{
    // The account over its daily budget on Dec 15, its list read at 14:28 UTC.
    auto state = test::PageHarness::richState();
    state.configuration.activeAlertRawValues = {"dailyBudget"};
    Overview overview(test::PageHarness::Fill::rich);
    overview.harness.setState(state);
    OverviewPage& page = *overview.page;
    // A changed figure brings a new tile.
    const auto today = [&] { return page.metrics()->tiles()[0]->valueView()->text(); };
    EXPECT_FALSE(page.hero()->alertPill()->isHidden());
    EXPECT_NE(today(), QStringLiteral("—"));

    // Just after midnight, with no new reading: the page redraws at the
    // store's next change, as the day's turn brings one.
    overview.harness.clock.set("2026-12-16T00:00:47Z");
    overview.harness.setState(state);
    EXPECT_TRUE(page.hero()->alertPill()->isHidden());
    EXPECT_EQ(today(), QStringLiteral("—"));
}

TEST(OverviewPageTest, RemovingTheKeyLeavesTheCachedFiguresAsTheyWereRead)
{
    // A management account: its spend is the account's, summed over the key list.
    Overview overview(test::PageHarness::Fill::rich);
    MonitorStore& store = overview.harness.store();
    const auto shown = [&store] {
        const OverviewModel model = overviewModel(OverviewInput::from(store));
        const UsageMetricGridModel grid = usageMetricGridModel(model.metrics);
        QStringList texts;
        for (const auto& [label, value] : balanceHeroModel(model.hero).stats) {
            texts << label + QStringLiteral(" ") + value;
        }
        for (const MetricTileModel& tile : {grid.today, grid.week, grid.month, grid.runway}) {
            texts << tile.title + QStringLiteral(" ") + tile.value + QStringLiteral(" · ") + tile.detail;
        }
        texts << QStringLiteral("vs daily avg %1").arg(grid.todayTrendChange.value_or(-99));
        return texts.join(QStringLiteral("\n")).toStdString();
    };
    const std::string before = shown();
    ASSERT_NE(before.find("All keys · all time"), std::string::npos) << before;
    ASSERT_NE(before.find("All keys · UTC day"), std::string::npos) << before;

    test::await(store.removeAPIKey());

    ASSERT_FALSE(store.state().profile.hasStoredKey);
    EXPECT_EQ(shown(), before);
}

TEST(OverviewPageTest, ClearingTheCacheWithAKeyStoredShowsTheAccountSyncing)
{
    Overview overview(test::PageHarness::Fill::rich);
    MonitorStore& store = overview.harness.store();
    OverviewPage& page = *overview.page;

    EXPECT_EQ(store.clearLocalCache(), std::nullopt);

    EXPECT_EQ(store.connectionState(), MonitorConnectionState::refreshing);
    EXPECT_EQ(page.hero()->freshnessView()->text().toStdString(), "Syncing · Not refreshed yet");
    EXPECT_EQ(page.metrics()->tiles()[1]->detailView()->text().toStdString(), "Syncing");
    EXPECT_EQ(page.topModels()->model().emptyTitle.toStdString(), "Syncing");

    // The account is read again, and the page with it.
    ASSERT_TRUE(test::spinUntil([&store] { return !store.isRefreshing(); }));
    EXPECT_FALSE(store.state().snapshots.empty());
    EXPECT_TRUE(page.hero()->freshnessView()->text().startsWith(QStringLiteral("OpenRouter credits · ")));
    EXPECT_FALSE(page.topModels()->model().rows.empty());
}

// Readings taken while the clock was two weeks ahead (a clock since set back)
// beside the fresh ones: the balance and the tray's tile show the fresh
// reading, and no text dates one in the future.
TEST(OverviewPageTest, AReadingOfAClockThatWasAheadNeverHidesTheFreshOne)
{
    test::PageHarness harness;
    PersistedMonitorState state = test::PageHarness::richState();
    UsageSnapshot ahead = state.snapshots.front();
    ahead.capturedAt = harness.clock.now() + std::chrono::days{14};
    ahead.creditsMetadata = CreditsMetadata{ahead.capturedAt, false, std::nullopt};
    ahead.accountTotalUsage = 500;
    state.snapshots.insert(state.snapshots.begin() + 1, ahead);
    state.creditsLastUpdatedAt = ahead.capturedAt;
    harness.setState(state);
    MonitorStore& store = harness.store();
    DashboardNavigator navigator(store, nullptr);
    OverviewPage page(store, navigator);
    GlanceView panel(store, harness.environment());

    const OverviewModel expected = overviewModel(OverviewInput::from(store));
    ASSERT_TRUE(expected.hero.snapshot);
    EXPECT_EQ(expected.hero.snapshot->capturedAt, state.snapshots.front().capturedAt);
    EXPECT_EQ(page.hero()->balanceView()->text(), QStringLiteral("$137.65"));
    EXPECT_EQ(page.hero()->freshnessView()->text(), QStringLiteral("OpenRouter credits · Updated 2 minutes ago"));
    EXPECT_EQ(panel.tileButtons().front()->look().metric, QStringLiteral("$137.65"));

    // Only readings of the clock that was ahead: shown, but taken at a time
    // past that no text can name, neither in the future nor as now.
    state.snapshots = {ahead};
    harness.setState(state);
    EXPECT_EQ(page.hero()->balanceView()->text(), QStringLiteral("$250.00"));
    EXPECT_EQ(page.hero()->freshnessView()->text(), QStringLiteral("OpenRouter credits · Not refreshed yet"));
    EXPECT_FALSE(panel.statusLineView()->text().contains(QStringLiteral(" · ")))
        << panel.statusLineView()->text().toStdString();
}

void layOut(QWidget& page, QSize size)
{
    for (int pass = 0; pass < 2; ++pass) {
        static_cast<void>(test::render(page, size, ColorScheme::light));
        QApplication::processEvents();
    }
}

TEST(OverviewPageTest, NarrowWidthsStackTheCards)
{
    Overview overview(test::PageHarness::Fill::rich);
    OverviewPage& page = *overview.page;
    layOut(page, {1060, 1800});
    EXPECT_TRUE(page.metrics()->isOneRow());
    EXPECT_EQ(page.forecast()->mapTo(&page, QPoint()).y(), page.topModels()->mapTo(&page, QPoint()).y());

    layOut(page, {640, 2400});
    EXPECT_FALSE(page.metrics()->isOneRow());
    EXPECT_LT(page.forecast()->mapTo(&page, QPoint()).y(), page.topModels()->mapTo(&page, QPoint()).y());
}

// Every card of the page, the balance hero included, keeps the column's outer
// edges; cards stand 20 apart, the metric tiles 16 (their own spacing).
TEST(OverviewPageTest, CardsShareTheirOuterEdgesAndStandTwentyApart)
{
    test::PageHarness harness;
    DashboardNavigator navigator(harness.store(), nullptr);
    OverviewPage page(harness.store(), navigator,
                      [](const std::vector<ProviderUsageSnapshot>&, const MoneyFormatter&, std::function<void()>,
                         std::function<void(LLMProviderKind)>) -> QWidget* { return card(new QWidget, 22, 20); });
    ASSERT_NE(page.providersBlock(), nullptr);
    // What the eye sees of each: a card surface's own card, else the whole widget.
    const auto seen = [&](const QWidget* w) {
        const auto* surface = qobject_cast<const CardSurface*>(w);
        const QRect inside = surface != nullptr ? surface->cardRect().toAlignedRect() : w->rect();
        return inside.translated(w->mapTo(&page, QPoint()));
    };
    for (const QSize size : {QSize{874, 1800}, QSize{1060, 1800}}) {
        layOut(page, size);
        const QRect hero = seen(page.hero());
        const auto& tiles = page.metrics()->tiles();
        const QRect forecast = seen(page.forecast());
        const QRect topModels = seen(page.topModels());
        const QRect providers = seen(page.providersBlock());
        ASSERT_EQ(forecast.top(), topModels.top()) << size.width();  // side by side
        for (const QRect& left : {seen(tiles.front()), forecast, providers}) {
            EXPECT_EQ(left.left(), hero.left()) << size.width();
        }
        for (const QRect& right : {seen(tiles.back()), topModels, providers}) {
            EXPECT_EQ(right.right(), hero.right()) << size.width();
        }
        for (std::size_t i = 1; i < tiles.size(); ++i) {
            EXPECT_EQ(seen(tiles[i]).left() - seen(tiles[i - 1]).right() - 1, 16) << size.width();
        }
        EXPECT_EQ(seen(tiles.front()).top() - hero.bottom() - 1, 20) << size.width();
        EXPECT_EQ(forecast.top() - seen(tiles.front()).bottom() - 1, 20) << size.width();
        EXPECT_EQ(topModels.left() - forecast.right() - 1, 20) << size.width();
        EXPECT_EQ(providers.top() - std::max(forecast.bottom(), topModels.bottom()) - 1, 20) << size.width();
    }
}

// Also proves the harness and the gallery end to end: both stores, both
// sizes, both appearances, at twice the points.
TEST(PageGallery, Overview)
{
    const auto shots = test::shootPage("overview", DashboardSection::overview(), &makeOverviewPage);
    ASSERT_EQ(shots.size(), 8u);
    EXPECT_EQ(shots.front().name, QStringLiteral("overview-880x620-light"));
    EXPECT_EQ(shots.front().image.size(), QSize(880, 620) * 2);
    EXPECT_EQ(shots.back().name, QStringLiteral("overview-empty-1180x860-dark"));
}

void switchOnBeforeTheFirstReading(test::PageHarness& harness)
{
    auto state = test::PageHarness::emptyState();
    state.configuration.openRouterEnabledOverride = true;
    harness.setState(state);
}

// The account switched on before its first reading: dashes, empty tiles and the
// forecast still building.
TEST(PageGallery, OverviewBeforeTheFirstReading)
{
    test::PageHarness harness(test::PageHarness::Fill::empty);
    switchOnBeforeTheFirstReading(harness);
    DashboardNavigator navigator(harness.store(), nullptr);
    OverviewPage page(harness.store(), navigator);
    EXPECT_TRUE(page.welcomeCard()->isHidden());
    EXPECT_EQ(page.hero()->balanceView()->text(), QStringLiteral("—"));
    EXPECT_FALSE(page.forecast()->model().hasSummary);
    test::shootWidget("overview-content-first-reading", [&] { return new OverviewPage(harness.store(), navigator); },
                      {600, 0});
}

TEST(OverviewPageTest, FirstReadingStackedGetsEveryCardsHeightInTheFirstLayout)
{
    test::PageHarness harness(test::PageHarness::Fill::empty);
    switchOnBeforeTheFirstReading(harness);
    DashboardNavigator navigator(harness.store(), nullptr);
    OverviewPage page(harness.store(), navigator);
    page.resize(600, 1500);
    page.show();
    QApplication::processEvents();
    // The hero's pill appears with the reading; the cards below it must not
    // lose the height it gains.
    for (QWidget* card : {static_cast<QWidget*>(page.hero()), static_cast<QWidget*>(page.topModels())}) {
        SCOPED_TRACE(card->objectName().toStdString());
        EXPECT_EQ(card->height(), card->heightForWidth(card->width()));
        for (QWidget* inner = card; inner != &page; inner = inner->parentWidget()) {
            EXPECT_TRUE(inner->parentWidget()->rect().contains(inner->geometry()));
        }
    }
}

// The whole column, below the fold too, at the content widths of both window sizes.
// The active providers fill every row of their grid at any window width: an
// empty cell after the last tile reads as a missing provider.
TEST(OverviewPageTest, ProviderTilesFillTheirRows)
{
    for (const bool withDeepSeek : {true, false}) {
        test::PageHarness harness;
        if (!withDeepSeek) {
            PersistedMonitorState state = test::PageHarness::richState();
            state.configuration.autoDetectProvidersOverride = false;
            state.configuration.enabledProviderRawValuesOverride =
                std::vector<std::string>{"codex", "claude", "gemini"};
            harness.setState(state);
        }
        const std::size_t providers = harness.store().activeProviderSnapshots().size();
        ASSERT_EQ(providers, withDeepSeek ? 4U : 3U);
        for (const int width : {880, 1180, 1300, 1600}) {
            SCOPED_TRACE(std::to_string(providers) + " providers at " + std::to_string(width));
            DashboardWindow window(harness.store(), harness.environment(), nullptr);
            window.setPageFactory(Kind::overview, overviewPageFactory(activeProvidersSectionFactory(harness.store())));
            window.navigator().select(DashboardSection::overview());
            window.resize(width, 860);
            window.show();
            ASSERT_TRUE(test::settlePage(window, DashboardSection::overview()));
            const auto* section = window.findChild<ActiveProvidersOverviewSection*>();
            ASSERT_NE(section, nullptr);
            const auto& tiles = section->tiles();
            ASSERT_EQ(tiles.size(), providers);
            int right = 0;
            for (const ProviderOverviewTile* tile : tiles) {
                right = std::max(right, tile->geometry().right());
            }
            // Every row's last tile reaches the grid's right edge, and each row
            // but the last is as full as the first.
            for (std::size_t i = 0; i < tiles.size(); ++i) {
                const bool endsRow = i + 1 == tiles.size() || tiles[i + 1]->y() != tiles[i]->y();
                if (endsRow) {
                    EXPECT_EQ(tiles[i]->geometry().right(), right) << "tile " << i;
                }
            }
        }
    }
}

// The program speaks English in any region: month names, relative times and
// the short units of counts are English words, while the numbers and the
// order of date parts are the region's, on the running store's pages.
TEST(OverviewPageTest, SpeaksEnglishWithTheRegionsNumbersAndDates)
{
    struct RegionGuard {
        explicit RegionGuard(const char* environment) { Locale::setCurrent(Locale::fromEnvironmentValue(environment)); }
        ~RegionGuard() { Locale::setCurrent(Locale{"en_US"}); }
        RegionGuard(const RegionGuard&) = delete;
        RegionGuard& operator=(const RegionGuard&) = delete;
    };
    const struct {
        const char* environment;
        std::vector<QString> overview;
        std::vector<QString> codex;
    } cases[] = {
        {"de_DE.UTF-8",
         {"OpenRouter credits \u00B7 Updated 2 minutes ago", "projected by 31 December", "2.879 requests", "35,6 days"},
         {"2,9M tok", "Updated 2 min ago", "Last updated 16 Dec 2026, 04:28:00"}},
        {"fr_FR.UTF-8",
         {"OpenRouter credits \u00B7 Updated 2 minutes ago", "projected by 31 December", "2\u202F879 requests",
          "35,6 days"},
         {"2,9M tok", "Updated 2 min ago", "Last updated 16 Dec 2026, 04:28:00"}},
        {"en_GB.UTF-8",
         {"OpenRouter credits \u00B7 Updated 2 minutes ago", "projected by 31 December", "2,879 requests", "35.6 days"},
         {"2.9M tok", "Updated 2 min ago", "Last updated 16 Dec 2026, 04:28:00"}},
        // Month before day, as the region writes dates, and its 24-hour clock.
        {"ja_JP.UTF-8",
         {"OpenRouter credits \u00B7 Updated 2 minutes ago", "projected by December 31", "2,879 requests", "35.6 days"},
         {"2.9M tok", "Updated 2 min. ago", "Last updated Dec 16, 2026, 04:28:00"}},
    };
    const auto textsOf = [](const QWidget& page) {
        QStringList texts;
        for (const TextView* view : page.findChildren<TextView*>()) {
            texts << view->text();
        }
        if (const auto* chip = page.findChild<FreshnessChip*>()) {
            texts << chip->text() << chip->toolTip();
        }
        return texts;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const RegionGuard region{c.environment};
        Overview overview(test::PageHarness::Fill::rich);
        DashboardWindow window(overview.harness.store(), overview.harness.environment(), nullptr);
        const std::unique_ptr<QWidget> codex{makeSingleProviderPage(
            DashboardSection::provider(LLMProviderKind::codex),
            {overview.harness.store(), window.navigator(), overview.harness.environment()}, nullptr)};
        const QStringList overviewTexts = textsOf(*overview.page);
        const QStringList codexTexts = textsOf(*codex);
        for (const QString& sentence : c.overview) {
            EXPECT_TRUE(overviewTexts.contains(sentence)) << sentence.toStdString();
        }
        for (const QString& sentence : c.codex) {
            EXPECT_TRUE(codexTexts.contains(sentence)) << sentence.toStdString();
        }
        // No word of the region's own language: "déc.", "12月", "Mio." and the like.
        for (const QString& text : overviewTexts + codexTexts) {
            const bool english =
                std::none_of(text.begin(), text.end(), [](QChar ch) { return ch.isLetter() && ch.unicode() > 0x7F; });
            EXPECT_TRUE(english) << text.toStdString();
        }
    }
}

// Under de_DE the ring, the caption beside it, the trend badges and the
// provider pages write a percentage and a decimal one way, the region's: on
// the running store's pages, for account credits and for an ordinary key's
// limit.
TEST(OverviewPageTest, OnePercentFormBesideTheRingInTheRegion)
{
    struct RegionGuard {
        RegionGuard() { Locale::setCurrent(Locale::fromEnvironmentValue("de_DE.UTF-8")); }
        ~RegionGuard() { Locale::setCurrent(Locale{"en_US"}); }
        RegionGuard(const RegionGuard&) = delete;
        RegionGuard& operator=(const RegionGuard&) = delete;
    };
    const RegionGuard german;
    Overview overview(test::PageHarness::Fill::rich);
    DashboardWindow window(overview.harness.store(), overview.harness.environment(), nullptr);
    const auto* footer = window.findChild<SidebarAccountFooter*>();
    ASSERT_NE(footer, nullptr);
    const TextView* ring = overview.page->hero()->percentView();
    ASSERT_NE(ring, nullptr);
    const QString percentSign = QStringLiteral("\u00A0%");

    EXPECT_TRUE(ring->text().endsWith(percentSign)) << ring->text().toStdString();
    EXPECT_EQ(footer->captionView()->text(), ring->text() + QStringLiteral(" of credits left"));

    const auto badges = overview.page->findChildren<TrendBadge*>();
    ASSERT_FALSE(badges.empty());
    for (const TrendBadge* badge : badges) {
        EXPECT_TRUE(badge->content().percentText.endsWith(percentSign)) << badge->content().percentText.toStdString();
    }

    // An ordinary key: the share is of its limit, in the ring and beside it.
    PersistedMonitorState ordinary = test::PageHarness::richState(overview.harness.clock.now());
    ordinary.profile.isManagementKey = false;
    UsageSnapshot& latest = ordinary.snapshots.front();
    latest.totalCredits.reset();
    latest.accountTotalUsage.reset();
    latest.keyLimit = 20;
    latest.keyLimitRemaining = 5;
    overview.harness.setState(ordinary);
    QApplication::processEvents();
    EXPECT_EQ(ring->text(), QStringLiteral("25\u00A0%"));
    EXPECT_EQ(footer->captionView()->text(), QStringLiteral("25\u00A0% of key limit left"));

    // The Codex page: its rings and its median turn beside its money.
    const std::unique_ptr<QWidget> codex{makeSingleProviderPage(
        DashboardSection::provider(LLMProviderKind::codex),
        {overview.harness.store(), window.navigator(), overview.harness.environment()}, nullptr)};
    QStringList texts;
    for (const TextView* view : codex->findChildren<TextView*>()) {
        texts << view->text();
    }
    const auto median = std::find(texts.begin(), texts.end(), QStringLiteral("Median turn"));
    ASSERT_NE(median, texts.end());
    ASSERT_NE(median + 1, texts.end());
    EXPECT_TRUE((median + 1)->contains(QLatin1Char(','))) << (median + 1)->toStdString();
    bool sawShare = false;
    for (const QString& text : texts) {
        if (text.contains(QLatin1Char('%'))) {
            EXPECT_TRUE(text.contains(percentSign)) << text.toStdString();
            sawShare = true;
        }
    }
    EXPECT_TRUE(sawShare);
}

TEST(PageGallery, OverviewContent)
{
    for (const auto fill : {test::PageHarness::Fill::rich, test::PageHarness::Fill::empty}) {
        for (const QSize size : {QSize{600, 0}, QSize{900, 0}}) {
            const QString name = fill == test::PageHarness::Fill::rich ? QStringLiteral("overview-content")
                                                                       : QStringLiteral("overview-content-empty");
            test::PageHarness harness(fill);
            DashboardNavigator navigator(harness.store(), nullptr);
            test::shootWidget(
                name, [&] { return new OverviewPage(harness.store(), navigator); }, size);
        }
    }
}

}  // namespace
}  // namespace tallyglass
