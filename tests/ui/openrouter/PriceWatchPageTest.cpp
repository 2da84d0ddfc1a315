/*
 * Checks the card of tracked model prices, the popover that adds a model, single price cards and
 * the whole page that joins them to the store. The card tests run on a local fixture whose
 * callbacks only record what was asked, so nothing is really added or removed there; the page
 * tests use a harness store and follow a change from the store back to the widgets. Widgets
 * replaced by new data go away through deferred deletion, so several tests flush those events
 * before they look children up. The gallery tests render the same widgets at set sizes.
 */
#include "ui/openrouter/PriceWatchPage.hpp"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QKeyEvent>

#include "store/MonitorStore.hpp"
#include "support/KeyboardWalk.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/MiddleElidedText.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Popover.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/ModelChangeFeed.hpp"
#include "ui/openrouter/ModelPriceCard.hpp"
#include "ui/openrouter/TrackedModelPrices.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

const MoneyFormatter usd{DisplayCurrency::usd, 0.8};

// Delivers the press straight to the widget and returns after it is handled, so neither focus nor
// an active window is needed. No release follows. Tests about where the focus goes use
// test::pressKey on the window instead.
void press(QWidget* widget, Qt::Key key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Prices are decimal strings in dollars per token, as the OpenRouter catalog gives them:
// "0.000001" is one dollar per million tokens. Fields not set here keep their defaults, so a test
// that needs a context length sets it itself.
OpenRouterModel catalogEntry(std::string id, std::string name)
{
    OpenRouterModel m;
    m.id = std::move(id);
    m.name = std::move(name);
    m.pricing.prompt = "0.000001";
    m.pricing.completion = "0.000002";
    return m;
}

// The tracked-price card on its own, with actions that record what it asked.
struct Tracker {
    // The callbacks capture this, so a Tracker has to stay where it was built: copying or moving
    // it would leave them writing to the old object.
    Tracker()
    {
        window.resize(900, 700);
        TrackedPricesActions actions;
        // Answers with one entry when the trimmed query starts with "son" and with none otherwise,
        // so a test picks the popover's state by its text: "son" gives a suggestion row, "gpt"
        // gives no row.
        actions.modelSuggestions = [this](const QString& query) {
            queries.push_back(query);
            std::vector<OpenRouterModel> found;
            if (query.trimmed().startsWith(QStringLiteral("son"))) {
                found.push_back(catalogEntry("anthropic/claude-sonnet-4", "Anthropic: Claude Sonnet 4"));
            }
            return found;
        };
        actions.onOpenAddModel = [this] { ++opens; };
        actions.onAddModel = [this](const QString& id) { added.push_back(id); };
        actions.onRemoveModel = [this](const QString& id) { removed.push_back(id); };
        actions.refresh = [this] { ++refreshes; };
        card = new TrackedModelPrices(std::move(actions), &window);
        card->resize(860, 600);
        window.show();
    }

    // Uses EXPECT rather than ASSERT because ASSERT needs a function that returns void. Tests call
    // this again after the popover has closed instead of keeping the old reference.
    AddModelPopoverContent& openPopover()
    {
        card->addModelButton()->click();
        EXPECT_TRUE(card->isAddPopoverPresented());
        return *card->popoverContent();
    }

    QWidget window;
    // Owned by window through Qt's parent link, so it is never deleted here.
    TrackedModelPrices* card;
    std::vector<QString> queries;
    std::vector<QString> added;
    std::vector<QString> removed;
    int opens = 0;
    int refreshes = 0;
};

// The fixture passes no data, so the card starts in its empty state. The button there must lead to
// the same popover as the one in the header.
TEST(TrackedModelPricesTest, EmptyStateOpensThePopoverFromTheHeader)
{
    Tracker tracker;
    ASSERT_NE(tracker.card->emptyAddButton(), nullptr);
    // With no model tracked there is no price to refresh; RowsRefreshAndStopTracking sees the
    // button enabled once a row exists.
    EXPECT_FALSE(tracker.card->refreshButton()->isEnabled());
    tracker.card->emptyAddButton()->click();
    EXPECT_TRUE(tracker.card->isAddPopoverPresented());
    // One click has to be reported once, even though the empty state has a button of its own.
    EXPECT_EQ(tracker.opens, 1);
    EXPECT_EQ(tracker.card->popoverContent()->hintText(),
              "Search the OpenRouter catalog or enter an exact provider/model ID.");
}

// A submission that carries an identifier closes the popover and clears the query. Blanks do not
// count as a submission: they send nothing and leave the popover open.
TEST(TrackedModelPricesTest, SubmittingAlwaysClosesAndClearsButNeverSendsAnEmptyID)
{
    Tracker tracker;
    auto& popover = tracker.openPopover();

    // Blanks only: "Add" stays off and Return does nothing.
    popover.field()->setText(QStringLiteral("   "));
    EXPECT_FALSE(popover.addButton()->isEnabled());
    // Return does not pass through the disabled Add button, so the key needs its own guard against
    // a blank query.
    press(popover.field(), Qt::Key_Return);
    EXPECT_TRUE(tracker.added.empty());
    EXPECT_TRUE(tracker.card->isAddPopoverPresented());

    // An exact identifier with blanks around it goes in trimmed, letter case kept.
    popover.field()->setText(QStringLiteral("  Acme/Model-X \t"));
    // The hint already shows the trimmed identifier that will be sent, while the card's query
    // keeps the text exactly as typed. Trimming the query itself would change the text under the
    // user's cursor.
    EXPECT_EQ(popover.hintText(), QStringLiteral("Press Add to track “Acme/Model-X”."));
    EXPECT_EQ(tracker.card->modelQuery(), QStringLiteral("  Acme/Model-X \t"));
    press(popover.field(), Qt::Key_Return);
    // Comparing the whole list also proves that the earlier Return on blanks added nothing and
    // that this one was sent once.
    EXPECT_EQ(tracker.added, (std::vector<QString>{"Acme/Model-X"}));
    EXPECT_FALSE(tracker.card->isAddPopoverPresented());
    EXPECT_TRUE(tracker.card->modelQuery().isEmpty());

    // Reopened, the field starts empty.
    EXPECT_TRUE(tracker.openPopover().field()->text().isEmpty());
}

// The typed text is "son", but what goes out must be the identifier of the chosen entry, not the
// query.
TEST(TrackedModelPricesTest, ChoosingASuggestionAddsTheCatalogID)
{
    Tracker tracker;
    auto& popover = tracker.openPopover();
    popover.field()->setText(QStringLiteral("son"));
    // An assertion, because front() on an empty list below would be undefined.
    ASSERT_EQ(popover.suggestionRows().size(), 1);
    // Hint and suggestions exclude each other here: with a row to choose, the hint is empty.
    EXPECT_TRUE(popover.hintText().isEmpty());
    popover.suggestionRows().front()->click();
    EXPECT_EQ(tracker.added, (std::vector<QString>{"anthropic/claude-sonnet-4"}));
    EXPECT_FALSE(tracker.card->isAddPopoverPresented());
}

// Escape closes the popover as a submission does, but it neither adds a model nor clears the
// query, so an interrupted search can go on after reopening.
TEST(TrackedModelPricesTest, DismissingKeepsTheQuery)
{
    Tracker tracker;
    auto& popover = tracker.openPopover();
    popover.field()->setText(QStringLiteral("gpt"));
    press(popover.field(), Qt::Key_Escape);
    EXPECT_FALSE(tracker.card->isAddPopoverPresented());
    EXPECT_TRUE(tracker.added.empty());
    EXPECT_EQ(tracker.openPopover().field()->text(), QStringLiteral("gpt"));
}

TEST(TrackedModelPricesTest, RowsRefreshAndStopTracking)
{
    Tracker tracker;
    // The row has no catalog entry, so the card can show nothing but the identifier as it was
    // typed. The error comes with the rows and must not replace them: the banner and the price
    // card are both expected.
    tracker.card->setData({{"Vendor/Kept-As-Typed", std::nullopt}}, std::string{"Catalog unavailable"}, false, usd,
                          test::harnessNow());
    // Objects released with deleteLater live on until their deferred delete event is handled, and
    // no event loop runs here. Flushing it keeps leftovers of the empty state out of the lookups
    // below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(tracker.card->errorBanner(), nullptr);
    EXPECT_EQ(tracker.card->emptyAddButton(), nullptr);
    EXPECT_TRUE(tracker.card->refreshButton()->isEnabled());
    tracker.card->refreshButton()->click();
    EXPECT_EQ(tracker.refreshes, 1);

    const auto cards = tracker.card->priceCards();
    ASSERT_EQ(cards.size(), 1);
    // The stop button exists only while the card is hovered, so it has to be fetched again after
    // each change of hovering; a pointer kept from before may be dead.
    EXPECT_EQ(cards.front()->stopButton(), nullptr);
    cards.front()->setHovering(true);
    ASSERT_NE(cards.front()->stopButton(), nullptr);
    // The accessible name carries the identifier, so that a screen reader can tell the stop
    // buttons of several cards apart.
    EXPECT_EQ(cards.front()->stopButton()->accessibleName(), "Stop tracking Vendor/Kept-As-Typed");
    cards.front()->stopButton()->click();
    // The click only asks for the removal. The fixture records it and leaves the rows alone, which
    // is why the same card can still be used below.
    EXPECT_EQ(tracker.removed, (std::vector<QString>{"Vendor/Kept-As-Typed"}));
    cards.front()->setHovering(false);
    EXPECT_EQ(cards.front()->stopButton(), nullptr);

    cards.front()->copyModelID();
    EXPECT_EQ(QApplication::clipboard()->text(), "Vendor/Kept-As-Typed");

    // The fourth state to cover: the third argument marks a refresh under way, which disables the
    // button although a row is tracked, so a second refresh cannot be started on top of the first.
    tracker.card->setData({{"x", std::nullopt}}, std::nullopt, true, usd, test::harnessNow());
    EXPECT_EQ(tracker.card->refreshButton()->text(), "Refreshing…");
    EXPECT_FALSE(tracker.card->refreshButton()->isEnabled());
}

// Tab reaches a card's stop button while the pointer rests on the card; the
// pointer moving off takes the button away and leaves the keys on the card,
// where Return stops nothing, never on the next card.
TEST(TrackedModelPricesTest, TheStopButtonGoingLeavesTheKeysOnItsCard)
{
    Tracker tracker;
    // The second row is there to catch a mistake: when a focused widget vanishes, Qt may pass the
    // focus along the tab chain, and the next card would then receive Return.
    tracker.card->setData({{"vendor/first", std::nullopt}, {"vendor/second", std::nullopt}}, std::nullopt, false, usd,
                          test::harnessNow());
    // QApplication::focusWidget() names a widget only while its window is active, so without this
    // the focus checks would say nothing.
    ASSERT_TRUE(test::activate(tracker.window));
    const auto cards = tracker.card->priceCards();
    ASSERT_EQ(cards.size(), 2);
    cards.front()->setHovering(true);
    ASSERT_NE(cards.front()->stopButton(), nullptr);
    // The focus is set as the keyboard would set it, because the ring is expected on the card that
    // takes the focus over.
    test::focusByKeyboard(*cards.front()->stopButton());
    cards.front()->setHovering(false);
    EXPECT_EQ(QApplication::focusWidget(), cards.front());
    EXPECT_TRUE(showsFocusRing(*cards.front()));
    // Qt reports the main Return key and the keypad's Enter as two different keys, so both are
    // tried.
    test::pressKey(tracker.window, Qt::Key_Return);
    test::pressKey(tracker.window, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(tracker.removed.empty());
    EXPECT_EQ(QApplication::focusWidget(), cards.front());
}

// The casts give null if the header ever holds plain buttons, which have no symbol() or label() to
// read.
TEST(TrackedModelPricesTest, HeaderButtonsCarryTheirSymbolsAndTheRefreshingTitle)
{
    Tracker tracker;
    auto* add = qobject_cast<StyledButton*>(tracker.card->addModelButton());
    auto* refresh = qobject_cast<StyledButton*>(tracker.card->refreshButton());
    ASSERT_NE(add, nullptr);
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(add->symbol(), QStringLiteral("plus"));
    EXPECT_EQ(refresh->symbol(), QStringLiteral("arrow.clockwise"));
    // The pointer taken before stays in use after this call, so the header's button must be
    // updated in place and not rebuilt with the rows.
    tracker.card->setData({{"x", std::nullopt}}, std::nullopt, true, usd, test::harnessNow());
    // What the button draws, not only its text.
    EXPECT_EQ(refresh->label(), QStringLiteral("Refreshing…"));
}

TEST(TrackedModelPricesTest, FewCardsShareTheWholeWidth)
{
    Tracker tracker;
    tracker.card->setData({{"anthropic/claude-sonnet-4.5", catalogEntry("anthropic/claude-sonnet-4.5",
                                                                        "Anthropic: Claude Sonnet 4.5")},
                           {"openai/gpt-5", catalogEntry("openai/gpt-5", "OpenAI: GPT-5")}},
                          std::nullopt, false, usd, test::harnessNow());
    // Lets the pending layout work run; positions and widths read before it would be stale.
    QApplication::processEvents();
    const auto cards = tracker.card->priceCards();
    ASSERT_EQ(cards.size(), 2);
    // Three columns of at least 250 would fit; the two cards take half the row each.
    EXPECT_EQ(cards[0]->y(), cards[1]->y());
    // Three columns in a card 860 wide could be at most 286 each, so a width above 300 rules out a
    // third, empty column. Two cards can have up to 430 each.
    EXPECT_GT(cards[0]->width(), 300);
    // QRect::right() is the left edge plus the width minus one, so adding one gives the true edge.
    // It must meet the parent's width exactly, with no strip left over.
    EXPECT_EQ(cards[1]->geometry().right() + 1, cards[1]->parentWidget()->width());
}

// No name is cut while the grid has room for it, and no row stands nearly
// empty: at the width the default window gives the card, four cards stand two
// by two rather than three and one with shortened names.
TEST(TrackedModelPricesTest, ColumnsKeepEveryNameWholeAndRowsEven)
{
    Tracker tracker;
    std::vector<TrackedModelPricingRow> rows;
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"anthropic/claude-3.5-sonnet", "Anthropic: Claude 3.5 Sonnet"},
             {"openai/gpt-4o", "OpenAI: GPT-4o"},
             {"google/gemini-2.0-flash-001", "Google: Gemini 2.0 Flash"},
             {"deepseek/deepseek-r1", "DeepSeek: R1"}}) {
        OpenRouterModel model = catalogEntry(id, name);
        model.contextLength = 1'048'576;
        rows.push_back({id, model});
    }
    tracker.card->setData(rows, std::nullopt, false, usd, test::harnessNow());
    // The cards are counted below, so cards waiting for their deferred deletion must be gone
    // first.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // At 874 two columns get at most 437 each and the names fit. At 1400 three columns could have
    // up to 466 each, yet two are expected, because three would leave the fourth card alone in its
    // row. At 1800 the four stand side by side.
    const struct {
        int cardWidth;
        int columns;
    } cases[] = {{600, 1}, {874, 2}, {1400, 2}, {1800, 4}};
    for (const auto& c : cases) {
        // No layout sizes the card, so it is resized by hand, and the window is kept 40 wider so
        // that it has room for the card.
        tracker.window.resize(c.cardWidth + 40, 900);
        tracker.card->resize(c.cardWidth, 800);
        QApplication::processEvents();
        const auto cards = tracker.card->priceCards();
        ASSERT_EQ(cards.size(), 4);
        // Cards with the top edge of the first card form the first row, so their number is the
        // number of columns.
        const auto inFirstRow = std::count_if(cards.begin(), cards.end(),
                                              [&](const ModelPriceCard* card) { return card->y() == cards[0]->y(); });
        EXPECT_EQ(inFirstRow, c.columns) << c.cardWidth;
        for (const ModelPriceCard* card : cards) {
            const auto* name = card->findChild<TextView*>(QStringLiteral("modelName"));
            ASSERT_NE(name, nullptr);
            // A name at least as wide as its size hint is drawn whole; a narrower one would be
            // shortened. The message names the model and the width, since one loop covers four
            // widths.
            EXPECT_GE(name->width(), name->sizeHint().width()) << name->text().toStdString() << " at " << c.cardWidth;
        }
    }
}

