/*
 * Checks the frame round a settings page: which tab names are accepted, which page and title a tab
 * leads to, and where the title, the form and the sidebar footer end up on screen. Two tests go
 * through a whole DashboardWindow and its navigator; the geometry and permission tests call open()
 * of the fixture, which puts a SettingsView alone in a window. In the fixture tests makeStore()
 * comes first, because both ways in take the store by reference. Geometry is read after events
 * have been processed, once the layouts have had their turn.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/settings/SettingsTestSupport.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardSidebar.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/dashboard/SidebarAccountFooter.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/GeneralPage.hpp"
#include "ui/settings/PrivacyDataSections.hpp"
#include "ui/settings/SettingsForm.hpp"

namespace tallyglass {
namespace {

using test::SettingsFixture;

// The test framework builds a new object for each test, so the store, fakes and window of one test
// do not reach the next.
class SettingsFrameTest : public ::testing::Test, public SettingsFixture {};

TEST(SettingsTabs, RawValuesAreExact)
{
    // The round trip also shows that no two tabs share a raw value: if two did, one of them would
    // come back as the other.
    for (const SettingsTab tab : allSettingsTabs) {
        EXPECT_EQ(settingsTabFromRaw(rawValue(tab)), tab);
    }
    EXPECT_EQ(settingsTabFromRaw("data"), SettingsTab::data);
    EXPECT_EQ(settingsTabFromRaw("keepAwake"), SettingsTab::keepAwake);
    // Near misses in case, padding or spelling and the empty string give no tab, so nothing is
    // trimmed or folded: "keepawake" fails where "keepAwake" above succeeds.
    for (const char* raw : {"Data", " general", "general ", "settings", "", "keepawake"}) {
        EXPECT_FALSE(settingsTabFromRaw(raw)) << '"' << raw << '"';
    }
    EXPECT_EQ(sidebarTab(SettingsTab::providers), SettingsTab::providers);
}

TEST_F(SettingsFrameTest, DashboardShowsEachTabUnderItsTitle)
{
    makeStore();
    QTemporaryDir dir;
    QSettings storage(dir.filePath(QStringLiteral("dashboard.ini")), QSettings::IniFormat);
    DashboardWindow dashboard(store(), environment, &storage);
    dashboard.setPageFactory(DashboardSection::Kind::settings, settingsDashboardPages([](QWidget* parent) -> QWidget* {
                              auto* about = new QLabel(QStringLiteral("About page"), parent);
                              about->setObjectName(QStringLiteral("aboutPage"));
                              return about;
                          }));
    // The data tab is a second way into the General page, so it expects that page's title and
    // object name although tab() still answers data. A null contentName leaves the content's name
    // unchecked.
    const struct {
        SettingsTab tab;
        QString title;
        const char* contentName;
    } cases[] = {
        {SettingsTab::general, QStringLiteral("General"), "generalPage"},
        {SettingsTab::data, QStringLiteral("General"), "generalPage"},
        {SettingsTab::providers, QStringLiteral("Providers"), "providersPage"},
        {SettingsTab::keepAwake, QStringLiteral("Keep Awake"), nullptr},
        {SettingsTab::about, QStringLiteral("About & Support"), "aboutPage"},
        {SettingsTab::models, QStringLiteral("Tracked Models"), "trackedModelsSettingsPage"},
        {SettingsTab::budgets, QStringLiteral("Budgets & Alerts"), "budgetsSettingsPage"},
    };
    for (const auto& c : cases) {
        dashboard.navigator().select(DashboardSection::settings(c.tab));
        auto* page = qobject_cast<SettingsView*>(dashboard.detail());
        ASSERT_NE(page, nullptr) << rawValue(c.tab);
        EXPECT_EQ(page->tab(), c.tab);
        EXPECT_EQ(page->titleView()->text(), c.title);
        if (c.contentName != nullptr) {
            EXPECT_EQ(page->content()->objectName(), c.contentName) << rawValue(c.tab);
        }
    }
}

// The sidebar footer's state word at the smallest size, in a window opened on
// a settings page while the account refreshes and kept open as it ends.
TEST_F(SettingsFrameTest, SidebarFooterSpellsOutTheStateWord)
{
    scanner->detection[LLMProviderKind::codex] = {LLMProviderKind::codex, true, {"CLI"}, true};
    keys->items["openrouter"] = "sk-or-v1-frame";
    PersistedMonitorState state;
    state.configuration.hasCompletedOnboardingOverride = true;
    state.configuration.openRouterEnabledOverride = true;
    state.configuration.enabledProviderRawValuesOverride = {"codex"};
    state.configuration.trackedModelIDs = {"openai/gpt-5"};
    state.profile.hasStoredKey = true;
    makeStore(state);
    test::actions::await(store().scanInstalledProvidersAndRefresh());
    QTemporaryDir dir;
    QSettings storage(dir.filePath(QStringLiteral("dashboard.ini")), QSettings::IniFormat);
    // Both rounds use one storage, so the second window is built over whatever the first one left
    // there.
    for (int shown = 0; shown < 2; ++shown) {
        DashboardWindow dashboard(store(), environment, &storage);
        dashboard.setPageFactory(DashboardSection::Kind::settings,
                                 settingsDashboardPages([](QWidget* parent) -> QWidget* { return new QLabel(parent); }));
        dashboard.navigator().select(DashboardSection::settings(SettingsTab::general));
        dashboard.resize(dashboardMinimumSize);
        dashboard.show();
        QApplication::processEvents();
        // A second pass handles what the first one posted, such as layout requests made while
        // showing.
        QApplication::processEvents();
        const TextView* word = dashboard.sidebar()->footer()->stateWordView();
        EXPECT_GE(word->width(), word->sizeHint().width()) << word->text().toStdString() << " / " << shown;
    }
}

TEST_F(SettingsFrameTest, TitleKeepsItsMarginsAndStaysAboveTheScrollingForm)
{
    makeStore();
    // Both short enough for the general form to scroll.
    for (const QSize size : {QSize{650, 620}, QSize{950, 760}}) {
        open(SettingsTab::general, size);
        const QRect title = view->titleView()->geometry();
        EXPECT_EQ(title.left(), settingsPageMargin);
        // QRect::right() is left + width - 1, hence the extra 1: with a width of 650 and a margin
        // of m the title's right() is 649 - m, and 650 - (649 - m) - 1 gives m.
        EXPECT_EQ(view->width() - title.right() - 1, settingsPageMargin);
        auto* form = content<SettingsForm>();
        ASSERT_NE(form, nullptr);
        EXPECT_GE(form->geometry().top(), title.bottom());
        form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
        // Proves that the form really scrolled; with nothing to scroll, the comparison below would
        // hold trivially.
        EXPECT_GT(form->verticalScrollBar()->value(), 0);
        EXPECT_EQ(view->titleView()->geometry(), title);
    }
}

// The page opens on Privacy & Data as an unscrolled page opens on its first
// section, its heading whole under the title, even where the content below it
// is too short to scroll that far; the sections before it are out of sight.
TEST_F(SettingsFrameTest, DataTabOpensTheGeneralPageAtPrivacyAndData)
{
    makeStore();
    for (const QSize size : {QSize{880, 620}, QSize{940, 620}, QSize{1180, 860}, QSize{1180, 1400}}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        open(SettingsTab::general, size);
        QApplication::processEvents();
        auto* general = content<GeneralPage>();
        ASSERT_NE(general, nullptr);
        EXPECT_EQ(general->verticalScrollBar()->value(), 0);
        // The first section's resting place without scrolling, in viewport coordinates; it is the
        // mark Privacy & Data has to hit below.
        const int firstTop = general->sections().front()->mapTo(general->viewport(), QPoint(0, 0)).y();

        // Replaces the window, so general points at a destroyed page from here on.
        open(SettingsTab::data, size);
        auto* page = content<GeneralPage>();
        ASSERT_NE(page, nullptr);
        // The jump may come after open() returns, so the event loop runs until the bar has moved.
        ASSERT_TRUE(test::spinUntil([&] { return page->verticalScrollBar()->value() > 0; }, 2000));
        EXPECT_EQ(page->privacySection()->mapTo(page->viewport(), QPoint(0, 0)).y(), firstTop);
        for (const QWidget* section : page->sections()) {
            if (section == page->privacySection()) {
                break;
            }
            // Maps the section's lower edge: a section of height 300 whose top is at -300 gives 0,
            // just out of sight.
            EXPECT_LE(section->mapTo(page->viewport(), QPoint(0, section->height())).y(), 0);
        }
        // A taller window keeps it there.
        window->resize(size + QSize(0, 200));
        QApplication::processEvents();
        EXPECT_EQ(page->privacySection()->mapTo(page->viewport(), QPoint(0, 0)).y(), firstTop);
    }
}

TEST_F(SettingsFrameTest, OnlyBudgetsAsksForTheNotificationPermission)
{
    // Denied, so that an answer can be told from a grant: the text changes while the granted flag
    // stays false.
    notifications->current = MonitorNotificationPermission::denied;
    makeStore();
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::keepAwake, SettingsTab::providers}) {
        open(tab);
        QApplication::processEvents();
        // "Checking…" stands until an answer has come in, so finding it here means that none has.
        EXPECT_EQ(store().notificationAuthorizationText(), "Checking…") << rawValue(tab);
    }
    open(SettingsTab::budgets);
    EXPECT_TRUE(test::spinUntil([&] { return store().notificationAuthorizationText() != "Checking…"; }, 5000));
    EXPECT_FALSE(store().notificationAuthorizationGranted());
}

}  // namespace
}  // namespace tallyglass
