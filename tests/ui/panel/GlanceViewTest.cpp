/*
 * Builds the glance panel over a real store filled with hand-made state, then clicks, hides,
 * reopens or redraws it and reads the result back from its widgets and its model. The fixture owns
 * the clock and a recording environment; the store reads that clock through a callback, so a test
 * ages the panel by moving one field. Changes reach the panel by three roads: changeState on the
 * store, a signal emitted by the environment, or a replaced input reader. Requests leave it as a
 * signal, as a section string in the store, or as a call counted by the environment. Tests declare
 * the store before the view, so that the view is destroyed first.
 */
#include "ui/panel/GlanceView.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

#include "core/services/DeepSeekFetching.hpp"
#include "store/MonitorStore.hpp"
#include "store/support/GatedFakes.hpp"
#include "store/support/RefreshFakes.hpp"
#include "store/support/StoreFakes.hpp"
#include "support/AwaitTask.hpp"
#include "support/KeyboardWalk.hpp"
#include "support/TestTime.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Typography.hpp"
#include "ui/panel/GlanceTiles.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using test::at;

// The shell as the panel sees it, recording what the panel asked of it.
class FakeEnvironment : public DashboardEnvironment {
public:
    // The keep-awake values are plain fields and notify nobody. A test that changes them under a
    // live view emits keepAwakeChanged afterwards, or the tile goes on showing the old text.
    bool active = false;
    std::optional<QString> countdown;
    // Goes with updatesChanged in the same way: the view takes the value when it is built and
    // reads it again on the signal.
    bool canCheck = true;
    // The counters record calls and do no work, so a click on refresh leaves the store as it was.
    int refreshes = 0;
    int activations = 0;
    int quits = 0;
    int updateChecks = 0;
    // Kept in call order, so one comparison checks both which links were opened and how many.
    std::vector<QUrl> openedURLs;

    [[nodiscard]] bool keepAwakeIsActive() const override { return active; }
    [[nodiscard]] std::optional<QString> keepAwakeCountdownText() const override { return countdown; }
    [[nodiscard]] QWidget* makeKeepAwakeControls(QWidget* parent) override
    {
        // The parent owns the widget, as usual in Qt; the fake keeps no pointer to it.
        auto* controls = new TextView(QStringLiteral("Keep-awake controls"), styleFont(TextStyle::body),
                                      SystemColors::primaryLabel, parent);
        // The keep-awake test finds the controls in the page by this object name.
        controls->setObjectName(QStringLiteral("controls"));
        return controls;
    }
    [[nodiscard]] bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++updateChecks; }
    void refresh() override { ++refreshes; }
    void activateApplication() override { ++activations; }
    void quit() override { ++quits; }
    void openURL(const QUrl& url) override { openedURLs.push_back(url); }
};

// GoogleTest builds a new fixture for each test, so the clock is back at noon and the
// environment's counters are at zero when a test starts.
class GlanceViewTest : public ::testing::Test {
protected:
    // Assigning this moves time for stores already built too, because they call back for it.
    Instant now = at("2026-12-15T12:00:00Z");
    FakeEnvironment environment;

    // Replaces only the clock among the services; a test that needs keys or clients fills in the
    // services itself.
    std::unique_ptr<MonitorStore> makeStore(PersistedMonitorState state = {})
    {
        MonitorStoreServices services;
        // Captures the fixture and not a copy of the instant, so later changes to now are seen.
        // The store must not outlive the fixture.
        services.now = [this] { return now; };
        return std::make_unique<MonitorStore>(std::nullopt, std::move(state), std::move(services), false);
    }

    // The usual starting state, good for three tiles: an OpenRouter account with one reading, then
    // Codex and Claude, which are switched on but have no reading yet.
    static PersistedMonitorState accountAndProviders()
    {
        PersistedMonitorState state;
        // Held as an optional override; the grid test resets it to take the account's tile away.
        state.configuration.openRouterEnabledOverride = true;
        state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex", "claude"};
        state.profile.hasStoredKey = true;
        UsageSnapshot snapshot;
        // Twenty seconds before the fixture's noon, which the status line words as "just now".
        snapshot.capturedAt = at("2026-12-15T11:59:40Z");
        snapshot.keyLabel = "Main";
        // With the usage below, 50 - 12.5 leaves the $37.50 that the account's tile shows.
        snapshot.totalCredits = 50;
        snapshot.accountTotalUsage = 12.5;
        state.snapshots = {snapshot};
        return state;
    }

    // Looks an entry up by its visible text, hidden entries included. The tests use the result
    // without a null check, so the text has to match exactly, with the one-character ellipsis.
    static QAction* menuEntry(const GlanceView& view, const QString& text)
    {
        for (QAction* action : view.moreActionsMenu()->actions()) {
            // iconText is the action's text with the mnemonic ampersands taken out, so "About &
            // Support" can be written here as the user reads it.
            if (action->iconText() == text) {
                return action;
            }
        }
        return nullptr;
    }
};

