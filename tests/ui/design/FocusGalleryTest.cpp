// The focus ring: its colour against every surface it sits on, and a picture
// of a focused control of each kind, light and dark, for a person to look at.

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include "core/providers/ProviderUsageSnapshot.hpp"
#include "support/KeyboardWalk.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardSidebar.hpp"
#include "ui/dashboard/DashboardToolbar.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/design/Popover.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/Stepper.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/ToggleSwitch.hpp"
#include "ui/design/Typography.hpp"
#include "ui/panel/GlanceModel.hpp"
#include "ui/panel/GlanceTiles.hpp"
#include "ui/panel/GlanceView.hpp"
#include "ui/providers/ProviderCards.hpp"
#include "ui/settings/SetupAssistantView.hpp"
#include "ui/support/Clicks.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

// The ring stands out by 3:1 from every surface a focusable control sits on:
// the canvas, the cards, a field's ground, the accent tints behind the setup
// prompt and a selected sidebar row.
TEST(FocusRing, StandsOutFromEverySurfaceItSitsOn)
{
    // The colour is a function of the scheme, so one table serves both appearances; the name only
    // labels a failure.
    struct Surface {
        const char* name;
        std::function<QColor(ColorScheme)> colour;
    };
    // Contrast is measured between opaque colours, so the tinted rows are first laid on the ground
    // they stand on: the accent at 0.1 or 0.22 on the canvas, the label colour at 0.07 on a card.
    const std::vector<Surface> surfaces{
        {"canvas", [](ColorScheme s) { return Brand::canvasFill.resolve(s); }},
        {"card", [](ColorScheme s) { return Brand::cardShade.resolve(s); }},
        {"window", [](ColorScheme s) { return paletteFor(s).color(QPalette::Window); }},
        {"field", [](ColorScheme s) { return paletteFor(s).color(QPalette::Base); }},
        {"button", [](ColorScheme s) { return paletteFor(s).color(QPalette::Button); }},
        {"setup prompt",
         [](ColorScheme s) { return test::composited(Brand::accent.resolve(s, 0.1), Brand::canvasFill.resolve(s)); }},
        {"selected row",
         [](ColorScheme s) { return test::composited(Brand::accent.resolve(s, 0.22), Brand::canvasFill.resolve(s)); }},
        {"hovered tile",
         [](ColorScheme s) {
             return test::composited(SystemColors::primaryLabel.resolve(s, 0.07), Brand::cardShade.resolve(s));
         }},
    };
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const Surface& surface : surfaces) {
            SCOPED_TRACE(testing::Message() << surface.name << (scheme == ColorScheme::dark ? " dark" : " light"));
            // Eight surfaces in two appearances make sixteen checks. EXPECT rather than ASSERT
            // lets one failing pair leave the others still reported.
            EXPECT_GE(contrastRatio(focusRingColor.resolve(scheme), surface.colour(scheme)), 3.0);
        }
    }
}

struct Exhibit {
    // Becomes part of the picture's file name, so it has to be unique among the exhibits; two
    // alike would write to the same name.
    const char* name;
    // Used both for the host window and for the rendered picture.
    QSize size;
    // Builds the control into `host` and returns the widget to focus.
    std::function<QWidget*(QWidget& host)> make;
};

// Puts a control on a card inside the host and hands it back, so a maker can end with "return
// onCard(...)". The host must already have a layout. The card belongs to the host and the control
// to the card, so both go with the host.
QWidget* onCard(QWidget& host, QWidget* control)
{
    auto* surface = new CardSurface(18, 16, &host);
    // Aligned left, the control keeps its preferred width instead of stretching across the card.
    surface->contentLayout()->addWidget(control, 0, Qt::AlignLeft);
    host.layout()->addWidget(surface);
    return control;
}

