/*
 * Runs the application over fake parts and follows it from launch to shutdown: arguments, stored
 * appearance, menu, tray panel, dashboard window and the notices shown there. The fixture fills in
 * the parts, among them the bus, the answer about an XEmbed tray and the settings, so a test
 * chooses the desktop it starts on. Some tests call launch() and wait for it, because that starts
 * the store and arms the shutdown; others open the panel or the dashboard directly. The panel
 * tests let posted layout work run before they read a size. The last tests start several
 * applications over one settings file to see what is remembered between runs.
 */
#include "app/shell/TallyglassApp.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include "app/keepawake/KeepAwakeController.hpp"
#include "app/about/AboutSettings.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/DashboardWindow.hpp"
#include "app/shell/PanelPopup.hpp"
#include "app/support/AppFakes.hpp"
#include "app/support/ReadOnlyFolder.hpp"
#include "app/tray/MenuBarLabelView.hpp"
#include "app/tray/TrayIcon.hpp"
#include "platform/support/DbusMockFixture.hpp"
#include "store/MonitorStore.hpp"
#include "support/AwaitTask.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Typography.hpp"
#include "ui/panel/GlanceTiles.hpp"
#include "ui/panel/GlanceView.hpp"

namespace tallyglass {
namespace {

// One application with its log. What a test wants to differ is passed to the constructor, since
// the parts are moved into the application there.
struct AppFixture {
    apptest::EventLog log = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<TallyglassApp> app;

