#include "ui/dashboard/DashboardWindow.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include "store/MonitorStore.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/AwaitTask.hpp"
#include "support/TestTime.hpp"
#include "ui/dashboard/DashboardCommands.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardSidebar.hpp"
#include "ui/dashboard/DashboardToolbar.hpp"
#include "ui/dashboard/SidebarAccountFooter.hpp"
#include "support/KeyboardWalk.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/BrandMarks.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {
namespace {

using Kind = DashboardSection::Kind;

const Instant testNow = test::at("2026-12-15T12:00:00Z");

// A shell that records what the dashboard asked of it.
class RecordingEnvironment : public DashboardEnvironment {
public:
    bool awake = false;
    std::optional<QString> countdown;
    int activations = 0;
    int quits = 0;
    std::vector<QUrl> opened;

    [[nodiscard]] bool keepAwakeIsActive() const override { return awake; }
    [[nodiscard]] std::optional<QString> keepAwakeCountdownText() const override { return countdown; }
    void activateApplication() override { ++activations; }
    void quit() override { ++quits; }
    void openURL(const QUrl& url) override { opened.push_back(url); }
};

// The fake local tools, with a gate the test can close so that a scan is still
// running while the test looks at the window.
class GatedScanner final : public ProviderUsageScanning {
public:
    test::FakeScanner tools;
    // A scan waits at the gate "scan" when the test added one.
    mutable test::Gates gates;

    std::map<LLMProviderKind, ProviderDetectionResult> detectProviders(std::stop_token stop) const override
    {
        return tools.detectProviders(stop);
    }
    ProviderUsageSnapshot scanProvider(LLMProviderKind provider, Instant now, std::stop_token stop) const override
    {
        gates.passIfGated("scan");
        return tools.scanProvider(provider, now, stop);
    }
};

PersistedMonitorState plainState()
{
    PersistedMonitorState state;
    state.configuration.hasCompletedOnboardingOverride = true;
    return state;
}

// OpenRouter on with sample data, three providers, a key near its limit.
PersistedMonitorState richState()
{
    PersistedMonitorState state = plainState();
    state.configuration.openRouterEnabledOverride = true;
    state.configuration.lastRefreshStatus = "Connected";
    state.configuration.enabledProviderRawValuesOverride = {"codex", "claude", "deepseek"};
    state.profile.hasStoredKey = true;
    UsageSnapshot snapshot;
    snapshot.capturedAt = testNow - std::chrono::seconds{120};
    snapshot.keyLabel = "Demo data";
    snapshot.totalCredits = 50;
    snapshot.accountTotalUsage = 18.4;
    state.snapshots.push_back(snapshot);
    OpenRouterAPIKey key;
    key.hash = "abc";
    key.label = "sk-or-v1-abc…";
    key.name = "Build server";
    key.limit = 10;
    key.limitRemaining = 0.5;
    state.apiKeys.push_back(key);
    return state;
}

class DashboardWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void make(PersistedMonitorState state, std::optional<QString> storedSelection = std::nullopt)
    {
        settings = std::make_unique<QSettings>(dir.filePath("dashboard.ini"), QSettings::IniFormat);
        if (storedSelection) {
            settings->setValue(DashboardNavigator::storageKey, *storedSelection);
        }
        MonitorStoreServices services;
        services.now = [this] { return now; };
        scanner = std::make_shared<GatedScanner>();
        services.providerScanner = scanner;
        // The store starts before the window so that its start-up refresh, which
        // would fetch the account, has nothing to fetch; the key comes after.
        const bool hasKey = state.profile.hasStoredKey;
        state.profile.hasStoredKey = false;
        store = std::make_unique<MonitorStore>(std::nullopt, std::move(state), std::move(services), false);
        test::await(store->start());
        if (hasKey) {
            store->changeState([](PersistedMonitorState& s) { s.profile.hasStoredKey = true; });
        }
        window = std::make_unique<DashboardWindow>(*store, environment, settings.get());
    }

    void show()
    {
        window->show();
        QApplication::processEvents();
    }

    [[nodiscard]] std::string selected() const { return window->navigator().selectedSectionRawValue().toStdString(); }
    [[nodiscard]] std::optional<std::string> request() const { return store->requestedDashboardSectionRawValue(); }
    void ask(std::string route) { store->setRequestedDashboardSectionRawValue(std::move(route)); }

    QTemporaryDir dir;
    // The store's clock; a test may move it.
    Instant now = testNow;
    RecordingEnvironment environment;
    std::unique_ptr<QSettings> settings;
    std::shared_ptr<GatedScanner> scanner;
    std::unique_ptr<MonitorStore> store;
    std::unique_ptr<DashboardWindow> window;
};

TEST_F(DashboardWindowTest, FrameSizesAndIdentity)
{
    make(plainState());
    EXPECT_EQ(window->objectName(), "dashboard");
    EXPECT_EQ(window->size(), dashboardDefaultSize);
    EXPECT_EQ(window->minimumSize(), dashboardMinimumSize);
    EXPECT_EQ(window->sidebar()->minimumWidth(), 210);
    EXPECT_EQ(window->sidebar()->maximumWidth(), 300);
    show();
    EXPECT_EQ(window->splitter()->sizes().front(), sidebarIdealWidth);
    window->resize(400, 300);
    EXPECT_EQ(window->size(), dashboardMinimumSize);
}

TEST_F(DashboardWindowTest, StoredSelectionThatIsNoRouteShowsTheOverviewAndStaysStored)
{
    for (const QString& stored : {QStringLiteral("lanternix"), QStringLiteral("nowhere"), QStringLiteral("")}) {
        make(plainState(), stored);
        show();
        EXPECT_EQ(window->windowTitle(), "Overview");
        EXPECT_EQ(window->navigator().section(), DashboardSection::overview());
        EXPECT_EQ(settings->value(DashboardNavigator::storageKey).toString(), stored);
        window.reset();
    }
}

TEST_F(DashboardWindowTest, SelectionIsKeptInStorage)
{
    make(plainState(), QStringLiteral("provider:claude"));
    EXPECT_EQ(window->windowTitle(), "Claude");
    window->navigator().select(DashboardSection::plain(Kind::providers));
    EXPECT_EQ(settings->value(DashboardNavigator::storageKey).toString(), "providers");
    EXPECT_EQ(window->windowTitle(), "All Providers");
}

TEST_F(DashboardWindowTest, RequestWhileHiddenWaitsUntilShown)
{
    make(plainState());
    ask("provider:gemini");
    EXPECT_EQ(selected(), "overview");
    EXPECT_EQ(request(), "provider:gemini");
    show();
    EXPECT_EQ(selected(), "provider:gemini");
    EXPECT_FALSE(request());
    EXPECT_EQ(window->windowTitle(), "Gemini / Antigravity");

    // Hidden again: the next request waits once more.
    window->close();
    ask("keys");
    EXPECT_EQ(selected(), "provider:gemini");
    EXPECT_EQ(request(), "keys");
    show();
    EXPECT_EQ(selected(), "keys");
    EXPECT_FALSE(request());
}