// The second name is far too long for the window, which is only 260 wide. It must not be fitted by
// shrinking the type, or headings of neighbouring cards would differ in size.
TEST(ModelPriceCardView, NameKeepsItsSizeAndTheIdentifierIsSelectable)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    std::vector<ModelPriceCard*> cards;
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"openai/gpt-5", "OpenAI: GPT-5"},
             {"anthropic/claude-sonnet-4.5", "Anthropic: Claude Sonnet 4.5 (thinking, extended)"}}) {
        // The layout gives the card a parent, and the window then deletes it. The empty braces
        // leave the card without a stop action, which this test never needs.
        auto* card = new ModelPriceCard(modelPriceCardModel({id, catalogEntry(id, name)}, usd, test::harnessNow()), {});
        layout->addWidget(card);
        cards.push_back(card);
    }
    window.resize(260, 400);
    window.show();
    QApplication::processEvents();
    for (ModelPriceCard* card : cards) {
        const auto* name = card->findChild<TextView*>(QStringLiteral("modelName"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->fittedFont().pixelSize(), styleFont(TextStyle::headline).pixelSize());
        const auto* id = card->findChild<QLabel*>(QStringLiteral("modelSecondLine"));
        ASSERT_NE(id, nullptr);
        // The identifier is there to be copied, so a plain label, which does not let its text be
        // selected, is not enough.
        EXPECT_TRUE(id->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

// A narrow card cuts the identifier where it still reads as a name, the
// ellipsis between two words rather than beside a dot or a dash.
TEST(ModelPriceCardView, IdentifierIsCutBetweenItsWords)
{
    const std::string id = "mistralai/mistral-small-3.2-24b-instruct";
    ModelPriceCard card(
        modelPriceCardModel({id, catalogEntry(id, "Mistral: Mistral Small 3.2 24B")}, usd, test::harnessNow()), {});
    // The height of the card follows from its width, so it is asked for the same 240 that the card
    // is given.
    card.resize(240, card.heightForWidth(240));
    card.show();
    QApplication::processEvents();
    const auto* line = card.findChild<QLabel*>(QStringLiteral("modelSecondLine"));
    ASSERT_NE(line, nullptr);
    const QString cut = line->text();
    // The expected text is worked out with the label's own font and final width, so the test does
    // not depend on which fonts are installed.
    EXPECT_EQ(cut, cutName(QString::fromStdString(id), QFontMetricsF(line->font()), line->width()));
    // U+2026 is the single ellipsis character. Its position must be above zero, both to prove that
    // the identifier was cut and because the character before it is read next.
    const qsizetype at = cut.indexOf(QChar(0x2026));
    ASSERT_GT(at, 0) << "a card this narrow cuts the identifier";
    // A cut such as "mistral…24b" passes, while "mistral-…24b" fails because a dash touches the
    // ellipsis.
    EXPECT_TRUE(cut.at(at - 1).isLetterOrNumber() && cut.at(at + 1).isLetterOrNumber()) << cut.toStdString();
}

TEST(ModelPriceCardView, MenuCopiesAndStopsTrackingInTheDangerColour)
{
    std::vector<int> stops;
    ModelPriceCard card(modelPriceCardModel({"Vendor/Kept-As-Typed", std::nullopt}, usd, test::harnessNow()),
                        [&stops] { stops.push_back(1); });
    // The caller owns the menu. It is declared after the card, so it is destroyed first, whichever
    // widget is its parent.
    std::unique_ptr<QMenu> menu(card.makeContextMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* copy = menu->actions()[0];
    QAction* stop = menu->actions()[1];
    EXPECT_EQ(copy->text(), QStringLiteral("Copy Model ID"));
    EXPECT_EQ(stop->text(), QStringLiteral("Stop Tracking"));
    // QIcon has no comparison of its own, so the two icons are rendered at the same size and
    // compared by pixels. This also catches a right symbol in the wrong colour.
    const auto sameIcon = [](const QIcon& a, const QIcon& b) {
        return a.pixmap(18).toImage() == b.pixmap(18).toImage();
    };
    const QColor ink = card.palette().color(QPalette::Text);
    EXPECT_TRUE(sameIcon(copy->icon(), symbolIcon(QStringLiteral("doc.on.doc"), ink)));
    EXPECT_TRUE(sameIcon(stop->icon(), symbolIcon(QStringLiteral("trash"), Brand::danger.resolved())));
    // A property that was never set reads as false, so an ordinary entry does not have to carry
    // the mark.
    EXPECT_FALSE(copy->property(destructiveActionProperty).toBool());
    EXPECT_TRUE(stop->property(destructiveActionProperty).toBool());

    // The destructive entry's title, right of its icon, is drawn in the danger colour.
    const QImage drawn = menu->grab().toImage();
    const QColor danger = Brand::danger.resolved();
    // Counts the pixels of one entry that are close to the danger colour. The left 40 are skipped
    // because the trash icon has that colour too and would make the title's check pass by itself.
    const auto dangerPixels = [&](QAction* action) {
        const QRect box = menu->actionGeometry(action).adjusted(40, 0, 0, 0);
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                // The entry's rectangle is in logical pixels and the grabbed image in device
                // pixels: at a ratio of 2, point (50, 10) is read at (100, 20).
                const QColor c = drawn.pixelColor(QPoint(x, y) * drawn.devicePixelRatio());
                // The sum binds tighter than the comparison, so the differences of the three
                // channels together must stay below 40: 10 + 15 + 10 counts, 20 + 15 + 10 does
                // not. The result is a bool that adds one or nothing.
                count += std::abs(c.red() - danger.red()) + std::abs(c.green() - danger.green()) +
                                 std::abs(c.blue() - danger.blue()) <
                             40;
            }
        }
        return count;
    };
    // Smoothed edges of letters blend with the background and fall outside the tolerance, so a
    // handful of near matches is enough here, while the ordinary entry must have none.
    EXPECT_GT(dangerPixels(stop), 5);
    EXPECT_EQ(dangerPixels(copy), 0);

    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Vendor/Kept-As-Typed");
    stop->trigger();
    EXPECT_EQ(stops.size(), 1u);
}

// The page holds no list of its own to change: a model submitted on the card goes to the store,
// and the cards follow the store's list.
TEST(PriceWatchPageTest, TrackingGoesThroughTheStore)
{
    test::PageHarness harness;
    PriceWatchPage page(harness.store());
    // Returns a fresh copy on each call, so a count taken before a change is not altered by it.
    const auto tracked = [&] { return harness.store().state().configuration.trackedModelIDs; };
    const std::size_t before = tracked().size();
    ASSERT_EQ(page.tracker()->priceCards().size(), static_cast<qsizetype>(before));
    EXPECT_EQ(page.feed()->model().watchedText, QString::number(before) + QStringLiteral(" watched"));

    // Already tracked, in another case and with blanks: refused, nothing added.
    page.tracker()->submitModel(QStringLiteral("OPENAI/GPT-4O"));
    // The store holds this model in lower case, so the check for duplicates has to ignore letter
    // case although identifiers are kept as typed.
    EXPECT_EQ(tracked().size(), before);

    page.tracker()->submitModel(QStringLiteral("acme/new-model"));
    ASSERT_EQ(tracked().size(), before + 1);
    // New models go to the end, so the order of the existing cards does not change.
    EXPECT_EQ(tracked().back(), "acme/new-model");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.tracker()->priceCards().size(), static_cast<qsizetype>(before + 1));

    // Stopping removes it at once.
    harness.store().removeTrackedModelID("acme/new-model");
    EXPECT_EQ(tracked().size(), before);
}

// A page with a pricing error shows the prices it had before, with their date. Once nothing is
// tracked there is no price left that could be old, so the mark, the date and the banner go
// together.
TEST(PriceWatchPageTest, PricingErrorMarksThePageCachedAndLastRemovalClearsIt)
{
    test::PageHarness harness;
    auto state = test::PageHarness::richState();
    state.configuration.modelPricingError = "";
    // The state is put in place before the page is built, so the page has to show the error from
    // its first build and not only on a later change.
    harness.setState(state);
    PriceWatchPage page(harness.store());
    EXPECT_TRUE(page.isCached());
    EXPECT_NE(page.tracker()->errorBanner(), nullptr);
    EXPECT_TRUE(page.lastUpdatedAt().has_value());

    // Walks the local copy, because the store's own list shrinks with each removal.
    for (const auto& id : state.configuration.trackedModelIDs) {
        harness.store().removeTrackedModelID(id);
    }
    EXPECT_FALSE(page.isCached());
    EXPECT_FALSE(page.lastUpdatedAt().has_value());
    EXPECT_EQ(page.tracker()->errorBanner(), nullptr);
    // Stored changes stay, but nothing is watched.
    EXPECT_FALSE(harness.store().recentModelCatalogChanges().empty());
    // Having nothing watched outranks the stored changes, which would otherwise fill the feed with
    // models nobody follows.
    EXPECT_EQ(page.feed()->model().state, ChangeFeedState::nothingWatched);
}

// Through the running store: Clear Cache reads the catalog again at once, and
// until it answers every part of the page says the prices are on their way,
// none that the models left the catalog or that nothing changed; then the
// prices are back.
TEST(PriceWatchPageTest, AfterClearingTheCacheThePageSyncsUntilTheCatalogIsRead)
{
    test::PageHarness harness;
    MonitorStore& store = harness.store();
    // What the fake service will answer when the catalog is read again. Giving it the same models
    // lets the test expect the same cards at the end.
    harness.openRouter->models = test::PageHarness::richState().trackedModels;
    DashboardNavigator navigator(store, nullptr);
    const DashboardPageContext context{store, navigator, harness.environment()};
    // The page is built by its factory, as the dashboard does it, because the freshness chip
    // belongs to the scaffold around the page. The pointer owns the page and is destroyed before
    // the navigator and the harness it refers to.
    std::unique_ptr<QWidget> shown(
        makePriceWatchPage(DashboardSection::plain(DashboardSection::Kind::pricing), context, nullptr));
    auto* scaffold = qobject_cast<DashboardPage*>(shown.get());
    ASSERT_NE(scaffold, nullptr);
    auto* page = shown->findChild<PriceWatchPage*>();
    ASSERT_NE(page, nullptr);
    // Reads the tooltip and not the label's text, since a narrow card shortens the text. Replaced
    // cards are flushed first so that their lines are not read.
    const auto secondLines = [&] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList lines;
        for (const ModelPriceCard* card : page->tracker()->priceCards()) {
            lines << card->findChild<QLabel*>(QStringLiteral("modelSecondLine"))->toolTip();
        }
        return lines;
    };
    // A missing title gives an empty string, so the comparison fails with a readable message
    // instead of a crash.
    const auto feedTitle = [&] {
        const auto* title = page->feed()->findChild<TextView*>(QStringLiteral("feedTitle"));
        return title != nullptr ? title->text() : QString{};
    };
    const QStringList ids{"anthropic/claude-3.5-sonnet", "openai/gpt-4o", "google/gemini-2.0-flash-001",
                          "deepseek/deepseek-r1"};
    // The starting point: without it the return of the identifiers at the end would prove little.
    ASSERT_EQ(secondLines(), ids);

    ASSERT_EQ(store.clearLocalCache(), std::nullopt);
    // The checks that follow describe the time before the catalog answers, so nothing between here
    // and spinUntil may run the full event loop.
    ASSERT_TRUE(store.isRefreshingModelPrices());
    EXPECT_EQ(secondLines(), QStringList(ids.size(), QStringLiteral("Syncing")));
    EXPECT_EQ(page->tracker()->errorBanner(), nullptr);
    EXPECT_EQ(page->feed()->model().state, ChangeFeedState::syncing);
    EXPECT_EQ(feedTitle(), QStringLiteral("Syncing"));
    EXPECT_EQ(scaffold->freshnessChip()->text(), QStringLiteral("Syncing"));

    // Runs the event loop until the store has its answer. Asserted, because after a timeout the
    // checks below would fail for the wrong reason.
    ASSERT_TRUE(test::spinUntil([&store] { return !store.isRefreshingModelPrices(); }));
    EXPECT_EQ(secondLines(), ids);
    const QList<ModelPriceCard*> cards = page->tracker()->priceCards();
    ASSERT_FALSE(cards.isEmpty());
    // The identifiers could come from the configuration alone; a price proves that the catalog
    // entry itself is back.
    EXPECT_EQ(cards.front()->findChild<TextView*>(QStringLiteral("inputPrice"))->text(), QStringLiteral("$3.00"));
    EXPECT_EQ(feedTitle(), QStringLiteral("No changes detected"));
    EXPECT_EQ(scaffold->freshnessChip()->text(), QStringLiteral("Updated just now"));
}

