// The panel and the setup assistant with the keyboard alone: every control
// Tab reaches shows a mark a person can see, and Return, Space and Escape do
// what they do for a person who cannot use a pointer.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "core/providers/ProviderUsageSnapshot.hpp"
#include "store/MonitorStore.hpp"
#include "support/KeyboardWalk.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/openrouter/OverviewPage.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/Popover.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/Stepper.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/ToggleSwitch.hpp"
#include "ui/panel/GlanceTiles.hpp"
#include "ui/panel/GlanceView.hpp"
#include "ui/providers/ProviderPages.hpp"
#include "ui/providers/ProviderCards.hpp"
#include "ui/settings/SetupAssistantView.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using test::pressKey;

// Space, Return and keypad Enter, which press a focused button alike.
const std::vector<std::pair<int, Qt::KeyboardModifiers>> pressingKeys{
    {Qt::Key_Space, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};

QAbstractButton* addButton(QWidget& window, QPushButton* button)
{
    window.layout()->addWidget(button);
    return button;
}

QString nameOf(const QWidget* widget)
{
    if (widget == nullptr) {
        return QStringLiteral("(none)");
    }
    if (!widget->accessibleName().isEmpty()) {
        return widget->accessibleName();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button != nullptr && !button->text().isEmpty()) {
        return button->text();
    }
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#') + widget->objectName();
}

// The shell's keep-awake page, as the panel takes it from the environment: a
// switch and a button, enough to walk through.
class WalkEnvironment : public DashboardEnvironment {
public:
    int refreshes = 0;
    [[nodiscard]] QWidget* makeKeepAwakeControls(QWidget* parent) override
    {
        auto* controls = new QWidget(parent);
        auto* column = new QVBoxLayout(controls);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new StyledButton(ButtonKind::secondary, QStringLiteral("30 min"), controls));
        column->addWidget(new ToggleRow(QStringLiteral("Keep display awake"), controls));
        return controls;
    }
    void refresh() override { ++refreshes; }
};

void expectEveryStopMarked(const std::vector<QPointer<QWidget>>& stops)
{
    for (const QPointer<QWidget>& stop : stops) {
        ASSERT_NE(stop, nullptr);
        SCOPED_TRACE(nameOf(stop).toStdString());
        EXPECT_GE(test::focusMarkPixels(*stop), test::visibleMarkPixels(*stop));
    }
}

std::vector<QString> names(const std::vector<QPointer<QWidget>>& stops)
{
    std::vector<QString> out;
    for (const QPointer<QWidget>& stop : stops) {
        out.push_back(nameOf(stop));
    }
    return out;
}

// The panel as a person opens it from the tray: the keys go to the panel,
// which is no stop of its own.
TEST(KeyboardWalk, PanelEveryStopIsMarkedAndTheKeysAct)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::instance().setChoice(scheme);
        test::PageHarness harness;
        WalkEnvironment environment;
        GlanceView view(harness.store(), environment);
        ASSERT_TRUE(test::activate(view));
        view.setFocus(Qt::PopupFocusReason);

        // Round the overview as the eye reads it, each stop with its mark.
        const auto stops = test::tabStops(view);
        EXPECT_EQ(names(stops),
                  (std::vector<QString>{"Refresh provider data", "More actions", "OpenRouter", "GPT/Codex", "Claude",
                                        "Gemini", "DeepSeek", "Keep Awake", "Open Dashboard", "Open Settings"}));
        expectEveryStopMarked(stops);

        // Space and Return act alike.
        view.refreshButton()->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(pressKey(view, Qt::Key_Space));
        EXPECT_EQ(environment.refreshes, 1);
        view.refreshButton()->setEnabled(true);
        view.refreshButton()->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(pressKey(view, Qt::Key_Return));
        EXPECT_EQ(environment.refreshes, 2);

        // Return on the keep-awake tile opens its page at the back button;
        // its stops are marked too, and Escape comes back to the tile.
        view.keepAwakeTile()->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(pressKey(view, Qt::Key_Return));
        ASSERT_TRUE(view.showsAwakeControls());
        EXPECT_EQ(QApplication::focusWidget(), view.backButton());
        const auto awakeStops = test::tabStops(view);
        EXPECT_EQ(names(awakeStops).size(), 3U);
        expectEveryStopMarked(awakeStops);
        EXPECT_TRUE(pressKey(view, Qt::Key_Escape));
        EXPECT_FALSE(view.showsAwakeControls());
        EXPECT_EQ(QApplication::focusWidget(), view.keepAwakeTile());

        // On the overview the panel leaves Escape to the window holding it,
        // wherever the focus is.
        EXPECT_FALSE(pressKey(view, Qt::Key_Escape));
        view.setFocus(Qt::PopupFocusReason);
        EXPECT_FALSE(pressKey(view, Qt::Key_Escape));
        EXPECT_FALSE(view.showsAwakeControls());

        // "More actions" opens its menu from the keyboard.
        view.moreButton()->setFocus(Qt::TabFocusReason);
        pressKey(view, Qt::Key_Return);
        EXPECT_TRUE(view.moreActionsMenu()->isVisible());
        view.moreActionsMenu()->close();
    }
    Appearance::instance().setChoice(std::nullopt);
}

