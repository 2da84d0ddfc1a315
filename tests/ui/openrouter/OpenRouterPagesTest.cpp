// The models, API keys and activity pages on a real store: what the widgets
// show follows the builders, the view choices act, and every page is shot for
// the gallery.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QWindow>

#include <gtest/gtest.h>

#include "core/model/ActivityRowsKept.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "store/MonitorStore.hpp"
#include "store/StateFile.hpp"
#include "support/AwaitTask.hpp"
#include "ui/support/Clicks.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"
#include "ui/charts/ChartHover.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/dashboard/DashboardToolbar.hpp"
#include "ui/charts/ChartMarks.hpp"
#include "ui/charts/DayChart.hpp"
#include "ui/charts/DonutChart.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/MiddleElidedText.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/ActivityPage.hpp"
#include "ui/openrouter/ApiKeyList.hpp"
#include "ui/openrouter/ApiKeysPage.hpp"
#include "ui/settings/GeneralPageModel.hpp"
#include "ui/openrouter/ByokUsageCard.hpp"
#include "ui/openrouter/CreditBurnDownCard.hpp"
#include "ui/openrouter/KeyHealthCard.hpp"
#include "ui/openrouter/ModelBreakdownCard.hpp"
#include "ui/openrouter/ModelBreakdownRow.hpp"
#include "ui/openrouter/ModelsPage.hpp"
#include "ui/openrouter/OpenRouterPagePieces.hpp"
#include "ui/openrouter/OverviewModel.hpp"
#include "ui/openrouter/RequestVolumeChart.hpp"
#include "ui/openrouter/SpendTrendChart.hpp"

namespace tallyglass {
namespace {

using test::click;

using test::PageHarness;
using test::SampleHome;

void clickSegment(SegmentedControl* control, int index)
{
    click(control, control->segmentRect(index).center());
}

// ---- API keys

MoneyFormatter usdFormatter()
{
    return MoneyFormatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
}

// A key list card as the page builds it.
std::unique_ptr<ApiKeyList> keyListCard(const ApiKeyListInput& input, APIKeyFilter filter = APIKeyFilter::all)
{
    auto list = std::make_unique<ApiKeyList>(std::function<void(APIKeyFilter)>{});
    list->setInput(input, filter);
    return list;
}

// The state's first key a thousand times over, "Key 0" spending the most.
void keepAThousandKeys(PersistedMonitorState& state)
{
    const OpenRouterAPIKey model = state.apiKeys.front();
    state.apiKeys.clear();
    for (int i = 0; i < 1000; ++i) {
        OpenRouterAPIKey key = model;
        key.hash = "hash-" + std::to_string(i);
        key.name = "Key " + std::to_string(i);
        key.usageMonthly = 2000.0 - i;
        state.apiKeys.push_back(key);
    }
}

TEST(ApiKeysPageView, CardsFollowTheStoreAndTheFilterAndSearchNarrowTheList)
{
    PageHarness harness;
    ApiKeysPage page(harness.store());
    const auto input = ApiKeysPageInput::from(harness.store());
    ASSERT_FALSE(input.keys.empty());

    const auto health = keyHealthLook(input.keyHealth, input.lastRefreshError, input.formatter);
    EXPECT_EQ(page.healthCard()->titleView()->text(), health.title);
    EXPECT_EQ(page.healthCard()->issueRows().size(), health.rows.size());
    EXPECT_EQ(page.keyList()->rowLooks().size(), input.keys.size());

    clickSegment(page.keyList()->filterControl(), 2);
    EXPECT_EQ(page.filter(), APIKeyFilter::issues);
    const auto issues = filteredKeys(apiKeyListInput(input, {}), APIKeyFilter::issues);
    ASSERT_EQ(page.keyList()->rowLooks().size(), issues.size());
    EXPECT_EQ(page.keyList()->countView()->text(),
              keyCountLabel(issues.size(), apiKeyListInput(input, {}), APIKeyFilter::issues));
    EXPECT_EQ(page.keyList()->filterControl()->currentIndex(), 2);

    page.setQuery(QStringLiteral("  no such key  "));
    EXPECT_TRUE(page.keyList()->rowLooks().empty());
    ASSERT_NE(page.keyList()->emptyMessageView(), nullptr);
    EXPECT_EQ(page.keyList()->emptyMessageView()->text(), QStringLiteral("No keys match \u201Cno such key\u201D."));

    // A refresh keeps the filter and the search.
    harness.setState(PageHarness::richState());
    EXPECT_EQ(page.filter(), APIKeyFilter::issues);
    EXPECT_TRUE(page.keyList()->rowLooks().empty());
}

TEST(ApiKeysPageView, CopyKeyNamePutsTheDisplayNameOnTheClipboard)
{
    PageHarness harness;
    ApiKeysPage page(harness.store());
    ASSERT_FALSE(page.keyList()->rowLooks().empty());
    std::unique_ptr<QMenu> menu(page.keyList()->view()->makeContextMenu(0));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Copy Key Name"));
    menu->actions().front()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), page.keyList()->rowLooks().front().name);
}

// Every row's bar has one length, however long its figures, at most 220 and
// leaving each row's figures whole; a row with a pill is as tall as one
// without.
TEST(ApiKeysPageView, RowsShareOneBarLengthAndOneHeight)
{
    PageHarness harness;
    const auto list = keyListCard(apiKeyListInput(ApiKeysPageInput::from(harness.store()), {}));
    const auto& looks = list->rowLooks();
    ASSERT_GE(looks.size(), 3u);
    ASSERT_TRUE(std::ranges::any_of(looks, [](const ApiKeyRowLook& look) { return look.statusText.has_value(); }));
    ASSERT_TRUE(std::ranges::any_of(looks, [](const ApiKeyRowLook& look) { return !look.statusText.has_value(); }));
    const ApiKeyRowDelegate delegate;
    QStyleOptionViewItem option;
    for (const int width : {580, 760, 1000}) {
        const int widest = list->view()->rows().widestBesideBar();
        const int bar = apiKeyBarLength(width, widest);
        EXPECT_LE(bar, 220) << width;
        EXPECT_GE(bar, 60) << width;
        option.rect = QRect(0, 0, width, 10);
        for (int row = 0; row < static_cast<int>(looks.size()); ++row) {
            const auto& look = looks[static_cast<std::size_t>(row)];
            // Each row's figures fit beside the shared bar, within the row's gutters.
            EXPECT_LE(apiKeyRowWidthBesideBar(look) + bar + 16, width) << width << " " << look.name.toStdString();
            EXPECT_EQ(delegate.sizeHint(option, list->view()->rows().index(row)).height(), apiKeyRowHeight());
        }
    }
    // The view is as tall as its rows, so the page scrolls and the list does not.
    EXPECT_EQ(list->view()->height(), static_cast<int>(looks.size()) * apiKeyRowHeight());
}