    // By default a desktop with a tray but no bus: the tray item takes the
    // plain fallback, and an XEmbed tray shows it.
    explicit AppFixture(std::optional<std::string> appearance = std::nullopt,
                        QDBusConnection bus = QDBusConnection{QStringLiteral("none")}, bool xembedTray = true,
                        QSettings* settings = nullptr)
    {
        TallyglassApp::Parts parts;
        parts.store = apptest::makeStore(log);
        // Written while the store is still at hand, so the appearance is in place before the
        // application first reads it.
        parts.store->changeState([&](PersistedMonitorState& state) { state.configuration.appearanceRawValue = appearance; });
        parts.keepAwake = apptest::makeKeepAwake(log);
        parts.sessionBus = std::move(bus);
        // Asked as a function; here it gives the same answer for the whole life of the fixture.
        parts.xembedTray = [xembedTray] { return xembedTray; };
        // Only a pointer is passed, so the settings must outlive the fixture. Null when a test
        // does not care about them.
        parts.settings = settings;
        app = std::make_unique<TallyglassApp>(std::move(parts));
    }
};

// Only the exact argument opens the window: a value added to it or another spelling counts as a
// plain start. Each case launches twice, and neither the window nor the store's tick may come
// twice.
TEST(TallyglassApp, ShowDashboardArgumentOpensTheWindowOnceAndStartsTheStore)
{
    struct Case {
        QStringList arguments;
        int windows;
    };
    for (const auto& [arguments, windows] : std::vector<Case>{{{QStringLiteral("tallyglass")}, 0},
                                                             {{QStringLiteral("tallyglass"), QStringLiteral("--show-dashboard")}, 1},
                                                             {{QStringLiteral("tallyglass"), QStringLiteral("--show-dashboard=yes")}, 0},
                                                             {{QStringLiteral("tallyglass"), QStringLiteral("--Show-Dashboard")}, 0}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        AppFixture fixture;
        test::await(fixture.app->launch(arguments));
        // The label's task may run again later; only the hook repeats.
        test::await(fixture.app->launch(arguments));
        EXPECT_EQ(fixture.app->dashboard().creations(), windows);
        if (windows > 0) {
            const QMainWindow* window = fixture.app->dashboard().window();
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVisible());
            // The first title is the section's, not the program's.
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Overview"));
            // The default size where the screen has room for it; the offscreen
            // screen is smaller, so the window keeps inside it as far as it can.
            const QRect available = window->screen()->availableGeometry();
            // Both calls work on width and height apart. With 800 by 800 available, 1180 by 860
            // becomes 800 by 800; a minimum width of, say, 900 would then make it 900 by 800.
            EXPECT_EQ(window->size(), QSize(1180, 860).boundedTo(available.size()).expandedTo(window->minimumSize()));
            // Only the corner is checked, because a minimum larger than the screen may push the
            // other edges out.
            EXPECT_TRUE(available.contains(window->frameGeometry().topLeft()));
        }
        EXPECT_TRUE(fixture.app->store().hasStarted());
        EXPECT_TRUE(fixture.app->label().hasHandledLaunch());
        EXPECT_EQ(std::count(fixture.log->begin(), fixture.log->end(), "tick started"), 1);
    }
}

TEST(TallyglassApp, ClosingTheDashboardKeepsItForTheNextOpen)
{
    AppFixture fixture;
    fixture.app->openDashboard();
    QMainWindow* window = fixture.app->dashboard().window();
    ASSERT_NE(window, nullptr);
    window->close();
    EXPECT_FALSE(window->isVisible());
    // The way a later start's request reaches the running application. It must show the hidden
    // window again, not build a second one.
    fixture.app->handleRequest(SingleInstance::Request::showDashboard);
    ASSERT_EQ(fixture.app->dashboard().window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(fixture.app->dashboard().creations(), 1);
}

TEST(TallyglassApp, QuittingReleasesKeepAwakeBeforeTheStoreShutsDown)
{
    AppFixture fixture;
    // The shutdown handler is there only after a launch; without it the termination below would
    // run nothing.
    test::await(fixture.app->launch({QStringLiteral("tallyglass")}));
    fixture.app->keepAwake().start(KeepAwakeDuration::thirtyMinutes);
    ASSERT_TRUE(fixture.app->keepAwake().isActive());
    // Drops what launching and starting wrote, so the exact comparison below sees the shutdown
    // alone.
    fixture.log->clear();

    fixture.app->delegate().applicationWillTerminate();
    // The order matters: the assertion is given back first, then the store stops its tick.
    EXPECT_EQ(*fixture.log, (std::vector<std::string>{"system assertion released", "tick stopped"}));
    EXPECT_FALSE(fixture.app->keepAwake().isActive());
    EXPECT_EQ(fixture.app->keepAwake().statusMessage(), QStringLiteral("Off"));
    // After the shutdown keep-awake takes no new session.
    fixture.app->keepAwake().start(KeepAwakeDuration::oneHour);
    EXPECT_FALSE(fixture.app->keepAwake().isActive());
}

TEST(TallyglassApp, TerminatingBeforeTheLaunchTaskRunsNothing)
{
    AppFixture fixture;
    // Built but not launched, the application has no handler yet, so terminating leaves the log
    // empty and keep-awake not shut down.
    EXPECT_FALSE(fixture.app->delegate().hasShutdownHandler());
    fixture.app->delegate().applicationWillTerminate();
    EXPECT_TRUE(fixture.log->empty());
    EXPECT_FALSE(fixture.app->keepAwake().hasShutdown());
}

// Only "dark" and "light" as written force a scheme. "system", no value, another case and an
// unknown name all leave the choice empty.
TEST(TallyglassApp, StoredAppearanceDecidesTheScheme)
{
    struct Case {
        std::optional<std::string> stored;
        std::optional<ColorScheme> choice;
    };
    for (const auto& [stored, choice] : std::vector<Case>{{"dark", ColorScheme::dark},
                                                          {"light", ColorScheme::light},
                                                          {"system", std::nullopt},
                                                          {std::nullopt, std::nullopt},
                                                          {"Dark", std::nullopt},
                                                          {"sepia", std::nullopt}}) {
        SCOPED_TRACE(stored.value_or("absent"));
        // Starts from a definite choice, so an empty one afterwards shows that the launch cleared
        // it.
        Appearance::instance().setChoice(ColorScheme::light);
        AppFixture fixture{stored};
        test::await(fixture.app->launch({QStringLiteral("tallyglass")}));
        EXPECT_EQ(Appearance::instance().choice(), choice);
    }
    // The appearance is shared by the process; tests that run later must not inherit the last
    // case.
    Appearance::instance().setChoice(std::nullopt);
}

// The panel goes open, closed by the dashboard, open and closed again. The second toggle opens it
// because the toggle goes by whether the panel is visible now, not by how often it was called.
TEST(TallyglassApp, TrayActivationTogglesThePanelAndADashboardRequestClosesIt)
{
    AppFixture fixture;
    fixture.app->togglePanel(QPoint{400, 10});
    PanelPopup& panel = fixture.app->panel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.width(), 364);
    ASSERT_NE(panel.content(), nullptr);
    fixture.app->openDashboard();
    EXPECT_FALSE(panel.isVisible());
    // A null point, as when no place for the tray item is given, must work as well as a real one.
    fixture.app->togglePanel(QPoint{});
    EXPECT_TRUE(panel.isVisible());
    fixture.app->togglePanel(QPoint{});
    EXPECT_FALSE(panel.isVisible());
}

TEST(TallyglassApp, AboutOpensTheDashboardOnTheAboutPageEvenAfterItWasClosed)
{
    AppFixture fixture;
    fixture.app->openDashboard();
    fixture.app->dashboard().window()->close();
    // The window exists but is hidden here, so the action has both to show it and to bring it to
    // the About page.
    fixture.app->aboutAction().trigger();
    const QMainWindow* window = fixture.app->dashboard().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->findChildren<AboutSettingsPage*>().size(), 1);
    // The window took the request.
    EXPECT_EQ(fixture.app->store().requestedDashboardSectionRawValue(), std::nullopt);
}

TEST(TallyglassApp, TheApplicationMenuOpensWithAboutAndTheUpdateCheck)
{
    AppFixture fixture;
    fixture.app->openDashboard();
    const QList<QAction*> bar = fixture.app->dashboard().window()->menuBar()->actions();
    ASSERT_FALSE(bar.isEmpty());
    ASSERT_NE(bar.constFirst()->menu(), nullptr);
    QStringList texts;
    // Separators have no text to compare, so each is written as a dash.
    for (const QAction* action : bar.constFirst()->menu()->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    // Guards the comparison of the first three entries; whatever follows them is left open.
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts.mid(0, 3),
              (QStringList{QStringLiteral("About Tallyglass"), QStringLiteral("Check for Updates\u2026"), QStringLiteral("-")}));
}

TEST(TallyglassApp, ThePanelIsTheTrayPanelAndItsDashboardButtonOpensTheWindow)
{
    AppFixture fixture;
    fixture.app->togglePanel(QPoint{400, 10});
    auto* glance = qobject_cast<GlanceView*>(fixture.app->panel().content());
    ASSERT_NE(glance, nullptr);
    // Called on the view itself, as its button would. The request has to travel from the panel's
    // content to the application, which hides the panel and shows the window.
    glance->openDashboard(QStringLiteral("providers"), false);
    EXPECT_FALSE(fixture.app->panel().isVisible());
    QMainWindow* window = fixture.app->dashboard().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
}

// Lets posted layout requests run, as the event loop would between frames.
void settle()
{
    // Repeated because a layout that has just run can ask for another. Sizes read before the last
    // of them would be those of the previous page.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
    }
}