TEST(PageGallery, PriceWatch)
{
    test::shootPage("price-watch", DashboardSection::plain(DashboardSection::Kind::pricing), &makePriceWatchPage);
}

TEST(PageGallery, AddModelPopover)
{
    // A blank query finds nothing, so the second picture shows the hint in place of the
    // suggestions.
    const auto suggest = [](const QString& query) {
        std::vector<OpenRouterModel> found;
        if (!query.trimmed().isEmpty()) {
            found = {catalogEntry("anthropic/claude-sonnet-4", "Anthropic: Claude Sonnet 4"),
                     catalogEntry("anthropic/claude-3.5-sonnet", "Anthropic: Claude 3.5 Sonnet")};
        }
        return found;
    };
    for (const auto& [name, query] :
         std::vector<std::pair<QString, QString>>{{"add-model-popover", "sonnet"}, {"add-model-popover-hint", ""}}) {
        // The lambda copies query under its own name because before C++20 a structured binding
        // could not be captured. The frame it returns has no parent; its margins of 16 on both
        // sides leave the content 308 of the 340.
        test::shootWidget(name,
                          [&, query = query] {
                              auto* frame = new QWidget;
                              auto* layout = new QVBoxLayout(frame);
                              layout->setContentsMargins(16, 16, 16, 16);
                              layout->addWidget(new AddModelPopoverContent(query, suggest));
                              layout->addStretch(1);
                              return frame;
                          },
                          {340, 0});
    }
}