TEST(KeyboardWalk, SetupAssistantEveryStopIsMarkedAndTheKeysAct)
{
    // The application's look, with its control style, as the program has it.
    Appearance::instance().setChoice(ColorScheme::light);
    test::PageHarness harness;
    SetupAssistantView view(harness.store(), {});
    ASSERT_TRUE(test::activate(view));
    // The keys start at the step's head, where Return acts on nothing: not on
    // "Scan Apps & CLIs", nor on "Skip for now".
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Step 1 of 2"));
    for (const auto& [key, modifiers] : pressingKeys) {
        pressKey(view, key, modifiers);
    }
    EXPECT_FALSE(harness.store().isRefreshingProviders());
    EXPECT_EQ(view.step(), SetupStep::chooseProviders);
    EXPECT_TRUE(harness.store().state().configuration.openRouterEnabled());
    // Tab goes on into the step, Scan first, then round the cards and the footer.
    const auto stops = test::tabStops(view);
    ASSERT_EQ(stops.size(), 8U);
    EXPECT_EQ(stops.front(), view.scanButton());
    EXPECT_EQ(stops[1], view.cards().front());
    EXPECT_EQ(stops[6], view.leadingButton());
    EXPECT_EQ(stops[7], view.trailingButton());
    expectEveryStopMarked(stops);

    // Space and Return both flip a card.
    SetupProviderCardButton* openRouter = view.cards().front();
    ASSERT_TRUE(openRouter->card().isSelected);
    openRouter->setFocus(Qt::TabFocusReason);
    pressKey(view, Qt::Key_Space);
    EXPECT_FALSE(harness.store().state().configuration.openRouterEnabled());
    pressKey(view, Qt::Key_Return);
    EXPECT_TRUE(harness.store().state().configuration.openRouterEnabled());

    // Return on "Continue" goes on to the keys, where the keys start at the
    // step's head, and a second Return there finishes nothing; Tab goes
    // down the step as it is drawn, to the OpenRouter key field, where
    // Return validates what is typed.
    harness.store().changeState(
        [](PersistedMonitorState& s) { s.configuration.hasCompletedOnboardingOverride.reset(); });
    view.trailingButton()->setFocus(Qt::TabFocusReason);
    pressKey(view, Qt::Key_Return);
    ASSERT_EQ(view.step(), SetupStep::credentialsAndPreferences);
    ASSERT_NE(view.openRouterCard(), nullptr);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Step 2 of 2"));
    EXPECT_TRUE(showsFocusRing(*QApplication::focusWidget()));
    for (const auto& [key, modifiers] : pressingKeys) {
        pressKey(view, key, modifiers);
    }
    EXPECT_FALSE(harness.store().state().configuration.hasCompletedOnboarding());
    EXPECT_EQ(view.step(), SetupStep::credentialsAndPreferences);
    pressKey(view, Qt::Key_Tab);
    EXPECT_EQ(nameOf(QApplication::focusWidget()), QStringLiteral("Create a Management API key"));
    pressKey(view, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view.openRouterCard()->field());
    // Round from there: the buttons of empty fields are off and no stops.
    const auto keyStops = test::tabStops(view);
    EXPECT_EQ(names(keyStops), (std::vector<QString>{"DeepSeek API key", "Display currency", "Back", "Finish Setup",
                                                     "Create a Management API key", "OpenRouter API key"}));
    expectEveryStopMarked(keyStops);

    view.openRouterCard()->field()->setFocus(Qt::TabFocusReason);
    view.openRouterCard()->field()->insert(QStringLiteral("sk-or-v1-typed"));
    const int checks = harness.openRouter->keyCalls.load();
    pressKey(view, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !harness.store().isValidatingAPIKey(); }));
    EXPECT_GT(harness.openRouter->keyCalls.load(), checks);
    EXPECT_EQ(harness.openRouter->sentKey(), "sk-or-v1-typed");
    Appearance::instance().setChoice(std::nullopt);
}