// The panel as it is on screen, for a person to look at.
void saveShot(QWidget& window, const QString& name)
{
    // Two levels above the test program. The results of making the folder and saving are not
    // looked at, so a missing picture fails no test.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../../gallery");
    QDir().mkpath(folder);
    window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Presses Escape where the desktop would send it: the window's focus widget.
bool pressEscape(QWidget& window)
{
    // With nothing focused the window itself takes the key.
    QWidget* target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
    QKeyEvent escape{QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier};
    QApplication::sendEvent(target, &escape);
    settle();
    // Read after delivery: a key that a widget ignores is offered to its parents, so this tells
    // whether one of them took it.
    return escape.isAccepted();
}

TEST(TallyglassApp, ThePanelFitsItsPageEachTimeAndEscapeLeavesTheKeepAwakePageThenThePanel)
{
    AppFixture fixture;
    fixture.app->togglePanel(QPoint{400, 10});
    PanelPopup& panel = fixture.app->panel();
    auto* glance = qobject_cast<GlanceView*>(panel.content());
    ASSERT_NE(glance, nullptr);
    settle();
    // The height and place of the overview are the measure for every return to it below.
    const int overview = panel.height();
    const QPoint topLeft = panel.pos();
    saveShot(panel, QStringLiteral("app-panel-overview"));
    EXPECT_EQ(overview, glance->sizeHint().height());

    int awakeHeight = 0;
    // Rounds 0 and 2 leave by the back button, round 1 by Escape. Repeating shows that a size left
    // from one page does not creep into the next.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        glance->keepAwakeTile()->click();
        settle();
        ASSERT_TRUE(glance->showsAwakeControls());
        // The keep-awake page has a height of its own, the same every time.
        EXPECT_EQ(panel.height(), glance->sizeHint().height());
        // Without a difference between the pages, the checks on height would hold even if the
        // panel never resized.
        EXPECT_NE(panel.height(), overview);
        if (round == 0) {
            // The first round sets the height that the later two are held to.
            awakeHeight = panel.height();
            saveShot(panel, QStringLiteral("app-panel-keep-awake"));
        }
        EXPECT_EQ(panel.height(), awakeHeight);

        if (round % 2 == 0) {
            glance->backButton()->click();
            settle();
        } else {
            EXPECT_TRUE(pressEscape(panel));
        }
        EXPECT_FALSE(glance->showsAwakeControls());
        EXPECT_TRUE(panel.isVisible());
        // Back on the overview, the panel has both its old height and its old place, so it does
        // not wander on screen.
        EXPECT_EQ(panel.height(), overview);
        EXPECT_EQ(panel.pos(), topLeft);
    }

    // Escape on the overview closes the panel, wherever the key lands: on a
    // control, on the panel, or on the window with nothing focused.
    for (int landing = 0; landing < 3; ++landing) {
        SCOPED_TRACE(landing);
        // Each landing closes the panel, so the next has to open it again.
        if (!panel.isVisible()) {
            fixture.app->togglePanel(QPoint{400, 10});
            settle();
        }
        if (landing == 0) {
            glance->refreshButton()->setFocus(Qt::TabFocusReason);
        } else if (landing == 2) {
            glance->clearFocus();
        }
        if (landing < 2) {
            EXPECT_TRUE(pressEscape(panel));
        } else {
            // Sent to the panel directly, past the search for a focus widget in pressEscape().
            QKeyEvent toWindow{QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier};
            QApplication::sendEvent(&panel, &toWindow);
            settle();
        }
        EXPECT_FALSE(panel.isVisible());
        // The key must close the panel without switching its page on the way.
        EXPECT_FALSE(glance->showsAwakeControls());
    }
}