TEST_F(DashboardWindowTest, RequestWhileShownIsAppliedAtOnce)
{
    make(plainState());
    show();
    ask("settings:budgets");
    EXPECT_EQ(selected(), "settings:budgets");
    EXPECT_FALSE(request());
}

TEST_F(DashboardWindowTest, UnparsableRequestIsNeverAppliedNorCleared)
{
    make(plainState());
    ask("settings:nowhere");
    show();
    EXPECT_EQ(selected(), "overview");
    EXPECT_EQ(request(), "settings:nowhere");
    ask("lanternix");
    EXPECT_EQ(request(), "lanternix");
    EXPECT_EQ(selected(), "overview");

    // The toolbar's Settings button moves the window directly and leaves the request pending.
    window->toolbar()->button(ToolbarCommand::settings)->click();
    EXPECT_EQ(selected(), "settings:general");
    EXPECT_EQ(request(), "lanternix");

    ask("models");
    EXPECT_EQ(selected(), "models");
    EXPECT_FALSE(request());
}

TEST_F(DashboardWindowTest, SwitchingOpenRouterOffLeavesOnlyItsPages)
{
    struct Case {
        std::string page;
        std::string after;
    };
    const Case cases[] = {
        {"activity", "overview"},
        {"models", "overview"},
        {"pricing", "overview"},
        {"keys", "overview"},
        {"overview", "overview"},
        {"providers", "providers"},
        {"provider:codex", "provider:codex"},
        {"settings:general", "settings:general"},
        {"settings:data", "settings:data"},
    };
    for (const auto& c : cases) {
        make(richState(), QString::fromStdString(c.page));
        show();
        store->changeState([](PersistedMonitorState& s) { s.configuration.openRouterEnabledOverride = false; });
        EXPECT_EQ(selected(), c.after) << c.page;
        window.reset();
    }

    // Switching on, or a state change that leaves the switch alone, moves nothing.
    PersistedMonitorState off = richState();
    off.configuration.openRouterEnabledOverride = std::nullopt;
    off.profile.hasStoredKey = false;
    make(off, QStringLiteral("keys"));
    show();
    store->changeState([](PersistedMonitorState& s) { s.configuration.openRouterEnabledOverride = true; });
    store->changeState([](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = 10; });
    EXPECT_EQ(selected(), "keys");
}

TEST_F(DashboardWindowTest, OnboardingNotFinishedPresentsTheSetupSheetUnlessOpeningOnAbout)
{
    PersistedMonitorState fresh;
    make(fresh);
    show();
    QDialog* sheet = window->setupSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(store->isSetupSheetPresented());

    make(fresh);
    ask("settings:about");
    show();
    EXPECT_EQ(selected(), "settings:about");
    EXPECT_EQ(window->setupSheet(), nullptr);
    EXPECT_FALSE(store->isSetupSheetPresented());

    make(plainState());
    show();
    EXPECT_EQ(window->setupSheet(), nullptr);
    // The menu's Setup Assistant… opens it at any time.
    window->commands().action(QStringLiteral("Setup Assistant…"))->trigger();
    sheet = window->setupSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(store->isSetupSheetPresented());
}

// A sheet over the window: presented once the window is on screen (before
// that it could land beneath it), a window-modal child of the window that the
// window manager keeps above it, centred over it wherever the window goes.
TEST_F(DashboardWindowTest, SetupSheetSitsOverTheWindow)
{
    make(PersistedMonitorState{});
    window->show();
    ASSERT_FALSE(window->windowHandle()->isExposed());
    EXPECT_EQ(window->setupSheet(), nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return window->setupSheet() != nullptr; }));
    EXPECT_TRUE(window->windowHandle()->isExposed());
    QDialog* sheet = window->setupSheet();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), window.get());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_NE(sheet->windowHandle(), nullptr);
    EXPECT_EQ(sheet->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_EQ(sheet->frameGeometry().center(), window->frameGeometry().center());

    window->move(window->pos() + QPoint(40, 25));
    QApplication::processEvents();
    EXPECT_EQ(sheet->frameGeometry().center(), window->frameGeometry().center());
}

// The sheet has no dismissal of its own: Escape and the window manager's close
// button leave it up, and only completing onboarding takes it away.
TEST_F(DashboardWindowTest, SetupSheetClosesOnlyByCompletingOnboarding)
{
    make(PersistedMonitorState{});
    show();
    QPointer<QDialog> sheet = window->setupSheet();
    ASSERT_NE(sheet, nullptr);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &escape);
    // A close from the window manager arrives as a spontaneous event.
    QCloseEvent closeButton;
    QSpontaneKeyEvent::setSpontaneous(&closeButton);
    static_cast<QObject*>(sheet.data())->event(&closeButton);
    EXPECT_FALSE(closeButton.isAccepted());
    QApplication::processEvents();
    ASSERT_EQ(window->setupSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(store->isSetupSheetPresented());
    EXPECT_FALSE(store->state().configuration.hasCompletedOnboarding());

    store->completeOnboarding();
    QApplication::processEvents();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(window->setupSheet(), nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshing(); }));
}