TEST_F(GlanceViewTest, NothingConfiguredShowsTheSetupPromptAndOpensTheAssistant)
{
    auto store = makeStore();
    GlanceView view(*store, environment);
    view.show();
    // The width holds for the setup prompt as well as for the tiles: the sample account is checked
    // against the same 364 further down.
    EXPECT_EQ(view.width(), 364);
    // An assertion and not an expectation, since the setup button is used below.
    ASSERT_NE(view.setupPrompt(), nullptr);
    EXPECT_TRUE(view.tileButtons().empty());
    EXPECT_EQ(view.notice(), nullptr);
    // Keep-awake needs no provider, so its tile is present even when nothing else is configured.
    ASSERT_NE(view.keepAwakeTile(), nullptr);
    EXPECT_EQ(view.keepAwakeTile()->size(), QSize(106, 106));
    EXPECT_EQ(view.statusLineView()->text(), QStringLiteral("Setup needed"));
    // The entry is hidden and not removed, which is why it can still be looked up here.
    EXPECT_FALSE(menuEntry(view, QStringLiteral("Open OpenRouter Activity"))->isVisible());

    // The panel does not open the dashboard itself. It leaves the section in the store, emits this
    // signal and asks the environment to come forward, so the test checks the three separately.
    int requested = 0;
    QObject::connect(&view, &GlanceView::dashboardRequested, [&requested] { ++requested; });
    view.setupButton()->click();
    EXPECT_EQ(requested, 1);
    EXPECT_EQ(environment.activations, 1);
    EXPECT_EQ(store->requestedDashboardSectionRawValue(), std::optional<std::string>{"overview"});
    // The flag tells the assistant apart from a plain visit to the overview, which leaves the same
    // section string.
    EXPECT_TRUE(store->isSetupSheetPresented());
}

// The left edge of what a widget shows, in the panel's coordinates.
qreal leftEdge(const GlanceView& view, const QWidget& widget)
{
    // A styled button draws its shape inside a larger widget, so the edge the eye sees is the
    // shape's and not the widget's. Other widgets are measured from their own corner.
    const auto* button = qobject_cast<const StyledButton*>(&widget);
    // Mapping with floating-point coordinates keeps the fractions that the half-point tolerance
    // below is about.
    return widget.mapTo(&view, button != nullptr ? button->shapeRect().topLeft() : QPointF(0, 0)).x();
}

TEST_F(GlanceViewTest, ButtonsKeepTheEdgeOfTheTextAndTilesBesideThem)
{
    // Two panels are needed, because the setup prompt and the tiles do not appear together.
    auto empty = makeStore();
    GlanceView setup(*empty, environment);
    setup.show();
    ASSERT_NE(setup.setupPrompt(), nullptr);
    // The first text view found in the prompt gives the edge that its button has to meet.
    const auto texts = setup.setupPrompt()->findChildren<TextView*>();
    ASSERT_FALSE(texts.isEmpty());
    // To the pixel: a capsule is as wide as its label, in fractions of a point.
    EXPECT_NEAR(leftEdge(setup, *setup.setupButton()), leftEdge(setup, *texts.front()), 0.5);
    // The footer button is compared with the prompt's own edge, not with the text inside it.
    EXPECT_NEAR(leftEdge(setup, *setup.openDashboardButton()), leftEdge(setup, *setup.setupPrompt()), 0.5);

    auto rich = makeStore(accountAndProviders());
    GlanceView tiles(*rich, environment);
    tiles.show();
    ASSERT_FALSE(tiles.tileButtons().empty());
    // The same footer button has to line up with the first tile once the tiles have taken the
    // prompt's place.
    EXPECT_NEAR(leftEdge(tiles, *tiles.openDashboardButton()), leftEdge(tiles, *tiles.tileButtons().front()), 0.5);

    // Flush with the edge, the button's shadow still shows whole around it: to
    // its side and below it, past the row that holds it.
    const QImage image = test::render(setup, setup.sizeHint(), ColorScheme::light);
    // The whole widget's rectangle, in panel coordinates, so that the two points sampled below lie
    // outside the button.
    const QRect button(setup.openDashboardButton()->mapTo(&setup, QPoint(0, 0)), setup.openDashboardButton()->size());
    // The grey of the bare canvas in the light scheme, against which the shadow is measured.
    const int canvas = qGray(Brand::canvasFill.resolve(ColorScheme::light).rgb());
    // How much darker than the canvas a point is; zero means no shadow there. Points are doubled
    // because the image has two pixels to the point.
    const auto shade = [&image, canvas](QPoint p) { return canvas - qGray(image.pixel(p * 2)); };
    // QRect::bottom is the last row inside the rectangle, so this samples the third row under the
    // button. If the row holding the button clipped its shadow, the difference would be zero.
    EXPECT_GT(shade({button.center().x(), button.bottom() + 3}), 4);
    // One column to the left of the button, where the shadow is fainter; hence the lower
    // threshold.
    EXPECT_GT(shade({button.left() - 1, button.center().y() + 2}), 1);
}