TEST(TallyglassApp, APanelOpenedAboveABottomTrayKeepsItsLowerEdgeWhenItsPageChanges)
{
    AppFixture fixture;
    PanelPopup& panel = fixture.app->panel();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    // Four pixels above the lower edge, in the middle. With 800 by 800 available from the origin,
    // the last row is 799, so this is the point 399, 795.
    fixture.app->togglePanel(QPoint{available.center().x(), available.bottom() - 4});
    auto* glance = qobject_cast<GlanceView*>(panel.content());
    ASSERT_NE(glance, nullptr);
    settle();
    // The lower edge is what has to stay, so the upper one moves with the height. With the edge at
    // 790, a panel going from 500 to 300 high moves its top from 291 to 491.
    const int bottom = panel.geometry().bottom();
    glance->keepAwakeTile()->click();
    settle();
    EXPECT_EQ(panel.geometry().bottom(), bottom);
    glance->backButton()->click();
    settle();
    EXPECT_EQ(panel.geometry().bottom(), bottom);
}

// GNOME without the AppIndicator extension: no watcher on the bus and no
// XEmbed tray. Later a watcher with a host comes and goes, as a panel
// extension turned on and off does.
TEST(TallyglassApp, WithoutATrayHostTheDashboardIsTheWayInAndWhyIsSaidOnce)
{
    // A bus of the test's own, so a watcher on the developer's desktop cannot make a tray appear.
    test::PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    AppFixture fixture{std::nullopt, bus.connection(), false};
    test::await(fixture.app->launch({QStringLiteral("tallyglass")}));
    QMainWindow* window = fixture.app->dashboard().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    const auto notices = [window] {
        // A closed notice waiting for deletion is still a child of the window. Carrying out the
        // pending deletions first leaves only the live ones to be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window->findChildren<QMessageBox*>(QStringLiteral("noTrayNotice"));
    };
    // A first start's setup sheet comes first, the notice once it is done.
    EXPECT_TRUE(fixture.app->store().isSetupSheetPresented());
    EXPECT_TRUE(notices().isEmpty());
    // Ending the setup sheet is what brings the notice; the next line expects it at once, with no
    // wait.
    fixture.app->store().setSetupSheetPresented(false);
    ASSERT_EQ(notices().size(), 1);
    QMessageBox* notice = notices().constFirst();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), TallyglassApp::noTrayText);
    EXPECT_TRUE(notice->informativeText().contains(QStringLiteral("AppIndicator")));
    settle();
    saveShot(*notice, QStringLiteral("app-no-tray-notice"));
    notice->accept();

    // Started again from the application list: the window, not a panel at no tray item.
    window->close();
    fixture.app->handleRequest(SingleInstance::Request::activate);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(fixture.app->panel().isVisible());

    // The watcher joins the same bus while the application runs, so the tray item has to notice it
    // without a new launch.
    auto watcher = test::DbusMock::fromTemplate(
        bus, QStringLiteral(TALLYGLASS_TEST_FIXTURES "/dbusmock/status_notifier_watcher.py"), TrayIcon::watcherService);
    ASSERT_TRUE(watcher->isRunning()) << watcher->errorText().toStdString();
    // News from the bus comes through the event loop some time later, so the state is polled, not
    // read once.
    ASSERT_TRUE(test::pollUntil([&] { return fixture.app->trayIcon().hostShowsItem() == true; }));
    window->close();
    // The same request as before, with the opposite outcome: once a host shows the item, activate
    // opens the panel and leaves the window closed.
    fixture.app->handleRequest(SingleInstance::Request::activate);
    EXPECT_TRUE(fixture.app->panel().isVisible());
    EXPECT_FALSE(window->isVisible());

    // With the host gone the window returns by itself, with no request, and the open panel closes.
    // The notice is not repeated in this run.
    watcher->stop();
    ASSERT_TRUE(test::pollUntil([&] { return window->isVisible(); }));
    EXPECT_FALSE(fixture.app->panel().isVisible());
    EXPECT_TRUE(notices().isEmpty());
}