TEST(KeyboardWalk, OverviewEveryStopIsMarkedAndReturnOpensAProvider)
{
    Appearance::instance().setChoice(ColorScheme::light);
    test::PageHarness harness;
    DashboardNavigator navigator(harness.store(), nullptr);
    const DashboardPageContext context{harness.store(), navigator, harness.environment()};
    std::unique_ptr<QWidget> page(overviewPageFactory(activeProvidersSectionFactory(harness.store()))(
        DashboardSection::overview(), context, nullptr));
    page->resize(1000, 1400);
    ASSERT_TRUE(test::activate(*page));
    const auto stops = test::tabStops(*page);
    expectEveryStopMarked(stops);

    // Return on a provider's card opens its page, as Space does.
    for (const int key : {Qt::Key_Return, Qt::Key_Space}) {
        navigator.select(DashboardSection::overview());
        QPointer<QWidget> claude;
        for (const QPointer<QWidget>& stop : stops) {
            if (qobject_cast<ProviderOverviewTile*>(stop) != nullptr && nameOf(stop) == QStringLiteral("Claude")) {
                claude = stop;
            }
        }
        ASSERT_NE(claude, nullptr);
        claude->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(pressKey(*page, key));
        EXPECT_EQ(navigator.section(), DashboardSection::provider(LLMProviderKind::claude));
    }
    Appearance::instance().setChoice(std::nullopt);
}

// A popover (keep-awake, add-model) opens from the keyboard and closes on
// Escape wherever in it the focus is.
TEST(KeyboardWalk, APopoverClosesOnEscapeFromAnyOfItsControls)
{
    Appearance::instance().setChoice(ColorScheme::light);
    for (int target = 0; target < 4; ++target) {
        SCOPED_TRACE(target);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new StyledButton(ButtonKind::secondary, QStringLiteral("Keep Awake"));
        layout->addWidget(button);
        window.resize(400, 300);
        ASSERT_TRUE(test::activate(window));
        attachPopover(button, [] {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->addWidget(new QLineEdit);
            column->addWidget(new ToggleSwitch(QStringLiteral("Keep display awake")));
            column->addWidget(new StyledButton(ButtonKind::secondary, QStringLiteral("30 min")));
            return content;
        });
        button->setFocus(Qt::TabFocusReason);
        pressKey(window, Qt::Key_Return);
        Popover* popover = openPopover(button);
        ASSERT_NE(popover, nullptr);
        QApplication::processEvents();
        const std::vector<QWidget*> controls{popover->content()->findChild<QLineEdit*>(),
                                             popover->content()->findChild<ToggleSwitch*>(),
                                             popover->content()->findChild<StyledButton*>(), nullptr};
        if (controls[static_cast<std::size_t>(target)] != nullptr) {
            controls[static_cast<std::size_t>(target)]->setFocus(Qt::TabFocusReason);
        }
        pressKey(*popover, Qt::Key_Escape);
        EXPECT_EQ(openPopover(button), nullptr);
    }
    Appearance::instance().setChoice(std::nullopt);
}

// Return presses every kind of the house's buttons and cards as Space does.
TEST(Keyboard, ReturnAndSpacePressEveryKindOfButton)
{
    const ProviderUsageSnapshot reading = ProviderUsageSnapshot::empty(
        LLMProviderKind::codex, test::harnessNow(), ProviderStatus::active, "Codex CLI", std::nullopt, std::nullopt);
    const std::vector<std::function<QAbstractButton*()>> kinds{
        [] { return new StyledButton(ButtonKind::primary, QStringLiteral("Open Dashboard")); },
        [] { return StyledButton::icon(QStringLiteral("gearshape"), 28); },
        [] { return new GlanceSquareTileButton(GlanceTileLook{}, nullptr); },
        [] { return new GlanceSettingsGearIcon(36); },
        [] { return new SetupProviderCardButton(SetupProviderCard{}); },
        [] { return new QuietTextButton(QStringLiteral("Skip for now")); },
        [reading] {
            return new ProviderOverviewTile(reading, MoneyFormatter{DisplayCurrency::usd, 1}, {});
        },
        [] { return new TextLinkButton(QStringLiteral("View All")); },
        [] { return new ToggleSwitch(QStringLiteral("Keep display awake")); },
    };
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QAbstractButton* button = kinds[i]();
        SCOPED_TRACE(button->metaObject()->className());
        layout->addWidget(button);
        ASSERT_TRUE(test::activate(window));
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        button->setFocus(Qt::TabFocusReason);
        for (const auto& [key, modifiers] : pressingKeys) {
            EXPECT_TRUE(pressKey(window, key, modifiers));
        }
        EXPECT_EQ(clicks, 3);
        // Return with a modifier is someone else's shortcut.
        pressKey(window, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(clicks, 3);
        // Tab reaches it; a click does not take the focus.
        EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    }
}