TEST_F(GlanceViewTest, TilesOpenTheirDashboardPages)
{
    auto store = makeStore(accountAndProviders());
    GlanceView view(*store, environment);
    view.show();
    EXPECT_EQ(view.setupPrompt(), nullptr);
    // The account comes first, then the providers in the order in which the state enables them.
    ASSERT_EQ(view.tileButtons().size(), 3u);
    // Keep-awake makes a fourth square over three columns, so 3 + 1 wraps into a second row.
    EXPECT_EQ(view.model().columns, 3);
    // 50 credits less 12.5 used, in dollars, as the state picks no other currency.
    EXPECT_EQ(view.tileButtons()[0]->look().metric, QStringLiteral("$37.50"));
    // Switched on, never read: its reading is on its way.
    EXPECT_EQ(view.tileButtons()[1]->look().metric, QStringLiteral("Syncing"));
    // The date is of the one reading there is.
    EXPECT_EQ(view.statusLineView()->text(), QStringLiteral("1 of 3 providers · just now"));
    // Three tiles and keep-awake: the keep-awake tile starts the second row.
    EXPECT_GT(view.keepAwakeTile()->y(), view.tileButtons()[0]->y());
    // The same x and a greater y together mean the first column of the next row.
    EXPECT_EQ(view.keepAwakeTile()->x(), view.tileButtons()[0]->x());

    int requested = 0;
    QObject::connect(&view, &GlanceView::dashboardRequested, [&requested] { ++requested; });
    // Tile positions against the section each leaves in the store. The account has no page of its
    // own and opens the overview.
    const struct {
        std::size_t tile;
        const char* route;
    } cases[] = {{0, "overview"}, {1, "provider:codex"}, {2, "provider:claude"}};
    for (const auto& c : cases) {
        view.tileButtons()[c.tile]->click();
        EXPECT_EQ(store->requestedDashboardSectionRawValue(), std::optional<std::string>{c.route});
    }
    // The connection is made once, so three clicks have to give exactly three signals.
    EXPECT_EQ(requested, 3);
    // The first tile also asks for "overview", as the setup button does, but must not bring up the
    // assistant.
    EXPECT_FALSE(store->isSetupSheetPresented());

    // Open Dashboard keeps whatever section the dashboard showed last.
    store->setRequestedDashboardSectionRawValue(std::nullopt);
    // The section was cleared just before, so a button that wrote one of its own would show up
    // here.
    view.openDashboardButton()->click();
    EXPECT_EQ(requested, 4);
    EXPECT_EQ(store->requestedDashboardSectionRawValue(), std::nullopt);
    // Settings travels the same road as the tiles, with a settings section in place of a provider.
    view.settingsButton()->click();
    EXPECT_EQ(store->requestedDashboardSectionRawValue(), std::optional<std::string>{"settings:general"});
}

TEST_F(GlanceViewTest, TilesShowTheStoredProviderReadings)
{
    PersistedMonitorState state;
    // Fixes the order of the tiles; the readings are put into the state in the opposite order on
    // purpose.
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex", "claude", "deepseek"};
    state.configuration.selectedCurrencyRawValue = "gbp";
    // Turns the DeepSeek balance of 12.5 dollars into 12.5 x 0.8 = 10 pounds.
    state.configuration.usdToGBPRate = 0.8;
    const Instant captured = at("2026-12-15T11:58:00Z");
    auto codex = ProviderUsageSnapshot::empty(LLMProviderKind::codex, captured, ProviderStatus::active, "CLI",
                                              std::nullopt, std::nullopt);
    ProviderRateWindow window;
    // A tile shows what is left of the window, so 40 used reads as 60%.
    window.usedPercent = 40;
    codex.primaryRateWindow = window;
    // An error takes the place of the figure: the tile says "Error", and the text "unreadable log"
    // is not its metric.
    auto claude = ProviderUsageSnapshot::empty(LLMProviderKind::claude, captured, ProviderStatus::error, "CLI",
                                               std::string{"unreadable log"}, std::nullopt);
    auto deepSeek = ProviderUsageSnapshot::empty(LLMProviderKind::deepseek, captured, ProviderStatus::active, "API",
                                                 std::nullopt, std::nullopt);
    deepSeek.balanceUSD = 12.5;
    deepSeek.balanceCurrencyCode = "USD";
    // Reversed against the enabled list, to show that tiles are not placed in stored order.
    state.providerSnapshots = {deepSeek, claude, codex};
    auto store = makeStore(state);
    // The view is never shown here: tiles and status line are filled on construction.
    GlanceView view(*store, environment);

    ASSERT_EQ(view.tileButtons().size(), 3u);
    const struct {
        QString title;
        QString metric;
    } expected[] = {{QStringLiteral("GPT/Codex"), QStringLiteral("60%")},
                    {QStringLiteral("Claude"), QStringLiteral("Error")},
                    {QStringLiteral("DeepSeek"), QStringLiteral("£10.00")}};
    // The index is streamed into the messages, so a failure names the tile.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(view.tileButtons()[i]->look().title, expected[i].title) << i;
        EXPECT_EQ(view.tileButtons()[i]->look().metric, expected[i].metric) << i;
    }
    // With OpenRouter off, a provider in error leaves the data partial.
    EXPECT_EQ(view.model().connectionState, GlanceConnectionState::partialData);
    // The reading in error counts too, so there is no "of" in the text. The readings are from
    // 11:58, two minutes before the clock.
    EXPECT_EQ(view.statusLineView()->text(), QStringLiteral("3 providers · 2 min. ago"));
}