// GNOME without the extension and with the program started at every login:
// the modal notice comes at the first start, not at the later ones, and once
// more after a tray host showed the item and went away.
TEST(TallyglassApp, TheNoTrayNoticeComesOnceUntilATrayHostShowsTheItem)
{
    // Declared before the settings and both outside the lambda, so the file lasts through all the
    // starts.
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("tallyglass.conf")), QSettings::IniFormat};
    // Starts the application on a desktop with or without a tray; says how
    // many notices the dashboard got, or -1 when no dashboard opened.
    const auto start = [&settings](bool tray) {
        // A new application each time, sharing nothing with the one before but the settings, as
        // after a new login.
        AppFixture fixture{std::nullopt, QDBusConnection{QStringLiteral("none")}, tray, &settings};
        // With setup still to do, its sheet would hold the notice back and the count would be 0
        // for the wrong reason.
        fixture.app->store().changeState(
            [](PersistedMonitorState& state) { state.configuration.hasCompletedOnboardingOverride = true; });
        test::await(fixture.app->launch({QStringLiteral("tallyglass")}));
        const QMainWindow* window = fixture.app->dashboard().window();
        if (window == nullptr || !window->isVisible()) {
            // Typed to match size() below, since both returns of the lambda must have the same
            // type.
            return qsizetype{-1};
        }
        return window->findChildren<QMessageBox*>(QStringLiteral("noTrayNotice")).size();
    };
    // The first start shows the notice and stores the key, so the next two stay silent. The start
    // with a tray opens no dashboard, hence -1, and removes the key, so the last start shows the
    // notice again.
    EXPECT_EQ(start(false), 1);
    EXPECT_TRUE(settings.value(TallyglassApp::noTrayNoticeShownKey).toBool());
    EXPECT_EQ(start(false), 0);
    EXPECT_EQ(start(false), 0);
    EXPECT_EQ(start(true), -1);
    EXPECT_FALSE(settings.contains(TallyglassApp::noTrayNoticeShownKey));
    EXPECT_EQ(start(false), 1);
}

