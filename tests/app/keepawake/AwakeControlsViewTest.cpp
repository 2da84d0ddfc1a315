/*
 * Drives the keep-awake controls and the toolbar button as a user would, by clicking their child
 * widgets, and checks both the widgets and the KeepAwakeController behind them. The controller
 * gets a fake power backend and a clock moved by hand, so the tests decide when time passes and
 * which requests are refused. A click changes the controller, and the view then takes its new
 * texts and visibility from it. A countdown moves on after the test changes the time and calls
 * update on the controller. Widgets are looked up by text, spoken name or object name, and
 * visibility is checked separately.
 */
#include "app/keepawake/AwakeControlsView.hpp"

#include <memory>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>

#include "app/keepawake/FakeKeepAwakePower.hpp"
#include "app/keepawake/KeepAwakeController.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/Stepper.hpp"
#include "ui/design/ToggleSwitch.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Popover.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {
namespace {

using test::FakePowerBackend;
using test::FakePowerSystem;
using test::ManualKeepAwakeClock;

class AwakeControlsViewTest : public ::testing::Test {
protected:
    // Shared with the fake backend that the controller owns, so a test can set refusals or the
    // battery and count held assertions from outside.
    std::shared_ptr<FakePowerSystem> power = std::make_shared<FakePowerSystem>();
    // The clock's time in seconds, shared in the same way. Changing it alone updates nothing on
    // screen; the controller notices at its next update.
    std::shared_ptr<double> now = std::make_shared<double>(0.0);
    // Must stay below the two shared members: members are initialised in the order of declaration,
    // and both are used here.
    KeepAwakeController awake{std::make_unique<ManualKeepAwakeClock>(now), std::make_unique<FakePowerBackend>(power),
                              false};
};

// Matches the whole text, not a part of it, and returns null when there is no match. Hidden views
// match too, so a result proves that the text exists; use shown to prove that it can be seen.
TextView* textView(const QWidget& root, const QString& text)
{
    for (auto* view : root.findChildren<TextView*>()) {
        if (view->text() == text) {
            return view;
        }
    }
    return nullptr;
}

// Searches by the visible label, which stays the same while a session runs, whereas the tooltip
// changes. The tests click or read the result without a null check, so the label must match
// exactly.
StyledButton* durationButton(const QWidget& root, const QString& text)
{
    for (auto* button : root.findChildren<StyledButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

QPushButton* stopButton(const QWidget& root)
{
    for (auto* button : root.findChildren<QPushButton*>()) {
        if (button->accessibleName() == QStringLiteral("Stop keeping this computer awake")) {
            return button;
        }
    }
    return nullptr;
}

// Uses visibility relative to the root, which does not depend on the root itself being on screen.
// A null widget counts as not shown, so a negative check passes both when the widget is missing
// and when it is hidden.
bool shown(const QWidget* widget, const QWidget& root)
{
    return widget != nullptr && widget->isVisibleTo(&root);
}

TEST_F(AwakeControlsViewTest, FreshLaunchShowsOffWithoutStopOrMessage)
{
    AwakeControlsView view(awake, false);
    view.show();
    auto* session = textView(view, QStringLiteral("Off \u00B7 monitoring continues"));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->accessibleName(), "Off");
    EXPECT_EQ(session->color(), Brand::supportingInk);
    EXPECT_TRUE(shown(textView(view, QStringLiteral("Keep Computer Awake")), view));
    EXPECT_FALSE(shown(stopButton(view), view));
    // The session line starts with "Off" as well but does not match, because the search compares
    // whole texts. This looks for a separate status message.
    EXPECT_FALSE(shown(textView(view, QStringLiteral("Off")), view));
    EXPECT_FALSE(shown(view.findChild<ToggleSwitch*>(), view)) << "no preferences unless asked for";
    for (const char* text : {"30 min", "1 hour", "Indefinitely"}) {
        EXPECT_TRUE(shown(durationButton(view, QString::fromUtf8(text)), view)) << text;
    }
}

TEST_F(AwakeControlsViewTest, DurationButtonStartsAndStopEnds)
{
    AwakeControlsView view(awake, false);
    view.show();
    durationButton(view, QStringLiteral("30 min"))->click();
    EXPECT_TRUE(awake.isActive());
    // The clock has not moved since the start, so the full half hour remains.
    auto* session = textView(view, QStringLiteral("30:00 remaining"));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->color(), Brand::amber);
    EXPECT_TRUE(shown(stopButton(view), view));
    EXPECT_EQ(durationButton(view, QStringLiteral("1 hour"))->toolTip(), "Restart for 1 hour");
    EXPECT_EQ(durationButton(view, QStringLiteral("Indefinitely"))->accessibleName(), "Keep awake Until stopped");

    *now += 1.5;
    // At 1.5 seconds, 1798.5 of the 1800 seconds are left. That reads 29:59 and not 29:58, so the
    // half second is not simply cut off.
    awake.update();
    EXPECT_NE(textView(view, QStringLiteral("29:59 remaining")), nullptr) << "the countdown follows each tick";

    stopButton(view)->click();
    EXPECT_FALSE(awake.isActive());
    // Being inactive does not prove that the system was released, so the backend's own count is
    // checked too.
    EXPECT_EQ(power->totalHeld(), 0);
    EXPECT_TRUE(shown(textView(view, QStringLiteral("Stopped")), view));
    EXPECT_FALSE(shown(stopButton(view), view));
}

TEST_F(AwakeControlsViewTest, StartFailureShowsTheWarningInsteadOfTheStatus)
{
    // Set before the click, so that the very first request for the system assertion is refused.
    power->acquireFails[KeepAwakeAssertionKind::system] = true;
    AwakeControlsView view(awake, false);
    view.show();
    durationButton(view, QStringLiteral("Indefinitely"))->click();
    const QString error =
        QStringLiteral("Couldn\u2019t start keep awake. The system could not start keep awake (denied).");
    auto* errorText = textView(view, error);
    ASSERT_NE(errorText, nullptr);
    EXPECT_TRUE(shown(errorText, view));
    EXPECT_EQ(errorText->color(), Brand::warning);
    // The spoken name, with its prefix, sits on the widget around the text, while the text itself
    // shows the bare error.
    EXPECT_EQ(errorText->parentWidget()->accessibleName(), QStringLiteral("Keep awake error: ") + error);
    EXPECT_FALSE(shown(textView(view, QStringLiteral("Keep awake unavailable")), view));
}

TEST_F(AwakeControlsViewTest, PreferencesDriveTheController)
{
    // The charge of 50 percent matters at the end of this test, where the cutoff is raised until
    // it reaches it.
    power->battery = KeepAwakeBatteryState{true, 50};
    AwakeControlsView view(awake, true);
    view.show();
    // Switches, as every other on/off row has, and no check box left.
    auto* display = view.findChild<ToggleSwitch*>(QStringLiteral("keepDisplayAwakeSwitch"));
    auto* cutoff = view.findChild<ToggleSwitch*>(QStringLiteral("batteryCutoffSwitch"));
    ASSERT_NE(display, nullptr);
    ASSERT_NE(cutoff, nullptr);
    EXPECT_TRUE(view.findChildren<QCheckBox*>().isEmpty());
    EXPECT_EQ(display->accessibleName(), "Also keep the display awake");
    EXPECT_EQ(cutoff->accessibleName(), "Stop on low battery");
    EXPECT_TRUE(shown(textView(view, QStringLiteral("Also keep the display awake")), view));
    EXPECT_TRUE(shown(textView(view, QStringLiteral("Stop on low battery")), view));
    auto* stepper = view.findChild<Stepper*>(QStringLiteral("batteryCutoffStepper"));
    ASSERT_NE(stepper, nullptr);
    EXPECT_TRUE(view.findChildren<QSpinBox*>().isEmpty());
    // The stepper already exists but is hidden, so the pointer found here can be used again once
    // the cutoff is switched on.
    EXPECT_FALSE(shown(stepper, view)) << "no stepper while the cutoff is off";
    EXPECT_TRUE(shown(textView(view, QStringLiteral("Updates pause while your computer sleeps. Keep awake always "
                                                    "starts off when the app launches.")),
                      view));

    display->click();
    EXPECT_TRUE(awake.keepDisplayAwake());
    EXPECT_TRUE(display->isChecked());
    cutoff->click();
    EXPECT_TRUE(awake.batteryCutoffEnabled());
    EXPECT_TRUE(shown(stepper, view));
    // The cutoff has not been set in this test, so 20 is the controller's starting value. Each
    // step changes it by one, as the 21 below shows.
    EXPECT_EQ(stepper->accessibleName(), "Stop keep awake below 20 percent battery");
    EXPECT_NE(textView(view, QStringLiteral("Battery cutoff: 20%")), nullptr);

    stepper->stepUp();
    EXPECT_EQ(awake.batteryCutoffPercent(), 21);
    EXPECT_NE(textView(view, QStringLiteral("Battery cutoff: 21%")), nullptr);
    // Goes to the controller directly, so the stepper has to pick the new value up from there. At
    // the lower limit of 1 a step down changes nothing and the down button is disabled; 100 is the
    // matching upper limit.
    awake.setBatteryCutoffPercent(1);
    stepper->stepDown();
    EXPECT_EQ(awake.batteryCutoffPercent(), 1);
    EXPECT_FALSE(stepper->downButton()->isEnabled());
    awake.setBatteryCutoffPercent(100);
    stepper->stepUp();
    EXPECT_EQ(awake.batteryCutoffPercent(), 100);
    EXPECT_FALSE(stepper->upButton()->isEnabled());
    EXPECT_NE(textView(view, QStringLiteral("Battery cutoff: 100%")), nullptr);

    // The cutoff still stands at 100, above the charge of 50, and would end a session. It is
    // lowered first so that the next click can start one.
    awake.setBatteryCutoffPercent(10);
    durationButton(view, QStringLiteral("1 hour"))->click();
    // The display switch was turned on before any session ran, so this shows that the stored
    // choice is applied at the start.
    EXPECT_EQ(power->held[KeepAwakeAssertionKind::display], 1);
    // Two steps lead from here to the limit. At 49 the session goes on with 50 percent charge; at
    // 50 it stops, so a charge equal to the cutoff already counts. No clock update is needed,
    // since changing the cutoff checks the battery at once.
    awake.setBatteryCutoffPercent(48);
    stepper->stepUp();
    EXPECT_TRUE(awake.isActive()) << "a cutoff under the charge keeps it running";
    stepper->stepUp();
    EXPECT_FALSE(awake.isActive());
    EXPECT_TRUE(shown(textView(view, QStringLiteral("Stopped at 50% battery")), view));
}

TEST_F(AwakeControlsViewTest, OptionsSitUnderTheDesignDivider)
{
    AwakeControlsView view(awake, true);
    view.show();
    const auto dividers = view.findChildren<Separator*>();
    // Asserted because front on an empty list is undefined.
    ASSERT_EQ(dividers.size(), 1);
    EXPECT_TRUE(shown(dividers.front(), view));
    // A frame line takes the text colour: black in light, near white in dark.
    for (const QFrame* frame : view.findChildren<QFrame*>()) {
        EXPECT_NE(frame->frameShape(), QFrame::HLine);
    }
}

TEST_F(AwakeControlsViewTest, RefusedDisplayOptionSpringsBackInTheView)
{
    AwakeControlsView view(awake, true);
    view.show();
    awake.start(KeepAwakeDuration::untilStopped);
    // Armed only after the session has started, so that the refusal hits the change of the display
    // option and not the start.
    power->acquireFails[KeepAwakeAssertionKind::display] = true;
    auto* display = view.findChild<ToggleSwitch*>(QStringLiteral("keepDisplayAwakeSwitch"));
    ASSERT_NE(display, nullptr);
    display->click();
    // The click itself flips a checkable button, so it stays on unless the view sets it back from
    // the controller.
    EXPECT_FALSE(display->isChecked());
    EXPECT_TRUE(shown(textView(view, QStringLiteral("Couldn\u2019t change display sleep. The system could not start "
                                                    "keep awake (denied).")),
                      view));
}

TEST_F(AwakeControlsViewTest, ToolbarButtonFollowsTheSessionAndOpensTheControls)
{
    AwakeToolbarButtonView button(awake);
    button.show();
    auto* push = button.findChild<QPushButton*>();
    ASSERT_NE(push, nullptr);
    // The symbol only, as every toolbar button; the title is spoken.
    EXPECT_TRUE(push->text().isEmpty());
    EXPECT_EQ(push->accessibleName(), "Keep awake");
    EXPECT_EQ(push->toolTip(), "Keep awake controls");

    awake.start(KeepAwakeDuration::thirtyMinutes);
    EXPECT_EQ(push->accessibleName(), "Keep awake on");
    EXPECT_EQ(push->toolTip(), "Keep awake is on");

    // The countdown ticks every second; the button stays as it is.
    const int renders = button.renderCount();
    for (int second = 1; second <= 5; ++second) {
        *now = second;
        awake.update();
    }
    EXPECT_EQ(button.renderCount(), renders);

    EXPECT_FALSE(button.isPresented());
    push->click();
    EXPECT_TRUE(button.isPresented());
    // The card, without the room its shadow takes.
    EXPECT_EQ(button.popup()->width() - 2 * Popover::shadowMargin, 340);
    auto* controls = button.popup()->findChild<AwakeControlsView*>();
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->model().showsPreferences);
    // The same button toggles: a second click closes the controls.
    push->click();
    EXPECT_FALSE(button.isPresented());
}