// DeepSeek refuses its key while the OpenRouter account is read and well: the
// store calls the connection connected, yet the header's dot does not say all
// is well over the tile that reads "Error", and the notice says why.
TEST_F(GlanceViewTest, AProviderRefusingItsKeyIsNotUnderAnAllWellDot)
{
    PersistedMonitorState state = accountAndProviders();
    // Leaves two tiles: the account at 0 and DeepSeek at 1.
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"deepseek"};
    // makeStore sets the clock alone, so this test puts its own services together.
    MonitorStoreServices services;
    services.now = [this] { return now; };
    // Both providers have a stored key; what goes wrong is the answer to the second one, not its
    // absence.
    auto keyring = std::make_shared<test::InMemoryKeyStorage>();
    keyring->items["openrouter"] = "sk-or-v1-stored";
    keyring->items["deepseek"] = "sk-deep-refused";
    services.keychain = keyring;
    auto deepSeek = std::make_shared<test::FakeDeepSeek>();
    // Kept as an exception pointer, so the refusal comes out of the fake client as a failure of
    // the balance request.
    deepSeek->balanceError = std::make_exception_ptr(DeepSeekAPIError::unauthorized());
    services.deepSeekClient = deepSeek;
    services.providerScanner = std::make_shared<test::FakeScanner>();
    MonitorStore store(std::nullopt, std::move(state), std::move(services), false);
    // The key check and then the refresh run to their end before the view exists, so its first
    // model already holds the refusal.
    test::await(store.awaitStoredKeyCheck());
    test::await(store.refreshProviders());
    // The premise of the test. With any other state the warning dot could come from the account's
    // own connection.
    ASSERT_EQ(store.connectionState(), MonitorConnectionState::connected);

    GlanceView view(store, environment);
    view.show();
    ASSERT_EQ(view.tileButtons().size(), 2u);
    EXPECT_EQ(view.tileButtons()[1]->look().title, QStringLiteral("DeepSeek"));
    EXPECT_EQ(view.tileButtons()[1]->look().metric, QStringLiteral("Error"));
    // The dot weighs the tiles as well as the connection, which on its own is well.
    EXPECT_EQ(view.statusDot()->color(), Brand::warning);
    ASSERT_NE(view.notice(), nullptr);
    EXPECT_EQ(view.notice()->textView()->text(), QStringLiteral("Some provider data is unavailable"));
}

// Before the account's first reading its tile reads "Syncing" beside a quiet
// dot, as a syncing provider's, not one of an account read and well.
TEST_F(GlanceViewTest, TheAccountSyncingHasAQuietDot)
{
    PersistedMonitorState state = accountAndProviders();
    // The key and the switch stay, so the account keeps its tile and merely has nothing to show in
    // it.
    state.snapshots.clear();
    auto store = makeStore(state);
    GlanceView view(*store, environment);
    ASSERT_FALSE(view.tileButtons().empty());
    EXPECT_EQ(view.tileButtons()[0]->look().metric, QStringLiteral("Syncing"));
    // The label's grey, where an account that has been read would get a colour that says how it
    // is.
    EXPECT_EQ(view.tileButtons()[0]->look().statusColor, SystemColors::secondaryLabel);
}

