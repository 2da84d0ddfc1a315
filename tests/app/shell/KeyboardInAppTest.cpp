// The dashboard with the keyboard alone, as the application builds it: every
// page and every settings tab, the keep-awake popover and the price refresh.
// Each stop Tab reaches shows a mark a person can see, and Return, keypad
// Enter and Space do the same there.

#include <algorithm>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "app/about/AboutSettings.hpp"
#include "app/keepawake/AwakeControlsView.hpp"
#include "app/keepawake/KeepAwakeController.hpp"
#include "app/shell/DashboardWindow.hpp"
#include "app/shell/PanelPopup.hpp"
#include "app/shell/TallyglassApp.hpp"
#include "app/support/AppFakes.hpp"
#include "store/MonitorStore.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/AwaitTask.hpp"
#include "support/KeyboardWalk.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardSidebar.hpp"
#include "ui/dashboard/DashboardToolbar.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/ControlStyle.hpp"
#include "ui/design/FocusKeeping.hpp"
#include "ui/design/FocusRing.hpp"
#include "ui/design/Popover.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/Stepper.hpp"
#include "ui/openrouter/ModelBreakdownRow.hpp"
#include "ui/panel/GlanceTiles.hpp"
#include "ui/panel/GlanceView.hpp"
#include "ui/openrouter/TrackedModelPrices.hpp"
#include "ui/providers/ProviderPages.hpp"
#include "ui/settings/BudgetsModel.hpp"
#include "ui/settings/BudgetsSettingsPage.hpp"
#include "ui/settings/GeneralPage.hpp"
#include "ui/settings/GeneralPageModel.hpp"
#include "ui/settings/KeyEntry.hpp"
#include "ui/settings/KeySections.hpp"
#include "ui/settings/ProvidersPage.hpp"
#include "ui/settings/SettingsForm.hpp"
#include "ui/settings/SettingsView.hpp"
#include "ui/settings/SetupAssistantView.hpp"
#include "ui/settings/TrackedModelsSettingsPage.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using Kind = DashboardSection::Kind;

// Takes the links a page opens, so that none reaches a mail client or browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char* scheme : {"mailto", "http", "https"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    ~UrlCatcher() override
    {
        for (const char* scheme : {"mailto", "http", "https"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    UrlCatcher(const UrlCatcher&) = delete;
    UrlCatcher& operator=(const UrlCatcher&) = delete;

    int opened = 0;

public slots:
    void open(const QUrl& /*url*/) { ++opened; }
};

// The application over the rich sample account, its dashboard open.
struct AppWindow {
    test::PageHarness rich;
    apptest::EventLog log = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<TallyglassApp> app;
    DashboardWindow* window = nullptr;

    AppWindow()
    {
        TallyglassApp::Parts parts;
        parts.store = rich.releaseStore();
        parts.keepAwake = apptest::makeKeepAwake(log);
        parts.sessionBus = QDBusConnection{QStringLiteral("none")};
        app = std::make_unique<TallyglassApp>(std::move(parts));
        app->openDashboard();
        window = qobject_cast<DashboardWindow*>(app->dashboard().window());
    }

    bool open(const DashboardSection& section)
    {
        window->navigator().select(section);
        return test::settlePage(*window, section);
    }
};

// What a Return on the keep-awake controls would change: whether it runs,
// and how often a sleep inhibitor was taken.
std::string keepAwakeState(AppWindow& fixture)
{
    const auto taken = std::count_if(fixture.log->begin(), fixture.log->end(),
                                     [](const std::string& event) { return event.ends_with(" taken"); });
    return (fixture.app->keepAwake().isActive() ? "on, " : "off, ") + std::to_string(taken) + " taken";
}

void startKeepAwake(AppWindow& fixture)
{
    fixture.app->keepAwake().start(KeepAwakeDuration::thirtyMinutes);
}

QString nameOf(const QWidget& widget)
{
    if (!widget.accessibleName().isEmpty()) {
        return widget.accessibleName();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget);
        button != nullptr && !button->text().isEmpty()) {
        return button->text();
    }
    return QString::fromLatin1(widget.metaObject()->className());
}

// What a key does at a stop, as far as it shows without the action running:
// the press alone goes down a button, opens a picker or a link, or opens a
// model's row; a button's action waits for the key to come up, which it never
// does here.
struct KeyOutcome {
    bool down = false;
    bool popup = false;
    int links = 0;
    int rows = 0;
    bool operator==(const KeyOutcome&) const = default;
    [[nodiscard]] bool acts() const { return down || popup || links > 0 || rows > 0; }
};

KeyOutcome pressOnly(QWidget& stop, int key, Qt::KeyboardModifiers modifiers, UrlCatcher& links)
{
    KeyOutcome outcome;
    const int linksBefore = links.opened;
    int rows = 0;
    QMetaObject::Connection toggles;
    if (auto* list = qobject_cast<ModelListView*>(&stop)) {
        toggles = QObject::connect(list, &ModelListView::toggleRequested, [&rows] { ++rows; });
    }
    QKeyEvent press = test::keyEvent(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&stop, &press);
    QObject::disconnect(toggles);
    outcome.rows = rows;
    outcome.links = links.opened - linksBefore;
    if (auto* button = qobject_cast<QAbstractButton*>(&stop)) {
        outcome.down = button->isDown();
        button->setDown(false);
    }
    if (auto* picker = qobject_cast<QComboBox*>(&stop)) {
        outcome.popup = picker->view()->isVisible();
        picker->hidePopup();
        // The offscreen desktop leaves no window active once a popup closes.
        test::activate(*picker->window());
        picker->setFocus(Qt::PopupFocusReason);
    }
    QApplication::processEvents();

    return outcome;
}

// Kinds of stop whose keys move about in them (arrows, typing, scrolling)
// and where Return and Space have nothing of their own to do.
bool movesWithinItself(const QWidget& stop)
{
    return qobject_cast<const QLineEdit*>(&stop) != nullptr ||
           qobject_cast<const SegmentedControl*>(&stop) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(&stop) != nullptr;
}

// A stop that stands for a thing (a tracked model's card) offers what can be
// done with it in its context menu, which Shift+F10 opens as the Menu key does.
bool opensItsMenuFromTheKeys(QWidget& stop)
{
    test::pressKey(*stop.window(), Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu != nullptr) {
        menu->close();
        test::activate(*stop.window());
        stop.setFocus(Qt::PopupFocusReason);
    }
    return menu != nullptr;
}

// A button, picker, link or model list acts on Space, Return and keypad Enter
// alike; every other stop is one whose keys move within it, or one whose
// context menu they open.
void expectKeysActAlike(QWidget& stop, UrlCatcher& links)
{
    const KeyOutcome space = pressOnly(stop, Qt::Key_Space, Qt::NoModifier, links);
    const KeyOutcome enter = pressOnly(stop, Qt::Key_Return, Qt::NoModifier, links);
    const KeyOutcome keypad = pressOnly(stop, Qt::Key_Enter, Qt::KeypadModifier, links);
    EXPECT_EQ(enter, space) << "Return";
    EXPECT_EQ(keypad, space) << "keypad Enter";
    const bool acting = qobject_cast<QAbstractButton*>(&stop) != nullptr ||
                        qobject_cast<QComboBox*>(&stop) != nullptr || qobject_cast<SupportLink*>(&stop) != nullptr ||
                        qobject_cast<ModelListView*>(&stop) != nullptr;
    if (acting) {
        EXPECT_TRUE(space.acts()) << "the keys do nothing";
    } else {
        EXPECT_TRUE(movesWithinItself(stop) || opensItsMenuFromTheKeys(stop))
            << "a stop of a kind the walk does not know";
    }
}

std::vector<DashboardSection> everyPage(const MonitorStore& store)
{
    std::vector<DashboardSection> pages{DashboardSection::overview(), DashboardSection::plain(Kind::providers)};
    for (const LLMProviderKind kind : store.activeProviders()) {
        pages.push_back(DashboardSection::provider(kind));
    }
    for (const Kind kind : {Kind::activity, Kind::models, Kind::pricing, Kind::keys}) {
        pages.push_back(DashboardSection::plain(kind));
    }
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::providers, SettingsTab::models,
                                  SettingsTab::budgets, SettingsTab::keepAwake, SettingsTab::about}) {
        pages.push_back(DashboardSection::settings(tab));
    }
    return pages;
}

