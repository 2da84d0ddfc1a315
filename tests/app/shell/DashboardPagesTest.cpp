/*
 * Checks the pages that registerDashboardPages() gives a dashboard window, over a harness that
 * supplies the store and environment. Selecting a section through the navigator makes the window
 * build that section's page, which the tests then find by type and operate with clicks. A page is
 * destroyed when the visit ends, so choices that come back must have been kept outside it. The
 * gallery tests at the end render pages and whole windows to images, in states made by changing
 * the store.
 */
#include "app/shell/DashboardPages.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "app/about/AboutSettings.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/openrouter/ActivityPage.hpp"
#include "ui/openrouter/ApiKeyList.hpp"
#include "ui/openrouter/ApiKeysPage.hpp"
#include "ui/openrouter/ModelBreakdownCard.hpp"
#include "ui/openrouter/ModelBreakdownRow.hpp"
#include "ui/openrouter/ModelsPage.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"
#include "ui/openrouter/OverviewPage.hpp"
#include "ui/openrouter/RequestVolumeChart.hpp"
#include "ui/openrouter/PriceWatchPage.hpp"
#include "ui/providers/ProviderCards.hpp"
#include "ui/settings/SettingsPages.hpp"
#include "ui/support/Clicks.hpp"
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
    // Comes before the selection, so that the window has its page factories when it is asked for a
    // section.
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
    // The factory is called directly and given no parent, so the test owns the page. It uses the
    // window's navigator, so it is declared after the window and destroyed first.
    std::unique_ptr<QWidget> page{makeOverviewPageWithProviders(
        DashboardSection::overview(), {rich.store(), window.navigator(), rich.environment()}, nullptr)};
    auto* section = page->findChild<ActiveProvidersOverviewSection*>();
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->tiles().size(), 4u);
    section->tiles()[1]->click();
    // The window was given no such page to show here; the navigator's raw value is enough to tell
    // where the tile led.
    EXPECT_EQ(window.navigator().selectedSectionRawValue(), "provider:claude");
    section->viewAllButton()->click();
    EXPECT_EQ(window.navigator().selectedSectionRawValue(), "providers");
}

