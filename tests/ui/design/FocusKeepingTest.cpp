// The keyboard's place as controls turn off and on, as content is built anew
// and as the focus comes into a scrolled page: the rules every page follows.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "store/support/RefreshFakes.hpp"
#include "support/KeyboardWalk.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/Stepper.hpp"

namespace tallyglass {
namespace {

// A window of three buttons in a row down a column: before, busy, after;
// busy stands in a row of its own, beside a label.
struct ThreeButtons {
    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("Before"));
    QWidget* row = new QWidget;
    QPushButton* busy = new QPushButton(QStringLiteral("Busy"), row);
    QPushButton* after = new QPushButton(QStringLiteral("After"));
    int clicks = 0;

    ThreeButtons()
    {
        followKeyboardUse();
        auto* layout = new QVBoxLayout(&window);
        layout->setSpacing(12);
        auto* inRow = new QHBoxLayout(row);
        inRow->setContentsMargins(0, 0, 0, 0);
        inRow->addWidget(new QLabel(QStringLiteral("State"), row));
        inRow->addWidget(busy);
        layout->addWidget(before);
        layout->addWidget(row);
        layout->addWidget(after);
        for (QPushButton* button : {before, busy, after}) {
            QObject::connect(button, &QAbstractButton::clicked, [this] { ++clicks; });
        }
        window.resize(240, 160);
    }
};

// Pixels within reach of the ring round `area` (in `window`'s coordinates)
// that differ by 3:1 or more as the marks come and go, the focus staying put:
// a click takes them away, a key shows them again.
int ringPixelsAround(QWidget& window, QRect area)
{
    area.adjust(-4, -4, 4, 4);
    QApplication::processEvents();
    const QImage ringed = window.grab(area).toImage();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    QApplication::processEvents();
    const QImage plain = window.grab(area).toImage();
    test::pressKey(window, Qt::Key_Shift);
    int changed = 0;
    for (int y = 0; y < std::min(ringed.height(), plain.height()); ++y) {
        for (int x = 0; x < std::min(ringed.width(), plain.width()); ++x) {
            changed += contrastRatio(ringed.pixelColor(x, y), plain.pixelColor(x, y)) >= 3.0 ? 1 : 0;
        }
    }
    return changed;
}

QRect inWindow(const QWidget& widget)
{
    return {widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()};
}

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

// Turned off or hidden for good under the keys, a control leaves them where
// it stood, or on the row it stood in, ringed there: no key that presses acts
// anywhere, and Tab and Shift+Tab go on from its place.
TEST(FocusKeeping, AControlGoneForGoodKeepsThePlaceRingedAndNoKeyPressesAnother)
{
    struct Case {
        const char* name;
        std::function<void(ThreeButtons&)> goes;
        // Where the ring goes: round the row, else round the control's place.
        bool ringsTheRow;
    };
    const std::vector<Case> cases{
        {"turned off", [](ThreeButtons& f) { setEnabledKeepingFocus(*f.busy, false); }, false},
        {"hidden", [](ThreeButtons& f) { setVisibleKeepingFocus(*f.busy, false); }, false},
        {"hidden, its row the place", [](ThreeButtons& f) { setVisibleKeepingFocus(*f.busy, false, f.row); }, true},
        {"its row hidden", [](ThreeButtons& f) { setVisibleKeepingFocus(*f.row, false); }, true},
    };
    const std::vector<std::pair<int, Qt::KeyboardModifiers>> pressing{
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
    for (const Case& c : cases) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (forward ? ", then Tab" : ", then Shift+Tab"));
            ThreeButtons fixture;
            ASSERT_TRUE(test::activate(fixture.window));
            test::focusByKeyboard(*fixture.busy);
            const QRect busyPlace = inWindow(*fixture.busy);
            const QRect rowPlace = inWindow(*fixture.row);
            c.goes(fixture);
            QApplication::processEvents();
            EXPECT_TRUE(holdsFocus(c.name == std::string("its row hidden") ? *fixture.row : *fixture.busy));
            QWidget* place = QApplication::focusWidget();
            ASSERT_NE(place, nullptr);
            EXPECT_TRUE(showsFocusRing(*place));
            EXPECT_EQ(inWindow(*place), c.ringsTheRow ? rowPlace : busyPlace);
            EXPECT_GE(ringPixelsAround(fixture.window, c.ringsTheRow ? rowPlace : busyPlace),
                      test::visibleMarkPixels(*fixture.busy));
            for (const auto& [key, modifiers] : pressing) {
                test::pressKey(fixture.window, key, modifiers);
            }
            EXPECT_EQ(fixture.clicks, 0);
            EXPECT_EQ(QApplication::focusWidget(), place);

            test::pressKey(fixture.window, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                           forward ? Qt::NoModifier : Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), forward ? fixture.after : fixture.before);
        }
    }
}

// A stepper's button that reaches its limit under the keys keeps them: the
// next Return, keypad Enter or Space steps nothing, not even back the other
// way, and Tab goes on to the other button.
TEST(FocusKeeping, AStepperAtItsLimitKeepsTheKeysOnTheButtonThatReachedIt)
{
    struct Case {
        const char* name;
        double start;
        bool down;
        double limit;
    };
    for (const Case& c : {Case{"minus to the minimum", 2, true, 1}, Case{"plus to the maximum", 4, false, 5}}) {
        SCOPED_TRACE(c.name);
        followKeyboardUse();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* stepper = new Stepper(1, 5, 1);
        layout->addWidget(stepper);
        window.resize(200, 80);
        stepper->setValue(c.start);
        std::vector<double> stepped;
        QObject::connect(stepper, &Stepper::stepped, [&stepped](double value) { stepped.push_back(value); });
        ASSERT_TRUE(test::activate(window));
        QAbstractButton* pressed = c.down ? stepper->downButton() : stepper->upButton();
        QAbstractButton* other = c.down ? stepper->upButton() : stepper->downButton();
        test::focusByKeyboard(*pressed);
        test::pressKey(window, Qt::Key_Return);
        ASSERT_EQ(stepped, std::vector<double>{c.limit});
        EXPECT_FALSE(pressed->isEnabled());
        EXPECT_TRUE(holdsFocus(*pressed));
        EXPECT_FALSE(other->hasFocus());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(showsFocusRing(*QApplication::focusWidget()));
        EXPECT_GE(ringPixelsAround(window, inWindow(*pressed)), test::visibleMarkPixels(*pressed));

        test::pressKey(window, Qt::Key_Return);
        test::pressKey(window, Qt::Key_Enter, Qt::KeypadModifier);
        test::pressKey(window, Qt::Key_Space);
        EXPECT_EQ(stepped, std::vector<double>{c.limit});
        EXPECT_EQ(stepper->value(), c.limit);
        test::pressKey(window, c.down ? Qt::Key_Tab : Qt::Key_Backtab, c.down ? Qt::NoModifier : Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), other);
    }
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