// Round every page from its sidebar row: each stop is marked, and the keys
// act alike on it.
TEST(KeyboardInApp, EveryPageEveryStopIsMarkedAndTheKeysActAlike)
{
    Appearance::instance().setChoice(ColorScheme::light);
    UrlCatcher links;
    AppWindow fixture;
    ASSERT_NE(fixture.window, nullptr);
    DashboardWindow& window = *fixture.window;
    window.resize(dashboardDefaultSize);
    ASSERT_TRUE(test::activate(window));
    QWidget* sidebar = window.sidebar()->list();
    for (const DashboardSection& page : everyPage(fixture.app->store())) {
        const std::string route = page.rawValue();
        SCOPED_TRACE(route);
        ASSERT_TRUE(fixture.open(page));
        test::focusByKeyboard(*sidebar);
        std::vector<QString> names;
        bool roundEnds = false;
        test::walkTabStops(
            window,
            [&](QWidget& stop) {
                names.push_back(nameOf(stop));
                roundEnds = &stop == sidebar;
                SCOPED_TRACE(names.back().toStdString());
                ASSERT_TRUE(showsFocusRing(stop));
                EXPECT_GE(test::markPixelsNow(stop), test::visibleMarkPixels(stop));
                expectKeysActAlike(stop, links);
            },
            200);
        EXPECT_TRUE(roundEnds) << "the round did not come back to the sidebar: "
                               << QStringList(names.begin(), names.end()).join(QStringLiteral(", ")).toStdString();
        EXPECT_GE(names.size(), 8U);
        // On the pages with a filter field in the toolbar, Tab reaches it
        // where it is drawn: first after the sidebar, before the toolbar.
        if (page == DashboardSection::plain(Kind::models) || page == DashboardSection::plain(Kind::keys)) {
            ASSERT_GE(names.size(), 2U);
            EXPECT_TRUE(names.front().startsWith(QStringLiteral("Filter"))) << names.front().toStdString();
            EXPECT_EQ(names[1], QStringLiteral("Refresh provider data"));
        }
    }
    Appearance::instance().setChoice(std::nullopt);
}