TEST_F(DashboardWindowTest, SetupSheetFollowsTheStore)
{
    make(plainState());
    // Asked for while the window is closed: it comes with the window.
    store->openSetupAssistant();
    EXPECT_EQ(window->setupSheet(), nullptr);
    show();
    QDialog* sheet = window->setupSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // Closing the window keeps the request; the sheet is back with the window.
    window->close();
    QApplication::processEvents();
    show();
    sheet = window->setupSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(store->isSetupSheetPresented());

    // Finishing the assistant clears the flag, and the sheet goes.
    store->completeOnboarding();
    QApplication::processEvents();
    EXPECT_EQ(window->setupSheet(), nullptr);
    EXPECT_FALSE(store->isSetupSheetPresented());

    // Asked for again while shown: at once.
    store->openSetupAssistant();
    sheet = window->setupSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(DashboardWindowTest, MenuCommands)
{
    make(richState());
    // Closed window: the section entries are off and do nothing.
    QAction* keys = window->commands().action(QStringLiteral("API Keys"));
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(keys->isEnabled());

    // Settings… asks through the store and opens the window, which applies it.
    window->commands().action(QStringLiteral("Settings…"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(selected(), "settings:general");
    EXPECT_FALSE(request());
    EXPECT_GE(environment.activations, 1);

    keys = window->commands().action(QStringLiteral("API Keys"));
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->isEnabled());
    EXPECT_EQ(keys->shortcut(), QKeySequence(QStringLiteral("Ctrl+6")));
    keys->trigger();
    EXPECT_EQ(selected(), "keys");

    // Another window in front: the section entries are off again and do nothing.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_FALSE(window->isActiveWindow());
    QAction* overview = window->commands().action(QStringLiteral("Overview"));
    ASSERT_NE(overview, nullptr);
    EXPECT_FALSE(overview->isEnabled());
    overview->trigger();
    EXPECT_EQ(selected(), "keys");
    window->activateWindow();
    QApplication::processEvents();
    EXPECT_TRUE(window->commands().action(QStringLiteral("Overview"))->isEnabled());

    window->commands().action(QStringLiteral("Manage Credits"))->trigger();
    window->commands().action(QStringLiteral("Open OpenRouter Activity"))->trigger();
    EXPECT_EQ(environment.opened, (std::vector<QUrl>{QUrl("https://openrouter.ai/settings/credits"),
                                                     QUrl("https://openrouter.ai/activity")}));

    window->commands().action(QStringLiteral("Quit Tallyglass"))->trigger();
    EXPECT_EQ(environment.quits, 1);

    store->changeState([](PersistedMonitorState& s) { s.configuration.openRouterEnabledOverride = false; });
    EXPECT_EQ(window->commands().action(QStringLiteral("API Keys")), nullptr);
    EXPECT_EQ(window->commands().action(QStringLiteral("Manage Credits")), nullptr);
    EXPECT_NE(window->commands().action(QStringLiteral("All Providers")), nullptr);
}

// The style keeps a copy of every icon it draws, keyed by the icon: a
// spinner made anew for each frame, or symbols made anew for each change of
// the store, would fill that cache with each refresh. The spinner's turn is
// drawn once and the symbols are kept while they read the same.
TEST_F(DashboardWindowTest, ARefreshDrawsTheSpinnerFromOneTurnAndKeepsTheSymbols)
{
    PersistedMonitorState state = plainState();
    state.configuration.enabledProviderRawValuesOverride = {"claude"};
    make(state);
    show();
    auto* refresh = window->toolbar()->button(ToolbarCommand::refresh);
    auto* settingsButton = window->toolbar()->button(ToolbarCommand::settings);
    const qint64 settingsIcon = settingsButton->icon().cacheKey();
    const qint64 refreshSymbol = refresh->icon().cacheKey();

    std::set<qint64> frames;
    for (int turn = 0; turn < 2; ++turn) {
        const auto scanGate = scanner->gates.add("scan");
        refresh->click();
        ASSERT_TRUE(window->toolbar()->isSpinnerTurning());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            frames.insert(refresh->icon().cacheKey());
        }
        scanGate->release();
        ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingProviders(); }));
        EXPECT_EQ(frames.count(refresh->icon().cacheKey()), 0U) << "the symbol is back";
    }
    EXPECT_GT(frames.size(), 4U) << "the spinner turns";
    EXPECT_LE(frames.size(), 36U);
    EXPECT_EQ(frames.count(refreshSymbol), 0U);
    EXPECT_EQ(settingsButton->icon().cacheKey(), settingsIcon);
}

TEST_F(DashboardWindowTest, RefreshFromTheToolbarAndTheMenuScansTheProviders)
{
    PersistedMonitorState state = plainState();
    state.configuration.enabledProviderRawValuesOverride = {"claude"};
    make(state);
    show();
    const int before = scanner->tools.scans;
    auto* refresh = window->toolbar()->button(ToolbarCommand::refresh);
    const auto scanGate = scanner->gates.add("scan");
    refresh->click();
    // The control turns into a spinner at once and is off until the scan is done.
    EXPECT_TRUE(window->toolbar()->isRefreshing());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_EQ(refresh->toolTip(), "Refreshing");
    // The spinner turns only while the window is on screen.
    EXPECT_TRUE(window->toolbar()->isSpinnerTurning());
    window->hide();
    EXPECT_FALSE(window->toolbar()->isSpinnerTurning());
    window->show();
    EXPECT_TRUE(window->toolbar()->isSpinnerTurning());
    scanGate->release();
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingProviders(); }));
    EXPECT_EQ(scanner->tools.scans, before + 1);
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_FALSE(window->toolbar()->isSpinnerTurning());
    EXPECT_EQ(refresh->accessibleName(), "Refresh provider data");

    window->commands().action(QStringLiteral("Refresh"))->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingProviders(); }));
    EXPECT_EQ(scanner->tools.scans, before + 2);
}

TEST_F(DashboardWindowTest, ToolbarButtons)
{
    make(plainState());
    show();
    auto* toolbar = window->toolbar();
    toolbar->button(ToolbarCommand::quit)->click();
    EXPECT_EQ(environment.quits, 1);
    EXPECT_FALSE(toolbar->button(ToolbarCommand::checkForUpdates)->isEnabled());
    toolbar->button(ToolbarCommand::about)->click();
    EXPECT_EQ(selected(), "settings:about");
    EXPECT_FALSE(request());
    for (const auto& [command, name] :
         std::vector<std::pair<ToolbarCommand, QString>>{{ToolbarCommand::refresh, "Refresh provider data"},
                                                         {ToolbarCommand::settings, "Settings"},
                                                         {ToolbarCommand::about, "About & Support"},
                                                         {ToolbarCommand::quit, "Quit Tallyglass"}}) {
        EXPECT_EQ(toolbar->button(command)->accessibleName(), name);
        // "&" in a title is no mnemonic marker.
        EXPECT_TRUE(toolbar->button(command)->shortcut().isEmpty()) << name.toStdString();
    }
}

// The toolbar's buttons act on Return and keypad Enter as on Space: refresh
// scans the providers, Settings and About move the window, Quit quits.
TEST_F(DashboardWindowTest, ToolbarButtonsActOnReturnKeypadEnterAndSpace)
{
    PersistedMonitorState state = plainState();
    state.configuration.enabledProviderRawValuesOverride = {"claude"};
    make(state);
    ASSERT_TRUE(test::activate(*window));
    auto* toolbar = window->toolbar();
    const std::vector<std::pair<int, Qt::KeyboardModifiers>> keys{
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
    int pressed = 0;
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(key);
        ++pressed;
        const int scans = scanner->tools.scans;
        toolbar->button(ToolbarCommand::refresh)->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(test::pressKey(*window, key, modifiers));
        ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingProviders(); }));
        EXPECT_EQ(scanner->tools.scans, scans + 1);

        window->navigator().select(DashboardSection::overview());
        toolbar->button(ToolbarCommand::settings)->setFocus(Qt::TabFocusReason);
        test::pressKey(*window, key, modifiers);
        EXPECT_EQ(selected(), "settings:general");
        toolbar->button(ToolbarCommand::about)->setFocus(Qt::TabFocusReason);
        test::pressKey(*window, key, modifiers);
        EXPECT_EQ(selected(), "settings:about");
        toolbar->button(ToolbarCommand::quit)->setFocus(Qt::TabFocusReason);
        test::pressKey(*window, key, modifiers);
        EXPECT_EQ(environment.quits, pressed);
    }
}

