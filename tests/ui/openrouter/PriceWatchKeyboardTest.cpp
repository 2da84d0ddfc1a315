// The price watch page with the keyboard alone: Tab reaches each card, which
// shows its ring; the Menu key and Shift+F10 open the card's menu at the card,
// which offers all the pointer finds on hover and with a right click; and
// stopping tracking keeps the keys on the cards.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

#include "store/MonitorStore.hpp"
#include "support/KeyboardWalk.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/ContextMenuKey.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/openrouter/ModelPriceCard.hpp"
#include "ui/openrouter/PriceWatchPage.hpp"
#include "ui/openrouter/TrackedModelPrices.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using test::pressKey;

// The page in a window, behind a list standing in for the dashboard's
// sidebar, where the keys must not end up.
struct KeyboardPage {
    KeyboardPage()
    {
        // As the house style sets it up for the application.
        followContextMenuKey();
        auto* layout = new QHBoxLayout(&window);
        sidebar = new QListWidget;
        sidebar->addItems({QStringLiteral("Overview"), QStringLiteral("Price Watch")});
        layout->addWidget(sidebar);
        page = new PriceWatchPage(harness.store());
        layout->addWidget(page, 1);
        // Within the test screen, so that a menu opens where it is asked to.
        window.resize(780, 580);
    }

    [[nodiscard]] QList<ModelPriceCard*> cards() const
    {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page->tracker()->priceCards();
    }
    [[nodiscard]] std::vector<std::string> tracked() const
    {
        return harness.store().state().configuration.trackedModelIDs;
    }

    test::PageHarness harness;
    QWidget window;
    QListWidget* sidebar;
    PriceWatchPage* page;
};

// The context menu that opened, if one did.
QMenu* openMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The Menu key as Qt hands it on: a context-menu event for the keyboard, at
// the middle of what the focused widget reports as its caret.
void pressMenuKey()
{
    QWidget* focus = QApplication::focusWidget();
    const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
    QApplication::sendEvent(focus, &event);
    QApplication::processEvents();
}

// A key to the open menu, which takes every key while it is up.
void pressInMenu(int key)
{
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event = test::keyEvent(type, key);
        QApplication::sendEvent(menu, &event);
    }
    QApplication::processEvents();
}

void pressShiftF10()
{
    pressKey(*QApplication::activeWindow(), Qt::Key_F10, Qt::ShiftModifier);
}

TEST(PriceWatchKeyboard, TabReachesEveryCardInOrderAndEachShowsItsRing)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::instance().setChoice(scheme);
        KeyboardPage page;
        ASSERT_TRUE(test::activate(page.window));
        const auto cards = page.cards();
        ASSERT_EQ(cards.size(), 4);

        page.page->tracker()->refreshButton()->setFocus(Qt::TabFocusReason);
        for (ModelPriceCard* card : cards) {
            pressKey(page.window, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), card);
            EXPECT_TRUE(showsFocusRing(*card));
            EXPECT_GE(test::markPixelsNow(*card), test::visibleMarkPixels(*card));
        }
    }
    Appearance::instance().setChoice(std::nullopt);
}

// Both keys open the same menu, over the card rather than where the pointer
// happens to be; Escape closes it and the card has the keys again.
TEST(PriceWatchKeyboard, MenuKeyAndShiftF10OpenTheCardsMenuAtTheCard)
{
    KeyboardPage page;
    ASSERT_TRUE(test::activate(page.window));
    ModelPriceCard* card = page.cards().at(1);
    const QRect cardOnScreen(card->mapToGlobal(QPoint(0, 0)), card->size());
    for (const auto& [name, open] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"Menu key", pressMenuKey}, {"Shift+F10", pressShiftF10}}) {
        SCOPED_TRACE(name);
        test::focusByKeyboard(*card);
        open();
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Copy Model ID"));
        EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Stop Tracking"));
        EXPECT_TRUE(cardOnScreen.contains(menu->geometry().topLeft()))
            << menu->geometry().x() << "," << menu->geometry().y() << " card " << cardOnScreen.x() << ","
            << cardOnScreen.y() << " " << cardOnScreen.width() << "x" << cardOnScreen.height();

        pressInMenu(Qt::Key_Escape);
        EXPECT_EQ(openMenu(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), card);
        EXPECT_TRUE(showsFocusRing(*card));
    }
}

TEST(PriceWatchKeyboard, CopyModelIDFromTheKeyboard)
{
    KeyboardPage page;
    ASSERT_TRUE(test::activate(page.window));
    ModelPriceCard* card = page.cards().at(2);
    QApplication::clipboard()->clear();
    test::focusByKeyboard(*card);
    pressShiftF10();
    ASSERT_NE(openMenu(), nullptr);
    pressInMenu(Qt::Key_Down);
    pressInMenu(Qt::Key_Return);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("google/gemini-2.0-flash-001"));
    EXPECT_EQ(QApplication::focusWidget(), card);
}

// Stopping tracking from the menu takes the card away and gives the keys to
// the card now in its place, at the end to the one before, and with none left
// to the way to add one: never to the sidebar.
TEST(PriceWatchKeyboard, StoppingTrackingPassesTheKeysToTheNextCard)
{
    KeyboardPage page;
    ASSERT_TRUE(test::activate(page.window));
    const auto stopFocusedCard = [&page] {
        pressShiftF10();
        ASSERT_NE(openMenu(), nullptr);
        pressInMenu(Qt::Key_Up);
        pressInMenu(Qt::Key_Return);
        EXPECT_EQ(openMenu(), nullptr);
    };
    const auto focusedID = [] {
        auto* card = qobject_cast<ModelPriceCard*>(QApplication::focusWidget());
        return card != nullptr ? card->model().displayID.toStdString() : std::string("(not a card)");
    };

    test::focusByKeyboard(*page.cards().at(1));
    stopFocusedCard();
    EXPECT_EQ(page.tracked(), (std::vector<std::string>{"anthropic/claude-3.5-sonnet", "google/gemini-2.0-flash-001",
                                                        "deepseek/deepseek-r1"}));
    EXPECT_EQ(focusedID(), "google/gemini-2.0-flash-001");
    EXPECT_TRUE(showsFocusRing(*QApplication::focusWidget()));

    test::focusByKeyboard(*page.cards().at(2));
    stopFocusedCard();
    EXPECT_EQ(focusedID(), "google/gemini-2.0-flash-001");

    stopFocusedCard();
    EXPECT_EQ(focusedID(), "anthropic/claude-3.5-sonnet");

    stopFocusedCard();
    EXPECT_TRUE(page.tracked().empty());
    ASSERT_NE(page.page->tracker()->emptyAddButton(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), page.page->tracker()->emptyAddButton());
    EXPECT_TRUE(showsFocusRing(*page.page->tracker()->emptyAddButton()));
    EXPECT_FALSE(page.sidebar->hasFocus());
}

// A price refresh that redraws the cards leaves the keys on the same card.
TEST(PriceWatchKeyboard, RedrawnCardsKeepTheKeysOnTheSameCard)
{
    KeyboardPage page;
    ASSERT_TRUE(test::activate(page.window));
    test::focusByKeyboard(*page.cards().at(3));
    // The first card goes (as from another page); the one with the keys stays.
    page.harness.store().removeTrackedModelID("anthropic/claude-3.5-sonnet");
    const auto cards = page.cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), cards.at(2));
}

}  // namespace
}  // namespace tallyglass