// Each exhibit is built anew for each appearance, focused as if by keyboard, checked for a visible
// mark, then rendered and saved. Fourteen exhibits give twenty-eight pictures. The checks show
// only that a mark is there; how it looks is left to the person viewing the pictures.
TEST(FocusGallery, AFocusedControlOfEachKindLightAndDark)
{
    // The makers capture the harnesses and the navigator by reference, and the panels, toolbar and
    // sidebar are built on them. They are declared ahead of the hosts and so outlive them.
    test::PageHarness harness;
    // Nothing set up yet: the panel offers "Set Up Tallyglass".
    test::PageHarness firstRun(test::PageHarness::Fill::empty);
    DashboardNavigator navigator(harness.store(), nullptr);
    const ProviderUsageSnapshot reading = ProviderUsageSnapshot::empty(
        LLMProviderKind::codex, test::harnessNow(), ProviderStatus::active, "Codex CLI", std::nullopt, std::nullopt);
    const std::vector<Exhibit> exhibits{
        {"button",
         {360, 90},
         [](QWidget& host) {
             // Made without a parent; the host's layout adopts it, and its buttons with it. Only
             // the first button is returned for focus, so the others show the unfocused look
             // beside it.
             auto* row = new QWidget;
             auto* layout = new QHBoxLayout(row);
             auto* primary = new StyledButton(ButtonKind::primary, QStringLiteral("Open Dashboard"));
             layout->addWidget(primary);
             layout->addWidget(new StyledButton(ButtonKind::secondary, QStringLiteral("Scan Apps & CLIs")));
             layout->addWidget(StyledButton::icon(QStringLiteral("arrow.clockwise"), 30));
             host.layout()->addWidget(row);
             return primary;
         }},
        {"button-open-dashboard",
         {404, 440},
         [&harness](QWidget& host) {
             auto* panel = new GlanceView(harness.store(), harness.environment());
             host.layout()->addWidget(panel);
             // The button to focus lies inside the panel, so it is the panel, not the button, that
             // goes into the host's layout.
             return panel->openDashboardButton();
         }},
        {"button-set-up",
         {404, 460},
         [&firstRun](QWidget& host) {
             auto* panel = new GlanceView(firstRun.store(), firstRun.environment());
             host.layout()->addWidget(panel);
             return panel->setupButton();
         }},
        {"button-icon",
         {200, 70},
         [](QWidget& host) {
             auto* icon = StyledButton::icon(QStringLiteral("arrow.clockwise"), 30);
             host.layout()->addWidget(icon);
             return icon;
         }},
        {"card",
         {360, 150},
         [](QWidget& host) {
             SetupProviderCard card;
             card.title = QStringLiteral("OpenRouter");
             card.subtitle = QStringLiteral("Account balance, spend and key limits");
             card.badgeText = QStringLiteral("API key");
             card.badgeColor = Brand::accent;
             // Selected as well as focused, so the picture shows the ring together with the look
             // of a chosen card.
             card.isSelected = true;
             card.tint = Brand::accent;
             auto* button = new SetupProviderCardButton(card);
             host.layout()->addWidget(button);
             return button;
         }},
        {"card-provider",
         {360, 200},
         [reading](QWidget& host) {
             auto* tile = new ProviderOverviewTile(reading, MoneyFormatter{DisplayCurrency::usd, 1}, {});
             onCard(host, tile);
             // onCard aligns the tile left, which leaves it at its preferred width; the minimum
             // makes it at least 300 wide.
             tile->setMinimumWidth(300);
             return tile;
         }},
        {"tile",
         {260, 140},
         [](QWidget& host) {
             GlanceTileLook look;
             look.title = QStringLiteral("Keep Awake");
             look.metric = QStringLiteral("Off");
             look.statusColor = Brand::amber;
             look.metricColor = SystemColors::primaryLabel;
             auto* row = new QWidget;
             auto* layout = new QHBoxLayout(row);
             auto* tile = new GlanceSquareTileButton(
                 look, new IconChip(QStringLiteral("cup.and.saucer"), Brand::amber, 34, false));
             layout->addWidget(tile);
             // A second tile without a chip stands beside the focused one for comparison.
             layout->addWidget(new GlanceSquareTileButton(look, nullptr));
             host.layout()->addWidget(row);
             return tile;
         }},
        {"field",
         {360, 90},
         [](QWidget& host) {
             auto* field = new QLineEdit;
             field->setPlaceholderText(QStringLiteral("Paste OpenRouter API key"));
             return onCard(host, field);
         }},
        {"switch",
         {360, 90},
         [](QWidget& host) {
             auto* row = new ToggleRow(QStringLiteral("Keep display awake"));
             // Switched on, it is filled with the accent, one of the fills the ring has to be told
             // apart from.
             row->toggle()->setChecked(true);
             onCard(host, row);
             // The row only carries the label; the switch inside it takes the keys.
             return row->toggle();
         }},
        {"toolbar",
         {420, 80},
         [&harness](QWidget& host) {
             auto* toolbar = new DashboardToolbar(harness.store(), harness.environment(), {});
             host.layout()->addWidget(toolbar);
             return toolbar->button(ToolbarCommand::refresh);
         }},
        {"button-push",
         {360, 90},
         [](QWidget& host) {
             auto* row = new QWidget;
             auto* layout = new QHBoxLayout(row);
             auto* flat = new QPushButton(symbolIcon(QStringLiteral("arrow.clockwise"), SystemColors::primaryLabel),
                                          QStringLiteral("Refresh Prices"));
             // A flat button draws no frame at rest, so the ring is the only outline the picture
             // shows around it. The Cancel button beside it keeps its frame.
             flat->setFlat(true);
             layout->addWidget(flat);
             layout->addWidget(new QPushButton(QStringLiteral("Cancel")));
             onCard(host, row);
             return flat;
         }},
        {"stepper",
         {360, 90},
         [](QWidget& host) {
             auto* stepper = new Stepper(1, 60, 1);
             // Away from both limits, 1 and 60, so the down button is able to act and to take the
             // focus. The limit itself has its own picture in the next test.
             stepper->setValue(5);
             onCard(host, stepper);
             return stepper->downButton();
         }},
        {"picker",
         {360, 90},
         [](QWidget& host) {
             auto* picker = new QComboBox;
             picker->addItems({QStringLiteral("Balance remaining"), QStringLiteral("Icon only")});
             return onCard(host, picker);
         }},
        {"sidebar-row",
         {260, 420},
         [&harness, &navigator](QWidget& host) {
             auto* sidebar = new DashboardSidebar(harness.store(), navigator, harness.environment());
             host.layout()->addWidget(sidebar);
             // The focus goes to the list within the sidebar, since it is the list that takes the
             // arrow keys.
             return sidebar->list();
         }},
    };
    for (const Exhibit& exhibit : exhibits) {
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            SCOPED_TRACE(testing::Message() << exhibit.name << (scheme == ColorScheme::dark ? " dark" : " light"));
            // Set before the host exists, so the controls are built in the appearance they will be
            // drawn in.
            Appearance::instance().setChoice(scheme);
            // A fresh window each round: it owns what the maker built, and both are gone before
            // the next appearance is chosen.
            QWidget host;
            auto* layout = new QVBoxLayout(&host);
            // The ring is drawn outside a control's edge; the margin keeps it from being cut off
            // by the window.
            layout->setContentsMargins(20, 20, 20, 20);
            QWidget* control = exhibit.make(host);
            host.resize(exhibit.size);
            // Keyboard focus goes to the active window, so without this the steps below would have
            // nothing to show.
            ASSERT_TRUE(test::activate(host));
            test::focusByKeyboard(*control);
            // First the rule, then the drawing: this asks whether the control should show a ring,
            // and the next line counts the pixels that really make up its mark.
            ASSERT_TRUE(showsFocusRing(*control));
            EXPECT_GE(test::focusMarkPixels(*control), test::visibleMarkPixels(*control));
            const QImage image = test::render(host, exhibit.size, scheme);
            // The dark picture of "card-provider", for example, is saved as
            // "focus-card-provider-dark".
            test::saveToGallery(
                image, QStringLiteral("focus-%1-%2")
                           .arg(QLatin1String(exhibit.name))
                           .arg(scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
    // The choice is shared by the whole process, so it is handed back to the desktop for the tests
    // that follow.
    Appearance::instance().setChoice(std::nullopt);
}

// Where the keys rest once their control turned off or went for good: the
// ring round a stepper's button at its limit, and round the row a button
// that went stood in.
TEST(FocusGallery, ThePlaceOfAControlGoneIsRingedLightAndDark)
{
    struct Place {
        const char* name;
        QSize size;
        // Builds the controls into `host` and takes the keys to the place.
        std::function<void(QWidget& host)> make;
    };
    const std::vector<Place> places{
        {"stepper-limit",
         {360, 90},
         [](QWidget& host) {
             auto* stepper = new Stepper(1, 60, 1);
             // One step above the minimum: Return on the down button takes 2 to 1, where it can go
             // no lower, while the keys are still on it.
             stepper->setValue(2);
             onCard(host, stepper);
             // The window is activated here and not in the loop below, because the key press that
             // follows needs it active.
             ASSERT_TRUE(test::activate(host));
             test::focusByKeyboard(*stepper->downButton());
             test::pressKey(host, Qt::Key_Return);
         }},
        {"row",
         {420, 110},
         [](QWidget& host) {
             auto* row = new QWidget;
             auto* layout = new QHBoxLayout(row);
             layout->setContentsMargins(0, 0, 0, 0);
             layout->setSpacing(10);
             layout->addWidget(new IconChip(QStringLiteral("cup.and.saucer"), Brand::amber, 30, false));
             // The stretch of 1 lets the text take the spare width and pushes the button to the
             // far end of the row.
             layout->addWidget(new TextView(QStringLiteral("Keep Computer Awake"),
                                            styleFont(TextStyle::callout, FontWeight::semibold)),
                               1);
             auto* stop = new StyledButton(ButtonKind::secondary, QStringLiteral("Stop"));
             layout->addWidget(stop);
             auto* surface = new CardSurface(18, 16, &host);
             surface->contentLayout()->addWidget(row);
             host.layout()->addWidget(surface);
             ASSERT_TRUE(test::activate(host));
             test::focusByKeyboard(*stop);
             // Hides the button and names the row as the place for the keys. With a plain hide, Qt
             // would pass the focus on along the tab order, and the row would not be ringed.
             setVisibleKeepingFocus(*stop, false, row);
         }},
    };
    for (const Place& place : places) {
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            SCOPED_TRACE(testing::Message() << place.name << (scheme == ColorScheme::dark ? " dark" : " light"));
            Appearance::instance().setChoice(scheme);
            QWidget host;
            auto* layout = new QVBoxLayout(&host);
            layout->setContentsMargins(20, 20, 20, 20);
            // Sized before the maker runs, since the maker itself shows the window.
            host.resize(place.size);
            place.make(host);
            // Wherever the keys came to rest. Null would mean that the focus was lost along with
            // the control.
            QWidget* rest = QApplication::focusWidget();
            ASSERT_NE(rest, nullptr);
            ASSERT_TRUE(showsFocusRing(*rest));
            const QImage image = test::render(host, place.size, scheme);
            test::saveToGallery(
                image, QStringLiteral("focus-place-%1-%2")
                           .arg(QLatin1String(place.name))
                           .arg(scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
    Appearance::instance().setChoice(std::nullopt);
}

// A click gives a picker the focus, to take the arrow keys, but no mark; the
// first key shows it.
TEST(FocusRing, AClickLeavesNoMarkUntilAKeyIsPressed)
{
    Appearance::instance().setChoice(ColorScheme::light);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("Overview"), QStringLiteral("Activity")});
    layout->addWidget(list);
    // A list paints its rows in its viewport, so that is what has to be redrawn when the mark
    // comes or goes; updating the list itself would not do it.
    followFocus(list, [list] { list->viewport()->update(); });
    ASSERT_TRUE(test::activate(host));
    // The field takes the focus first, so that giving it to the list is a real change.
    field->setFocus(Qt::TabFocusReason);
    // The mouse reason stands for a click, without a press being sent.
    list->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_FALSE(showsFocusRing(*list));
    // The list has the focus throughout; the key press alone brings out the mark.
    test::pressKey(host, Qt::Key_Down);
    EXPECT_TRUE(showsFocusRing(*list));
    field->setFocus(Qt::TabFocusReason);
    // The focus leaves and comes back by the keyboard, and the ring is there at once, with no
    // further key.
    list->setFocus(Qt::BacktabFocusReason);
    EXPECT_TRUE(showsFocusRing(*list));
    Appearance::instance().setChoice(std::nullopt);
}

// One rule for the whole program: the mark shows once a key is pressed, goes
// at a click, wherever it lands, and a window that opens shows none until a
// key is pressed, while the focus stays where the keys expect it.
TEST(FocusRing, ShowsAfterAKeyAndGoesAtAClickOrAWindowOpening)
{
    Appearance::instance().setChoice(ColorScheme::light);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* picker = new SegmentedControl({QStringLiteral("7D"), QStringLiteral("14D"), QStringLiteral("30D")}, 2);
    layout->addWidget(picker, 0, Qt::AlignLeft);
    auto* button = new StyledButton(ButtonKind::secondary, QStringLiteral("Refresh"));
    layout->addWidget(button, 0, Qt::AlignLeft);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    auto* card = new CardSurface(18, 16);
    layout->addWidget(card);
    host.resize(320, 240);
    ASSERT_TRUE(test::activate(host));
    // Neither a key nor the mouse, as when the program places the focus in a window that opens.
    picker->setFocus(Qt::OtherFocusReason);

    struct Step {
        const char* what;
        std::function<void()> act;
        // Where the focus must be after the step, and below it whether the mark must show there.
        // The two are separate because a click can take away the mark and leave the focus.
        QWidget* focused;
        bool marked;
    };
    // The steps run in order on one window, each from the state the last one left, so moving or
    // removing one changes what the next proves. The clicks follow steps that turned the mark on;
    // the shortcut follows a click, so it shows that Ctrl+R does not bring the mark back.
    const std::vector<Step> steps{
        {"the window has just opened", [] {}, picker, false},
        {"an arrow key", [&] { test::pressKey(host, Qt::Key_Left); }, picker, true},
        {"a click on the focused picker", [&] { test::click(picker, picker->segmentRect(0).center()); }, picker, false},
        {"a shortcut", [&] { test::pressKey(host, Qt::Key_R, Qt::ControlModifier); }, picker, false},
        {"Tab", [&] { test::pressKey(host, Qt::Key_Tab); }, button, true},
        {"a click beside the controls", [&] { test::click(card); }, button, false},
        {"Space", [&] { test::pressKey(host, Qt::Key_Space); }, button, true},
        // A field is no different: its caret shows where a click put the focus.
        {"a click into a field",
         [&] {
             // The focus is given with the mouse reason first, so the step does not depend on the
             // sent click to move it.
             field->setFocus(Qt::MouseFocusReason);
             test::click(field);
         },
         field, false},
        {"typing", [&] { test::pressKey(host, Qt::Key_A); }, field, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // Fatal, because the following steps build on this focus.
        ASSERT_EQ(QApplication::focusWidget(), step.focused);
        EXPECT_EQ(showsFocusRing(*step.focused), step.marked);
        // Compared as true or false, so it checks both ways: enough pixels when the mark should
        // show, too few when it should not.
        EXPECT_EQ(test::markPixelsNow(*step.focused) >= test::visibleMarkPixels(*step.focused), step.marked);
    }

    // Another window opens, its button takes the focus with no mark; the
    // first key shows it.
    QWidget other;
    auto* otherButton = new StyledButton(ButtonKind::primary, QStringLiteral("Open Dashboard"), &other);
    other.resize(200, 80);
    ASSERT_TRUE(test::activate(other));
    otherButton->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(showsFocusRing(*otherButton));
    // Shift alone is enough to bring out the mark, though the Ctrl+R shortcut above was not.
    test::pressKey(other, Qt::Key_Shift);
    EXPECT_TRUE(showsFocusRing(*otherButton));
    Appearance::instance().setChoice(std::nullopt);
}

// A window the keys open goes on with them: the field it gives the focus to
// shows its ring at once, as a button would. Opened by a click, or by the
// program, it shows none until a key.
TEST(FocusRing, AWindowTheKeysOpenMarksTheFieldItFocuses)
{
    Appearance::instance().setChoice(ColorScheme::light);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* button = new StyledButton(ButtonKind::secondary, QStringLiteral("Add Model"));
    layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
    // Turns null by itself if the field is deleted along with its popover, so it cannot point at a
    // field that is gone.
    QPointer<QLineEdit> field;
    // The function builds the popover's content when it opens and notes the field, which is how
    // the test gets hold of a widget it did not place itself.
    attachPopover(button, [&field] {
        field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("Search models"));
        field->setMinimumWidth(200);
        return field.data();
    });
    host.resize(360, 240);
    ASSERT_TRUE(test::activate(host));

    struct Case {
        // Names the way of opening; the flag below says whether the field must then show its ring.
        const char* name;
        std::function<void()> open;
        bool marked;
    };
    // The keys and the click reach the button as events, while click() on the last row is a plain
    // call with no input behind it. All five open the same popover, so only the way in can decide
    // the mark.
    const std::vector<Case> cases{
        {"Return", [&] { test::pressKey(host, Qt::Key_Return); }, true},
        {"keypad Enter", [&] { test::pressKey(host, Qt::Key_Enter, Qt::KeypadModifier); }, true},
        {"Space", [&] { test::pressKey(host, Qt::Key_Space); }, true},
        {"a click", [&] { test::click(button); }, false},
        {"the program", [&] { button->click(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case begins with the ring on the button. For the click and the program this
        // matters most: the field must stay unmarked even though the keyboard was used just
        // before.
        test::focusByKeyboard(*button);
        c.open();
        Popover* popover = openPopover(button);
        ASSERT_NE(popover, nullptr);
        ASSERT_NE(field, nullptr);
        // The popover has to move the focus to its field by itself; the test does nothing to help.
        ASSERT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(showsFocusRing(*field), c.marked);
        EXPECT_EQ(test::markPixelsNow(*field) >= test::visibleMarkPixels(*field), c.marked);
        // Closing may leave events queued; they are handled here, and the host is made active
        // again so that the next case's keys go to its button.
        popover->close();
        QApplication::processEvents();
        ASSERT_TRUE(test::activate(host));
    }
    Appearance::instance().setChoice(std::nullopt);
}

// The fills a focused control can be filled with up to its edge: the
// primary button's, hovered or not, from the top of its gradient to the
// bottom (laid on whatever it stands on), and a switch that is on.
struct EdgeFill {
    // An owned string, unlike the literals in the other tables, because edgeFills puts the names
    // together as it runs.
    std::string name;
    std::function<QColor(ColorScheme)> colour;
};

std::vector<EdgeFill> edgeFills()
{
    // Two hover states with one top and two bottoms each, and the switch, make seven fills.
    std::vector<EdgeFill> fills;
    // The two ends of the hover blend, at rest and fully hovered.
    for (const qreal hover : {0.0, 1.0}) {
        const std::string state = hover > 0 ? "primary hovered" : "primary";
        fills.push_back({state + ", top", [hover](ColorScheme s) {
                             return buttonLook(ButtonKind::primary, true, hover, 0, s).fillTop;
                         }});
        // The bottom of the gradient is see-through, so its visible colour depends on the ground
        // and is worked out once for each. The top is used as it stands.
        const std::vector<std::pair<const char*, const AdaptiveColor*>> grounds{{"on the canvas", &Brand::canvasFill},
                                                                                {"on a card", &Brand::cardShade}};
        for (const auto& [ground, colour] : grounds) {
            // The pointer is copied into the function, since this loop's variables are gone by the
            // time it is called; the brand colour it points to remains. A finished name reads
            // "primary hovered, bottom on a card".
            fills.push_back({state + ", bottom " + ground, [hover, colour](ColorScheme s) {
                                 return test::composited(buttonLook(ButtonKind::primary, true, hover, 0, s).fillBottom,
                                                         colour->resolve(s));
                             }});
        }
    }
    fills.push_back({"switch on", [](ColorScheme s) { return Brand::accent.resolve(s); }});
    return fills;
}

// Around a fill the ring would merge with, a halo parts them: what meets the
// fill (the halo, else the ring itself) stands out from it by 3:1, and the
// ring from the halo by as much, in both appearances.
TEST(FocusRing, IsToldApartFromEveryFillItGoesAround)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QColor ring = focusRingColor.resolve(scheme);
        for (const EdgeFill& fill : edgeFills()) {
            SCOPED_TRACE(testing::Message() << fill.name << (scheme == ColorScheme::dark ? " dark" : " light"));
            const QColor colour = fill.colour(scheme);
            // Empty when the ring can lie directly against the fill.
            const std::optional<QColor> halo = focusRingHaloAround(colour, scheme);
            // Without a halo the ring itself meets the fill, so value_or puts whichever of the two
            // is nearest through the same check.
            EXPECT_GE(contrastRatio(halo.value_or(ring), colour), 3.0);
            // Only a halo has a second border to check, the one it shares with the ring.
            if (halo) {
                EXPECT_GE(contrastRatio(*halo, ring), 3.0);
            }
        }
    }
    // The ring a light primary button had, one pixel from its fill.
    EXPECT_TRUE(focusRingHaloAround(Brand::primaryActionFill.resolve(ColorScheme::light), ColorScheme::light));
    // No band where there is no fill of the ring's own darkness.
    EXPECT_FALSE(focusRingHaloAround(QColor(), ColorScheme::light));
    // The answer depends on the appearance: the primary fill needs a halo in light, as checked
    // above, but not in dark.
    EXPECT_FALSE(focusRingHaloAround(Brand::primaryActionFill.resolve(ColorScheme::dark), ColorScheme::dark));
}

// As drawn: walking out from the fill's edge, a band two pixels wide that
// stands out by 3:1 from both the fill and the ring lies between them.
TEST(FocusRing, AHaloTwoPixelsWidePartsTheRingFromAFill)
{
    // Each case pairs a maker with the function that finds its edge. The edge is a function
    // because it is known only once the control has been laid out.
    struct Case {
        const char* name;
        ColorScheme scheme;
        std::function<QWidget*()> make;
        // The fill's left edge at the widget's middle height, in its own coordinates.
        std::function<qreal(QWidget&)> edge;
        // The colour the pixels are compared with, resolved for the case's own scheme.
        QColor fill;
    };
    const auto primary = [] {
        auto* button = new StyledButton(ButtonKind::primary, QStringLiteral("Open Dashboard"));
        // Its capsule then starts on a whole pixel.
        button->setFullWidth(true);
        return button;
    };
    const auto toggle = [] {
        auto* on = new ToggleSwitch(QStringLiteral("Keep display awake"));
        // Only a switch that is on has the accent fill the ring could merge with.
        on->setChecked(true);
        return on;
    };
    // The cast is valid only for the StyledButton made by primary, so this must not be paired with
    // another maker.
    const auto capsuleEdge = [](QWidget& w) { return static_cast<StyledButton&>(w).shapeRect().left(); };
    // The track has its preferred width and sits in the middle of the widget: with a hint of 40 in
    // a widget 200 wide, it starts at 80.
    const auto trackEdge = [](QWidget& w) { return (w.width() - w.sizeHint().width()) / 2.0; };
    // The primary button has no dark case, because its dark fill gets no halo.
    const std::vector<Case> cases{
        {"primary light", ColorScheme::light, primary, capsuleEdge,
         Brand::primaryActionFill.resolve(ColorScheme::light)},
        {"switch light", ColorScheme::light, toggle, trackEdge, Brand::accent.resolve(ColorScheme::light)},
        {"switch dark", ColorScheme::dark, toggle, trackEdge, Brand::accent.resolve(ColorScheme::dark)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Appearance::instance().setChoice(c.scheme);
        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        layout->setContentsMargins(20, 20, 20, 20);
        QWidget* control = c.make();
        layout->addWidget(control);
        host.resize(240, 80);
        ASSERT_TRUE(test::activate(host));
        test::focusByKeyboard(*control);
        ASSERT_TRUE(showsFocusRing(*control));
        // Lets the work queued by the focus change finish before the picture is taken.
        QApplication::processEvents();
        // The pixels are looked up by widget coordinates, which match the picture's at a device
        // pixel ratio of 1.
        const QImage shot = host.grab().toImage();
        const QColor ring = focusRingColor.resolve(c.scheme);
        // Read at the middle height, where the rounded end reaches furthest left and the fill,
        // halo and ring are crossed straight on.
        const QPoint middle = control->mapTo(&host, QPoint(0, control->height() / 2));
        // The edge may fall on a fraction, so it is rounded to the nearest pixel.
        const int edge = middle.x() + static_cast<int>(std::lround(c.edge(*control)));
        int parting = 0;
        // From one pixel inside the edge outwards to the ring's full reach. With an edge at 20 and
        // a reach of 4, x would run from 21 down to 16.
        for (int x = edge + 1; x >= edge - static_cast<int>(focusRingReach); --x) {
            const QColor pixel = shot.pixelColor(x, middle.y());
            // Adds one for a pixel that stands out from both colours. The fill's own pixels fail
            // the first test and the ring's the second, so neither is counted, and what remains is
            // the halo.
            parting += contrastRatio(pixel, c.fill) >= 3.0 && contrastRatio(pixel, ring) >= 3.0;
        }
        EXPECT_GE(parting, 2);
    }
    Appearance::instance().setChoice(std::nullopt);
}

// The ring round a button keeps clear of the button beside it, in a
// stepper and in the dashboard's toolbar.
TEST(FocusRing, TheRingOfAButtonKeepsClearOfItsNeighbour)
{
    test::PageHarness harness;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* stepper = new Stepper(1, 60, 1);
    stepper->setValue(5);
    layout->addWidget(stepper);
    auto* toolbar = new DashboardToolbar(harness.store(), harness.environment(), {});
    layout->addWidget(toolbar);
    host.resize(600, 160);
    // Only positions are compared, so the window is shown but needs neither activation nor focus.
    host.show();
    // The layout must have placed the buttons before their positions are read.
    QApplication::processEvents();
    // The pairs are written out by hand, not taken from the layout, so a button added or moved in
    // the toolbar has to be entered here to be covered.
    std::vector<std::pair<QWidget*, QWidget*>> neighbours{{stepper->downButton(), stepper->upButton()}};
    for (const auto& [first, second] : std::vector<std::pair<ToolbarCommand, ToolbarCommand>>{
             {ToolbarCommand::refresh, ToolbarCommand::keepAwake},
             {ToolbarCommand::settings, ToolbarCommand::about},
             {ToolbarCommand::about, ToolbarCommand::checkForUpdates}}) {
        neighbours.emplace_back(toolbar->button(first), toolbar->button(second));
    }
    // Rounded up, so a reach that ends within a pixel counts that whole pixel: 3.2 becomes 4.
    const auto reach = static_cast<int>(std::ceil(focusRingReach));
    for (const auto& [a, b] : neighbours) {
        SCOPED_TRACE(a->accessibleName().toStdString());
        // Both buttons are mapped to the host, because positions within different parents could
        // not be compared.
        const QRect aRect(a->mapTo(&host, QPoint(0, 0)), a->size());
        const QRect bRect(b->mapTo(&host, QPoint(0, 0)), b->size());
        // The grown rectangle is the area the ring can cover. With a reach of 4, a button whose
        // last column is 29 grows to column 33, so its neighbour may start at 34 but not at 33.
        // The next line asks the same with the focus on the other button.
        EXPECT_FALSE(aRect.adjusted(-reach, -reach, reach, reach).intersects(bRect));
        EXPECT_FALSE(bRect.adjusted(-reach, -reach, reach, reach).intersects(aRect));
    }
}

}  // namespace
}  // namespace tallyglass