// At the popover's width the field's prompt is shown whole, in type no
// smaller than the field allows.
TEST(AddModelPopover, TheFieldShowsItsWholePrompt)
{
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(16, 16, 16, 16);
    // With an empty query the field shows its prompt, and the empty function means that no
    // suggestions are offered.
    auto* content = new AddModelPopoverContent(QString(), {});
    layout->addWidget(content);
    frame.resize(340, 260);
    frame.show();
    // Applies the layout now, so the field has its final width before the prompt is measured.
    layout->activate();
    auto* field = qobject_cast<ModelQueryField*>(content->field());
    ASSERT_NE(field, nullptr);
    const QString prompt = field->placeholderText();
    EXPECT_EQ(prompt, QStringLiteral("Search models or paste provider/model-id"));
    const QFont type = field->promptFont();
    // The prompt is measured in the type the field chose for it, against the room the field keeps
    // for it, so it is neither cut nor drawn past the edge.
    EXPECT_LE(QFontMetricsF(type).horizontalAdvance(prompt), field->promptRect().width());
    const QFontInfo own(field->font());
    // QFontInfo gives whole pixels, so one pixel is allowed for rounding below the smallest
    // permitted scale.
    EXPECT_GE(QFontInfo(type).pixelSize(), own.pixelSize() * ModelQueryField::minimumPromptScale - 1);
}