TEST_F(AwakeControlsViewTest, ToolbarPopoverStaysInsideTheWindow)
{
    QWidget window;
    window.resize(880, 620);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 8, 12, 0);
    layout->addStretch(1);
    // The window owns the button and is destroyed at the end of the test, before the fixture's
    // controller that the button refers to.
    auto* button = new AwakeToolbarButtonView(awake, &window);
    layout->addWidget(button, 0, Qt::AlignTop);
    window.move(40, 40);
    window.show();
    // Settles the layout now, so that the popover is placed from the button's final position. The
    // button ends up 12 pixels from the right edge, with far less room beside it than the card
    // needs.
    layout->activate();

    button->setPresented(true);
    ASSERT_TRUE(button->isPresented());
    // The card (the popover without its shadow's room) sits below the button
    // and inside the window, although the button is near the window's edge.
    const int margin = Popover::shadowMargin;
    // Takes the shadow's room off all four sides. The window's area is mapped to screen
    // coordinates so that both rectangles can be compared.
    const QRect card = button->popup()->geometry().adjusted(margin, margin, -margin, -margin);
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    EXPECT_TRUE(area.contains(card)) << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();
    // The mapped point is the first row under the button, and one less is its last row. If that
    // point is at 130, the card's top must be 130 or more: it may touch the button but not cover
    // it.
    EXPECT_GT(card.top(), button->button()->mapToGlobal(QPoint(0, button->button()->height())).y() - 1);
    // For a person to look at.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../../gallery");
    // Creates missing parent folders and does no harm when the folder exists. The picture is not
    // part of the check, as the result of saving it is ignored.
    QDir().mkpath(folder);
    button->popup()->grab().save(folder + QStringLiteral("/app-toolbar-keep-awake-popover.png"));
    button->setPresented(false);
    EXPECT_FALSE(button->isPresented());
}

}  // namespace
}  // namespace tallyglass