// The tray panel opened by a click on the tray item shows no ring, though
// its first stop has the focus, until a key is pressed; opened again after
// keys were in use, none again.
TEST(KeyboardInApp, TheTrayPanelOpensWithoutARingUntilAKey)
{
    Appearance::instance().setChoice(ColorScheme::light);
    AppWindow fixture;
    PanelPopup& panel = fixture.app->panel();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        fixture.app->togglePanel(QPoint{400, 10});
        QApplication::processEvents();
        ASSERT_TRUE(panel.isVisible());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(panel.isAncestorOf(focus));
        EXPECT_FALSE(showsFocusRing(*focus));
        test::pressKey(panel, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(showsFocusRing(*focus));
        EXPECT_GE(test::markPixelsNow(*focus), test::visibleMarkPixels(*focus));
        fixture.app->togglePanel(QPoint{400, 10});
        QApplication::processEvents();
        ASSERT_FALSE(panel.isVisible());
    }
    Appearance::instance().setChoice(std::nullopt);
}

// The keep-awake popover from the toolbar, with the keys alone: Return opens
// it, keypad Enter starts a session, and its Stop, marked, ends it on Return.
TEST(KeyboardInApp, KeepAwakePopoverStartsAndStopsFromTheKeys)
{
    Appearance::instance().setChoice(ColorScheme::light);
    AppWindow fixture;
    ASSERT_NE(fixture.window, nullptr);
    ASSERT_TRUE(test::activate(*fixture.window));
    auto* toolbarButton = fixture.window->toolbar()->findChild<AwakeToolbarButtonView*>();
    ASSERT_NE(toolbarButton, nullptr);
    EXPECT_GE(test::focusMarkPixels(*toolbarButton->button()), test::visibleMarkPixels(*toolbarButton->button()));
    test::pressKey(*fixture.window, Qt::Key_Return);
    Popover* popover = toolbarButton->popup();
    ASSERT_NE(popover, nullptr);

    auto* controls = popover->findChild<AwakeControlsView*>();
    ASSERT_NE(controls, nullptr);
    const auto durations = controls->findChildren<StyledButton*>();
    ASSERT_FALSE(durations.isEmpty());
    test::focusByKeyboard(*durations.front());
    test::pressKey(*popover, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(fixture.app->keepAwake().isActive());

    auto* stop = controls->findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(stop->isVisible());
    EXPECT_GE(test::focusMarkPixels(*stop), test::visibleMarkPixels(*stop));
    test::pressKey(*popover, Qt::Key_Return);
    EXPECT_FALSE(fixture.app->keepAwake().isActive());
    if (toolbarButton->popup() != nullptr) {
        toolbarButton->popup()->close();
    }
    Appearance::instance().setChoice(std::nullopt);
}

// Keep Awake's "Stop" in the toolbar's popover and in the tray panel, as on
// the settings page: stopped from the keys, it leaves them on the state's
// row, ringed, where a second Return and keypad Enter start no session and
// take no sleep inhibitor; Tab goes on to "30 min".
TEST(KeyboardInApp, StopLeavesTheKeysOnTheStateAndASecondReturnStartsNothing)
{
    Appearance::instance().setChoice(ColorScheme::light);
    struct Place {
        const char* name;
        // Opens the controls from the keys; the window that holds them.
        std::function<QWidget*(AppWindow&)> open;
    };
    const std::vector<Place> places{
        {"toolbar popover",
         [](AppWindow& f) -> QWidget* {
             auto* toolbarButton = f.window->toolbar()->findChild<AwakeToolbarButtonView*>();
             test::focusByKeyboard(*toolbarButton->button());
             test::pressKey(*f.window, Qt::Key_Return);
             return toolbarButton->popup();
         }},
        {"tray panel",
         [](AppWindow& f) -> QWidget* {
             PanelPopup& panel = f.app->panel();
             f.app->togglePanel(QPoint{400, 10});
             QApplication::processEvents();
             auto* glance = panel.findChild<GlanceView*>();
             if (glance == nullptr || glance->keepAwakeTile() == nullptr) {
                 return nullptr;
             }
             test::focusByKeyboard(*glance->keepAwakeTile());
             test::pressKey(panel, Qt::Key_Return);
             return &panel;
         }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        AppWindow fixture;
        ASSERT_NE(fixture.window, nullptr);
        ASSERT_TRUE(test::activate(*fixture.window));
        startKeepAwake(fixture);
        QWidget* holder = place.open(fixture);
        ASSERT_NE(holder, nullptr);
        auto* controls = holder->findChild<AwakeControlsView*>();
        ASSERT_NE(controls, nullptr);
        auto* stop = controls->findChild<QPushButton*>();
        ASSERT_NE(stop, nullptr);
        ASSERT_TRUE(stop->isVisible());

        test::focusByKeyboard(*stop);
        test::pressKey(*holder, Qt::Key_Return);
        EXPECT_FALSE(fixture.app->keepAwake().isActive());
        EXPECT_TRUE(holdsFocus(*stop));
        QWidget* rest = QApplication::focusWidget();
        ASSERT_NE(rest, nullptr);
        EXPECT_TRUE(showsFocusRing(*rest));
        EXPECT_TRUE(rest->accessibleName().startsWith(QStringLiteral("Keep Computer Awake")))
            << rest->accessibleName().toStdString();

        const std::string state = keepAwakeState(fixture);
        test::pressKey(*holder, Qt::Key_Return);
        test::pressKey(*holder, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(keepAwakeState(fixture), state);
        EXPECT_EQ(QApplication::focusWidget(), rest);
        test::pressKey(*holder, Qt::Key_Tab);
        const auto durations = controls->findChildren<StyledButton*>();
        ASSERT_FALSE(durations.isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), durations.front());
        if (auto* popover = qobject_cast<Popover*>(holder)) {
            popover->close();
        } else {
            fixture.app->togglePanel(QPoint{400, 10});
        }
        QApplication::processEvents();
    }
    Appearance::instance().setChoice(std::nullopt);
}

// Settings › Tracked Models: "Refresh Prices", marked, starts a price refresh
// on Return and on keypad Enter as on Space.
TEST(KeyboardInApp, RefreshPricesActsOnReturnKeypadEnterAndSpace)
{
    Appearance::instance().setChoice(ColorScheme::light);
    AppWindow fixture;
    ASSERT_NE(fixture.window, nullptr);
    ASSERT_TRUE(test::activate(*fixture.window));
    MonitorStore& store = fixture.app->store();
    ASSERT_FALSE(store.state().configuration.trackedModelIDs.empty());
    ASSERT_TRUE(fixture.open(DashboardSection::settings(SettingsTab::models)));
    auto* refresh = fixture.window->detail()->findChild<QPushButton*>(QStringLiteral("refreshPrices"));
    ASSERT_NE(refresh, nullptr);
    int refreshes = 0;
    QObject::connect(&store, &MonitorStore::isRefreshingModelPricesChanged, [&] {
        if (store.isRefreshingModelPrices()) {
            ++refreshes;
        }
    });
    const std::vector<std::pair<int, Qt::KeyboardModifiers>> keys{
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(test::spinUntil([&] { return refresh->isEnabled(); }));
        EXPECT_GE(test::focusMarkPixels(*refresh), test::visibleMarkPixels(*refresh));
        const int before = refreshes;
        test::pressKey(*fixture.window, key, modifiers);
        EXPECT_EQ(refreshes, before + 1);
    }
    ASSERT_TRUE(test::spinUntil([&] { return !store.isRefreshingModelPrices(); }));
    Appearance::instance().setChoice(std::nullopt);
}

// The dashboard's menu bar from the keys: F10 makes "Tallyglass" the active
// title, drawn as active; Right moves to "Monitor", Down opens it and its
// entries, "Manage Credits" among them, are reached; Escape steps back out,
// giving the keys back to the sidebar.
TEST(KeyboardInApp, F10ReachesTheMenuBarWithItsActiveTitleDrawn)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::instance().setChoice(scheme);
        AppWindow fixture;
        ASSERT_NE(fixture.window, nullptr);
        DashboardWindow& window = *fixture.window;
        ASSERT_TRUE(test::activate(window));
        QWidget* sidebar = window.sidebar()->list();
        test::focusByKeyboard(*sidebar);
        QMenuBar* bar = window.menuBar();
        // How much of a title stands out from the bar by 3:1.
        const auto standingOut = [bar, scheme](const QAction* title) {
            const QImage shot = bar->grab().toImage();
            const QRect box = bar->actionGeometry(const_cast<QAction*>(title));
            const QColor ground = paletteFor(scheme).color(QPalette::Window);
            int count = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    count += contrastRatio(shot.pixelColor(x, y), ground) >= 3.0;
                }
            }
            return static_cast<double>(count) / (box.width() * box.height());
        };

        test::pressKey(window, Qt::Key_F10);
        ASSERT_NE(bar->activeAction(), nullptr);
        EXPECT_EQ(bar->activeAction()->text(), QStringLiteral("Tallyglass"));
        EXPECT_GT(standingOut(bar->activeAction()), 0.5);
        test::pressKey(window, Qt::Key_Right);
        ASSERT_NE(bar->activeAction(), nullptr);
        EXPECT_EQ(bar->activeAction()->text(), QStringLiteral("Monitor"));
        EXPECT_GT(standingOut(bar->activeAction()), 0.5);

        test::pressKey(window, Qt::Key_Down);
        auto* monitor = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(monitor, nullptr);
        EXPECT_EQ(monitor->title(), QStringLiteral("Monitor"));
        bool reached = false;
        for (int i = 0; i < monitor->actions().size() && !reached; ++i) {
            QKeyEvent down = test::keyEvent(QEvent::KeyPress, Qt::Key_Down);
            QApplication::sendEvent(monitor, &down);
            reached = monitor->activeAction() != nullptr &&
                      monitor->activeAction()->text() == QStringLiteral("Manage Credits");
        }
        EXPECT_TRUE(reached);
        QKeyEvent escape = test::keyEvent(QEvent::KeyPress, Qt::Key_Escape);
        QApplication::sendEvent(monitor, &escape);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // The bar keeps the keys, on the title whose menu closed.
        ASSERT_NE(bar->activeAction(), nullptr);
        EXPECT_EQ(bar->activeAction()->text(), QStringLiteral("Monitor"));
        EXPECT_TRUE(bar->hasFocus());
        // The offscreen desktop leaves no window active once a popup closes.
        test::activate(window);
        test::pressKey(window, Qt::Key_Escape);
        EXPECT_EQ(bar->activeAction(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), sidebar);
    }
    Appearance::instance().setChoice(std::nullopt);
}