// Buttons built on the toolkit's own widgets, as the toolbar, the keep-awake
// popover, the settings and the message boxes have them, take the house's ring
// and act on Space, Return and keypad Enter alike; a picker opens on each.
TEST(Keyboard, EveryButtonWhateverItIsBuiltOnTakesTheRingAndTheKeys)
{
    Appearance::instance().setChoice(ColorScheme::light);
    const std::vector<std::pair<const char*, std::function<QAbstractButton*(QWidget & window)>>> kinds{
        {"toolbar button",
         [](QWidget& window) {
             auto* bar = new QToolBar(&window);
             window.layout()->addWidget(bar);
             auto* button = new QToolButton;
             button->setAutoRaise(true);
             button->setIcon(symbolIcon(QStringLiteral("arrow.clockwise"), SystemColors::primaryLabel));
             bar->addWidget(button);
             return button;
         }},
        {"stepper button",
         [](QWidget& window) {
             auto* stepper = new Stepper(1, 100, 1);
             stepper->setValue(50);
             window.layout()->addWidget(stepper);
             return stepper->upButton();
         }},
        {"push button", [](QWidget& window) { return addButton(window, new QPushButton(QStringLiteral("Export…"))); }},
        {"flat push button",
         [](QWidget& window) {
             auto* button = new QPushButton(QStringLiteral("Refresh Prices"));
             button->setFlat(true);
             return addButton(window, button);
         }},
        {"styled push button",
         [](QWidget& window) {
             auto* button = new QPushButton(QStringLiteral("Stop"));
             button->setStyleSheet(QStringLiteral("QPushButton { color: red; border: 1px solid red; "
                                                  "border-radius: 11px; padding: 3px 12px; }"));
             return addButton(window, button);
         }},
    };
    for (const auto& [name, make] : kinds) {
        SCOPED_TRACE(name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        QAbstractButton* button = make(window);
        ASSERT_TRUE(test::activate(window));
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        EXPECT_GE(test::focusMarkPixels(*button), test::visibleMarkPixels(*button));
        for (const auto& [key, modifiers] : pressingKeys) {
            EXPECT_TRUE(pressKey(window, key, modifiers));
        }
        EXPECT_EQ(clicks, 3);
        pressKey(window, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(clicks, 3);
    }

    // A picker that is not typed into opens on each of the keys.
    for (const auto& [key, modifiers] : pressingKeys) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* picker = new QComboBox;
        picker->addItems({QStringLiteral("Balance remaining"), QStringLiteral("Icon only")});
        layout->addWidget(picker);
        ASSERT_TRUE(test::activate(window));
        EXPECT_GE(test::focusMarkPixels(*picker), test::visibleMarkPixels(*picker));
        pressKey(window, key, modifiers);
        EXPECT_NE(picker->view()->window(), &window);
        EXPECT_TRUE(picker->view()->isVisible()) << key;
        picker->hidePopup();
    }

    // A message box's buttons: the focused one, not the default, answers.
    for (const auto& [key, modifiers] : pressingKeys) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Clear cached data?"), QStringLiteral("Clear it?"));
        QPushButton* clear = box.addButton(QStringLiteral("Clear Cache"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        box.open();
        ASSERT_TRUE(test::activate(box));
        EXPECT_GE(test::focusMarkPixels(*clear), test::visibleMarkPixels(*clear));
        pressKey(box, key, modifiers);
        EXPECT_EQ(box.clickedButton(), clear) << key;
    }
    Appearance::instance().setChoice(std::nullopt);
}

// A control that acts on Return alone, as a list acts on its current row,
// acts on keypad Enter too: the keypad's key reaches it as Return.
class ReturnTaker : public QWidget {
public:
    int returns = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier) {
            ++returns;
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

TEST(Keyboard, KeypadEnterActsWhereverReturnDoes)
{
    // The application's look, with its control style, as the program has it.
    Appearance::instance().setChoice(ColorScheme::light);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* taker = new ReturnTaker;
    taker->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(taker);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    int submitted = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&submitted] { ++submitted; });
    ASSERT_TRUE(test::activate(window));

    taker->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(pressKey(window, Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_EQ(taker->returns, 1);
    // With another modifier it is someone else's shortcut.
    pressKey(window, Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier);
    EXPECT_EQ(taker->returns, 1);
    field->setFocus(Qt::TabFocusReason);
    pressKey(window, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submitted, 1);
    Appearance::instance().setChoice(std::nullopt);
}

}  // namespace
}  // namespace tallyglass
