/*
 * Builds the whole application over fake parts, opens its dashboard and looks at the settings
 * pages from inside that window. The fixture gives up its store to the application, opens the
 * dashboard, and then goes to one settings page at a time through the window's navigator. The
 * first test checks which controls the pages hold and that a click there reaches the application's
 * one keep-awake controller. The gallery tests take their store from a page harness instead, set
 * the process-wide appearance before building anything, and hand it back at the end.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>

#include "app/about/AboutSettings.hpp"
#include "app/keepawake/AwakeControlsView.hpp"
#include "app/keepawake/KeepAwakeController.hpp"
#include "app/keepawake/KeepAwakeDuration.hpp"
#include "app/login/LaunchAtLoginToggle.hpp"
#include "app/shell/DashboardWindow.hpp"
#include "app/shell/ShellEnvironment.hpp"
#include "app/shell/TallyglassApp.hpp"
#include "app/support/AppFakes.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/design/ToggleSwitch.hpp"
#include "ui/design/Typography.hpp"
#include "ui/panel/GlanceView.hpp"
#include "ui/settings/SettingsView.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

// The settings pages as the application builds them, with the shell's own
// keep-awake controls, login switch and About page.
struct SettingsInApp {
    // The fakes for the store and for keep-awake write to this one log. It stands before app
    // because start() passes it on while the application is being built.
    apptest::EventLog log = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<TallyglassApp> app;
    // Belongs to the application. It stays null when the dashboard's window is not a
    // DashboardWindow, so a test checks it before use.
    DashboardWindow* window = nullptr;

    explicit SettingsInApp(PersistedMonitorState state = {})
    {
        // A fixed instant, so what the pages show does not depend on the day of the run.
        start(apptest::makeStore(log, test::at("2026-12-15T12:00:00Z"), std::move(state)));
    }

    explicit SettingsInApp(std::unique_ptr<MonitorStore> store) { start(std::move(store)); }

    void start(std::unique_ptr<MonitorStore> store)
    {
        TallyglassApp::Parts parts;
        parts.store = std::move(store);
        parts.keepAwake = apptest::makeKeepAwake(log);
        // No connection was opened under this name, so Qt gives a disconnected one and the test
        // stays off the real session bus.
        parts.sessionBus = QDBusConnection{QStringLiteral("none")};
        app = std::make_unique<TallyglassApp>(std::move(parts));
        // The window is made on opening, so this has to come before window() is asked for it.
        app->openDashboard();
        window = qobject_cast<DashboardWindow*>(app->dashboard().window());
    }

    // Goes to a tab and returns the page now shown, or null when the detail is no settings page.
    // The events are run before detail() is read, so that work the selection queued is done by
    // then.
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
    // Every on/off row is a switch.
    EXPECT_NE(general->findChild<ToggleSwitch*>(QStringLiteral("launchAtLoginSwitch")), nullptr);
    EXPECT_TRUE(general->findChildren<QCheckBox*>().isEmpty());

    // Starting keep awake here is the one run the toolbar shows as well.
    SettingsView* keepAwake = fixture.open(SettingsTab::keepAwake);
    ASSERT_NE(keepAwake, nullptr);
    const auto controls = keepAwake->findChildren<AwakeControlsView*>();
    ASSERT_EQ(controls.size(), 1);
    EXPECT_NE(keepAwake->findChild<ToggleSwitch*>(QStringLiteral("keepDisplayAwakeSwitch")), nullptr);
    EXPECT_NE(keepAwake->findChild<ToggleSwitch*>(QStringLiteral("batteryCutoffSwitch")), nullptr);
    EXPECT_TRUE(keepAwake->findChildren<QCheckBox*>().isEmpty());
    const auto durations = controls.front()->findChildren<StyledButton*>();
    ASSERT_FALSE(durations.isEmpty());
    // The first button found in the controls is enough: clicking it must start the application's
    // own controller, not one private to the page.
    durations.front()->click();
    EXPECT_TRUE(fixture.app->keepAwake().isActive());
    fixture.app->keepAwake().finish(QStringLiteral("Off"));
    EXPECT_FALSE(fixture.app->keepAwake().isActive());
}

// The pages only the application can draw, its keep-awake controls and its
// About page, in the gallery beside the pages the widget tests draw: over the
// same sample account, with the appearance setting showing the appearance
// they are drawn in.
std::unique_ptr<MonitorStore> galleryStore(test::PageHarness& harness, ColorScheme scheme)
{
    // The state is changed while the harness still owns the store; after releaseStore() it belongs
    // to the caller.
    harness.store().changeState([scheme](PersistedMonitorState& s) {
        s.configuration.appearanceRawValue = scheme == ColorScheme::dark ? "dark" : "light";
    });
    return harness.releaseStore();
}

QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

TEST(SettingsInAppGallery, KeepAwakeAndAboutPages)
{
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The appearance is shared by the whole process, so it is set before the window is built
        // and cleared after the last round.
        Appearance::instance().setChoice(scheme);
        // Declared before the fixture, so the application that took its store is destroyed first.
        test::PageHarness rich;
        SettingsInApp fixture(galleryStore(rich, scheme));
        // Two schemes, two sizes and two tabs make eight pictures, each with its own name.
        for (const QSize size : {dashboardMinimumSize, dashboardDefaultSize}) {
            fixture.window->resize(size);
            for (const SettingsTab tab : {SettingsTab::keepAwake, SettingsTab::about}) {
                ASSERT_NE(fixture.open(tab), nullptr);
                ASSERT_TRUE(test::settlePage(*fixture.window, DashboardSection::settings(tab)));
                const QImage image = test::render(*fixture.window, size, scheme);
                // A page that drew nothing would be close to one flat colour, so more than eight
                // colours stand for real content.
                EXPECT_GT(test::colourCount(image), 8);
                test::saveToGallery(image, QStringLiteral("settings-%1-%2x%3-%4")
                                               .arg(QString::fromUtf8(rawValue(tab)))
                                               .arg(size.width())
                                               .arg(size.height())
                                               .arg(schemeName(scheme)));
            }
        }
    }
    Appearance::instance().setChoice(std::nullopt);
}

// The panel's keep-awake page with the shell's own controls, a session running.
TEST(SettingsInAppGallery, PanelKeepAwakePage)
{
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::instance().setChoice(scheme);
        test::PageHarness rich;
        SettingsInApp fixture(galleryStore(rich, scheme));
        fixture.app->keepAwake().start(KeepAwakeDuration::thirtyMinutes);
        // With the cutoff on, so the shot shows its stepper under the switches.
        fixture.app->keepAwake().setBatteryCutoffEnabled(true);
        // Built straight on the application's store and environment, without the popup, and gone
        // before the fixture at the end of each round.
        GlanceView panel(fixture.app->store(), fixture.app->environment());
        panel.setShowsAwakeControls(true);
        ASSERT_FALSE(panel.awakePage()->findChildren<AwakeControlsView*>().isEmpty());
        // Sized only after the page was switched, so the picture fits the keep-awake page.
        panel.adjustSize();
        const QImage image = test::render(panel, panel.sizeHint(), scheme);
        EXPECT_GT(test::colourCount(image), 8);
        test::saveToGallery(image, QStringLiteral("panel-keep-awake-") + schemeName(scheme));
        // Ends the session while the application is still whole, before the next scheme builds
        // another.
        fixture.app->keepAwake().finish(QStringLiteral("Off"));
    }
    Appearance::instance().setChoice(std::nullopt);
}

}  // namespace
}  // namespace tallyglass