// Refresh is off while it runs: the focus waits for it in the toolbar, where
// a second Return presses nothing (not the keep-awake button beside it), and
// comes back to it when the refresh is done.
TEST_F(DashboardWindowTest, ReturnOnRefreshKeepsTheFocusOnRefresh)
{
    PersistedMonitorState state = plainState();
    state.configuration.enabledProviderRawValuesOverride = {"claude"};
    make(state);
    ASSERT_TRUE(test::activate(*window));
    auto* toolbar = window->toolbar();
    QToolButton* refresh = toolbar->button(ToolbarCommand::refresh);
    const int scans = scanner->tools.scans;
    refresh->setFocus(Qt::TabFocusReason);
    const auto scanGate = scanner->gates.add("scan");
    ASSERT_TRUE(test::pressKey(*window, Qt::Key_Return));
    ASSERT_FALSE(refresh->isEnabled());
    EXPECT_TRUE(holdsFocus(*refresh));
    EXPECT_TRUE(toolbar->isAncestorOf(QApplication::focusWidget()));
    test::pressKey(*window, Qt::Key_Return);
    test::pressKey(*window, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(holdsFocus(*refresh));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    scanGate->release();
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingProviders(); }));
    EXPECT_EQ(scanner->tools.scans, scans + 1);
    EXPECT_EQ(QApplication::focusWidget(), refresh);
    EXPECT_TRUE(showsFocusRing(*refresh));
    ASSERT_TRUE(test::pressKey(*window, Qt::Key_Return));
    ASSERT_TRUE(test::spinUntil([&] { return !store->isRefreshingProviders(); }));
    EXPECT_EQ(scanner->tools.scans, scans + 2);
}

// The window opens with the focus in the sidebar, where the arrows change
// the page, but with no ring until a key is pressed.
TEST_F(DashboardWindowTest, OpensWithTheFocusInTheSidebarAndNoRingUntilAKey)
{
    make(plainState());
    ASSERT_TRUE(test::activate(*window));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, window->sidebar()->list());
    EXPECT_FALSE(showsFocusRing(*focus));
    EXPECT_LT(test::markPixelsNow(*focus), test::visibleMarkPixels(*focus));
    test::pressKey(*window, Qt::Key_Down);
    EXPECT_EQ(selected(), "providers");
    EXPECT_TRUE(showsFocusRing(*focus));
    EXPECT_GE(test::markPixelsNow(*focus), test::visibleMarkPixels(*focus));
}

// A page's item in the toolbar, such as the models' filter field, comes in
// Tab order where it is drawn: after the sidebar, before the toolbar's
// symbols and the page below them.
TEST_F(DashboardWindowTest, APagesToolbarItemComesInTabOrderWhereItIsDrawn)
{
    make(plainState());
    QPointer<QAbstractButton> pageButton;
    window->setPageFactory(Kind::overview,
                           [&pageButton](const DashboardSection&, const DashboardPageContext&, QWidget* parent) {
                               auto* page = new QWidget(parent);
                               auto* layout = new QVBoxLayout(page);
                               pageButton = new StyledButton(ButtonKind::secondary, QStringLiteral("View All"));
                               layout->addWidget(pageButton);
                               return page;
                           });
    ASSERT_TRUE(test::activate(*window));
    auto* field = new QLineEdit;
    field->setAccessibleName(QStringLiteral("Filter models"));
    window->toolbar()->addPageItem(field);
    QApplication::processEvents();
    window->sidebar()->list()->setFocus(Qt::TabFocusReason);
    const auto stops = test::tabStops(*window);
    const auto at = [&stops](const QWidget* widget) {
        return std::distance(stops.begin(), std::ranges::find(stops, widget));
    };
    // Round from the sidebar, which it closes.
    ASSERT_EQ(at(window->sidebar()->list()), std::ssize(stops) - 1);
    EXPECT_EQ(at(field), 0);
    EXPECT_EQ(at(field) + 1, at(window->toolbar()->button(ToolbarCommand::refresh)));
    EXPECT_GT(at(pageButton), at(window->toolbar()->button(ToolbarCommand::quit)));
}

// The strongest contrast of a button's symbol against the bar around it.
qreal symbolContrast(const QImage& bar, const QToolButton& button)
{
    const QRect area = QRectF(QRectF(button.geometry()).topLeft() * bar.devicePixelRatio(),
                              QSizeF(button.size()) * bar.devicePixelRatio())
                           .toRect();
    const QColor background = bar.pixelColor(area.topLeft());
    qreal strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            strongest = std::max(strongest, contrastRatio(bar.pixelColor(x, y), background));
        }
    }
    return strongest;
}

TEST_F(DashboardWindowTest, DisabledToolbarSymbolsReadAsDisabled)
{
    make(plainState());
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::instance().setChoice(scheme);
        show();
        auto* toolbar = window->toolbar();
        const QImage bar = toolbar->grab().toImage();
        QToolButton* disabled = toolbar->button(ToolbarCommand::checkForUpdates);
        ASSERT_FALSE(disabled->isEnabled());
        const qreal enabledContrast = symbolContrast(bar, *toolbar->button(ToolbarCommand::about));
        const qreal disabledContrast = symbolContrast(bar, *disabled);
        // Far dimmer than its enabled neighbours, yet still there to be seen.
        EXPECT_GE(enabledContrast, 4.5);
        EXPECT_LE(disabledContrast, enabledContrast / 2) << (scheme == ColorScheme::dark ? "dark" : "light");
        EXPECT_GE(disabledContrast, 1.5);
    }
    Appearance::instance().setChoice(std::nullopt);
}