// Settings in a folder that cannot be written: the page last open and the
// notices shown cannot be kept, and the dashboard says so once, in the banner
// that tells of local data it cannot save. A folder that can be written says
// nothing.
TEST(TallyglassApp, SettingsThatCannotBeSavedAreSaidToBe)
{
    QTemporaryDir home;
    const QDir root{home.path()};
    // Only the outer folder is made. The settings file lies one folder deeper, so saving has to
    // write inside "config".
    ASSERT_TRUE(root.mkpath(QStringLiteral("config")));
    QSettings settings{root.filePath(QStringLiteral("config/tallyglass/tallyglass.conf")), QSettings::IniFormat};
    const auto banners = [&settings] {
        AppFixture fixture{std::nullopt, QDBusConnection{QStringLiteral("none")}, true, &settings};
        fixture.app->store().changeState(
            [](PersistedMonitorState& state) { state.configuration.hasCompletedOnboardingOverride = true; });
        // This fixture has a tray, so without the argument no window would open and there would be
        // no page to look at.
        test::await(fixture.app->launch({QStringLiteral("tallyglass"), QStringLiteral("--show-dashboard")}));
        QStringList shown;
        for (const DashboardPage* page : fixture.app->dashboard().window()->findChildren<DashboardPage*>()) {
            // The first check keeps to the page on screen; the second asks whether the banner
            // would show within that page.
            if (page->isVisible() && page->banner()->isVisibleTo(page)) {
                shown << page->banner()->textView()->text();
            }
        }
        return shown;
    };
    // Run while the folder can still be written, to show that the banner is not simply always
    // there.
    EXPECT_EQ(banners(), QStringList{});

    // Lasts to the end of the test and, declared after the temporary folder, is undone before that
    // folder is removed.
    const apptest::ReadOnlyFolder readOnly{root.filePath(QStringLiteral("config"))};
    if (!readOnly.isReadOnly()) {
        GTEST_SKIP() << "this machine does not let the test mount a folder read-only";
    }
    // A list of exactly one text: the message comes once, with the system's own reason in
    // brackets.
    EXPECT_EQ(banners(), QStringList{QStringLiteral("Settings cannot be saved (Read-only file system). The page last "
                                                    "open and the notices shown last until Tallyglass quits.")});
}

}  // namespace
}  // namespace tallyglass
