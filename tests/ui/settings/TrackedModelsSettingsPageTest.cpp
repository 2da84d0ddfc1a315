/*
 * Drives the settings page for tracked models as a user would, with typing, clicks and key
 * presses, and checks both the widgets and the store behind them. The fixture serves a small model
 * catalog from a loopback server, loads it into a real store through the real HTTP client, then
 * shows the page on that store. Some tests change the store directly and expect the page to
 * follow; others act on the page and read the result back from the store. Price refreshes run
 * asynchronously, so tests wait for them before checking what depends on their end. The last test
 * covers the text and enabling functions without any page.
 */
#include "ui/settings/TrackedModelsSettingsPage.hpp"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "core/services/CurlHttpTransport.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "store/MonitorStore.hpp"
#include "support/AwaitTask.hpp"
#include "support/KeyboardWalk.hpp"
#include "support/LoopbackServer.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/KeySections.hpp"
#include "ui/settings/KeysTestSupport.hpp"
#include "ui/settings/TrackedModelsModel.hpp"

namespace tallyglass {
namespace {

// The tests count on these entries: "openai" occurs in seven IDs, at the start of six and inside
// meta/llama-openai-tuned, while "sonnet" matches one model. Adding or renaming an entry can
// change the expected row counts below.
constexpr const char* catalog = R"({"data":[
  {"id":"openai/gpt-4o","name":"GPT-4o","pricing":{"prompt":"0.0000025","completion":"0.00001"}},
  {"id":"openai/gpt-4o-mini","name":"GPT-4o mini","pricing":{"prompt":"0.00000015","completion":"0.0000006"}},
  {"id":"anthropic/claude-sonnet-4","name":"Claude Sonnet 4","pricing":{"prompt":"0.000003","completion":"0.000015"}},
  {"id":"openai/o1","name":"o1","pricing":{"prompt":"0.000015","completion":"0.00006"}},
  {"id":"openai/o3","name":"o3","pricing":{"prompt":"0.00001","completion":"0.00004"}},
  {"id":"openai/o4-mini","name":"o4 mini","pricing":{"prompt":"0.0000011","completion":"0.0000044"}},
  {"id":"openai/gpt-4.1","name":"GPT-4.1","pricing":{"prompt":"0.000002","completion":"0.000008"}},
  {"id":"meta/llama-openai-tuned","name":"Llama","pricing":{"prompt":"0.000001","completion":"0.000001"}}]})";

class TrackedModelsSettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reply has to be in place before the store asks for the catalog.
        server.reply("/api/v1/models", 200, catalog);
        MonitorStoreServices services;
        services.client =
            std::make_shared<OpenRouterClient>(server.origin() + "/api/v1", std::make_shared<CurlHttpTransport>());
        store = std::make_unique<MonitorStore>(std::nullopt, PersistedMonitorState{}, std::move(services), false);
        // Waiting here puts the catalog in the store before any test types, so suggestions don't
        // depend on timing.
        test::await(store->refreshModelCatalogIfNeeded());
        page = std::make_unique<TrackedModelsSettingsPage>(*store);
        page->resize(700, 900);
        // Widgets report isVisible() only once their window is shown, and the layout needs its
        // events handled before positions can be compared.
        page->show();
        QApplication::processEvents();
    }

    [[nodiscard]] std::vector<std::string> tracked() const { return store->state().configuration.trackedModelIDs; }

    // Members are destroyed in reverse order: the page goes before the store it refers to, and the
    // server goes last. Keep this order.
    test::LoopbackServer server;
    std::unique_ptr<MonitorStore> store;
    std::unique_ptr<TrackedModelsSettingsPage> page;
};