// Whether the icon's strongest mark is drawn in `color`.
bool iconIsDrawnIn(const QIcon& icon, const QColor& color)
{
    const QImage image = icon.pixmap(QSize(18, 18), 2.0).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && std::abs(pixel.red() - color.red()) < 8 &&
                std::abs(pixel.green() - color.green()) < 8 && std::abs(pixel.blue() - color.blue()) < 8) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(DashboardWindowTest, KeepAwakeButtonIsAmberWhileItRunsAndNeverDisabled)
{
    make(plainState());
    show();
    QToolButton* button = window->toolbar()->button(ToolbarCommand::keepAwake);
    ASSERT_NE(button, nullptr);
    const QColor amber = Brand::amber.resolved();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Keep awake controls");
    EXPECT_FALSE(iconIsDrawnIn(button->icon(), amber));

    environment.awake = true;
    environment.countdown = QStringLiteral("29:59");
    emit environment.keepAwakeChanged();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Keep awake is on");
    EXPECT_EQ(button->accessibleName(), "Keep awake on");
    EXPECT_TRUE(iconIsDrawnIn(button->icon(), amber));
    environment.awake = false;
    emit environment.keepAwakeChanged();
    EXPECT_FALSE(iconIsDrawnIn(button->icon(), amber));
}

std::vector<QString> accessibleRowNames(QListWidget* list)
{
    std::vector<QString> names;
    for (int i = 0; i < list->count(); ++i) {
        names.push_back(list->item(i)->data(Qt::AccessibleTextRole).toString());
    }
    return names;
}

TEST_F(DashboardWindowTest, SidebarRowsSelectionAndAccessibleNames)
{
    make(richState(), QStringLiteral("settings:data"));
    show();
    QListWidget* list = window->sidebar()->list();
    EXPECT_EQ(accessibleRowNames(list),
              (std::vector<QString>{"Overview", "Providers", "All Providers, 3", "GPT/Codex", "Claude", "DeepSeek",
                                    "Lanternix", "OpenRouter", "Activity", "Models", "Price Watch", "API Keys, 1",
                                    "Settings", "General", "Providers", "Tracked Models", "Budgets & Alerts",
                                    "Keep Awake", "About & Support"}));
    // Assistive technology reads the same names through the list's cells.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(table, nullptr);
    std::vector<QString> spoken;
    for (int i = 0; i < table->childCount(); ++i) {
        if (QAccessibleInterface* cell = table->child(i); cell != nullptr && cell->role() == QAccessible::ListItem) {
            spoken.push_back(cell->text(QAccessible::Name));
        }
    }
    EXPECT_EQ(spoken, accessibleRowNames(list));

    // The data page lights the General row.
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->data(Qt::AccessibleTextRole).toString(), "General");
    EXPECT_EQ(list->item(8)->toolTip(), "Activity (Ctrl+3)");

    // The gateway row and the headers cannot be picked.
    EXPECT_EQ(list->item(6)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(list->item(1)->flags(), Qt::NoItemFlags);

    list->setCurrentItem(list->item(4));
    QApplication::processEvents();
    EXPECT_EQ(selected(), "provider:claude");
    EXPECT_EQ(window->windowTitle(), "Claude");

    // Deselection by the list leaves the page alone.
    window->sidebar()->list()->setCurrentItem(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(selected(), "provider:claude");

    const auto* footer = window->sidebar()->footer();
    EXPECT_EQ(footer->accessibleName(), "$31.60, 63% of credits left, Connected");
    environment.awake = true;
    environment.countdown = QStringLiteral("29:59");
    emit environment.keepAwakeChanged();
    EXPECT_EQ(footer->accessibleName(), "$31.60, 63% of credits left, Connected, Keep awake is on, 29:59");
    EXPECT_FALSE(footer->keepAwakeLabel()->isHidden());
}

// At the window's smallest the sidebar's rows do not all fit; what it shows of
// them, wherever it is scrolled, is whole: no heading or row cut at an edge.
TEST_F(DashboardWindowTest, SidebarShowsOnlyWholeRowsWhenTheyDoNotAllFit)
{
    make(richState(), QStringLiteral("settings:about"));
    window->resize(dashboardMinimumSize);
    show();
    QListWidget* list = window->sidebar()->list();
    QWidget* viewport = list->viewport();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    int tallest = 0;
    for (int i = 0; i < list->count(); ++i) {
        tallest = std::max(tallest, list->visualItemRect(list->item(i)).height());
    }
    for (const int position : {list->verticalScrollBar()->minimum(), 2, list->verticalScrollBar()->maximum()}) {
        SCOPED_TRACE(position);
        list->verticalScrollBar()->setValue(position);
        QApplication::processEvents();
        const QRect shown = viewport->mask().isEmpty() ? viewport->rect() : viewport->mask().boundingRect();
        int seen = 0;
        for (int i = 0; i < list->count(); ++i) {
            const QRect row = list->visualItemRect(list->item(i));
            if (row.intersects(shown)) {
                ++seen;
                EXPECT_TRUE(shown.contains(row))
                    << list->item(i)->data(Qt::AccessibleTextRole).toString().toStdString();
            }
        }
        EXPECT_GT(seen, 5);
        // Nothing more is left out than a row that does not fit.
        EXPECT_GT(shown.height(), viewport->height() - 2 * tallest);
    }
}

// OpenRouter and all four local and API providers on: the longest sidebar.
PersistedMonitorState everySourceState()
{
    PersistedMonitorState state = richState();
    state.configuration.enabledProviderRawValuesOverride = {"codex", "claude", "gemini", "deepseek"};
    return state;
}

std::string rowName(QListWidgetItem* item)
{
    return item->data(Qt::AccessibleTextRole).toString().toStdString();
}

TEST_F(DashboardWindowTest, EverySidebarRowIsInSightAtTheDefaultSize)
{
    make(everySourceState(), QStringLiteral("overview"));
    show();
    QListWidget* list = window->sidebar()->list();
    ASSERT_EQ(list->count(), 20);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    for (int i = 0; i < list->count(); ++i) {
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(i)))) << rowName(list->item(i));
    }
}

// A window made smaller, and a sidebar narrowed to its least: every row still
// spans its own cell and no further, and its badge lies whole inside the fill
// the list draws for the row.
TEST_F(DashboardWindowTest, SidebarBadgesStayWholeInTheirRows)
{
    for (const int sidebarWidth : {sidebarIdealWidth, sidebarMinimumWidth}) {
        SCOPED_TRACE(sidebarWidth);
        make(richState(), QStringLiteral("providers"));
        show();
        window->resize(dashboardMinimumSize);
        window->splitter()->setSizes({sidebarWidth, dashboardMinimumSize.width() - sidebarWidth});
        QApplication::processEvents();
        QListWidget* list = window->sidebar()->list();
        ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
        int badges = 0;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            QWidget* row = list->itemWidget(item);
            if (row == nullptr || row->findChild<QWidget*>(QStringLiteral("sidebarBadge")) == nullptr) {
                continue;
            }
            ++badges;
            // The list draws a row's fill inside the margins of its cell.
            const QRect fill = list->visualItemRect(item).adjusted(8, 0, -8, 0);
            EXPECT_TRUE(fill.contains(row->geometry())) << rowName(item);
            const QWidget* badge = row->findChild<QWidget*>(QStringLiteral("sidebarBadge"));
            EXPECT_TRUE(fill.contains(QRect(badge->mapTo(list->viewport(), QPoint()), badge->size()))) << rowName(item);
        }
        EXPECT_EQ(badges, 3);
        window.reset();
    }
}

