#include "app/shell/TallyglassApp.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/keepawake/KeepAwakeController.hpp"
#include "app/about/AboutSettings.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/DashboardWindow.hpp"
#include "app/shell/PanelPopup.hpp"
#include "app/support/AppFakes.hpp"
#include "app/tray/MenuBarLabelView.hpp"
#include "store/MonitorStore.hpp"
#include "support/AwaitTask.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/panel/GlanceView.hpp"

namespace tallyglass {
namespace {

struct AppFixture {
    apptest::EventLog log = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<TallyglassApp> app;

    explicit AppFixture(std::optional<std::string> appearance = std::nullopt)
    {
        TallyglassApp::Parts parts;
        parts.store = apptest::makeStore(log);
        parts.store->changeState([&](PersistedMonitorState& state) { state.configuration.appearanceRawValue = appearance; });
        parts.keepAwake = apptest::makeKeepAwake(log);
        // No bus: the tray item takes the plain fallback.
        parts.sessionBus = QDBusConnection{QStringLiteral("none")};
        app = std::make_unique<TallyglassApp>(std::move(parts));
    }
};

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
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Tallyglass"));
            EXPECT_EQ(window->size(), QSize(1180, 860));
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
    fixture.app->dashboard().window()->close();
    EXPECT_FALSE(fixture.app->dashboard().window()->isVisible());
    fixture.app->handleRequest(SingleInstance::Request::showDashboard);
    EXPECT_TRUE(fixture.app->dashboard().window()->isVisible());
    EXPECT_EQ(fixture.app->dashboard().creations(), 1);
}

TEST(TallyglassApp, QuittingReleasesKeepAwakeBeforeTheStoreShutsDown)
{
    AppFixture fixture;
    test::await(fixture.app->launch({QStringLiteral("tallyglass")}));
    fixture.app->keepAwake().start(KeepAwakeDuration::thirtyMinutes);
    ASSERT_TRUE(fixture.app->keepAwake().isActive());
    fixture.log->clear();

    fixture.app->delegate().applicationWillTerminate();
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
    EXPECT_FALSE(fixture.app->delegate().hasShutdownHandler());
    fixture.app->delegate().applicationWillTerminate();
    EXPECT_TRUE(fixture.log->empty());
    EXPECT_FALSE(fixture.app->keepAwake().hasShutdown());
}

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
        Appearance::instance().setChoice(ColorScheme::light);
        AppFixture fixture{stored};
        test::await(fixture.app->launch({QStringLiteral("tallyglass")}));
        EXPECT_EQ(Appearance::instance().choice(), choice);
    }
    Appearance::instance().setChoice(std::nullopt);
}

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
    for (const QAction* action : bar.constFirst()->menu()->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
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
    glance->openDashboard(QStringLiteral("providers"), false);
    EXPECT_FALSE(fixture.app->panel().isVisible());
    ASSERT_NE(fixture.app->dashboard().window(), nullptr);
    EXPECT_TRUE(fixture.app->dashboard().window()->isVisible());
}

}  // namespace
}  // namespace tallyglass
