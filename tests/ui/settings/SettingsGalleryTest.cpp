#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include "support/TestTime.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/settings/GeneralPage.hpp"
#include "ui/settings/SettingsTestSupport.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

// Every tab over the sample account the other shots show, so that the
// sidebar's footer reads what the pages read; its state file, which the data
// rows name, lies in the account's own home.
TEST(SettingsGalleryTest, EveryTabLightAndDark)
{
    QTemporaryDir dir;
    test::SampleHome home;
    test::PageHarness rich(test::PageHarness::Fill::rich, home.statePath());
    MonitorStore& store = rich.store();
    test::FakeSettingsEnvironment environment;
    environment.preferences = DashboardEnvironment::UpdatePreferences{true, false};
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Before the widgets exist, so that every one of them starts with the scheme's palette.
        Appearance::instance().setChoice(scheme);
        // The appearance setting shows the appearance the pages are drawn in.
        store.changeState([scheme](PersistedMonitorState& s) {
            s.configuration.appearanceRawValue = scheme == ColorScheme::dark ? "dark" : "light";
        });
        QApplication::processEvents();
        for (const QSize size : {dashboardMinimumSize, dashboardDefaultSize}) {
            for (const SettingsTab tab : allSettingsTabs) {
                // The application's own tests draw these with its keep-awake
                // controls and About page; here they would be stand-ins.
                if (tab == SettingsTab::keepAwake || tab == SettingsTab::about) {
                    continue;
                }
                QSettings storage(dir.filePath(QStringLiteral("dashboard.ini")), QSettings::IniFormat);
                DashboardWindow dashboard(store, environment, &storage);
                dashboard.setPageFactory(DashboardSection::Kind::settings,
                                         settingsDashboardPages([](QWidget* parent) -> QWidget* {
                                             return new QLabel(QStringLiteral("About page"), parent);
                                         }));
                dashboard.navigator().select(DashboardSection::settings(tab));
                dashboard.resize(size);
                dashboard.show();
                QApplication::processEvents();
                ASSERT_TRUE(test::settlePage(dashboard, DashboardSection::settings(tab)));
                if (tab == SettingsTab::general || tab == SettingsTab::data) {
                    const auto* general = dashboard.findChild<GeneralPage*>();
                    ASSERT_NE(general, nullptr);
                    // System, Light, Dark
                    EXPECT_EQ(general->appearancePicker()->currentIndex(), scheme == ColorScheme::dark ? 2 : 1);
                }
                test::saveToGallery(test::render(dashboard, size, scheme),
                                    QStringLiteral("settings-%1-%2x%3-%4")
                                        .arg(QString::fromUtf8(rawValue(tab)))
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