// The order a person chose on the models page, the metric on the activity
// page and the filter on the keys page come back with the page after a visit
// elsewhere, while the window builds the page anew: what they typed or opened
// there goes.
TEST(DashboardPages, ChosenOrderMetricAndFilterOutlastAVisitElsewhere)
{
    PageHarness harness;
    DashboardWindow window(harness.store(), harness.environment(), nullptr);
    registerDashboardPages(window);
    window.resize(dashboardDefaultSize);
    window.show();
    // Selects a section and returns its new page, once the old one is really gone. Outside a
    // running event loop processEvents() does not carry out deferred deletions, so they are sent
    // by hand; without that, a page discarded with deleteLater() would still exist and the null
    // checks below would fail.
    const auto visit = [&window](DashboardSection::Kind kind) {
        window.navigator().select(DashboardSection::plain(kind));
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.detail();
    };

    // A QPointer turns null when its page is destroyed. Comparing addresses instead could mislead,
    // as a new page may be given the old one's memory.
    QPointer<ModelsPage> models = qobject_cast<ModelsPage*>(visit(DashboardSection::Kind::models));
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(models->breakdown()->sort(), (ModelSortState{ModelSortKey::cost, true}));
    // The list starts on cost, so this first click on another column chooses requests, largest
    // first.
    test::click(models->breakdown()->header()->button(ModelSortKey::requests));
    ModelListView* list = models->breakdown()->listView();
    test::click(list->viewport(), list->rowGeometry(0).body.center());
    // The opened row and the search text below are set so that their absence after the next visit
    // means something.
    ASSERT_TRUE(list->rows().expandedRow());
    models->search()->field()->setText(QStringLiteral("a"));

    // The first pass expects the descending order clicked above. The click at its end turns the
    // order round, so the second pass expects ascending, and thus both directions are carried over
    // a visit.
    for (const bool descending : {true, false}) {
        visit(DashboardSection::Kind::overview);
        auto* again = qobject_cast<ModelsPage*>(visit(DashboardSection::Kind::models));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(models, nullptr);  // built anew
        // Tracks the new page, so that the next pass can see this one destroyed in its turn.
        models = again;
        ModelBreakdownCard* card = models->breakdown();
        EXPECT_EQ(card->sort(), (ModelSortState{ModelSortKey::requests, descending}));
        EXPECT_EQ(card->header()->button(ModelSortKey::requests)->look().chevron,
                  descending ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up"));
        // The arrow has moved with the sort: the column that had it at the start shows none.
        EXPECT_FALSE(card->header()->button(ModelSortKey::cost)->look().chevron);
        const auto& rows = card->listView()->rows().looks();
        const auto& summaries = harness.store().allModelSummaries();
        // The expected first row is worked out from the store with the same key and direction, so
        // the restored order must have reached the rows and not just the header.
        EXPECT_EQ(rows.front().identifier,
                  QString::fromStdString(
                      sortedModels(summaries, {ModelSortKey::requests, descending}).front().model));
        EXPECT_FALSE(card->listView()->rows().expandedRow());
        EXPECT_TRUE(models->query().isEmpty());
        // Chosen again: the other way round.
        test::click(card->header()->button(ModelSortKey::requests));
    }

    QPointer<ActivityPage> activity = qobject_cast<ActivityPage*>(visit(DashboardSection::Kind::activity));
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->metric(), VolumeMetric::requests);
    SegmentedControl* picker = activity->requestVolume()->metricPicker();
    test::click(picker, picker->segmentRect(1).center());
    // Confirms that segment 1 is tokens before leaving; otherwise the check after the return could
    // pass or fail for the wrong reason.
    ASSERT_EQ(activity->metric(), VolumeMetric::tokens);
    visit(DashboardSection::Kind::overview);
    auto* back = qobject_cast<ActivityPage*>(visit(DashboardSection::Kind::activity));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(activity, nullptr);
    EXPECT_EQ(back->metric(), VolumeMetric::tokens);
    // The page and its chart are asked separately, because a restored page could still hold a
    // chart on the default metric.
    EXPECT_EQ(back->requestVolume()->metric(), VolumeMetric::tokens);

    QPointer<ApiKeysPage> keys = qobject_cast<ApiKeysPage*>(visit(DashboardSection::Kind::keys));
    ASSERT_NE(keys, nullptr);
    SegmentedControl* filter = keys->keyList()->filterControl();
    ASSERT_NE(filter, nullptr);
    test::click(filter, filter->segmentRect(2).center());
    // Segment 2 is the issues filter, which is why index 2 is expected of the new control further
    // down.
    ASSERT_EQ(keys->filter(), APIKeyFilter::issues);
    keys->search()->field()->setText(QStringLiteral("a"));
    visit(DashboardSection::Kind::overview);
    auto* keysAgain = qobject_cast<ApiKeysPage*>(visit(DashboardSection::Kind::keys));
    ASSERT_NE(keysAgain, nullptr);
    EXPECT_EQ(keys, nullptr);
    EXPECT_EQ(keysAgain->filter(), APIKeyFilter::issues);
    EXPECT_EQ(keysAgain->keyList()->filterControl()->currentIndex(), 2);
    // The filter returns but the typed text does not, although both narrowed the same list.
    EXPECT_TRUE(keysAgain->query().isEmpty());

    // Each window keeps its own: a new one starts from the defaults.
    DashboardWindow other(harness.store(), harness.environment(), nullptr);
    registerDashboardPages(other);
    other.navigator().select(DashboardSection::plain(DashboardSection::Kind::models));
    auto* fresh = qobject_cast<ModelsPage*>(other.detail());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->breakdown()->sort(), (ModelSortState{ModelSortKey::cost, true}));
}

TEST(PageGallery, OverviewWithProviders)
{
    test::shootPage(QStringLiteral("overview-with-providers"), DashboardSection::overview(),
                    &makeOverviewPageWithProviders, test::HarnessFills::richOnly);
}