// A thousand keys are a thousand painted rows, not a thousand widgets; a
// refresh that moves their figures updates them in place, and the keyboard
// moves through them with the row in focus kept in sight.
TEST(ApiKeysPageView, AThousandKeysArePaintedRowsUpdatedInPlace)
{
    PageHarness harness;
    PersistedMonitorState state = PageHarness::richState();
    keepAThousandKeys(state);
    harness.setState(state);
    const auto page = std::make_unique<ApiKeysPage>(harness.store());
    page->resize(880, 620);
    page->show();
    QApplication::processEvents();
    ApiKeyListView* view = page->keyList()->view();
    ASSERT_EQ(page->keyList()->rowLooks().size(), 1000u);
    EXPECT_LT(page->findChildren<QWidget*>().size(), 200);

    int resets = 0;
    int changes = 0;
    QObject::connect(&view->rows(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(&view->rows(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    view->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(view->currentIndex().row(), 0);
    for (int i = 0; i < 40; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(view, &down);
    }
    EXPECT_EQ(view->currentIndex().row(), 40);
    const QRect current = view->visualRect(view->currentIndex());
    const QRect shown(view->viewport()->mapTo(page->viewport(), current.topLeft()), current.size());
    EXPECT_TRUE(page->viewport()->rect().contains(shown)) << shown.y() << " in " << page->viewport()->height();

    state.apiKeys[40].usageDaily += 1;
    harness.setState(state);
    EXPECT_EQ(resets, 0);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(view->currentIndex().row(), 40);
}

// Whether the list's row in focus shows whole in the page's viewport.
bool currentRowInSight(const QAbstractScrollArea& page, const QAbstractItemView& view)
{
    const QRect row = view.visualRect(view.currentIndex());
    const QRect shown(view.viewport()->mapTo(page.viewport(), row.topLeft()), row.size());
    return page.viewport()->rect().contains(shown);
}

// The list keys on the longest lists: Page Down and Page Up move by as much of
// the list as the page shows, not to its ends, and Home and End go to its
// ends; the page follows the row in focus each time.
TEST(RowListKeys, PagesMoveByWhatThePageShowsAndTheEndsScrollToTheirRows)
{
    struct Case {
        const char* list;
        std::function<void(PersistedMonitorState&)> fill;
        std::function<QWidget*(MonitorStore&)> page;
        std::function<QAbstractItemView*(QWidget*)> view;
        int rowHeight;
    };
    const Case cases[] = {
        {"1,000 keys",
         keepAThousandKeys,
         [](MonitorStore& store) -> QWidget* { return new ApiKeysPage(store); },
         [](QWidget* page) -> QAbstractItemView* { return static_cast<ApiKeysPage*>(page)->keyList()->view(); },
         apiKeyRowHeight()},
        {"500 models",
         [](PersistedMonitorState& s) {
             const OpenRouterActivityItem row = s.activityItems.front();
             s.activityItems.clear();
             for (int i = 0; i < 500; ++i) {
                 OpenRouterActivityItem a = row;
                 a.model = "vendor/model-" + std::to_string(i);
                 a.usage = 1000.0 - i;
                 s.activityItems.push_back(a);
             }
         },
         [](MonitorStore& store) -> QWidget* { return new ModelsPage(store); },
         [](QWidget* page) -> QAbstractItemView* { return static_cast<ModelsPage*>(page)->breakdown()->listView(); },
         modelRowHeight(true, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        PageHarness harness;
        PersistedMonitorState state = PageHarness::richState();
        c.fill(state);
        harness.setState(state);
        const std::unique_ptr<QWidget> widget(c.page(harness.store()));
        auto* page = static_cast<QAbstractScrollArea*>(widget.get());
        page->resize(880, 620);
        page->show();
        page->activateWindow();
        QApplication::processEvents();
        QAbstractItemView* view = c.view(widget.get());
        const int last = view->model()->rowCount() - 1;
        ASSERT_GT(last, 100);
        view->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(view->currentIndex().row(), 0);
        const int rowsInAPage = page->viewport()->height() / c.rowHeight;
        const auto pressed = [view](int key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
            QApplication::processEvents();
            return view->currentIndex().row();
        };

        const int onePage = pressed(Qt::Key_PageDown);
        EXPECT_NEAR(onePage, rowsInAPage, 1);
        EXPECT_TRUE(currentRowInSight(*page, *view));
        const int twoPages = pressed(Qt::Key_PageDown);
        EXPECT_NEAR(twoPages - onePage, rowsInAPage, 1);
        EXPECT_TRUE(currentRowInSight(*page, *view));
        EXPECT_NEAR(pressed(Qt::Key_PageUp), onePage, 1);
        EXPECT_TRUE(currentRowInSight(*page, *view));

        EXPECT_EQ(pressed(Qt::Key_End), last);
        EXPECT_TRUE(currentRowInSight(*page, *view));
        EXPECT_NEAR(pressed(Qt::Key_PageUp), last - rowsInAPage, 1);
        EXPECT_TRUE(currentRowInSight(*page, *view));
        EXPECT_EQ(pressed(Qt::Key_Home), 0);
        EXPECT_TRUE(currentRowInSight(*page, *view));
        EXPECT_EQ(pressed(Qt::Key_PageUp), 0);
    }
}

// A store that keeps part of a long key list: the list says how many of the
// account's keys it shows.
TEST(ApiKeysPageView, APartOfALongKeyListSaysHowManyItShows)
{
    PageHarness harness;
    EXPECT_EQ(ApiKeysPage(harness.store()).keyList()->shownNoteView(), nullptr);
    const auto kept = harness.store().state().apiKeys.size();
    harness.store().changeState([](PersistedMonitorState& s) {
        KeyListTotals totals = KeyListTotals::over(s.apiKeys, true);
        totals.keyCount = 100000;
        s.apiKeyTotals = totals;
    });
    ApiKeysPage page(harness.store());
    ASSERT_NE(page.keyList()->shownNoteView(), nullptr);
    EXPECT_TRUE(page.keyList()->shownNoteView()->text().startsWith(
        QStringLiteral("Showing %1 of at least 100,000 keys").arg(kept)));
}

// A 12,000-key account: 1,500 keys expired, 1,500 expiring, 1,500 near their
// limit and spending the most, 1,500 laptop keys and 6,000 server keys.
std::vector<OpenRouterAPIKey> largeAccount(Instant now)
{
    std::vector<OpenRouterAPIKey> keys;
    for (int i = 0; i < 12000; ++i) {
        OpenRouterAPIKey key;
        key.hash = "hash-" + std::to_string(i);
        key.label = "sk-or-v1-" + std::to_string(i);
        key.usageMonthly = 2;
        const char* kind = "Server";
        if (i < 1500) {
            kind = "Expired";
            key.expiresAt = formatInternetDateTime(now - std::chrono::days{3});
        } else if (i < 3000) {
            kind = "Expiring";
            key.expiresAt = formatInternetDateTime(now + std::chrono::days{1 + i % 10});
        } else if (i < 4500) {
            kind = "Busy";
            key.limit = 100;
            key.limitRemaining = 1;
            key.usageMonthly = 100 + i;
        } else if (i < 6000) {
            kind = "Laptop";
        }
        key.name = std::string{kind} + " key #" + std::to_string(i);
        keys.push_back(std::move(key));
    }
    return keys;
}

// The state keeps a thousand of the account's keys: the worst of them, so the
// list shows the expired keys and the verdict is as red as the account's.
TEST(ApiKeysPageView, ALargeAccountListsItsWorstKeysAndTheVerdictFollowsThem)
{
    PageHarness harness;
    MonitorStore& store = harness.store();
    harness.openRouter->keys = largeAccount(store.now());
    test::await(store.refresh());
    ASSERT_EQ(store.state().apiKeys.size(), 1000U);

    ApiKeysPage page(store);
    EXPECT_EQ(page.healthCard()->titleView()->text(), QStringLiteral("4,500 keys need attention"));
    EXPECT_EQ(keyHealthLook(ApiKeysPageInput::from(store)).color, Brand::danger);
    ASSERT_FALSE(page.healthCard()->issueRows().empty());
    EXPECT_TRUE(page.healthCard()->issueRows().front()->accessibleName().endsWith(QStringLiteral(", Expired")));
    const auto& looks = page.keyList()->rowLooks();
    ASSERT_EQ(looks.size(), 1000U);
    EXPECT_TRUE(std::ranges::all_of(
        looks, [](const ApiKeyRowLook& look) { return look.statusText == QStringLiteral("Expired"); }));
}

// The filter and the search look through the thousand keys kept, and say so,
// rather than count them against the account's keys they never saw.
TEST(ApiKeysPageView, SearchingALargeAccountSaysWhatWasSearched)
{
    PageHarness harness;
    MonitorStore& store = harness.store();
    harness.openRouter->keys = largeAccount(store.now());
    test::await(store.refresh());
    ApiKeysPage page(store);
    EXPECT_EQ(page.keyList()->countView()->text(), QStringLiteral("1,000 of 12,000"));

    page.setQuery(QStringLiteral("laptop"));
    EXPECT_EQ(page.keyList()->countView()->text(), QStringLiteral("0 of 1,000 kept"));
    ASSERT_NE(page.keyList()->emptyMessageView(), nullptr);
    EXPECT_EQ(page.keyList()->emptyMessageView()->text(),
              QStringLiteral("No keys match \u201Claptop\u201D among the 1,000 kept."));
    ASSERT_NE(page.keyList()->shownNoteView(), nullptr);
    EXPECT_TRUE(page.keyList()->shownNoteView()->text().startsWith(
        QStringLiteral("Filtering the 1,000 of 12,000 keys Tallyglass keeps")));

    page.setQuery(QStringLiteral("#99"));
    const auto shown = page.keyList()->rowLooks().size();
    ASSERT_GT(shown, 0U);
    EXPECT_EQ(page.keyList()->countView()->text(), QStringLiteral("%1 of 1,000 kept").arg(shown));
}

// A key list cut short, or kept in part by an earlier version that did not
// count the rest's issues: the verdict and its tiles count at least what
// they know, in one size beside each other however narrow the page.
TEST(ApiKeysPageView, AListCutShortCountsAtLeastWhatItKnowsInOneSize)
{
    PageHarness harness;
    MonitorStore& store = harness.store();
    const auto issues = store.keyHealthSummary().issueCount();
    ASSERT_GT(issues, 0);
    const auto valueSizes = [](const ApiKeysPage& page) {
        std::vector<int> sizes;
        for (const TextView* value : page.healthCard()->tileValues()) {
            sizes.push_back(value->fittedFont().pixelSize());
        }
        return sizes;
    };

    store.changeState([](PersistedMonitorState& s) {
        KeyListTotals totals = KeyListTotals::over(s.apiKeys, false);
        totals.keyCount = 12'000;
        s.apiKeyTotals = totals;
    });
    EXPECT_EQ(ApiKeysPage(store).healthCard()->titleView()->text(),
              QStringLiteral("At least %1 keys need attention").arg(issues));

    store.changeState([](PersistedMonitorState& s) {
        KeyListTotals totals = KeyListTotals::over(s.apiKeys, true);
        totals.keyCount = 100'000;
        totals.leftOutIssues = LeftOutKeyIssues{};
        s.apiKeyTotals = totals;
    });
    for (const int width : {460, 560, 1100}) {
        ApiKeysPage page(store);
        page.resize(width, 900);
        page.show();
        QApplication::processEvents();
        const auto& values = page.healthCard()->tileValues();
        ASSERT_EQ(values.size(), 4U);
        EXPECT_EQ(values[0]->text(), QStringLiteral("100,000+"));
        const std::vector<int> sizes = valueSizes(page);
        EXPECT_TRUE(std::ranges::all_of(sizes, [&](int size) { return size == sizes.front(); }))
            << width << ": " << sizes[0] << " " << sizes[1] << " " << sizes[2] << " " << sizes[3];
    }
}

TEST(ApiKeysPageView, EmptyStoreExplainsWhyThereIsNoList)
{
    PageHarness harness{PageHarness::Fill::empty};
    ApiKeysPage page(harness.store());
    EXPECT_EQ(page.healthCard()->titleView()->text(), QStringLiteral("Not checked yet"));
    // No count that no reading gave.
    for (const TextView* value : page.healthCard()->tileValues()) {
        EXPECT_EQ(value->text(), missingValueText);
    }
    EXPECT_EQ(page.keyList()->filterControl(), nullptr);
    ASSERT_NE(page.keyList()->emptyMessageView(), nullptr);
    EXPECT_EQ(page.keyList()->emptyMessageView()->text(),
              keyListEmptyMessage(apiKeyListInput(ApiKeysPageInput::from(harness.store()), {})));
}

// ---- Models

TEST(ModelsPageView, SearchSortExpandAndTrack)
{
    PageHarness harness;
    ModelsPage page(harness.store());
    page.resize(1180, 860);
    page.show();
    QApplication::processEvents();
    ModelBreakdownCard* card = page.breakdown();
    ModelListView* view = card->listView();
    const auto looks = [view] { return view->rows().looks(); };
    const auto& all = harness.store().allModelSummaries();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(static_cast<std::size_t>(view->rows().rowCount()), all.size());
    EXPECT_EQ(card->countView()->text(), QStringLiteral("%1 models").arg(all.size()));

    // Searching narrows the list and the count; the donut keeps the full list.
    const QString needle = QString::fromStdString(all.front().model).toUpper();
    page.setQuery(QStringLiteral(" ") + needle);
    EXPECT_EQ(static_cast<std::size_t>(view->rows().rowCount()), filteredModels(all, needle).size());
    EXPECT_EQ(card->countView()->text(),
              QStringLiteral("%1 of %2").arg(filteredModels(all, needle).size()).arg(all.size()));
    EXPECT_EQ(card->centerCaption()->text(), QStringLiteral("total spend"));
    page.setQuery({});

    // The active column toggles; another column starts descending.
    click(card->header()->button(ModelSortKey::cost));
    EXPECT_EQ(card->sort(), (ModelSortState{ModelSortKey::cost, false}));
    EXPECT_EQ(looks().front().identifier, QString::fromStdString(all.back().model));
    click(card->header()->button(ModelSortKey::tokens));
    EXPECT_EQ(card->sort(), (ModelSortState{ModelSortKey::tokens, true}));
    EXPECT_TRUE(card->header()->button(ModelSortKey::tokens)->look().chevron);
    EXPECT_FALSE(card->header()->button(ModelSortKey::cost)->look().chevron);

    // A click expands one row; a click on another moves the expansion.
    const auto clickRow = [view](int row, QRectF ModelRowGeometry::*part) {
        click(view->viewport(), (view->rowGeometry(row).*part).center());
    };
    clickRow(0, &ModelRowGeometry::body);
    ASSERT_EQ(view->rows().expandedRow(), 0u);
    ASSERT_TRUE(view->rowGeometry(0).stats);
    clickRow(1, &ModelRowGeometry::body);
    EXPECT_EQ(view->rows().expandedRow(), 1u);
    EXPECT_FALSE(view->rowGeometry(0).stats);
    EXPECT_TRUE(view->rowGeometry(1).stats);

    // Tracking an untracked model adds it; its row then shows it tracked.
    const auto tracked = harness.store().state().configuration.trackedModelIDs;
    int untracked = -1;
    for (int row = 0; row < view->rows().rowCount(); ++row) {
        if (looks()[static_cast<std::size_t>(row)].offersTrackMenuEntry) {
            untracked = row;
            break;
        }
    }
    ASSERT_GE(untracked, 0);
    const QString id = looks()[static_cast<std::size_t>(untracked)].identifier;
    int priceRefreshFlags = 0;
    QObject::connect(&harness.store(), &MonitorStore::isRefreshingModelPricesChanged,
                     [&priceRefreshFlags] { ++priceRefreshFlags; });
    clickRow(untracked, &ModelRowGeometry::track);
    const auto& after = harness.store().state().configuration.trackedModelIDs;
    EXPECT_EQ(after.size(), tracked.size() + 1);
    EXPECT_EQ(QString::fromStdString(after.back()), id);
    EXPECT_GE(priceRefreshFlags, 1);  // a new model starts a price refresh
    for (int row = 0; row < view->rows().rowCount(); ++row) {
        if (looks()[static_cast<std::size_t>(row)].identifier == id) {
            EXPECT_FALSE(looks()[static_cast<std::size_t>(row)].trackEnabled);
            std::unique_ptr<QMenu> menu(view->makeContextMenu(row));
            ASSERT_EQ(menu->actions().size(), 1);
            menu->actions().front()->trigger();
            EXPECT_EQ(QApplication::clipboard()->text(), id);
        }
    }
    // Tracking it again in another letter case adds nothing.
    page.trackModel(id.toUpper() + QStringLiteral(" "));
    EXPECT_EQ(harness.store().state().configuration.trackedModelIDs.size(), tracked.size() + 1);
}

TEST(ModelsPageView, PointingAtTheDonutSelectsASlice)
{
    PageHarness harness;
    ModelsPage page(harness.store());
    ModelBreakdownCard* card = page.breakdown();
    ASSERT_NE(card->donut(), nullptr);
    const auto slices = donutSlices(harness.store().allModelSummaries());
    card->setSelectedAngle(sliceMidAngle(slices, 1));
    EXPECT_EQ(card->centerCaption()->text(), shortModelName(slices[1].name));
    EXPECT_EQ(card->donut()->slices()[1].outerRadius, 1.0);
    EXPECT_EQ(card->donut()->slices()[0].outerRadius, 0.94);
    card->setSelectedAngle(std::nullopt);
    EXPECT_EQ(card->centerCaption()->text(), QStringLiteral("total spend"));
}

// The activity of an account that used 2,100 models over the thirty days
// before `now`, one request a day each, the later models spending more:
// more than the state keeps by name.
std::vector<OpenRouterActivityItem> activityOf2100Models(Instant now)
{
    std::vector<OpenRouterActivityItem> rows;
    for (int model = 0; model < 2100; ++model) {
        for (int day = 1; day <= 30; ++day) {
            OpenRouterActivityItem row;
            row.date = formatDay(now - std::chrono::days{day});
            row.model = "vendor/model-" + std::to_string(model);
            row.providerName = "Provider";
            row.endpointID = "e";
            row.usage = 0.01 * (model + 1);
            row.requests = 1;
            row.promptTokens = 10;
            rows.push_back(row);
        }
    }
    return rows;
}

// An account that used more models than the state keeps by name: the ones
// folded into "Other models" still count as models used, after a restart too.
TEST(ModelsPageView, ModelsUsedCountsTheModelsFoldedTogether)
{
    SampleHome home;
    PageHarness harness{PageHarness::Fill::rich, home.statePath()};
    MonitorStore& store = harness.store();
    harness.openRouter->activity = activityOf2100Models(store.now());
    test::await(store.refresh());
    ASSERT_TRUE(std::ranges::any_of(store.allModelSummaries(), &ModelUsageSummary::isFolded));

    const auto shows = [](const QWidget& page, const QString& text) {
        const auto views = page.findChildren<TextView*>();
        return std::ranges::any_of(views, [&](const TextView* view) { return view->text() == text; });
    };
    // One count on each page: "Models used", the list's header, what "Other
    // models" holds beyond the five named slices, and the one provider's row.
    const auto countsAll = [&shows](MonitorStore& shown) {
        const ModelsPage models(shown);
        EXPECT_TRUE(shows(models, QStringLiteral("2,100")));
        ASSERT_NE(models.breakdown()->countView(), nullptr);
        EXPECT_EQ(models.breakdown()->countView()->text(), QStringLiteral("2,100 models"));
        const auto legend = models.findChildren<MiddleElidedText*>();
        EXPECT_TRUE(std::ranges::any_of(
            legend, [](const MiddleElidedText* name) { return name->text() == QStringLiteral("Other models (2,095)"); }));
        const ActivityPage activity(shown);
        EXPECT_TRUE(shows(activity, QStringLiteral("2,100 models")));
    };
    countsAll(store);
    const stateFile::LoadResult saved = stateFile::load(home.statePath());
    ASSERT_EQ(saved.message, std::nullopt);
    PageHarness restarted{PageHarness::Fill::empty};
    restarted.setState(saved.state);
    countsAll(restarted.store());
}

// The same account's list: every model it names, then one row for those
// folded together, last whatever the order, holding their sums and as many
// models as the header counts beyond the named rows; found by its name, with
// nothing to track or copy, and its figures shown when it is opened.
TEST(ModelsPageView, TheListEndsWithTheModelsFoldedTogether)
{
    PageHarness harness;
    MonitorStore& store = harness.store();
    harness.openRouter->activity = activityOf2100Models(store.now());
    test::await(store.refresh());
    ModelsPage page(store);
    page.resize(dashboardDefaultSize);
    page.show();
    QApplication::processEvents();
    ModelBreakdownCard* card = page.breakdown();
    ModelListView* view = card->listView();
    const auto rows = [view] { return view->rows().looks(); };

    const auto& summaries = store.allModelSummaries();
    const auto folded = std::ranges::find_if(summaries, &ModelUsageSummary::isFolded);
    ASSERT_NE(folded, summaries.end());
    const auto named = static_cast<int>(summaries.size()) - 1;
    ASSERT_GT(named, 500);
    ASSERT_LT(named, 2100);
    const std::int64_t foldedModels = 2100 - named;
    // What was folded is what the named rows leave of the account's figures.
    std::int64_t namedRequests = 0;
    for (const ModelUsageSummary& model : summaries) {
        namedRequests += model.isFolded() ? 0 : model.requests;
    }
    EXPECT_EQ(folded->requests, 2100 * 30 - namedRequests);

    ASSERT_EQ(view->rows().rowCount(), named + 1);
    EXPECT_EQ(card->countView()->text(), QStringLiteral("2,100 models"));
    const QString title = QStringLiteral("Other models (%1)").arg(integerText(foldedModels));
    const ModelRowLook last = rows().back();
    EXPECT_EQ(last.identifier, title);
    EXPECT_EQ(last.requests, integerText(folded->requests));
    EXPECT_EQ(last.cost, QString::fromStdString(store.moneyFormatter().string(folded->usage)));

    // Last by every order, and never tracked or copied.
    for (const ModelSortKey key : {ModelSortKey::requests, ModelSortKey::requests, ModelSortKey::tokens}) {
        click(card->header()->button(key));
        EXPECT_EQ(rows().back().identifier, title);
        EXPECT_FALSE(rows().front().isFolded);
    }
    const int otherRow = view->rows().rowCount() - 1;
    const auto tracked = store.state().configuration.trackedModelIDs;
    click(view->viewport(), view->rowGeometry(otherRow).track.center());
    EXPECT_EQ(store.state().configuration.trackedModelIDs, tracked);
    EXPECT_EQ(view->makeContextMenu(otherRow), nullptr);
    // The click on it opened it, as on any row: the group's own figures.
    ASSERT_EQ(view->rows().expandedRow(), static_cast<std::size_t>(otherRow));
    EXPECT_EQ(rows().back().stats, modelRowStats(*folded, store.moneyFormatter()));

    // A search for it finds it alone, and counts the models it holds.
    page.setQuery(QStringLiteral("other"));
    ASSERT_EQ(view->rows().rowCount(), 1);
    EXPECT_EQ(rows().front().identifier, title);
    EXPECT_EQ(card->countView()->text(), QStringLiteral("%1 of 2,100").arg(integerText(foldedModels)));
    // Still open: a refresh or a search keeps the open row, the group's too.
    EXPECT_EQ(view->rows().expandedRow(), 0u);
    page.setQuery(QStringLiteral("model-2099"));
    ASSERT_EQ(view->rows().rowCount(), 1);
    EXPECT_EQ(card->countView()->text(), QStringLiteral("1 of 2,100"));
}

TEST(ModelsPageView, EmptyStoreShowsNoActivity)
{
    PageHarness harness{PageHarness::Fill::empty};
    ModelsPage page(harness.store());
    EXPECT_TRUE(page.breakdown()->overviewCard()->isHidden());
    ASSERT_NE(page.breakdown()->emptyMessageView(), nullptr);
    EXPECT_EQ(page.breakdown()->emptyMessageView()->text(),
              modelActivityEmptyMessage(harness.store().state().configuration.lastRefreshError,
                                        harness.store().state().profile.isManagementKey, false));
}

// A management account whose activity answered 500 on every fetch, and a
// later refresh that failed as a whole, taking the warning with it.
PersistedMonitorState activityFailedState()
{
    auto state = PageHarness::richState();
    state.activityItems.clear();
    state.activityLastUpdatedAt.reset();
    state.activityError = OpenRouterClientError::serverError(500).errorDescription();
    state.configuration.lastRefreshError = "Could not connect to server";
    return state;
}

// An account whose latest activity answer was too large to read, over the
// activity read before.
PersistedMonitorState activityTooLargeState()
{
    PersistedMonitorState state = PageHarness::richState();
    state.activityError = "The response is too large.";
    state.configuration.lastRefreshStatus = "Partial data";
    state.configuration.lastRefreshError = "Model activity unavailable: The response is too large.";
    return state;
}

TEST(ModelsPageView, AnActivityFetchThatFailedReadsAsNotLoaded)
{
    PageHarness harness;
    harness.setState(activityFailedState());
    ModelsPage page(harness.store());
    ASSERT_NE(page.breakdown()->emptyMessageView(), nullptr);
    EXPECT_EQ(page.breakdown()->emptyMessageView()->text(), QStringLiteral("Model activity could not be loaded."));
}

TEST(PageSearch, EachPageBringsItsOwnFieldToTheWindowsToolbar)
{
    PageHarness harness;
    DashboardWindow window(harness.store(), harness.environment(), nullptr);
    window.setPageFactory(DashboardSection::Kind::activity, &makeActivityPage);
    window.setPageFactory(DashboardSection::Kind::models, &makeModelsPage);
    window.setPageFactory(DashboardSection::Kind::keys, &makeApiKeysPage);
    window.resize(dashboardDefaultSize);
    window.show();
    const auto fields = [&window] {
        QStringList prompts;
        for (QLineEdit* field : window.toolbar()->findChildren<QLineEdit*>()) {
            prompts << field->placeholderText();
        }
        return prompts;
    };

    window.navigator().select(DashboardSection::plain(DashboardSection::Kind::models));
    QApplication::processEvents();
    ASSERT_EQ(fields(), QStringList{QStringLiteral("Filter models")});
    auto* models = qobject_cast<ModelsPage*>(window.detail());
    ASSERT_NE(models, nullptr);
    models->search()->field()->setText(QStringLiteral("gpt"));
    EXPECT_EQ(models->query(), QStringLiteral("gpt"));

    window.navigator().select(DashboardSection::plain(DashboardSection::Kind::keys));
    QApplication::processEvents();
    EXPECT_EQ(fields(), QStringList{QStringLiteral("Filter keys")});

    // A page without a search leaves none behind; coming back starts empty.
    window.navigator().select(DashboardSection::plain(DashboardSection::Kind::activity));
    QApplication::processEvents();
    EXPECT_TRUE(fields().isEmpty());
    window.navigator().select(DashboardSection::plain(DashboardSection::Kind::models));
    QApplication::processEvents();
    auto* again = qobject_cast<ModelsPage*>(window.detail());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->query().isEmpty());
    EXPECT_TRUE(again->search()->field()->text().isEmpty());
}

// ---- Activity

std::shared_ptr<QSettings> rangeSettings(const QTemporaryDir& dir, std::optional<int> stored)
{
    auto settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("range.ini")), QSettings::IniFormat);
    if (stored) {
        settings->setValue(QStringLiteral("dashboard.trendRange"), *stored);
    }
    return settings;
}

TEST(ActivityPageView, StoredRangeDrivesEveryCardAndThePickerWritesIt)
{
    QTemporaryDir dir;
    PageHarness harness;
    auto settings = rangeSettings(dir, 90);
    ActivityPage page(harness.store(), settings);
    EXPECT_EQ(page.range(), TrendRange::month);
    EXPECT_NE(page.inferenceProviders(), nullptr) << "the rich account's activity names its inference providers";
    EXPECT_EQ(page.spendTrend()->rangePicker()->currentIndex(), 2);
    EXPECT_EQ(page.byok()->subtitleView()->text(), QStringLiteral("Last 30 days"));
    EXPECT_EQ(settings->value(QStringLiteral("dashboard.trendRange")).toInt(), 90);  // untouched until picked

    clickSegment(page.spendTrend()->rangePicker(), 1);
    EXPECT_EQ(settings->value(QStringLiteral("dashboard.trendRange")).toInt(), 14);
    EXPECT_EQ(page.byok()->subtitleView()->text(), QStringLiteral("Last 14 days"));
    ASSERT_NE(page.requestVolume(), nullptr);
    EXPECT_EQ(page.requestVolume()->chart()->days().size(), 14u);
    EXPECT_EQ(page.spendTrend()->chart()->days().size(), 14u);

    // The metric survives a refresh.
    clickSegment(page.requestVolume()->metricPicker(), 1);
    EXPECT_EQ(page.metric(), VolumeMetric::tokens);
    harness.setState(PageHarness::richState());
    EXPECT_EQ(page.requestVolume()->metric(), VolumeMetric::tokens);
}

TEST(ActivityPageView, ChartsFollowTheRangeAndPointingBetweenDaysPicksTheNearest)
{
    QTemporaryDir dir;
    PageHarness harness;
    ActivityPage page(harness.store(), rangeSettings(dir, 7));
    page.resize(1000, 1200);
    page.show();
    QApplication::processEvents();

    // A week: seven days ending yesterday, the latest completed UTC day, a labelled mark on each.
    DayChart* chart = page.spendTrend()->chart();
    ASSERT_EQ(chart->days().size(), 7u);
    EXPECT_EQ(formatDay(chart->days().back()), formatDay(harness.store().now() - std::chrono::days{1}));
    EXPECT_EQ(chart->dayTicks().size(), 7u);
    const auto& points = page.spendTrend()->points();
    double largest = 0;
    for (const auto& day : points) {
        largest = std::max(largest, day.totalUsage());
    }
    EXPECT_GE(chart->valueScale().upper, largest);

    // Halfway between two days the earlier one wins; a minute later the next.
    const Instant noon = chart->days()[2] + std::chrono::hours(12);
    chart->hover().setSelectedDate(noon);
    EXPECT_EQ(chart->hover().selectedIndex(), 2u);
    ASSERT_NE(chart->hover().callout(), nullptr);
    EXPECT_EQ(chart->hover().callout()->content(), spendCallout(points[2], harness.store().moneyFormatter()));
    chart->hover().setSelectedDate(noon + std::chrono::minutes(1));
    EXPECT_EQ(chart->hover().selectedIndex(), 3u);

    // The volume chart dims every bar but the selected day's.
    RequestVolumeCard* volume = page.requestVolume();
    ASSERT_NE(volume, nullptr);
    volume->chart()->hover().setSelectedDate(volume->chart()->days()[4]);
    EXPECT_EQ(volume->chart()->hover().callout()->content(),
              volumeCallout(page.requestVolume()->chart()->days().empty()
                                ? ActivityDaySummary{}
                                : rangeDays(harness.store().activityUsageSummary(), TrendRange::week)[4],
                            VolumeMetric::requests));
    chart->hover().setSelectedDate(std::nullopt);
    EXPECT_FALSE(chart->hover().selectedIndex());

    // A month: thirty days, a mark every five.
    page.setRange(TrendRange::month);
    EXPECT_EQ(page.spendTrend()->chart()->days().size(), 30u);
    EXPECT_EQ(page.spendTrend()->chart()->dayTicks().size(), 6u);
}

// A callout covers none of its card's own texts and controls, whichever day
// is pointed at: the title, the range or metric control, the total and its
// caption, the legend; nor the day's own mark, the dot or the bar.
TEST(ActivityPageView, CalloutsKeepClearOfTheirCardsTexts)
{
    QTemporaryDir dir;
    PageHarness harness;
    ActivityPage page(harness.store(), rangeSettings(dir, 30));
    page.resize(1000, 1600);
    page.show();
    QApplication::processEvents();
    RequestVolumeCard* volume = page.requestVolume();
    ASSERT_NE(volume, nullptr);
    const std::pair<CardSurface*, DayChart*> cards[] = {{page.spendTrend(), page.spendTrend()->chart()},
                                                        {volume, volume->chart()}};
    for (const auto& [card, chart] : cards) {
        std::vector<const QWidget*> own;
        for (const QWidget* each : card->findChildren<QWidget*>()) {
            const bool says = qobject_cast<const TextView*>(each) != nullptr ||
                              qobject_cast<const SegmentedControl*>(each) != nullptr ||
                              qobject_cast<const ChartLegendKey*>(each) != nullptr;
            if (says && each->isVisible()) {
                own.push_back(each);
            }
        }
        ASSERT_GE(own.size(), 4u);
        const QRect cardBox(card->mapTo(&page, QPoint(0, 0)), card->size());
        // The overlay the callout stands on covers the window.
        const auto inWindow = [view = chart, &page](QRectF onChart) {
            const QPoint viewport = view->viewport()->mapTo(&page, QPoint(0, 0));
            return view->viewportTransform().mapRect(view->chart()->mapRectToScene(onChart)).translated(viewport);
        };
        for (std::size_t day = 0; day < chart->days().size(); ++day) {
            ChartHover& hover = chart->hover();
            hover.setSelectedDate(chart->days()[day]);
            ASSERT_NE(hover.callout(), nullptr);
            const QRect callout = hover.callout()->geometry();
            const std::string where = card->objectName().toStdString() + " day " + std::to_string(day);
            EXPECT_TRUE(cardBox.contains(callout)) << where;
            for (const QWidget* each : own) {
                EXPECT_FALSE(QRect(each->mapTo(&page, QPoint(0, 0)), each->size()).intersects(callout))
                    << where << " covers " << each->accessibleName().toStdString();
            }
            const QRectF mark = card == volume ? inWindow(volume->bars()->barRects()[day])
                                               : QRectF(*hover.pointPosition(), QSizeF()).adjusted(-5, -5, 5, 5);
            EXPECT_FALSE(mark.intersects(QRectF(callout))) << where << " covers its mark";
        }
        chart->hover().setSelectedDate(std::nullopt);
    }
}

// The rich account holds the 30 completed days the activity endpoint serves.
TEST(ActivityPageView, ThirtyCompletedDaysEndYesterdayWithNoEmptyDay)
{
    QTemporaryDir dir;
    PageHarness harness;
    ActivityPage page(harness.store(), rangeSettings(dir, 30));
    const Instant today = utc::startOfDay(harness.store().now());
    const auto& points = page.spendTrend()->points();
    ASSERT_EQ(points.size(), 30u);
    EXPECT_EQ(points.front().date, today - std::chrono::days{30});
    EXPECT_EQ(points.back().date, today - std::chrono::days{1});
    for (const auto& day : points) {
        EXPECT_GT(day.totalUsage(), 0) << day.id();
        EXPECT_GT(day.requests, 0) << day.id();
    }
    EXPECT_EQ(page.spendTrend()->chart()->days().back(), today - std::chrono::days{1});
    ASSERT_NE(page.requestVolume(), nullptr);
    EXPECT_EQ(page.requestVolume()->chart()->days().back(), today - std::chrono::days{1});

    const auto input = ActivityPageInput::from(harness.store());
    const auto look = spendTrendLook(input.summary, std::nullopt, input.formatter, TrendRange::month, input.now);
    ASSERT_FALSE(look.strip.empty());
    // The latest day is named by its UTC date, not as the user's yesterday.
    EXPECT_EQ(look.strip.front().first,
              QString::fromStdString(UTCDateFormat::shortMonthDay(today - std::chrono::days{1})) +
                  QStringLiteral(" (UTC)"));
    EXPECT_EQ(look.strip.front().second,
              QString::fromStdString(input.formatter.string(input.summary->trend.back().totalUsage())));
    EXPECT_TRUE(input.burnDown());
}

// Activity fetched on Dec 15 and failing since: on Jan 1 the page reads as
// cached and names the days it shows, and gives no runway.
TEST(ActivityPageView, WeeksOldActivityNamesItsDays)
{
    QTemporaryDir dir;
    PageHarness harness;
    auto state = PageHarness::richState();
    state.activityError = OpenRouterClientError::serverError(500).errorDescription();
    harness.clock.set("2027-01-01T00:07:00Z");
    harness.setState(state);
    ActivityPage page(harness.store(), rangeSettings(dir, 30));
    EXPECT_TRUE(page.freshnessChip()->text().startsWith(QStringLiteral("Cached")));
    const auto views = page.spendTrend()->findChildren<TextView*>();
    EXPECT_TRUE(std::any_of(views.begin(), views.end(), [](const TextView* view) {
        return view->text() == QStringLiteral("spent Nov 15 - Dec 14");
    }));
    EXPECT_EQ(page.byok()->subtitleView()->text(), QStringLiteral("Nov 15 - Dec 14"));
    ASSERT_NE(page.burnDown(), nullptr);
    EXPECT_EQ(page.burnDown()->daysView(), nullptr);  // runway unavailable
}

// An activity answer that could not be read (one over the size Tallyglass
// reads, say) leaves the activity read before on the page, which says why it
// is not the latest; the next good refresh takes the remark away.
TEST(ActivityPageView, AnActivityFetchThatFailedSaysWhyOverTheActivityReadBefore)
{
    QTemporaryDir dir;
    PageHarness harness;
    MonitorStore& store = harness.store();
    ActivityPage page(store, rangeSettings(dir, 30));
    EXPECT_TRUE(page.notice()->isHidden());

    harness.openRouter->activityError =
        std::make_exception_ptr(OpenRouterClientError::transport("The response is too large."));
    test::await(store.refresh());
    ASSERT_EQ(store.state().configuration.lastRefreshStatus, "Partial data");
    EXPECT_FALSE(page.notice()->isHidden());
    EXPECT_EQ(page.notice()->textView()->text(),
              QStringLiteral("Model activity unavailable: The response is too large. The charts show the activity "
                             "read before."));
    EXPECT_TRUE(page.freshnessChip()->text().startsWith(QStringLiteral("Cached · ")));
    EXPECT_TRUE(spendTrendLook(ActivityPageInput::from(store), TrendRange::month).populated);

    harness.openRouter->activityError = nullptr;
    test::await(store.refresh());
    EXPECT_TRUE(page.notice()->isHidden());
}

TEST(ActivityPageView, RowStacksWhenNarrowAndEmptyStoreHidesRequestVolume)
{
    QTemporaryDir dir;
    PageHarness empty{PageHarness::Fill::empty};
    ActivityPage page(empty.store(), rangeSettings(dir, std::nullopt));
    EXPECT_EQ(page.requestVolume(), nullptr);
    EXPECT_EQ(page.inferenceProviders(), nullptr) << "no activity, no inference providers card";
    ASSERT_NE(page.burnDown(), nullptr);
    EXPECT_EQ(page.burnDown()->daysView(), nullptr);  // runway unavailable
    page.resize(1180, 900);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(page.cardRow()->isSideBySide(), activityRowFitsSideBySide(page.cardRow()->width()));
    page.cardRow()->resize(600, page.cardRow()->height());
    EXPECT_FALSE(page.cardRow()->isSideBySide());
    page.cardRow()->resize(900, page.cardRow()->height());
    EXPECT_TRUE(page.cardRow()->isSideBySide());
}

// A click as the window system delivers it: through the window, so the widget
// under the pointer takes the focus as it does for a user.
void clickThroughWindow(QWidget* widget, QPointF at)
{
    QWindow* window = widget->window()->windowHandle();
    const QPointF global = widget->mapToGlobal(at);
    const QPointF local = window->mapFromGlobal(global);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
    QApplication::processEvents();
}

// Picking a range redraws the cards, but the page keeps its scroll position
// and the range buttons stay under the pointer (and keep the focus), whether
// the page was scrolled or not, by pointer and by keyboard; a refresh while
// the chart holds the focus leaves the page where it is too.
TEST(ActivityPageView, PickingARangeKeepsThePageWhereItIs)
{
    for (const QSize size : {dashboardMinimumSize, dashboardDefaultSize}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        QTemporaryDir dir;
        PageHarness harness;
        auto settings = rangeSettings(dir, 30);
        DashboardWindow window(harness.store(), harness.environment(), nullptr);
        window.setPageFactory(
            DashboardSection::Kind::activity,
            [settings](const DashboardSection&, const DashboardPageContext& context, QWidget* parent) {
                return new ActivityPage(context.store, settings, parent);
            });
        window.navigator().select(DashboardSection::plain(DashboardSection::Kind::activity));
        window.resize(size);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
        auto* page = qobject_cast<ActivityPage*>(window.detail());
        ASSERT_NE(page, nullptr);
        QScrollBar* scroll = page->verticalScrollBar();
        ASSERT_GT(scroll->maximum(), 120) << "the page must scroll for the test to mean anything";
        const auto pickerPlace = [page] {
            return page->spendTrend()->rangePicker()->mapTo(page->viewport(), QPoint());
        };

        for (const int offset : {0, 40, 120}) {
            scroll->setValue(offset);
            QApplication::processEvents();
            const QPoint place = pickerPlace();
            for (const int segment : {1, 0, 2}) {
                SegmentedControl* picker = page->spendTrend()->rangePicker();
                clickThroughWindow(picker, picker->segmentRect(segment).center());
                ASSERT_EQ(page->spendTrend()->rangePicker()->currentIndex(), segment);
                EXPECT_EQ(scroll->value(), offset) << "segment " << segment;
                EXPECT_EQ(pickerPlace(), place) << "segment " << segment << " from " << offset;
                EXPECT_EQ(QApplication::focusWidget(), page->spendTrend()->rangePicker());
            }
            QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
            QApplication::sendEvent(page->spendTrend()->rangePicker(), &left);
            QApplication::processEvents();
            EXPECT_EQ(page->range(), TrendRange::fortnight);
            EXPECT_EQ(scroll->value(), offset);
            EXPECT_EQ(pickerPlace(), place);
            EXPECT_EQ(QApplication::focusWidget(), page->spendTrend()->rangePicker());
        }

        DayChart* chart = page->spendTrend()->chart();
        chart->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), chart);
        harness.setState(PageHarness::richState());
        QApplication::processEvents();
        EXPECT_EQ(scroll->value(), 120);
        EXPECT_EQ(QApplication::focusWidget(), page);
    }
}

// The page frame scrolls only what does not fit: the empty models page fits
// the smallest window, the full one does not.
TEST(ModelsPage, ScrollBarOnlyWhenTheContentOverflows)
{
    for (const auto fill : {PageHarness::Fill::empty, PageHarness::Fill::rich}) {
        PageHarness harness(fill);
        DashboardWindow window(harness.store(), harness.environment(), nullptr);
        window.setPageFactory(DashboardSection::Kind::models, &makeModelsPage);
        window.navigator().select(DashboardSection::plain(DashboardSection::Kind::models));
        window.resize(dashboardMinimumSize);
        window.show();
        QApplication::processEvents();
        auto* page = qobject_cast<QScrollArea*>(window.detail());
        ASSERT_NE(page, nullptr);
        const bool overflows = fill == PageHarness::Fill::rich;
        EXPECT_EQ(page->verticalScrollBar()->isVisible(), overflows);
        EXPECT_EQ(page->verticalScrollBar()->maximum() > 0, overflows);
    }
}

// ---- Gallery

TEST(PageGallery, Models)
{
    test::shootPage(QStringLiteral("models"), DashboardSection::plain(DashboardSection::Kind::models), &makeModelsPage);
}

// The sample account as one that used 1,132 models, 1,125 of them folded
// together: the list ends with their row, here opened.
TEST(PageGallery, ModelsWithModelsFoldedTogether)
{
    PageHarness harness;
    PersistedMonitorState state = PageHarness::richState();
    OpenRouterActivityItem folded = state.activityItems.front();
    folded.model = otherModelsName;
    folded.modelPermaslug.reset();
    folded.providerName = otherProvidersName;
    folded.usage = 2.75;
    folded.requests = 4'210;
    folded.promptTokens = 3'100'000;
    folded.completionTokens = 540'000;
    folded.reasoningTokens = 0;
    state.activityModelCount = namedModelCount(state.activityItems) + 1'125;
    state.activityItems.push_back(folded);
    harness.setState(state);
    const ModelBreakdownInput input = modelBreakdownInput(ModelsPageInput::from(harness.store()), {});
    for (const int width : {600, 900}) {
        test::shootWidget(
            QStringLiteral("card-model-breakdown-folded"),
            [&] {
                auto* card = new ModelBreakdownCard(input, {});
                card->toggleExpanded(std::string{otherModelsName});
                return card;
            },
            {width, 0});
    }
}

// A management account whose activity could not be loaded, after a refresh
// that failed as a whole.
TEST(PageGallery, ModelsWhenActivityCouldNotBeLoaded)
{
    PageHarness harness;
    harness.setState(activityFailedState());
    // The page scrolls, so its height is given: as tall as its content.
    test::shootWidget(QStringLiteral("models-content-activity-failed"), [&] { return new ModelsPage(harness.store()); },
                      {880, 390});
}

TEST(PageGallery, ApiKeys)
{
    test::shootPage(QStringLiteral("keys"), DashboardSection::plain(DashboardSection::Kind::keys), &makeApiKeysPage);
    // The list below the fold, at the width it gets in the smallest window.
    PageHarness harness;
    const auto input = apiKeyListInput(ApiKeysPageInput::from(harness.store()), {});
    test::shootWidget(QStringLiteral("card-key-list"), [input] { return keyListCard(input).release(); }, {580, 0});
    // Part of a key list the server never ended: how many it shows of how many.
    ApiKeysPageInput page = ApiKeysPageInput::from(harness.store());
    page.accountKeyCount = page.keyHealth.totalKeys = 100000;
    page.keyListIsPartial = page.keyHealth.countsAreLowerBounds = true;
    const auto part = apiKeyListInput(page, {});
    test::shootWidget(QStringLiteral("card-key-list-partial"), [part] { return keyListCard(part).release(); },
                      {580, 0});
    test::shootWidget(QStringLiteral("card-key-health-partial"),
                      [page] { return new KeyHealthCard(keyHealthLook(page)); }, {580, 0});
    // An endless list with no issues among the keys read, and an earlier
    // file's part of a list whose other keys' issues were not counted.
    KeyHealthSummary noneFound;
    noneFound.totalKeys = 100000;
    noneFound.countsAreLowerBounds = true;
    noneFound.currentResetCadence = "monthly";
    test::shootWidget(QStringLiteral("card-key-health-none-found"),
                      [noneFound] { return new KeyHealthCard(keyHealthLook(noneFound, std::nullopt, usdFormatter())); },
                      {580, 0});
    KeyHealthSummary uncounted = page.keyHealth;
    uncounted.totalKeys = 12000;
    uncounted.countsAreLowerBounds = false;
    uncounted.unlistedIssuesAreUnknown = true;
    test::shootWidget(QStringLiteral("card-key-health-uncounted"),
                      [uncounted] { return new KeyHealthCard(keyHealthLook(uncounted, std::nullopt, usdFormatter())); },
                      {580, 0});
}

TEST(PageGallery, ActivityWhenTheLatestCouldNotBeRead)
{
    QTemporaryDir dir;
    PageHarness harness;
    harness.setState(activityTooLargeState());
    auto settings = rangeSettings(dir, 30);
    test::shootWidget(QStringLiteral("activity-content-not-latest"),
                      [&] { return new ActivityPage(harness.store(), settings); }, {880, 420});
}

TEST(PageGallery, ActivityInEachRange)
{
    for (TrendRange range : allTrendRanges) {
        QTemporaryDir dir;
        auto settings = rangeSettings(dir, rawValue(range));
        test::shootPage(QStringLiteral("activity-%1d").arg(rawValue(range)),
                        DashboardSection::plain(DashboardSection::Kind::activity),
                        [settings](const DashboardSection&, const DashboardPageContext& context, QWidget* parent) {
                            return new ActivityPage(context.store, settings, parent);
                        });
    }
}

// After Clear Cache with a key stored, while the refresh reads the account
// again, the empty cards wait for it: none asks for a key or tells of no data.
TEST(OpenRouterPagesView, ClearingTheCacheWithAKeyStoredShowsThePagesSyncing)
{
    QTemporaryDir dir;
    PageHarness harness;
    MonitorStore& store = harness.store();
    ASSERT_TRUE(store.state().profile.isManagementKey);
    EXPECT_EQ(store.clearLocalCache(), std::nullopt);
    ASSERT_TRUE(store.isRefreshing());

    ApiKeysPage keys(store);
    EXPECT_EQ(keys.healthCard()->titleView()->text(), QStringLiteral("Syncing"));
    ASSERT_NE(keys.keyList()->emptyMessageView(), nullptr);
    EXPECT_EQ(keys.keyList()->emptyMessageView()->text(),
              QStringLiteral("The key list appears once the account has been read."));

    ModelsPage models(store);
    ASSERT_NE(models.breakdown()->emptyMessageView(), nullptr);
    EXPECT_EQ(models.breakdown()->emptyMessageView()->text(),
              QStringLiteral("Spend by model appears once the account has been read."));

    ActivityPage activity(store, rangeSettings(dir, 30));
    ASSERT_NE(activity.spendTrend()->emptyMessageView(), nullptr);
    EXPECT_EQ(activity.spendTrend()->emptyMessageView()->text(),
              QStringLiteral("Activity appears once the account has been read."));
    ASSERT_NE(activity.byok()->emptyMessageView(), nullptr);
    EXPECT_EQ(activity.byok()->emptyMessageView()->text(),
              QStringLiteral("Activity appears once the account has been read."));

    // Nor does a page's chip say that nothing was read.
    for (const DashboardPage* page : {static_cast<DashboardPage*>(&keys), static_cast<DashboardPage*>(&models),
                                      static_cast<DashboardPage*>(&activity)}) {
        EXPECT_EQ(page->freshnessChip()->text(), QStringLiteral("Syncing")) << page->metaObject()->className();
    }

    ASSERT_TRUE(test::spinUntil([&store] { return !store.isRefreshing(); }));
    EXPECT_NE(ApiKeysPage(store).healthCard()->titleView()->text(), QStringLiteral("Syncing"));
    EXPECT_EQ(ApiKeysPage(store).freshnessChip()->text(), QStringLiteral("Updated just now"));
}

// A first reading that failed leaves none under way: the pages say "Offline",
// as the tray, the sidebar and the panel do, not that one is coming.
TEST(OpenRouterPagesView, AFailedFirstReadingShowsThePagesOffline)
{
    QTemporaryDir dir;
    PageHarness harness;
    MonitorStore& store = harness.store();
    harness.openRouter->keyError = std::make_exception_ptr(OpenRouterClientError::serverError(500));
    EXPECT_EQ(store.clearLocalCache(), std::nullopt);
    // The account's reading and the providers' scans both end.
    ASSERT_TRUE(test::spinUntil([&store] { return store.connectionState() != MonitorConnectionState::refreshing; }));
    ASSERT_EQ(store.connectionState(), MonitorConnectionState::offline);

    const auto says = [](const QWidget* card, const QString& text) {
        const auto views = card->findChildren<TextView*>();
        return std::any_of(views.begin(), views.end(), [&](const TextView* v) { return v->text() == text; });
    };
    EXPECT_EQ(ApiKeysPage(store).healthCard()->titleView()->text(), QStringLiteral("Offline"));
    ModelsPage models(store);
    EXPECT_TRUE(says(models.breakdown(), QStringLiteral("Offline")));
    EXPECT_FALSE(says(models.breakdown(), QStringLiteral("Syncing")));
    ActivityPage activity(store, rangeSettings(dir, 30));
    EXPECT_TRUE(says(activity.spendTrend(), QStringLiteral("Offline")));
    EXPECT_FALSE(says(activity.spendTrend(), QStringLiteral("Syncing")));
    const OverviewModel overview = overviewModel(OverviewInput::from(store));
    EXPECT_EQ(balanceHeroModel(overview.hero).subtitle, QStringLiteral("Offline"));
}

// An ordinary key's refresh reads no activity: the activity and models pages
// are dated by the key's reading, as the overview and the API keys page are,
// not "Not refreshed yet" right after a refresh.
TEST(OpenRouterPagesView, AnOrdinaryKeysPagesAreDatedByItsReading)
{
    QTemporaryDir dir;
    PageHarness harness;
    PersistedMonitorState ordinary = PageHarness::richState();
    ordinary.profile.isManagementKey = false;
    ordinary.activityItems.clear();
    ordinary.activityLastUpdatedAt.reset();
    ordinary.apiKeys.clear();
    ordinary.apiKeysLastUpdatedAt.reset();
    ordinary.snapshots.front().capturedAt = harness.clock.now();
    harness.setState(ordinary);
    MonitorStore& store = harness.store();
    ASSERT_EQ(overviewModel(OverviewInput::from(store)).lastUpdatedAt, harness.clock.now());

    ActivityPage activity(store, rangeSettings(dir, 30));
    EXPECT_EQ(activity.freshnessChip()->text(), QStringLiteral("Updated just now"));
    ModelsPage models(store);
    EXPECT_EQ(models.freshnessChip()->text(), QStringLiteral("Updated just now"));
    EXPECT_EQ(ApiKeysPage(store).freshnessChip()->text(), QStringLiteral("Updated just now"));

    // A management key's pages wait for its activity.
    ordinary.profile.isManagementKey = true;
    harness.setState(ordinary);
    EXPECT_EQ(activity.freshnessChip()->text(), QStringLiteral("Not refreshed yet"));
}

// Readings taken while the clock was two weeks ahead, then a refresh that
// failed on every path at the real clock: no page dates them in the future or
// as now, and all agree. Their time is not known: read fresh, they would be
// dated; cached, they say so without an age; the validation is not listed.
TEST(OpenRouterPagesView, ReadingsDatedAheadOfTheClockAreDatedNowhere)
{
    QTemporaryDir dir;
    PageHarness harness;
    PersistedMonitorState state = PageHarness::richState();
    const Instant ahead = harness.clock.now() + std::chrono::days{14};
    state.activityLastUpdatedAt = ahead;
    state.apiKeysLastUpdatedAt = ahead;
    state.profile.lastValidatedAt = ahead;
    state.activityError = "Could not connect to server";
    state.apiKeysError = "Could not connect to server";
    harness.setState(state);
    MonitorStore& store = harness.store();

    const QString chips[] = {ActivityPage(store, rangeSettings(dir, 30)).freshnessChip()->text(),
                             ModelsPage(store).freshnessChip()->text(), ApiKeysPage(store).freshnessChip()->text()};
    for (const QString& chip : chips) {
        EXPECT_EQ(chip, QStringLiteral("Unavailable"));
    }
    for (const StatusRowItem& row : statusRows(StatusInput::from(store))) {
        EXPECT_NE(row.label, QStringLiteral("Last validated")) << row.value.toStdString();
    }

    // Within the half minute two clocks may differ by, a date still counts,
    // and reads the same on every page: it has no age to tell.
    state.activityLastUpdatedAt = harness.clock.now() + std::chrono::seconds{20};
    state.apiKeysLastUpdatedAt = state.activityLastUpdatedAt;
    harness.setState(state);
    const QString near[] = {ActivityPage(store, rangeSettings(dir, 30)).freshnessChip()->text(),
                            ModelsPage(store).freshnessChip()->text(), ApiKeysPage(store).freshnessChip()->text()};
    for (const QString& chip : near) {
        EXPECT_EQ(chip, QStringLiteral("Cached · just now"));
    }
}

// A refresh that fails marks the data cached on every account page, however
// it failed and whatever ends after it. Here the account's answer comes last,
// as it does when the server hangs until the request times out.
TEST(OpenRouterPagesView, AFailedRefreshMarksEveryPageCached)
{
    QTemporaryDir dir;
    PageHarness harness;
    MonitorStore& store = harness.store();
    ActivityPage activity(store, rangeSettings(dir, 30));
    ModelsPage models(store);
    ApiKeysPage keys(store);
    const std::vector<std::pair<const char*, const DashboardPage*>> pages{
        {"activity", &activity}, {"models", &models}, {"keys", &keys}};
    for (const auto& [name, page] : pages) {
        ASSERT_TRUE(page->freshnessChip()->text().startsWith(QStringLiteral("Updated "))) << name;
    }

    harness.openRouter->keyError = std::make_exception_ptr(OpenRouterClientError::transport("The request timed out."));
    const auto held = harness.openRouter->gates.add("key");
    QCoro::Task<> refreshing = store.refresh();
    held->waitEntered();
    ASSERT_TRUE(test::spinUntil([&store] { return !store.isRefreshingProviders(); }));
    held->release();
    test::await(std::move(refreshing));
    ASSERT_EQ(store.connectionState(), MonitorConnectionState::offline);

    for (const auto& [name, page] : pages) {
        EXPECT_TRUE(page->freshnessChip()->text().startsWith(QStringLiteral("Cached · ")))
            << name << ": " << page->freshnessChip()->text().toStdString();
    }
    EXPECT_TRUE(overviewModel(OverviewInput::from(store)).isCached);

    // While the next refresh runs, what is shown is still the old data.
    harness.openRouter->keyError = nullptr;
    const auto again = harness.openRouter->gates.add("key");
    QCoro::Task<> retrying = store.refresh();
    again->waitEntered();
    for (const auto& [name, page] : pages) {
        EXPECT_TRUE(page->freshnessChip()->text().startsWith(QStringLiteral("Cached · "))) << name;
    }
    again->release();
    test::await(std::move(retrying));
    for (const auto& [name, page] : pages) {
        EXPECT_TRUE(page->freshnessChip()->text().startsWith(QStringLiteral("Updated "))) << name;
    }
}


// The remark over the activity read before is as tall as its lines in the
// running dashboard: one line and the banner's padding where the text fits,
// more where it wraps, never a line's height of nothing under one line.
TEST(ActivityPageView, TheNoticeIsAsTallAsItsLines)
{
    QTemporaryDir dir;
    PageHarness harness;
    harness.setState(activityTooLargeState());
    auto settings = rangeSettings(dir, 30);
    const DashboardPageFactory factory = [settings](const DashboardSection&, const DashboardPageContext& context,
                                                    QWidget* parent) {
        return new ActivityPage(context.store, settings, parent);
    };
    const struct {
        QSize window;
        bool oneLine;
    } cases[] = {{{1180, 860}, true}, {{1400, 900}, true}, {{880, 620}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()));
        DashboardWindow window(harness.store(), harness.environment(), nullptr);
        window.setPageFactory(DashboardSection::Kind::activity, factory);
        window.navigator().select(DashboardSection::plain(DashboardSection::Kind::activity));
        window.resize(c.window);
        window.show();
        ASSERT_TRUE(test::settlePage(window, DashboardSection::plain(DashboardSection::Kind::activity)));
        const auto* page = window.findChild<ActivityPage*>();
        ASSERT_NE(page, nullptr);
        const InsightBanner* banner = page->notice();
        ASSERT_TRUE(banner->isVisible());
        const TextView* text = banner->textView();
        // One line beside the banner's symbol, which sets a floor, and the padding.
        const int symbol = banner->layout()->itemAt(0)->sizeHint().height();
        const int oneLine = std::max(symbol, static_cast<int>(std::ceil(QFontMetricsF(text->font()).height()))) + 24;
        const auto lines = wrappedLines(text->text(), text->font(), text->width()).size();
        EXPECT_EQ(lines == 1, c.oneLine);
        EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
        if (c.oneLine) {
            EXPECT_EQ(banner->height(), oneLine);
        } else {
            EXPECT_EQ(banner->height(), text->height() + 24);
            EXPECT_GT(banner->height(), oneLine);
        }
    }
}

}  // namespace
}  // namespace tallyglass