TEST_F(GlanceViewTest, TheGridFollowsTheStore)
{
    auto store = makeStore(accountAndProviders());
    GlanceView view(*store, environment);
    // The view rebuilds its tiles before changeState returns; no event loop runs between this line
    // and the checks.
    store->changeState([](PersistedMonitorState& s) { s.configuration.openRouterEnabledOverride.reset(); });
    ASSERT_EQ(view.tileButtons().size(), 2u);
    // Two tiles and keep-awake fill one row of three.
    EXPECT_EQ(view.model().columns, 3);
    EXPECT_FALSE(menuEntry(view, QStringLiteral("Open OpenRouter Activity"))->isVisible());
    store->changeState([](PersistedMonitorState& s) {
        // Replaces both providers by one, so the grid has two squares left, counting keep-awake,
        // and drops to two columns.
        s.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"gemini"};
    });
    ASSERT_EQ(view.tileButtons().size(), 1u);
    EXPECT_EQ(view.model().columns, 2);
    EXPECT_EQ(view.tileButtons()[0]->look().title, QStringLiteral("Gemini"));
    // Side by side: the record and the keep-awake tile.
    view.show();
    // Positions mean something only once the panel is shown and laid out, hence the show just
    // above.
    EXPECT_EQ(view.keepAwakeTile()->y(), view.tileButtons()[0]->y());
    // With the account already off, this takes away the last provider and brings the prompt back
    // in the same view.
    store->changeState([](PersistedMonitorState& s) { s.configuration.enabledProviderRawValuesOverride.reset(); });
    EXPECT_NE(view.setupPrompt(), nullptr);
}

TEST_F(GlanceViewTest, KeepAwakePageComesAndGoesWithoutTouchingKeepAwake)
{
    auto store = makeStore(accountAndProviders());
    GlanceView view(*store, environment);
    view.show();
    EXPECT_EQ(view.keepAwakeTile()->look().metric, QStringLiteral("Off"));
    // The environment's controls are in the page before it is first opened.
    ASSERT_NE(view.awakePage()->findChild<QWidget*>(QStringLiteral("controls")), nullptr);

    // The click opens the page and switches nothing on: the metric changes only further down, when
    // the environment says so.
    view.keepAwakeTile()->click();
    EXPECT_TRUE(view.showsAwakeControls());
    EXPECT_TRUE(view.awakePage()->isVisible());
    EXPECT_FALSE(view.overviewPage()->isVisible());
    view.backButton()->click();
    EXPECT_FALSE(view.showsAwakeControls());
    EXPECT_TRUE(view.overviewPage()->isVisible());

    // Escape on the overview changes nothing in the panel and goes on to the
    // window holding it, which closes.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &escape);
    EXPECT_FALSE(escape.isAccepted());
    EXPECT_FALSE(view.showsAwakeControls());
    EXPECT_TRUE(view.overviewPage()->isVisible());
    // Opens the page without a click, to try Escape as a second way back besides the back button.
    view.setShowsAwakeControls(true);
    // A second event, as the first one already carries its outcome.
    QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &leave);
    // Here Escape is used up by going back. Passed on as well, it would close the window too.
    EXPECT_TRUE(leave.isAccepted());
    EXPECT_FALSE(view.showsAwakeControls());
    EXPECT_EQ(environment.refreshes, 0);

    // The assignment alone changes nothing on screen; the signal on the next line makes the tile
    // read it.
    environment.active = true;
    emit environment.keepAwakeChanged();
    EXPECT_EQ(view.keepAwakeTile()->look().metric, QStringLiteral("On"));
    EXPECT_TRUE(view.keepAwakeTile()->look().isHighlighted);
    // A countdown takes the place of "On" in the tile.
    environment.countdown = QStringLiteral("1:05:00");
    emit environment.keepAwakeChanged();
    EXPECT_EQ(view.keepAwakeTile()->look().metric, QStringLiteral("1:05:00"));
    // Both values go, as they would when keep-awake runs out.
    environment.active = false;
    environment.countdown.reset();
    emit environment.keepAwakeChanged();
    EXPECT_EQ(view.keepAwakeTile()->look().metric, QStringLiteral("Off"));
}