TEST_F(DashboardWindowTest, StoreChangesUpdateSidebarRowsAndMenuEntriesInPlace)
{
    make(richState());
    show();
    QListWidget* list = window->sidebar()->list();
    const int layouts = window->sidebar()->layoutCount();
    const int fills = window->commands().monitorMenuFillCount();
    const std::vector<QString> before = accessibleRowNames(list);
    const auto keysRow = std::find(before.begin(), before.end(), QStringLiteral("API Keys, 1"));
    ASSERT_NE(keysRow, before.end());
    QListWidgetItem* keysItem = list->item(static_cast<int>(keysRow - before.begin()));
    QAction* overview = window->commands().action(QStringLiteral("Overview"));

    // The key is healthy again: only its row's badge changes.
    store->changeState([](PersistedMonitorState& s) { s.apiKeys.front().limitRemaining = 9; });
    EXPECT_EQ(window->sidebar()->layoutCount(), layouts);
    EXPECT_EQ(list->item(static_cast<int>(keysRow - before.begin())), keysItem);
    EXPECT_EQ(keysItem->data(Qt::AccessibleTextRole).toString(), QStringLiteral("API Keys"));
    // A count badge is grouped as every other count.
    store->changeState([](PersistedMonitorState& s) {
        OpenRouterAPIKey spent = s.apiKeys.front();
        spent.limitRemaining = 0;
        s.apiKeys.assign(1'000, spent);
        for (std::size_t i = 0; i < s.apiKeys.size(); ++i) {
            s.apiKeys[i].hash = "k" + std::to_string(i);
        }
    });
    EXPECT_EQ(keysItem->data(Qt::AccessibleTextRole).toString(), QStringLiteral("API Keys, 1,000"));
    // Kept of a longer list whose other keys' issues were not counted, as an
    // earlier version saved it: at least that many, as the keys page says.
    store->changeState([](PersistedMonitorState& s) {
        KeyListTotals totals = KeyListTotals::over(s.apiKeys, false);
        totals.keyCount = 12'000;
        s.apiKeyTotals = totals;
    });
    EXPECT_EQ(keysItem->data(Qt::AccessibleTextRole).toString(), QStringLiteral("API Keys, at least 1,000"));
    store->changeState([](PersistedMonitorState& s) {
        s.apiKeys.resize(1);
        s.apiKeys.front().limitRemaining = 9;
    });
    EXPECT_EQ(keysItem->data(Qt::AccessibleTextRole).toString(), QStringLiteral("API Keys"));
    EXPECT_EQ(window->commands().monitorMenuFillCount(), fills);
    EXPECT_EQ(window->commands().action(QStringLiteral("Overview")), overview);

    // Moving the selection redraws rows but keeps the list.
    window->navigator().select(DashboardSection::plain(Kind::activity));
    EXPECT_EQ(window->sidebar()->layoutCount(), layouts);
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Activity"));

    // Rows and entries that come or go lay both out anew.
    store->changeState([](PersistedMonitorState& s) { s.configuration.openRouterEnabledOverride = false; });
    EXPECT_EQ(window->sidebar()->layoutCount(), layouts + 1);
    EXPECT_EQ(window->commands().monitorMenuFillCount(), fills + 1);
    EXPECT_EQ(window->commands().action(QStringLiteral("API Keys")), nullptr);
}

TEST_F(DashboardWindowTest, RedrawnSidebarRowsLeaveNoOldRowBehind)
{
    make(plainState());
    // Moving the highlight redraws the rows it leaves and enters, before and
    // after the window is first shown; a new OpenRouter section lays them out anew.
    window->navigator().select(DashboardSection::plain(Kind::providers));
    show();
    window->navigator().select(DashboardSection::settings(SettingsTab::about));
    store->changeState([](PersistedMonitorState& s) { s.configuration.openRouterEnabledOverride = true; });
    window->navigator().select(DashboardSection::plain(Kind::models));
    QListWidget* list = window->sidebar()->list();
    std::vector<QWidget*> rows;
    for (int i = 0; i < list->count(); ++i) {
        rows.push_back(list->itemWidget(list->item(i)));
    }
    for (auto* child : list->viewport()->findChildren<QWidget*>(QString{}, Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden()) {
            EXPECT_NE(std::find(rows.begin(), rows.end(), child), rows.end())
                << "a stray row at y " << child->y() << " covers the list";
        }
    }
}

TEST_F(DashboardWindowTest, PlaceholderPagesUseTheScaffold)
{
    make(richState(), QStringLiteral("activity"));
    show();
    auto* page = qobject_cast<DashboardPage*>(window->detail());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleView()->text(), "Activity");
    EXPECT_FALSE(page->sourceBadge()->isHidden());
    EXPECT_FALSE(page->samplePill()->isHidden());
    EXPECT_TRUE(page->setupCallout()->isHidden());
    EXPECT_TRUE(page->banner()->isHidden());

    window->navigator().select(DashboardSection::settings(SettingsTab::keepAwake));
    EXPECT_EQ(qobject_cast<DashboardPage*>(window->detail()), nullptr);
    QApplication::processEvents();
    QWidget* detail = window->detail();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(window->windowTitle(), "Keep Awake");

    // A page registered later replaces the empty state.
    window->setPageFactory(Kind::settings, [](const DashboardSection&, const DashboardPageContext&, QWidget* parent) {
        auto* settingsPage = new QWidget(parent);
        settingsPage->setObjectName(QStringLiteral("settingsPage"));
        return settingsPage;
    });
    EXPECT_EQ(window->detail()->objectName(), "settingsPage");
}

// A page in one flat colour, so that a picture of the window tells which page shows.
DashboardPageFactory flatPage(QColor color)
{
    return [color](const DashboardSection&, const DashboardPageContext&, QWidget* parent) {
        auto* page = new QWidget(parent);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, color);
        page->setPalette(palette);
        page->setAutoFillBackground(true);
        return page;
    };
}