// --- After each action ---

// Whether `control` shows on screen, ring and all: inside every scrolled
// page's viewport it stands in. A list marks its current row, which is
// what has to show of it.
bool standsInView(const QWidget& control)
{
    if (!control.isVisible()) {
        return false;
    }
    const auto reach = static_cast<int>(focusRingReach);
    QRect marked = control.rect();
    const QWidget* from = &control;
    if (const auto* list = qobject_cast<const QAbstractItemView*>(&control);
        list != nullptr && list->currentIndex().isValid()) {
        marked = list->visualRect(list->currentIndex());
        from = list->viewport();
    }
    for (const QWidget* up = control.parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (const auto* page = qobject_cast<const QAbstractScrollArea*>(up)) {
            const QWidget* viewport = page->viewport();
            if (!viewport->isAncestorOf(&control)) {
                continue;
            }
            const QRect shape =
                QRect(from->mapTo(viewport, marked.topLeft()), marked.size()).adjusted(-reach, -reach, reach, reach);
            // A control taller or wider than the page (a long list) shows
            // as much of itself as the page can.
            const bool oversize = shape.height() > viewport->height() || shape.width() > viewport->width();
            if (!viewport->rect().contains(shape) && !(oversize && viewport->rect().intersects(shape))) {
                return false;
            }
        }
    }
    return true;
}

