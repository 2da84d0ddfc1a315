#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>

#include "app/about/AboutSettings.hpp"
#include "app/keepawake/AwakeControlsView.hpp"
#include "app/keepawake/KeepAwakeController.hpp"
#include "app/login/LaunchAtLoginToggle.hpp"
#include "app/shell/DashboardWindow.hpp"
#include "app/shell/TallyglassApp.hpp"
#include "app/support/AppFakes.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/SettingsView.hpp"

namespace tallyglass {
namespace {

// The settings pages as the application builds them, with the shell's own
// keep-awake controls, login switch and About page.
struct SettingsInApp {
    apptest::EventLog log = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<TallyglassApp> app;
    DashboardWindow* window = nullptr;

    SettingsInApp()
    {
        TallyglassApp::Parts parts;
        parts.store = apptest::makeStore(log);
        parts.keepAwake = apptest::makeKeepAwake(log);
        parts.sessionBus = QDBusConnection{QStringLiteral("none")};
        app = std::make_unique<TallyglassApp>(std::move(parts));
        app->openDashboard();
        window = qobject_cast<DashboardWindow*>(app->dashboard().window());
    }

    SettingsView* open(SettingsTab tab)
    {
        window->navigator().select(DashboardSection::settings(tab));
        QApplication::processEvents();
        return qobject_cast<SettingsView*>(window->detail());
    }
};

TEST(SettingsInApp, PagesEmbedTheShellsOwnControls)
{
    SettingsInApp fixture;
    ASSERT_NE(fixture.window, nullptr);

    SettingsView* about = fixture.open(SettingsTab::about);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->titleView()->text(), "About & Support");
    EXPECT_NE(qobject_cast<AboutSettingsPage*>(about->content()), nullptr);

    SettingsView* general = fixture.open(SettingsTab::general);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->findChildren<LaunchAtLoginToggle*>().size(), 1);

    // Starting keep awake here is the one run the toolbar shows as well.
    SettingsView* keepAwake = fixture.open(SettingsTab::keepAwake);
    ASSERT_NE(keepAwake, nullptr);
    const auto controls = keepAwake->findChildren<AwakeControlsView*>();
    ASSERT_EQ(controls.size(), 1);
    const auto durations = controls.front()->findChildren<StyledButton*>();
    ASSERT_FALSE(durations.isEmpty());
    durations.front()->click();
    EXPECT_TRUE(fixture.app->keepAwake().isActive());
    fixture.app->keepAwake().finish(QStringLiteral("Off"));
    EXPECT_FALSE(fixture.app->keepAwake().isActive());
}

TEST(SettingsInApp, SnapshotsForAPersonToLookAt)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../../gallery");
    QDir().mkpath(folder);
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::instance().setChoice(scheme);
        SettingsInApp fixture;
        for (const QSize size : {dashboardMinimumSize, dashboardDefaultSize}) {
            fixture.window->resize(size);
            for (const SettingsTab tab : {SettingsTab::general, SettingsTab::keepAwake, SettingsTab::about}) {
                SettingsView* page = fixture.open(tab);
                // The end of the page's fade-in.
                page->setGraphicsEffect(nullptr);
                QApplication::processEvents();
                fixture.window->grab().save(QStringLiteral("%1/settings-app-%2-%3x%4-%5.png")
                                                .arg(folder, QString::fromUtf8(rawValue(tab)))
                                                .arg(size.width())
                                                .arg(size.height())
                                                .arg(scheme == ColorScheme::dark ? QStringLiteral("dark")
                                                                                 : QStringLiteral("light")));
            }
        }
    }
    Appearance::instance().setChoice(std::nullopt);
}

}  // namespace
}  // namespace tallyglass