// From its first frame to its last, a change of page shows the old page giving
// way to the new one, never the empty column between them.
TEST_F(DashboardWindowTest, PagesCrossFadeWithoutPassingThroughAnEmptyPage)
{
    const QColor oldColor(200, 0, 0);
    const QColor newColor(0, 0, 200);
    make(plainState(), QStringLiteral("overview"));
    window->setPageFactory(Kind::overview, flatPage(oldColor));
    window->setPageFactory(Kind::providers, flatPage(newColor));
    show();
    const QPoint centre = window->detail()->mapTo(window.get(), window->detail()->rect().center());

    window->navigator().select(DashboardSection::plain(Kind::providers));
    QVariantAnimation* fade = window->pageFade();
    ASSERT_NE(fade, nullptr);
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    const auto shownAt = [&](int milliseconds) {
        fade->setCurrentTime(milliseconds);
        const QImage shot = window->grab().toImage();
        return shot.pixelColor((QPointF(centre) * shot.devicePixelRatio()).toPoint());
    };
    EXPECT_TRUE(test::near(shownAt(0), oldColor, 8)) << shownAt(0).name().toStdString();
    for (const int milliseconds : {fade->duration() / 4, fade->duration() / 2, 3 * fade->duration() / 4}) {
        const QColor mid = shownAt(milliseconds);
        // Old and new together make up the whole picture: nothing of the canvas shows through.
        EXPECT_NEAR(mid.red() + mid.blue(), 200, 8) << milliseconds << " " << mid.name().toStdString();
        EXPECT_GT(mid.blue(), 0) << milliseconds;
        EXPECT_GT(mid.red(), 0) << milliseconds;
    }
    EXPECT_TRUE(test::near(shownAt(fade->duration()), newColor, 8));
}

TEST_F(DashboardWindowTest, WidePageColumnStaysAtItsWidthAndCentred)
{
    make(richState(), QStringLiteral("activity"));
    window->resize(2200, 900);
    show();
    auto* page = qobject_cast<DashboardPage*>(window->detail());
    ASSERT_NE(page, nullptr);
    const QRect column = page->column()->geometry();
    const int available = page->viewport()->width();
    ASSERT_GT(available, pageColumnMaximumWidth + 100);
    EXPECT_EQ(column.width(), pageColumnMaximumWidth);
    EXPECT_NEAR(column.left(), available - column.right() - 1, 1);
    // The header keeps to the column's leading edge.
    EXPECT_EQ(page->titleView()->mapTo(page->column(), QPoint()).x(), 28);
}

TEST_F(DashboardWindowTest, StateFileProblemsShowAsABannerOnEveryScaffoldedPage)
{
    const QString path = dir.filePath(QStringLiteral("state.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json <b>bold</b>");
    file.close();
    MonitorStore broken(path, std::nullopt, {}, false);
    ASSERT_TRUE(broken.persistenceMessage());

    for (const auto& section : {DashboardSection::overview(), DashboardSection::provider(LLMProviderKind::codex)}) {
        DashboardPage page(broken, section, std::nullopt, true, nullptr);
        EXPECT_FALSE(page.banner()->isHidden());
        EXPECT_EQ(page.banner()->textView()->text().toStdString(), *broken.persistenceMessage());
        EXPECT_TRUE(page.sourceBadge()->isHidden());
        EXPECT_TRUE(page.samplePill()->isHidden());
    }
}

TEST_F(DashboardWindowTest, SetupCalloutSendsTheWindowToProviderSettings)
{
    PersistedMonitorState state = plainState();
    state.configuration.openRouterEnabledOverride = true;
    make(state);
    show();
    auto* page = qobject_cast<DashboardPage*>(window->detail());
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->setupCallout()->isHidden());
    page->setupCallout()->addKeyButton()->click();
    EXPECT_EQ(selected(), "settings:providers");
    EXPECT_FALSE(request());
}

// A page that counts its redraws from the store, as the pages do.
DashboardPageFactory countingPage(std::map<std::string, int>& redraws)
{
    return [&redraws](const DashboardSection& section, const DashboardPageContext& context, QWidget* parent) {
        auto* page = new QWidget(parent);
        const std::string route = section.rawValue();
        redraws[route] = 0;
        QObject::connect(&context.store, &MonitorStore::stateChanged, page,
                         redrawWhenInSight(page, [&redraws, route] { ++redraws[route]; }));
        return page;
    };
}

// A page left is kept as it was built: coming back shows the same page,
// opened at its top, with no page built anew.
TEST_F(DashboardWindowTest, APageComesBackAsItWasKeptAndOpensAtItsTop)
{
    make(richState(), QStringLiteral("overview"));
    show();
    auto* overview = qobject_cast<DashboardPage*>(window->detail());
    ASSERT_NE(overview, nullptr);
    // Tall enough to scroll at the default size.
    overview->column()->setMinimumHeight(4000);
    QApplication::processEvents();
    ASSERT_GT(overview->verticalScrollBar()->maximum(), 0);
    overview->verticalScrollBar()->setValue(600);

    window->navigator().select(DashboardSection::plain(Kind::activity));
    QApplication::processEvents();
    EXPECT_NE(window->detail(), overview);
    EXPECT_TRUE(overview->isHidden());
    EXPECT_EQ(window->builtPage("overview"), overview);

    window->navigator().select(DashboardSection::overview());
    QApplication::processEvents();
    EXPECT_EQ(window->detail(), overview);
    EXPECT_TRUE(overview->isVisible());
    EXPECT_EQ(overview->verticalScrollBar()->value(), 0);
    EXPECT_EQ(window->windowTitle(), "Overview");

    // Clicked in, it could come back with what the click changed: it is built anew.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), overview->viewport()->mapToGlobal(QPointF(20, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overview->viewport(), &press);
    window->navigator().select(DashboardSection::plain(Kind::activity));
    QPointer<QWidget> clicked = overview;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());
    EXPECT_EQ(window->builtPage("overview"), nullptr);
    window->navigator().select(DashboardSection::overview());
    ASSERT_NE(window->detail(), nullptr);
    EXPECT_EQ(window->detail(), window->builtPage("overview"));
}

// A page out of sight does not follow the store change by change: it is
// redrawn once, when it is shown again; the page in sight follows at once.
TEST_F(DashboardWindowTest, AParkedPageRedrawsOnceWhenShownAgain)
{
    std::map<std::string, int> redraws;
    make(plainState(), QStringLiteral("overview"));
    window->setPageFactory(Kind::overview, countingPage(redraws));
    window->setPageFactory(Kind::providers, countingPage(redraws));
    show();
    store->changeState([](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = 7; });
    EXPECT_EQ(redraws["overview"], 1);

    window->navigator().select(DashboardSection::plain(Kind::providers));
    QApplication::processEvents();
    for (int minutes : {8, 9, 10}) {
        store->changeState([minutes](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = minutes; });
    }
    EXPECT_EQ(redraws["overview"], 1);
    EXPECT_EQ(redraws["providers"], 3);

    window->navigator().select(DashboardSection::overview());
    EXPECT_EQ(redraws["overview"], 2);
    QApplication::processEvents();
    EXPECT_EQ(redraws["overview"], 2);
    // A page that is not kept by a dashboard follows every change.
    QWidget loose;
    int looseRedraws = 0;
    QObject::connect(store.get(), &MonitorStore::stateChanged, &loose,
                     redrawWhenInSight(&loose, [&looseRedraws] { ++looseRedraws; }));
    store->changeState([](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = 11; });
    EXPECT_EQ(looseRedraws, 1);
}