// The search field and the Add button beside it stand as one row: one height,
// one centre line.
TEST(AddModelPopover, FieldAndAddButtonShareOneHeight)
{
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    auto* content = new AddModelPopoverContent(QString(), {});
    layout->addWidget(content);
    frame.show();
    layout->activate();
    // geometry() is relative to the parent, so comparing the centre lines relies on the field and
    // the button being children of the same widget.
    const QRect field = content->field()->geometry();
    const QRect add = content->addButton()->geometry();
    EXPECT_EQ(field.height(), add.height());
    EXPECT_EQ(field.center().y(), add.center().y());
}

TEST(PageGallery, PriceWatchContent)
{
    for (const auto fill : {test::PageHarness::Fill::rich, test::PageHarness::Fill::empty}) {
        const QString name = fill == test::PageHarness::Fill::rich ? QStringLiteral("price-watch-content")
                                                                   : QStringLiteral("price-watch-content-empty");
        test::PageHarness harness(fill);
        for (const QSize size : {QSize{600, 0}, QSize{900, 0}}) {
            test::shootWidget(
                name, [&] { return new PriceWatchPage(harness.store()); }, size);
        }
    }
    // As Clear Cache leaves it until the catalog is read again.
    test::PageHarness cleared;
    PersistedMonitorState state = test::PageHarness::richState();
    // Drops the catalog entries but keeps the identifiers in the configuration: the models are
    // still watched, only their prices are unknown.
    state.trackedModels.clear();
    state.modelCatalogChanges.clear();
    // With neither a date nor an error the page counts as waiting for its first reading. An error
    // left here would make it show cached prices instead.
    state.configuration.modelPricingLastUpdatedAt.reset();
    state.configuration.modelPricingError.reset();
    cleared.setState(state);
    test::shootWidget(
        QStringLiteral("price-watch-content-syncing"), [&] { return new PriceWatchPage(cleared.store()); },
        QSize{900, 0});
}

}  // namespace
}  // namespace tallyglass