TEST_F(GlanceViewTest, MoreActionsMenu)
{
    auto store = makeStore(accountAndProviders());
    // Set before the view is built, so the update entry starts out disabled without a signal.
    environment.canCheck = false;
    GlanceView view(*store, environment);
    std::vector<QString> texts;
    for (QAction* action : view.moreActionsMenu()->actions()) {
        // As the menu shows it: an ampersand is text, never a mnemonic marker.
        texts.push_back(action->isSeparator() ? QStringLiteral("-") : action->iconText());
        // An ampersand meant as text has to be doubled in the action's text; a single one would
        // make the next character a shortcut and fail here.
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
        // Compares two truths: entries have an icon and separators have none.
        EXPECT_EQ(action->icon().isNull(), action->isSeparator()) << action->text().toStdString();
    }
    // The order matters as much as the words, since the whole list is compared.
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("Settings…"), QStringLiteral("Setup Assistant…"),
                                           QStringLiteral("Open OpenRouter Activity"), QStringLiteral("-"),
                                           QStringLiteral("About & Support"), QStringLiteral("Check for Updates…"),
                                           QStringLiteral("Quit Tallyglass")}));

    // Triggering works without opening the menu, so no popup appears in the test.
    menuEntry(view, QStringLiteral("Open OpenRouter Activity"))->trigger();
    EXPECT_EQ(environment.openedURLs, (std::vector<QUrl>{QUrl(QStringLiteral("https://openrouter.ai/activity"))}));
    menuEntry(view, QStringLiteral("About & Support"))->trigger();
    EXPECT_EQ(store->requestedDashboardSectionRawValue(), std::optional<std::string>{"settings:about"});
    menuEntry(view, QStringLiteral("Settings…"))->trigger();
    EXPECT_EQ(store->requestedDashboardSectionRawValue(), std::optional<std::string>{"settings:general"});
    // Same section as the first tile, but with the setup sheet, like the button in the prompt.
    menuEntry(view, QStringLiteral("Setup Assistant…"))->trigger();
    EXPECT_EQ(store->requestedDashboardSectionRawValue(), std::optional<std::string>{"overview"});
    EXPECT_TRUE(store->isSetupSheetPresented());

    // Nothing has been signalled since construction, so this is the value set at the top.
    EXPECT_FALSE(view.checkForUpdatesAction()->isEnabled());
    environment.canCheck = true;
    emit environment.updatesChanged();
    EXPECT_TRUE(view.checkForUpdatesAction()->isEnabled());
    // A disabled action ignores trigger, so the count below depends on the entry having been
    // enabled first.
    view.checkForUpdatesAction()->trigger();
    EXPECT_EQ(environment.updateChecks, 1);
    menuEntry(view, QStringLiteral("Quit Tallyglass"))->trigger();
    EXPECT_EQ(environment.quits, 1);
}

TEST_F(GlanceViewTest, RefreshButtonAndStatusDotFollowTheRefresh)
{
    auto store = makeStore(accountAndProviders());
    GlanceView view(*store, environment);
    view.show();
    EXPECT_EQ(view.refreshButton()->toolTip(), QStringLiteral("Refresh now"));
    EXPECT_EQ(view.refreshButton()->accessibleName(), QStringLiteral("Refresh provider data"));
    view.refreshButton()->click();
    // The environment was asked once; the store is not refreshing, so the button stays on for what
    // follows.
    EXPECT_EQ(environment.refreshes, 1);

    // The reader turns the store into what the panel shows. Swapping it puts the panel into a
    // refresh without running one, and takes effect at once.
    view.setInputReader([](const MonitorStore& s) {
        GlanceInput input = GlanceInput::from(s);
        // The first flag governs the button and its spinner, the connection state below it the
        // dot.
        input.isRefreshingProviders = true;
        input.connectionState = GlanceConnectionState::refreshing;
        return input;
    });
    EXPECT_FALSE(view.refreshButton()->isEnabled());
    EXPECT_TRUE(view.statusDot()->pulses());
    // Clicking a disabled button does nothing, so the count stays at one.
    view.refreshButton()->click();
    EXPECT_EQ(environment.refreshes, 1);

    // The spinner turns only while the panel is on screen.
    EXPECT_TRUE(view.isRefreshSpinnerTurning());
    view.hide();
    // The refresh is still going on in the input; hiding alone stops the animation.
    EXPECT_FALSE(view.isRefreshSpinnerTurning());
    view.show();
    EXPECT_TRUE(view.isRefreshSpinnerTurning());
    // Back to the reader that takes the store as it is, which ends the pretended refresh.
    view.setInputReader(&GlanceInput::from);
    EXPECT_FALSE(view.isRefreshSpinnerTurning());
}

// Return on refresh turns it off while the refresh runs; the focus waits in
// the panel rather than on the next stop, which a second Return would press,
// and comes back to refresh once it is on again.
TEST_F(GlanceViewTest, TheFocusWaitsForRefreshWhileItRuns)
{
    auto store = makeStore(accountAndProviders());
    GlanceView view(*store, environment);
    // Keyboard focus exists only in an active window, so nothing below would hold without this.
    ASSERT_TRUE(test::activate(view));
    view.refreshButton()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), view.refreshButton());

    // Ends in the same disabled button that a Return on it would, without starting a real refresh.
    view.setInputReader([](const MonitorStore& s) {
        GlanceInput input = GlanceInput::from(s);
        input.isRefreshingProviders = true;
        return input;
    });
    // Qt moves the focus off a widget that is disabled, which is what the panel has to step in
    // for.
    ASSERT_FALSE(view.refreshButton()->isEnabled());
    // The button counts as holding the focus although another widget in the panel has it for the
    // time being.
    EXPECT_TRUE(holdsFocus(*view.refreshButton()));
    EXPECT_TRUE(view.isAncestorOf(QApplication::focusWidget()));

    view.setInputReader(&GlanceInput::from);
    EXPECT_TRUE(view.refreshButton()->isEnabled());
    // Focus returns with the button and needs no key press or event loop.
    EXPECT_EQ(QApplication::focusWidget(), view.refreshButton());
}

