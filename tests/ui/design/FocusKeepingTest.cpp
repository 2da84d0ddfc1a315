// The keyboard's place as controls turn off and on, as content is built anew
// and as the focus comes into a scrolled page: the rules every page follows.

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "store/support/RefreshFakes.hpp"
#include "support/KeyboardWalk.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/FocusRing.hpp"

namespace tallyglass {
namespace {

// A window of three buttons in a row down a column: before, busy, after.
struct ThreeButtons {
    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("Before"));
    QPushButton* busy = new QPushButton(QStringLiteral("Busy"));
    QPushButton* after = new QPushButton(QStringLiteral("After"));
    int clicks = 0;

    ThreeButtons()
    {
        followKeyboardUse();
        auto* layout = new QVBoxLayout(&window);
        for (QPushButton* button : {before, busy, after}) {
            layout->addWidget(button);
            QObject::connect(button, &QAbstractButton::clicked, [this] { ++clicks; });
        }
    }
};

// Turned off under the keys, a control keeps the keyboard's place: no key
// that presses acts anywhere, and the control has the focus back once on.
TEST(FocusKeeping, AControlTurnedOffKeepsThePlaceAndNoKeyPressesAnother)
{
    const std::vector<std::pair<int, Qt::KeyboardModifiers>> pressing{
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
    ThreeButtons fixture;
    ASSERT_TRUE(test::activate(fixture.window));
    test::focusByKeyboard(*fixture.busy);
    setEnabledKeepingFocus(*fixture.busy, false);
    EXPECT_TRUE(holdsFocus(*fixture.busy));
    for (const auto& [key, modifiers] : pressing) {
        test::pressKey(fixture.window, key, modifiers);
    }
    EXPECT_EQ(fixture.clicks, 0);
    EXPECT_TRUE(holdsFocus(*fixture.busy));
    EXPECT_FALSE(fixture.before->hasFocus() || fixture.after->hasFocus());

    setEnabledKeepingFocus(*fixture.busy, true);
    EXPECT_EQ(QApplication::focusWidget(), fixture.busy);
    EXPECT_TRUE(showsFocusRing(*fixture.busy));
    test::pressKey(fixture.window, Qt::Key_Return);
    EXPECT_EQ(fixture.clicks, 1);
}

// From the place kept, Tab and Shift+Tab go on as from the control; the
// control, on again, then leaves the focus where the keys took it.
TEST(FocusKeeping, TabAndShiftTabGoOnFromTheControlsPlace)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool toAfter;
    };
    for (const Case& move :
         {Case{Qt::Key_Tab, Qt::NoModifier, true}, Case{Qt::Key_Backtab, Qt::ShiftModifier, false}}) {
        SCOPED_TRACE(move.toAfter ? "Tab" : "Shift+Tab");
        ThreeButtons fixture;
        ASSERT_TRUE(test::activate(fixture.window));
        test::focusByKeyboard(*fixture.busy);
        setEnabledKeepingFocus(*fixture.busy, false);
        test::pressKey(fixture.window, move.key, move.modifiers);
        QWidget* reached = move.toAfter ? fixture.after : fixture.before;
        EXPECT_EQ(QApplication::focusWidget(), reached);
        setEnabledKeepingFocus(*fixture.busy, true);
        EXPECT_EQ(QApplication::focusWidget(), reached);
    }
}

// A window that is not the active one while the control turns off and on
// (a dialog the work opened) gives the keys back to the control.
TEST(FocusKeeping, AWindowInTheBackGivesTheKeysBackToTheControl)
{
    ThreeButtons fixture;
    ASSERT_TRUE(test::activate(fixture.window));
    test::focusByKeyboard(*fixture.busy);
    QWidget dialog;
    dialog.resize(100, 60);
    ASSERT_TRUE(test::activate(dialog));
    setEnabledKeepingFocus(*fixture.busy, false);
    setEnabledKeepingFocus(*fixture.busy, true);
    dialog.hide();
    ASSERT_TRUE(test::activate(fixture.window));
    EXPECT_EQ(QApplication::focusWidget(), fixture.busy);
}

// Content built anew takes the keys at the same place among its stops, at
// its last stop when it has fewer, at the stand-in of a control that is off.
TEST(FocusKeeping, ContentBuiltAnewKeepsThePlaceAmongItsStops)
{
    struct Case {
        int focused;
        int newCount;
        bool newOff;
        int expected;
    };
    const std::vector<Case> cases{{1, 3, false, 1}, {2, 2, false, 1}, {0, 3, true, 0}, {2, 3, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.focused << " of 3, then " << c.newCount);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        const auto build = [&layout](int count, bool off) {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            std::vector<QPushButton*> buttons;
            for (int i = 0; i < count; ++i) {
                buttons.push_back(new QPushButton(QString::number(i)));
                column->addWidget(buttons.back());
                setEnabledKeepingFocus(*buttons.back(), !off);
            }
            layout->addWidget(content);
            return std::pair{content, buttons};
        };
        auto [old, oldButtons] = build(3, false);
        ASSERT_TRUE(test::activate(window));
        oldButtons[static_cast<std::size_t>(c.focused)]->setFocus(Qt::TabFocusReason);

        const FocusPlace place = FocusPlace::take(*old, window);
        old->hide();
        delete old;
        auto [fresh, buttons] = build(c.newCount, c.newOff);
        place.restore(*fresh);
        EXPECT_TRUE(holdsFocus(*buttons[static_cast<std::size_t>(c.expected)]));
    }
}

// A control that takes the focus while the keys are in use is brought into
// view in its scrolled page, ring and all, whichever way it came; a click
// moves nothing under the pointer.
TEST(FocusKeeping, AScrolledPageShowsTheControlTakingTheFocus)
{
    struct Case {
        const char* name;
        Qt::FocusReason reason;
        bool keysInUse;
        bool scrolls;
    };
    const std::vector<Case> cases{{"Tab", Qt::TabFocusReason, true, true},
                                  {"Shift+Tab", Qt::BacktabFocusReason, true, true},
                                  {"shortcut", Qt::ShortcutFocusReason, false, true},
                                  {"given back after a change", Qt::OtherFocusReason, true, true},
                                  {"given back after a click", Qt::OtherFocusReason, false, false},
                                  {"click", Qt::MouseFocusReason, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        followKeyboardUse();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* page = new QScrollArea;
        page->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addSpacing(2000);
        auto* last = new QPushButton(QStringLiteral("Last"));
        column->addWidget(last);
        page->setWidget(content);
        layout->addWidget(page);
        window.resize(300, 300);
        ASSERT_TRUE(test::activate(window));
        // The keys come into use with a key, out of it with a click.
        if (c.keysInUse) {
            test::pressKey(window, Qt::Key_Shift);
        } else {
            QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&window, &click);
        }
        last->setFocus(c.reason);
        QApplication::processEvents();
        const QRect inView = QRect(last->mapTo(page->viewport(), QPoint(0, 0)), last->size())
                                 .adjusted(-focusRingReach, -focusRingReach, focusRingReach, focusRingReach);
        EXPECT_EQ(page->viewport()->rect().contains(inView), c.scrolls);
        EXPECT_EQ(page->verticalScrollBar()->value() > 0, c.scrolls);
    }
}

}  // namespace
}  // namespace tallyglass