// Presses Escape, or the button `choose` names, in the next dialog that opens
// while `act` runs, whether the dialog runs its own loop or not. True when a
// dialog opened.
bool answerNextDialog(const std::function<void()>& act, const std::function<QAbstractButton*(QWidget&)>& choose = {})
{
    bool answered = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        watch.stop();
        answered = true;
        QAbstractButton* button = choose ? choose(*dialog) : nullptr;
        EXPECT_TRUE(!choose || button != nullptr) << "the dialog has no such button";
        if (button != nullptr) {
            // Reached with the keys and pressed with Space.
            button->setFocus(Qt::TabFocusReason);
            QKeyEvent press = test::keyEvent(QEvent::KeyPress, Qt::Key_Space);
            QApplication::sendEvent(button, &press);
            QKeyEvent release = test::keyEvent(QEvent::KeyRelease, Qt::Key_Space);
            QApplication::sendEvent(button, &release);
            return;
        }
        QWidget* target = dialog->focusWidget() != nullptr ? dialog->focusWidget() : dialog;
        QKeyEvent escape = test::keyEvent(QEvent::KeyPress, Qt::Key_Escape);
        QApplication::sendEvent(target, &escape);
    });
    watch.start();
    act();
    test::spinUntil([&] { return answered && QApplication::activeModalWidget() == nullptr; }, 5000);
    return answered;
}

QAbstractButton* buttonTitled(QWidget& dialog, const QString& title)
{
    for (auto* button : dialog.findChildren<QAbstractButton*>()) {
        if (QString(button->text()).remove(QLatin1Char('&')) == title) {
            return button;
        }
    }
    return nullptr;
}

template <typename Page> Page* pageIn(const AppWindow& fixture)
{
    return fixture.window->detail()->findChild<Page*>();
}

// What a Return on the control it does not reach would change: the store's
// switches and lists, the page shown, a dialog or popup open.
struct Untouched {
    std::optional<bool> openRouter;
    std::vector<std::string> tracked;
    std::string route;
    bool operator==(const Untouched&) const = default;

    static Untouched of(const AppWindow& fixture)
    {
        const AppConfiguration& configuration = fixture.app->store().state().configuration;
        return {configuration.openRouterEnabledOverride, configuration.trackedModelIDs,
                fixture.window->navigator().selectedSectionRawValue().toStdString()};
    }
};

// One action of a page and where the keys stand after it: on `expected`
// (by default the control acted on, found again, since a page built anew
// makes it anew), shown on screen.
struct AfterAction {
    const char* name;
    DashboardSection page;
    // The control the keys act on.
    std::function<QWidget*(AppWindow&)> control;
    // What the keys do there; by default Return.
    std::function<void(AppWindow&, QWidget&)> act;
    std::function<QWidget*(AppWindow&)> expected;
    // Holds the work the control starts, so that the keys can be tried while
    // it runs; gives it back.
    bool holdsLocalScan = false;
    // Sets the account up before the page opens: a value one step from its
    // limit, a keep-awake session running, a list of one.
    std::function<void(AppWindow&)> prepare = {};
    // What a second Return and keypad Enter, pressed where the keys stand
    // after the action, must leave as it is; none for an action whose keys
    // land on a control that acts (the next row's Remove).
    std::function<std::string(AppWindow&)> untouched = {};
};

// Counts the scans of local tools and refreshes of providers that start.
struct ScanCount {
    int started = 0;
    explicit ScanCount(MonitorStore& store)
    {
        QObject::connect(&store, &MonitorStore::isRefreshingProvidersChanged, &store,
                         [this, &store] { started += store.isRefreshingProviders() ? 1 : 0; });
    }
};

void pressReturn(AppWindow& fixture, QWidget& /*control*/)
{
    test::pressKey(*fixture.window, Qt::Key_Return);
}