// A provider found or gone while the keys are on a tile builds the tiles
// anew: the keys stay at their place among them, in the panel, rather than
// fall to the footer's next button.
TEST_F(GlanceViewTest, TheTilesBuiltAnewKeepTheKeysAtTheirPlace)
{
    auto store = makeStore(accountAndProviders());
    GlanceView view(*store, environment);
    ASSERT_TRUE(test::activate(view));
    ASSERT_EQ(view.tileButtons().size(), 3u);
    // Tile 1 is Codex. Focus set as by the keyboard also brings the ring, which is checked at the
    // end.
    test::focusByKeyboard(*view.tileButtons()[1]);
    store->changeState([](PersistedMonitorState& s) {
        s.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex", "claude", "gemini"};
    });
    // The account and three providers: the change adds Gemini at the end, so place 1 is Codex
    // still.
    ASSERT_EQ(view.tileButtons().size(), 4u);
    // Both sides are read after the rebuild, so this is the new button at the old place.
    EXPECT_EQ(QApplication::focusWidget(), view.tileButtons()[1]);
    // The way the focus came is carried over too; restored as if by a mouse click, it would have
    // no ring.
    EXPECT_TRUE(showsFocusRing(*view.tileButtons()[1]));
}

TEST_F(GlanceViewTest, YesterdaysDailyBudgetAlertIsNotShownToday)
{
    // The key spent 12 on Dec 14 against a daily budget of 5; the alert that
    // reading raised is still in the state until the store's next look.
    PersistedMonitorState state = accountAndProviders();
    // Two minutes before midnight UTC, so the daily figure belongs to a day that ends during the
    // test.
    state.snapshots.front().capturedAt = at("2026-12-14T23:58:00Z");
    state.snapshots.front().usageDaily = 12;
    state.budget.dailyBudget = 5;
    // The alert is written into the state as the store would have left it; no check of the budget
    // runs here.
    state.configuration.activeAlertRawValues = {"dailyBudget"};
    // Goes straight from store to tile without a view. The account's tile is the first one.
    const auto accountTile = [](const MonitorStore& store) {
        return glanceTileItems(GlanceInput::from(store)).front();
    };

    // Still the day of the reading, so 12 spent against 5 stands and the tile is red.
    now = at("2026-12-14T23:59:30Z");
    auto store = makeStore(state);
    EXPECT_EQ(accountTile(*store).statusColor, Brand::danger);

    // The same store with the same stored alert, fifty seconds later and across midnight: only the
    // clock differs.
    now = at("2026-12-15T00:00:20Z");
    // The alert is dropped when the input is made, not deleted from the state.
    EXPECT_FALSE(GlanceInput::from(*store).hasActiveAlerts);
    EXPECT_EQ(accountTile(*store).statusColor, Brand::positive);
    // The bar goes back to its ordinary colours along with the dot.
    EXPECT_EQ(accountTile(*store).progressColors, (std::vector<AdaptiveColor>{Brand::instrument, Brand::sky}));
}