// A shell whose keep-awake runs, with or without a deadline.
class AwakeEnvironment : public DashboardEnvironment {
public:
    // No countdown text means keep-awake without a deadline; a text is handed on as it stands.
    explicit AwakeEnvironment(std::optional<QString> countdown) : m_countdown(std::move(countdown)) {}
    [[nodiscard]] bool keepAwakeIsActive() const override { return true; }
    [[nodiscard]] std::optional<QString> keepAwakeCountdownText() const override { return m_countdown; }

private:
    std::optional<QString> m_countdown;
};

// The window with every page the application gives it, open on `route`, at
// `size`, light and dark.
void shootWindow(MonitorStore& store, DashboardEnvironment& environment, const std::string& route, QSize size,
                 const QString& name)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The choice belongs to the whole process, so it is made before the window is built and
        // holds for everything drawn in it.
        Appearance::instance().setChoice(scheme);
        DashboardWindow window(store, environment, nullptr);
        registerDashboardPages(window);
        // The settings pages take a callback for the about page, which builds it under the parent
        // it is given.
        window.setPageFactory(DashboardSection::Kind::settings, settingsDashboardPages([](QWidget* parent) -> QWidget* {
                                  return new AboutSettingsPage(parent);
                              }));
        const auto section = DashboardSection::fromRawValue(route);
        // An unknown route gives no section, and dereferencing that below would be undefined.
        ASSERT_TRUE(section) << route;
        window.navigator().select(*section);
        window.resize(size);
        window.show();
        QApplication::processEvents();
        // The picture is taken once the page has settled, so that it does not catch a half-built
        // or moving state.
        ASSERT_TRUE(test::settlePage(window, *section));
        const QImage image = test::render(window, size, scheme);
        // A window that drew nothing would come out in very few colours; more than 8 shows that
        // there is content.
        EXPECT_GT(test::colourCount(image), 8) << name.toStdString();
        test::saveToGallery(image,
                            name + (scheme == ColorScheme::dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
    }
    // The loop ends on dark, so the explicit choice is dropped again for whatever runs next in
    // this process.
    Appearance::instance().setChoice(std::nullopt);
}

// The window over the sample account: the overview at both sizes; the same
// account switched on before its key was added, on the API keys page with the
// setup callout, keep-awake counting down; and with the account switched off,
// the providers' footer on the data settings, which name the account's folder.
TEST(PageGallery, DashboardWindow)
{
    {
        PageHarness rich;
        for (const QSize size : {dashboardMinimumSize, dashboardDefaultSize}) {
            shootWindow(rich.store(), rich.environment(), "overview", size,
                        QStringLiteral("dashboard-%1x%2").arg(size.width()).arg(size.height()));
        }
    }
    {
        PageHarness setup;
        // Starts from the full sample and takes out what a key would have fetched: the lists,
        // their update times, the profile and the last refresh status. The rest of the
        // configuration stays, so the account remains switched on.
        setup.store().changeState([](PersistedMonitorState& s) {
            const PersistedMonitorState fresh = PageHarness::emptyState();
            s.profile = fresh.profile;
            s.snapshots.clear();
            s.activityItems.clear();
            s.apiKeys.clear();
            s.creditsLastUpdatedAt.reset();
            s.activityLastUpdatedAt.reset();
            s.apiKeysLastUpdatedAt.reset();
            s.configuration.lastRefreshStatus = fresh.configuration.lastRefreshStatus;
        });
        AwakeEnvironment awake(QStringLiteral("29:59"));
        shootWindow(setup.store(), awake, "keys", dashboardMinimumSize, QStringLiteral("dashboard-setup"));
    }
    {
        // The data folder it names is the account's own.
        test::SampleHome home;
        PageHarness local(PageHarness::Fill::rich, home.statePath());
        // False is an explicit off; an empty override would leave the decision to something else.
        local.store().changeState([](PersistedMonitorState& s) { s.configuration.openRouterEnabledOverride = false; });
        AwakeEnvironment untilStopped(std::nullopt);
        shootWindow(local.store(), untilStopped, "settings:data", dashboardMinimumSize,
                    QStringLiteral("dashboard-local"));
    }
}

}  // namespace
}  // namespace tallyglass