// A kept page shown again tells the age of its data as of the switch, not as
// of the last half-minute tick of its chip while it was out of sight.
TEST_F(DashboardWindowTest, AKeptPageShownAgainDatesItsDataAsOfNow)
{
    make(richState(), QStringLiteral("overview"));
    window->setPageFactory(Kind::overview, [](const DashboardSection& section, const DashboardPageContext& context,
                                                  QWidget* parent) -> QWidget* {
        return new DashboardPage(context.store, section, testNow - std::chrono::minutes{2}, false, nullptr, parent);
    });
    show();
    DashboardPage* overview = qobject_cast<DashboardPage*>(window->detail());
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview->freshnessChip()->text(), QStringLiteral("Updated 2 min. ago"));
    window->navigator().select(DashboardSection::plain(Kind::providers));
    QApplication::processEvents();

    now += std::chrono::minutes{7};
    window->navigator().select(DashboardSection::overview());
    QApplication::processEvents();
    ASSERT_EQ(window->detail(), overview);
    EXPECT_EQ(overview->freshnessChip()->text(), QStringLiteral("Updated 9 min. ago"));
}

// A kept page that a change left behind is brought up to date while the
// window is idle, out of sight, so that showing it redraws nothing; the next
// change holds it again.
TEST_F(DashboardWindowTest, AParkedPageIsBroughtUpToDateWhileTheWindowIsIdle)
{
    std::map<std::string, int> redraws;
    make(plainState(), QStringLiteral("overview"));
    window->setPageFactory(Kind::overview, countingPage(redraws));
    window->setPageFactory(Kind::providers, countingPage(redraws));
    show();
    window->navigator().select(DashboardSection::plain(Kind::providers));
    QApplication::processEvents();
    QWidget* overview = window->builtPage("overview");
    ASSERT_NE(overview, nullptr);

    for (int minutes : {7, 8}) {
        store->changeState([minutes](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = minutes; });
        EXPECT_EQ(redraws["overview"], minutes - 7);
        EXPECT_TRUE(holdsRedraw(overview));
        ASSERT_TRUE(test::spinUntil([&] { return !holdsRedraw(overview); }));
        EXPECT_EQ(redraws["overview"], minutes - 6);
        EXPECT_TRUE(overview->isHidden());
    }

    window->navigator().select(DashboardSection::overview());
    QApplication::processEvents();
    EXPECT_EQ(redraws["overview"], 2);
    EXPECT_EQ(window->detail(), overview);

}

// While the window is open and idle the sidebar's pages are built ahead, so
// that a click only shows one; a window never shown builds none.
TEST_F(DashboardWindowTest, SidebarPagesAreBuiltAheadWhileTheWindowIsOpen)
{
    make(richState(), QStringLiteral("overview"));
    QApplication::processEvents();
    EXPECT_EQ(window->builtPageCount(), 1);
    show();
    std::vector<DashboardSection> rows{DashboardSection::plain(Kind::providers), DashboardSection::plain(Kind::models),
                                       DashboardSection::plain(Kind::keys),
                                       DashboardSection::settings(SettingsTab::about)};
    for (const LLMProviderKind kind : store->activeProviders()) {
        rows.push_back(DashboardSection::provider(kind));
    }
    ASSERT_TRUE(test::spinUntil([&] {
        return std::all_of(rows.begin(), rows.end(), [&](const auto& row) {
            return window->builtPage(row.rawValue()) != nullptr;
        });
    }));
    // None that no sidebar row reaches, and the page in sight stays.
    EXPECT_EQ(window->builtPage("lanternix"), nullptr);
    EXPECT_EQ(window->builtPage("settings:data"), nullptr);
    EXPECT_EQ(window->detail(), window->builtPage("overview"));
    EXPECT_TRUE(window->builtPage("models")->isHidden());

    QWidget* models = window->builtPage("models");
    window->navigator().select(DashboardSection::plain(Kind::models));
    EXPECT_EQ(window->detail(), models);
}

// The data tab opens at its Privacy & Data section each time, so it is built
// anew each time; a page registered later replaces the kept one of its kind.
TEST_F(DashboardWindowTest, TheDataTabIsBuiltAnewAndALaterFactoryReplacesKeptPages)
{
    int built = 0;
    make(plainState(), QStringLiteral("overview"));
    window->setPageFactory(Kind::settings, [&built](const DashboardSection&, const DashboardPageContext&,
                                                    QWidget* parent) {
        ++built;
        return new QWidget(parent);
    });
    show();
    for (int visit = 0; visit < 2; ++visit) {
        window->navigator().select(DashboardSection::settings(SettingsTab::data));
        window->navigator().select(DashboardSection::overview());
    }
    EXPECT_EQ(built, 2);
    EXPECT_EQ(window->builtPage("settings:data"), nullptr);

    QWidget* before = window->builtPage("overview");
    ASSERT_NE(before, nullptr);
    window->setPageFactory(Kind::overview, flatPage(QColor(0, 200, 0)));
    EXPECT_NE(window->detail(), nullptr);
    EXPECT_EQ(window->detail(), window->builtPage("overview"));
    QPointer<QWidget> old = before;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull() || old != window->detail());
}

TEST(SidebarAccountFooterTest, YesterdaysDailyBudgetAlertIsNotShownToday)
{
    // The key spent 12 on Dec 14 against a daily budget of 5; the alert that
    // reading raised is still in the state until the store's next look.
    Instant now = test::at("2026-12-14T23:59:30Z");
    PersistedMonitorState state = richState();
    state.snapshots.front().capturedAt = test::at("2026-12-14T23:58:00Z");
    state.snapshots.front().usageDaily = 12;
    state.budget.dailyBudget = 5;
    state.configuration.activeAlertRawValues = {"dailyBudget"};
    MonitorStoreServices services;
    services.now = [&now] { return now; };
    MonitorStore store(std::nullopt, std::move(state), std::move(services), false);
    RecordingEnvironment environment;
    SidebarAccountFooter footer(store, environment);
    EXPECT_EQ(footer.model().ringColors, (std::vector<AdaptiveColor>{Brand::rose, Brand::danger}));

    now = test::at("2026-12-15T00:00:20Z");
    footer.update();
    EXPECT_EQ(footer.model().ringColors, (std::vector<AdaptiveColor>{Brand::instrument, Brand::violet}));
}

}  // namespace
}  // namespace tallyglass