TEST_F(TrackedModelsSettingsPageTest, SuggestionsAddAndRefuse)
{
    EXPECT_TRUE(page->suggestionRows().isEmpty());
    EXPECT_TRUE(page->emptyView()->isVisible());
    EXPECT_FALSE(page->refreshButton()->isEnabled());
    // The header's refresh: the clockwise arrow and the title, at caption size.
    EXPECT_FALSE(page->refreshButton()->icon().isNull());
    EXPECT_EQ(page->refreshButton()->font().pixelSize(), styleFont(TextStyle::caption).pixelSize());
    EXPECT_FALSE(page->historySection()->isVisible());

    // Blank text counts as no ID, for the button and for Return alike.
    test::type(page->modelField(), QStringLiteral("   "));
    EXPECT_FALSE(page->addButton()->isEnabled());
    test::pressReturn(page->modelField());
    EXPECT_TRUE(tracked().empty());

    test::type(page->modelField(), QStringLiteral("openai"));
    const auto rows = page->suggestionRows();
    // Seven catalog IDs contain "openai", so the limit drops one; the six that start with it are
    // enough to fill the list.
    ASSERT_EQ(rows.size(), 6);  // at most six, ID-prefix matches first
    EXPECT_EQ(rows.front()->modelID().left(7), "openai/");
    test::type(page->modelField(), QStringLiteral("nothing-like-this"));
    EXPECT_TRUE(page->suggestionRows().isEmpty());

    test::type(page->modelField(), QStringLiteral("sonnet"));
    ASSERT_EQ(page->suggestionRows().size(), 1);
    page->suggestionRows().front()->click();
    EXPECT_EQ(tracked(), std::vector<std::string>{"anthropic/claude-sonnet-4"});
    EXPECT_TRUE(page->modelField()->text().isEmpty());
    EXPECT_TRUE(page->suggestionRows().isEmpty());
    // The refresh button is off while prices are being refreshed, so the check that it is enabled
    // must wait for the end.
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingModelPrices(); }));
    EXPECT_EQ(page->trackedRows().size(), 1);
    EXPECT_FALSE(page->emptyView()->isVisible());
    EXPECT_TRUE(page->refreshButton()->isEnabled());

    // The same model in other letter case is refused and the text stays.
    test::type(page->modelField(), QStringLiteral("  Anthropic/Claude-Sonnet-4 "));
    // The blanks around the ID don't make it a new one either: the list stays at one entry.
    page->addButton()->click();
    EXPECT_EQ(tracked().size(), 1U);
    EXPECT_EQ(page->modelField()->text(), "  Anthropic/Claude-Sonnet-4 ");

    // An exact ID the catalog does not list can still be tracked.
    test::enter(page->modelField(), QStringLiteral("someone/custom-model"));
    EXPECT_EQ(tracked().back(), "someone/custom-model");
    // Lets the refresh end before the fixture is torn down.
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingModelPrices(); }));
}

TEST_F(TrackedModelsSettingsPageTest, FieldAndAddButtonShareOneHeight)
{
    const QRect field = page->modelField()->geometry();
    const QRect add = page->addButton()->geometry();
    EXPECT_EQ(field.height(), add.height());
    // With equal heights, equal centres also put the top and bottom edges level.
    EXPECT_EQ(field.center().y(), add.center().y());
}

TEST_F(TrackedModelsSettingsPageTest, RemovingErrorsAndHistory)
{
    store->addTrackedModelID("openai/gpt-4o");
    // No events are processed between this change and the checks, so the page must update within
    // the call itself.
    store->changeState([](PersistedMonitorState& s) {
        s.configuration.modelPricingError = "The model catalog could not be loaded because the server answered "
                                            "with an error that is long enough to wrap onto a second line.";
        // Default-made entries are enough, since the history text depends only on their number.
        s.modelCatalogChanges.resize(1);
    });
    ASSERT_TRUE(page->errorView()->isVisible());
    EXPECT_EQ(page->errorView()->textView()->color(), Brand::warning);
    EXPECT_TRUE(page->historySection()->isVisible());
    EXPECT_EQ(page->historyText()->text(), "1 detected change stored locally");
    store->changeState([](PersistedMonitorState& s) { s.modelCatalogChanges.resize(3); });
    EXPECT_EQ(page->historyText()->text(), "3 detected changes stored locally");

    ASSERT_EQ(page->trackedRows().size(), 1);
    QAbstractButton* remove = page->trackedRows().front()->removeButton();
    EXPECT_EQ(remove->accessibleName(), "Remove tracked model openai/gpt-4o");
    EXPECT_EQ(remove->toolTip(), "Stop tracking");
    remove->click();
    QApplication::processEvents();
    EXPECT_TRUE(tracked().empty());
    EXPECT_TRUE(page->emptyView()->isVisible());
    // The test never resets the error text itself; the view must be gone once no model is tracked.
    EXPECT_FALSE(page->errorView()->isVisible());

    auto* clear = page->findChild<QAbstractButton*>(QStringLiteral("clearHistory"));
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_TRUE(store->state().modelCatalogChanges.empty());
    EXPECT_FALSE(page->historySection()->isVisible());
}