// Every busy control, dialog, popover and row that goes: after the action
// the focus stands where the person left it, or at the next sensible place,
// in view, and a second Return acts on nothing the person did not reach.
TEST(KeyboardInApp, AfterEachActionTheFocusStandsWhereExpectedInView)
{
    Appearance::instance().setChoice(ColorScheme::light);
    const auto toolbarButton = [](ToolbarCommand command) {
        return [command](AppWindow& f) -> QWidget* { return f.window->toolbar()->button(command); };
    };
    const auto settingsButton = [](const QString& title) {
        return [title](AppWindow& f) -> QWidget* {
            for (auto* button : f.window->detail()->findChildren<SettingsButton*>()) {
                if (button->shownText() == title && button->isVisible()) {
                    return button;
                }
            }
            return nullptr;
        };
    };
    const auto deepSeekRefresh = [](AppWindow& f) -> QWidget* {
        auto* body = pageIn<SingleProviderPageBody>(f);
        return body != nullptr ? body->refreshButton() : nullptr;
    };
    const auto trackedField = [](AppWindow& f) -> QWidget* {
        return pageIn<TrackedModelsSettingsPage>(f)->modelField();
    };
    const auto firstRemove = [](AppWindow& f) -> QWidget* {
        return pageIn<TrackedModelsSettingsPage>(f)->trackedRows().front()->removeButton();
    };
    const auto escapeDialog = [](AppWindow& f, QWidget& /*control*/) {
        EXPECT_TRUE(answerNextDialog([&f] { test::pressKey(*f.window, Qt::Key_Return); }));
    };
    const auto cancelDialog = [](AppWindow& f, QWidget& /*control*/) {
        EXPECT_TRUE(answerNextDialog([&f] { test::pressKey(*f.window, Qt::Key_Return); },
                                     [](QWidget& d) { return buttonTitled(d, QStringLiteral("Cancel")); }));
    };
    const auto stepperButton = [](auto row, bool down) {
        return [row, down](AppWindow& f) -> QWidget* {
            Stepper* stepper = row(f)->stepper();
            return down ? stepper->downButton() : stepper->upButton();
        };
    };
    const auto refreshRow = [](AppWindow& f) { return pageIn<GeneralPage>(f)->refreshRow(); };
    const auto expiryRow = [](AppWindow& f) { return pageIn<BudgetsSettingsPage>(f)->expiryRow(); };
    const auto awakeStop = [](AppWindow& f) -> QWidget* {
        auto* controls = pageIn<AwakeControlsView>(f);
        return controls != nullptr ? controls->findChild<QPushButton*>() : nullptr;
    };
    // The assistant from the keys: on to the keys' step and back to the
    // first, where the keys rest at the step's head and a second Return and
    // keypad Enter start no scan; "Skip for now" ends it.
    const auto assistantBack = [](AppWindow& f, QWidget& /*control*/) {
        test::pressKey(*f.window, Qt::Key_Return);
        QWidget* sheet = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            sheet = QApplication::activeModalWidget();
            return sheet != nullptr && sheet->isVisible();
        }));
        auto* assistant = sheet->findChild<SetupAssistantView*>();
        ASSERT_NE(assistant, nullptr);
        MonitorStore& store = f.app->store();
        ASSERT_TRUE(test::spinUntil([&] { return !store.isRefreshingProviders(); }));
        test::focusByKeyboard(*assistant->trailingButton());
        test::pressKey(*sheet, Qt::Key_Return);
        ASSERT_EQ(assistant->step(), SetupStep::credentialsAndPreferences);
        test::focusByKeyboard(*assistant->leadingButton());
        ASSERT_EQ(nameOf(*assistant->leadingButton()), QStringLiteral("Back"));
        const ScanCount scans(store);
        test::pressKey(*sheet, Qt::Key_Return);
        ASSERT_EQ(assistant->step(), SetupStep::chooseProviders);
        QWidget* head = QApplication::focusWidget();
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->accessibleName(), QStringLiteral("Step 1 of 2"));
        EXPECT_TRUE(showsFocusRing(*head));
        test::pressKey(*sheet, Qt::Key_Return);
        test::pressKey(*sheet, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(scans.started, 0);
        EXPECT_EQ(QApplication::focusWidget(), head);
        test::focusByKeyboard(*assistant->leadingButton());
        test::pressKey(*sheet, Qt::Key_Return);
    };
    const auto openRouterKeySection = [](std::function<QWidget*(KeySection&)> part) {
        return [part](AppWindow& f) -> QWidget* {
            auto* section = f.window->detail()->findChild<KeySection*>(QStringLiteral("openRouterKeySection"));
            return section != nullptr ? part(*section) : nullptr;
        };
    };
    const auto escapePopover = [](AppWindow& f, QWidget& /*control*/) {
        test::pressKey(*f.window, Qt::Key_Return);
        QWidget* popover = QApplication::activePopupWidget();
        ASSERT_NE(popover, nullptr);
        test::pressKey(*popover, Qt::Key_Escape);
        test::activate(*f.window);
    };

    const std::vector<AfterAction> cases{
        {"toolbar Refresh",
         DashboardSection::overview(),
         toolbarButton(ToolbarCommand::refresh),
         pressReturn,
         {},
         true},
        {"Settings › Providers Scan Now",
         DashboardSection::settings(SettingsTab::providers),
         [](AppWindow& f) -> QWidget* { return pageIn<ProvidersPage>(f)->scanButton(); },
         pressReturn,
         {},
         true},
        {"DeepSeek Refresh Now",
         DashboardSection::provider(LLMProviderKind::deepseek),
         deepSeekRefresh,
         pressReturn,
         {},
         true},
        {"Tracked Models Refresh Prices",
         DashboardSection::settings(SettingsTab::models),
         [](AppWindow& f) -> QWidget* { return pageIn<TrackedModelsSettingsPage>(f)->refreshButton(); },
         pressReturn,
         {},
         false},
        {"Tracked Models result tracked", DashboardSection::settings(SettingsTab::models),
         [](AppWindow& f) -> QWidget* {
             // A model of the catalog the account does not track yet.
             OpenRouterModel model;
             model.id = "mistralai/mistral-large";
             model.name = "Mistral: Mistral Large";
             f.rich.openRouter->models = {model};
             test::await(f.app->store().refreshModelCatalogIfNeeded());
             auto* page = pageIn<TrackedModelsSettingsPage>(f);
             page->modelField()->setText(QStringLiteral("mistral"));
             const auto rows = page->suggestionRows();
             return rows.isEmpty() ? nullptr : rows.front();
         },
         pressReturn, trackedField, false},
        {"Tracked Models model removed", DashboardSection::settings(SettingsTab::models), firstRemove, pressReturn,
         firstRemove, false},
        {"General Check for Updates, Escape",
         DashboardSection::settings(SettingsTab::general),
         settingsButton(QStringLiteral("Check for Updates\u2026")),
         escapeDialog,
         {},
         false},
        {"General Export, Escape",
         DashboardSection::settings(SettingsTab::general),
         settingsButton(QStringLiteral("Export\u2026")),
         escapeDialog,
         {},
         false},
        {"General Clear Cache, Escape",
         DashboardSection::settings(SettingsTab::general),
         settingsButton(QStringLiteral("Clear Cache\u2026")),
         escapeDialog,
         {},
         false},
        {"General Clear Cache, Cancel",
         DashboardSection::settings(SettingsTab::general),
         settingsButton(QStringLiteral("Clear Cache\u2026")),
         cancelDialog,
         {},
         false},
        {"Providers Remove Key, Escape",
         DashboardSection::settings(SettingsTab::providers),
         settingsButton(QStringLiteral("Remove Key…")),
         escapeDialog,
         {},
         false},
        {"Providers Remove Key, Cancel",
         DashboardSection::settings(SettingsTab::providers),
         settingsButton(QStringLiteral("Remove Key…")),
         cancelDialog,
         {},
         false},
        // The sheet stays up on Escape; it ends through its own buttons.
        {"Providers Setup Assistant, Skip for now",
         DashboardSection::settings(SettingsTab::providers),
         settingsButton(QStringLiteral("Setup Assistant\u2026")),
         [](AppWindow& f, QWidget&) {
             EXPECT_TRUE(answerNextDialog([&f] { test::pressKey(*f.window, Qt::Key_Return); },
                                          [](QWidget& d) {
                                              return d.findChild<QAbstractButton*>(QStringLiteral("setupSkip"));
                                          }));
         },
         {},
         false},
        {"keep-awake popover, Escape",
         DashboardSection::overview(),
         [](AppWindow& f) -> QWidget* { return f.window->toolbar()->findChild<AwakeToolbarButtonView*>()->button(); },
         escapePopover,
         {},
         false},
        {"Price Watch add popover, Escape",
         DashboardSection::plain(Kind::pricing),
         [](AppWindow& f) -> QWidget* { return pageIn<TrackedModelPrices>(f)->addModelButton(); },
         escapePopover,
         {},
         false},
        // A control that goes or turns off for good keeps the keys at its
        // place, where a second Return does nothing.
        {"General Refresh every, minus to its limit",
         DashboardSection::settings(SettingsTab::general),
         stepperButton(refreshRow, true),
         pressReturn,
         {},
         false,
         [](AppWindow& f) {
             f.app->store().changeState([](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = 2; });
         },
         [](AppWindow& f) { return std::to_string(f.app->store().state().configuration.refreshIntervalMinutes); }},
        {"General Refresh every, plus to its limit",
         DashboardSection::settings(SettingsTab::general),
         stepperButton(refreshRow, false),
         pressReturn,
         {},
         false,
         [](AppWindow& f) {
             f.app->store().changeState(
                 [](PersistedMonitorState& s) { s.configuration.refreshIntervalMinutes = refreshIntervalMaximum - 1; });
         },
         [](AppWindow& f) { return std::to_string(f.app->store().state().configuration.refreshIntervalMinutes); }},
        {"Budgets Warn before key expiry, minus to its limit",
         DashboardSection::settings(SettingsTab::budgets),
         stepperButton(expiryRow, true),
         pressReturn,
         {},
         false,
         [](AppWindow& f) {
             f.app->store().changeState([](PersistedMonitorState& s) {
                 s.configuration.keyExpiryWarningDaysOverride = keyExpiryWarningDaysMinimum + 1;
             });
         },
         [](AppWindow& f) { return std::to_string(f.app->store().state().configuration.keyExpiryWarningDays()); }},
        {"Keep Awake Stop",
         DashboardSection::settings(SettingsTab::keepAwake),
         awakeStop,
         pressReturn,
         {},
         false,
         startKeepAwake,
         keepAwakeState},
        {"Providers Setup Assistant, Back",
         DashboardSection::settings(SettingsTab::providers),
         settingsButton(QStringLiteral("Setup Assistant\u2026")),
         assistantBack,
         {},
         false},
        // The history cleared goes, "Clear History" with it: the keys rest
        // on the section above, where a second Return removes no model.
        {"Tracked Models Clear History", DashboardSection::settings(SettingsTab::models),
         [](AppWindow& f) -> QWidget* {
             return pageIn<TrackedModelsSettingsPage>(f)->findChild<QAbstractButton*>(QStringLiteral("clearHistory"));
         },
         pressReturn, [](AppWindow& f) -> QWidget* { return pageIn<TrackedModelsSettingsPage>(f)->historySection(); },
         false,
         [](AppWindow& f) {
             f.app->store().changeState([](PersistedMonitorState& s) { s.modelCatalogChanges.resize(2); });
         },
         [](AppWindow& f) {
             const MonitorStore& store = f.app->store();
             return std::to_string(store.state().configuration.trackedModelIDs.size()) +
                    (store.isRefreshingModelPrices() ? " refreshing" : "");
         }},
        // The key removed leaves its button off for good and the keys in the
        // emptied field, where Return with nothing typed checks nothing.
        {"Providers Remove Key, Remove",
         DashboardSection::settings(SettingsTab::providers),
         openRouterKeySection([](KeySection& section) -> QWidget* { return section.removeButton(); }),
         [](AppWindow& f, QWidget& /*control*/) {
             EXPECT_TRUE(answerNextDialog([&f] { test::pressKey(*f.window, Qt::Key_Return); },
                                          [](QWidget& d) { return buttonTitled(d, QStringLiteral("Remove Key")); }));
         },
         openRouterKeySection([](KeySection& section) -> QWidget* { return section.field(); }),
         false,
         {},
         [](AppWindow& f) {
             const KeyEntryInput input = KeyEntryInput::from(f.app->store(), KeyAccount::openRouter);
             return std::string(input.hasStoredKey ? "stored" : "none") + (input.isValidating ? ", checking" : "");
         }},
        // The last model removed leaves the keys in the field, where the
        // next model goes in and Return with nothing typed adds none.
        {"Tracked Models last model removed", DashboardSection::settings(SettingsTab::models), firstRemove, pressReturn,
         trackedField, false,
         [](AppWindow& f) {
             f.app->store().changeState([](PersistedMonitorState& s) { s.configuration.trackedModelIDs.resize(1); });
         },
         [](AppWindow& f) { return std::to_string(f.app->store().state().configuration.trackedModelIDs.size()); }},
    };

    for (const AfterAction& c : cases) {
        SCOPED_TRACE(c.name);
        AppWindow fixture;
        ASSERT_NE(fixture.window, nullptr);
        DashboardWindow& window = *fixture.window;
        window.resize(dashboardDefaultSize);
        ASSERT_TRUE(test::activate(window));
        if (c.prepare) {
            c.prepare(fixture);
        }
        ASSERT_TRUE(fixture.open(c.page));
        // The window's own first refresh may still hold the control.
        QWidget* control = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            control = c.control(fixture);
            const MonitorStore& store = fixture.app->store();
            return control != nullptr && control->isEnabled() && !store.isRefreshingProviders() &&
                   !store.isRefreshingModelPrices() && !store.isCheckingForUpdates();
        }));
        test::focusByKeyboard(*control);
        QApplication::processEvents();
        const Untouched before = Untouched::of(fixture);

        std::shared_ptr<test::Gate> gate;
        if (c.holdsLocalScan) {
            gate = std::make_shared<test::Gate>();
            fixture.rich.scanner->gate = gate;
        }
        (c.act ? c.act : pressReturn)(fixture, *control);
        if (gate) {
            // While the work runs, the control keeps the keys' place: a
            // second Return and keypad Enter press nothing else.
            ASSERT_TRUE(test::spinUntil(
                [&] {
                    control = c.control(fixture);
                    return control != nullptr && !control->isEnabled();
                },
                5000));
            EXPECT_TRUE(holdsFocus(*control));
            test::pressKey(window, Qt::Key_Return);
            test::pressKey(window, Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_EQ(Untouched::of(fixture), before);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            fixture.rich.scanner->gate = nullptr;
            gate->release();
        }
        MonitorStore& store = fixture.app->store();
        ASSERT_TRUE(test::spinUntil([&] {
            return !store.isRefreshingProviders() && !store.isRefreshingModelPrices() && !store.isCheckingForUpdates();
        }));
        // Whatever the action opened is closed again.
        EXPECT_TRUE(test::spinUntil([] {
            return QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr;
        }));
        test::activate(window);
        QApplication::processEvents();

        // On the control, or on its stand-in while it is off or gone.
        QWidget* expected = (c.expected ? c.expected : c.control)(fixture);
        ASSERT_NE(expected, nullptr);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(holdsFocus(*expected)) << nameOf(*focus).toStdString();
        EXPECT_TRUE(showsFocusRing(*focus));
        EXPECT_TRUE(standsInView(*focus));
        if (c.untouched) {
            const std::string state = c.untouched(fixture);
            const Untouched others = Untouched::of(fixture);
            test::pressKey(window, Qt::Key_Return);
            test::pressKey(window, Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_EQ(c.untouched(fixture), state);
            EXPECT_EQ(Untouched::of(fixture), others);
            EXPECT_EQ(QApplication::focusWidget(), focus);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
    }
    Appearance::instance().setChoice(std::nullopt);
}

// Shift+Tab from the sidebar lands on a page's last stop, which the page
// brings into view as forward Tab does, ring and all.
TEST(KeyboardInApp, ShiftTabFromTheSidebarShowsThePagesLastStop)
{
    Appearance::instance().setChoice(ColorScheme::light);
    AppWindow fixture;
    ASSERT_NE(fixture.window, nullptr);
    DashboardWindow& window = *fixture.window;
    window.resize(dashboardDefaultSize);
    ASSERT_TRUE(test::activate(window));
    QWidget* sidebar = window.sidebar()->list();
    for (const DashboardSection& page : everyPage(fixture.app->store())) {
        SCOPED_TRACE(page.rawValue());
        ASSERT_TRUE(fixture.open(page));
        test::focusByKeyboard(*sidebar);
        test::pressKey(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QApplication::processEvents();
        QWidget* last = QApplication::focusWidget();
        ASSERT_NE(last, nullptr);
        ASSERT_NE(last, sidebar);
        EXPECT_TRUE(standsInView(*last)) << nameOf(*last).toStdString();
    }
    Appearance::instance().setChoice(std::nullopt);
}

}  // namespace
}  // namespace tallyglass

#include "KeyboardInAppTest.moc"