TEST_F(GlanceViewTest, StatusLineAgesWithTheClock)
{
    auto store = makeStore(accountAndProviders());
    GlanceView view(*store, environment);
    // In milliseconds, half a minute, so a text counted in minutes is late by no more than that.
    EXPECT_EQ(view.statusLineTimer().interval(), 30'000);
    // The line ages only while the panel is open.
    EXPECT_FALSE(view.statusLineTimer().isActive());
    view.show();
    EXPECT_TRUE(view.statusLineTimer().isActive());
    // The reading is twenty seconds old at noon.
    EXPECT_EQ(view.statusLineView()->text(), QStringLiteral("1 of 3 providers · just now"));
    // Now 3 min 20 s old, which is cut down to whole minutes.
    now += std::chrono::minutes{3};
    // Does by hand what the timer does at a tick, so the test need not wait.
    view.refreshStatusLine();
    EXPECT_EQ(view.statusLineView()->text(), QStringLiteral("1 of 3 providers · 3 min. ago"));
    view.hide();
    EXPECT_FALSE(view.statusLineTimer().isActive());
    // Opened again, it reads the clock at once rather than at the next tick.
    now += std::chrono::minutes{10};
    view.show();
    // No tick was run by hand since the clock moved. 12:13:00 less 11:59:40 is 13 min 20 s.
    EXPECT_EQ(view.statusLineView()->text(), QStringLiteral("1 of 3 providers · 13 min. ago"));
}

// A rate window that resets between two refreshes reads as reset from the
// panel's next tick, or as soon as the panel opens again, not at the next
// refresh.
TEST_F(GlanceViewTest, ATilesRateWindowReadsResetOnceItsResetHasPassed)
{
    PersistedMonitorState state;
    // OpenRouter is off here, so the single tile is the provider's.
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex"};
    ProviderUsageSnapshot codex =
        ProviderUsageSnapshot::empty(LLMProviderKind::codex, now, ProviderStatus::active, "CLI", {}, {});
    // A five-hour window, 60 used, that resets at 12:02, two minutes after the reading.
    codex.primaryRateWindow = ProviderRateWindow{"5h", 60, 300, now + std::chrono::minutes{2}};
    state.providerSnapshots = {codex};
    // The two ways to notice the reset: a tick while open, and opening again. Each gets a store
    // and a view of its own.
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "opened again" : "a tick while open");
        // The first pass leaves the clock at 12:03, so the second would start with the window
        // already over.
        now = at("2026-12-15T12:00:00Z");
        auto store = makeStore(state);
        GlanceView view(*store, environment);
        view.show();
        ASSERT_EQ(view.tileButtons().size(), 1u);
        EXPECT_EQ(view.model().tiles.front().metric, QStringLiteral("40%"));
        // One minute past the reset, with no newer reading in the store.
        now += std::chrono::minutes{3};
        if (reopened) {
            view.hide();
            view.show();
        } else {
            view.refreshStatusLine();
        }
        EXPECT_EQ(view.model().tiles.front().metric, QStringLiteral("Reset"));
        // Checked on the button as well as in the model, since a new model alone would leave the
        // old text on screen.
        EXPECT_EQ(view.tileButtons().front()->look().metric, QStringLiteral("Reset"));
    }
}

// The sample account after its refresh failed: its reading is two hours old.
GlanceInput offlineInput(const MonitorStore& store)
{
    // Works on a copy, so the store keeps its own times and state.
    GlanceInput input = GlanceInput::from(store);
    input.connectionState = GlanceConnectionState::offline;
    // An account not yet read has nothing to make older.
    if (input.latestSnapshot) {
        input.latestSnapshot->capturedAt -= std::chrono::hours{2};
    }
    return input;
}

// The panel over the sample account the dashboard shots show, so that its
// tiles read what the pages read.
TEST_F(GlanceViewTest, RendersForAPersonToLookAt)
{
    // Brings its own store with its own sample state; the fixture's clock plays no part here.
    test::PageHarness rich;
    // Set before the view is built, so no signal is needed.
    environment.active = true;
    environment.countdown = QStringLiteral("42:10");
    // Draws the view in both schemes and saves each under its own name. The checks are coarse, as
    // the pictures are for a person.
    const auto shoot = [](GlanceView& view, const QString& name) {
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // The choice holds for the whole application and not just for this view, which is why
            // it is undone at the end.
            Appearance::instance().setChoice(scheme);
            // Changed notices or tiles change the height, so the size is taken anew before the
            // picture.
            view.adjustSize();
            const QImage image = test::render(view, view.sizeHint(), scheme);
            // A blank or unstyled picture would have only a handful of colours.
            EXPECT_GT(test::colourCount(image), 8) << name.toStdString();
            test::saveToGallery(
                image, name + (scheme == ColorScheme::dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        }
    };

    GlanceView view(rich.store(), environment);
    ASSERT_EQ(view.tileButtons().size(), 5u);
    EXPECT_EQ(view.sizeHint().width(), 364);
    shoot(view, QStringLiteral("panel-tiles"));
    view.setInputReader(&offlineInput);
    // The sample's reading was made two hours older, so the line must have been rebuilt from the
    // new input.
    EXPECT_FALSE(view.statusLineView()->text().endsWith(QStringLiteral("just now")));
    // The replaced notice is not drawn, also before it is deleted.
    for (const InsightBanner* banner : view.findChildren<InsightBanner*>()) {
        // The replaced banner may still be a child of the view; it must be hidden by now, or the
        // picture would show two.
        if (banner != view.notice()) {
            EXPECT_FALSE(banner->isVisibleTo(&view)) << banner->textView()->text().toStdString();
        }
    }
    ASSERT_NE(view.notice(), nullptr);
    EXPECT_EQ(view.notice()->textView()->text(), QStringLiteral("OpenRouter showing cached data · offline"));
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    shoot(view, QStringLiteral("panel-offline"));
    // The keep-awake page is drawn by the application's tests, with the real controls.

    test::PageHarness empty{test::PageHarness::Fill::empty};
    environment.active = false;
    GlanceView setup(empty.store(), environment);
    shoot(setup, QStringLiteral("panel-setup"));
    // Clears the choice, which would otherwise leave later tests in the dark scheme.
    Appearance::instance().setChoice(std::nullopt);
}

}  // namespace
}  // namespace tallyglass