// Tab goes down the page as it is drawn, though the suggestions and the
// tracked rows are made after the rest: the field and "Add", the suggestions,
// "Refresh Prices", each tracked model's remove button, "Clear History".
TEST_F(TrackedModelsSettingsPageTest, TabGoesDownThePageAsItIsDrawn)
{
    store->changeState([](PersistedMonitorState& s) {
        s.configuration.trackedModelIDs = {"openai/gpt-4o", "openai/o3"};
        s.modelCatalogChanges.resize(1);
    });
    // Suggestion rows exist only after typing, so this comes before the expected order is
    // collected.
    test::type(page->modelField(), QStringLiteral("openai"));
    // QApplication::focusWidget() gives null unless the application has an active window with
    // focus.
    ASSERT_TRUE(test::activate(*page));
    std::vector<QWidget*> drawn{page->modelField(), page->addButton()};
    for (CatalogSuggestionRow* row : page->suggestionRows()) {
        drawn.push_back(row);
    }
    drawn.push_back(page->refreshButton());
    for (const TrackedModelIDRow* row : page->trackedRows()) {
        drawn.push_back(row->removeButton());
    }
    drawn.push_back(page->findChild<QAbstractButton*>(QStringLiteral("clearHistory")));
    // Field and "Add" make 2, suggestions 6, "Refresh Prices" 1, remove buttons 2 and "Clear
    // History" 1. Six suggestions are expected even though two of the matching models are already
    // tracked.
    ASSERT_EQ(drawn.size(), 12U);

    page->modelField()->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> walked{page->modelField()};
    // Starts at 1 because the field already has focus: eleven Tabs reach the other eleven widgets.
    for (std::size_t i = 1; i < drawn.size(); ++i) {
        test::pressKey(*page, Qt::Key_Tab);
        walked.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(walked, drawn);
}

// Return on "Refresh Prices" starts the refresh and turns the button off; the
// keys keep its place, so a second Return removes no tracked model, and have
// it back when the refresh is done.
TEST_F(TrackedModelsSettingsPageTest, ASecondReturnOnRefreshPricesRemovesNothing)
{
    store->changeState([](PersistedMonitorState& s) { s.configuration.trackedModelIDs = {"openai/gpt-4o"}; });
    ASSERT_TRUE(test::activate(*page));
    // Only an enabled button can take focus, which needs a tracked model and no refresh under way.
    page->refreshButton()->setFocus(Qt::TabFocusReason);
    test::pressKey(*page, Qt::Key_Return);
    EXPECT_TRUE(store->isRefreshingModelPrices());
    EXPECT_FALSE(page->refreshButton()->isEnabled());
    // Qt moves focus on when a focused widget is disabled, and the next stop in Tab order is the
    // model's remove button, which the second Return would then press.
    EXPECT_TRUE(holdsFocus(*page->refreshButton()));
    test::pressKey(*page, Qt::Key_Return);
    EXPECT_EQ(tracked(), std::vector<std::string>{"openai/gpt-4o"});
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingModelPrices(); }));
    EXPECT_EQ(QApplication::focusWidget(), page->refreshButton());
}

TEST(TrackedModelsModel, Texts)
{
    EXPECT_EQ(changeHistoryText(0), "0 detected changes stored locally");
    EXPECT_EQ(changeHistoryText(1), "1 detected change stored locally");
    EXPECT_EQ(changeHistoryText(2), "2 detected changes stored locally");
    // The locale is passed in so that the comma grouping doesn't depend on the machine's settings.
    EXPECT_EQ(changeHistoryText(1'500, Locale{"en_US"}), "1,500 detected changes stored locally");
    EXPECT_EQ(refreshPricesTitle(true), "Refreshing…");
    // Refreshing needs both conditions: no refresh running and at least one tracked model. Each
    // refusal here breaks just one of them.
    EXPECT_FALSE(canRefreshPrices(false, 0));
    EXPECT_FALSE(canRefreshPrices(true, 2));
    EXPECT_TRUE(canRefreshPrices(false, 2));
}

}  // namespace
}  // namespace tallyglass
