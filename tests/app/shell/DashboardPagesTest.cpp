#include "app/shell/DashboardPages.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

#include "app/about/AboutSettings.hpp"
#include "ui/dashboard/DashboardEnvironment.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/GalleryTest.hpp"
#include "ui/openrouter/OverviewPage.hpp"
#include "ui/openrouter/PriceWatchPage.hpp"
#include "ui/providers/ProviderCards.hpp"
#include "ui/settings/SettingsPages.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using test::PageHarness;

TEST(DashboardPages, SectionsWithoutAPageKeepTheirPlaceholder)
{
    PageHarness rich;
    DashboardWindow window(rich.store(), rich.environment(), nullptr);
    registerDashboardPages(window);
    window.navigator().select(DashboardSection::overview());
    EXPECT_NE(window.detail(), nullptr);
}

TEST(DashboardPages, TheWindowShowsTheBuiltPagesInsteadOfPlaceholders)
{
    test::PageHarness harness;
    DashboardWindow window(harness.store(), harness.environment(), nullptr);
    registerDashboardPages(window);
    window.navigator().select(DashboardSection::overview());
    EXPECT_NE(window.detail()->findChild<OverviewPage*>(), nullptr);
    window.navigator().select(DashboardSection::plain(DashboardSection::Kind::pricing));
    EXPECT_NE(window.detail()->findChild<PriceWatchPage*>(), nullptr);
}

TEST(DashboardPages, OverviewCarriesTheActiveProvidersCard)
{
    PageHarness rich;
    DashboardWindow window(rich.store(), rich.environment(), nullptr);
    std::unique_ptr<QWidget> page{makeOverviewPageWithProviders(
        DashboardSection::overview(), {rich.store(), window.navigator(), rich.environment()}, nullptr)};
    auto* section = page->findChild<ActiveProvidersOverviewSection*>();
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->tiles().size(), 4u);
    section->tiles()[1]->click();
    EXPECT_EQ(window.navigator().selectedSectionRawValue(), "provider:claude");
    section->viewAllButton()->click();
    EXPECT_EQ(window.navigator().selectedSectionRawValue(), "providers");
}

TEST(PageGallery, OverviewWithProviders)
{
    test::shootPage(QStringLiteral("overview-with-providers"), DashboardSection::overview(),
                    &makeOverviewPageWithProviders, test::HarnessFills::richOnly);
}

// A shell whose keep-awake runs, with or without a deadline.
class AwakeEnvironment : public DashboardEnvironment {
public:
    explicit AwakeEnvironment(std::optional<QString> countdown) : m_countdown(std::move(countdown)) {}
    [[nodiscard]] bool keepAwakeIsActive() const override { return true; }
    [[nodiscard]] std::optional<QString> keepAwakeCountdownText() const override { return m_countdown; }

private:
    std::optional<QString> m_countdown;
};

// The window with every page the application gives it, open on `route`, at
// `size`, light and dark.
void shootWindow(MonitorStore& store, DashboardEnvironment& environment, const std::string& route, QSize size,
                 const QString& name)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::instance().setChoice(scheme);
        DashboardWindow window(store, environment, nullptr);
        registerDashboardPages(window);
        window.setPageFactory(DashboardSection::Kind::settings, settingsDashboardPages([](QWidget* parent) -> QWidget* {
                                  return new AboutSettingsPage(parent);
                              }));
        const auto section = DashboardSection::fromRawValue(route);
        ASSERT_TRUE(section) << route;
        window.navigator().select(*section);
        window.resize(size);
        window.show();
        QApplication::processEvents();
        ASSERT_TRUE(test::settlePage(window, *section));
        const QImage image = test::render(window, size, scheme);
        EXPECT_GT(test::colourCount(image), 8) << name.toStdString();
        test::saveToGallery(image,
                            name + (scheme == ColorScheme::dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
    }
    Appearance::instance().setChoice(std::nullopt);
}

// The window over the sample account: the overview at both sizes; the same
// account switched on before its key was added, on the API keys page with the
// setup callout, keep-awake counting down; and with the account switched off,
// the providers' footer on the data settings, which name the account's folder.
TEST(PageGallery, DashboardWindow)
{
    {
        PageHarness rich;
        for (const QSize size : {dashboardMinimumSize, dashboardDefaultSize}) {
            shootWindow(rich.store(), rich.environment(), "overview", size,
                        QStringLiteral("dashboard-%1x%2").arg(size.width()).arg(size.height()));
        }
    }
    {
        PageHarness setup;
        setup.store().changeState([](PersistedMonitorState& s) {
            const PersistedMonitorState fresh = PageHarness::emptyState();
            s.profile = fresh.profile;
            s.snapshots.clear();
            s.activityItems.clear();
            s.apiKeys.clear();
            s.creditsLastUpdatedAt.reset();
            s.activityLastUpdatedAt.reset();
            s.apiKeysLastUpdatedAt.reset();
            s.configuration.lastRefreshStatus = fresh.configuration.lastRefreshStatus;
        });
        AwakeEnvironment awake(QStringLiteral("29:59"));
        shootWindow(setup.store(), awake, "keys", dashboardMinimumSize, QStringLiteral("dashboard-setup"));
    }
    {
        // The data folder it names is the account's own.
        test::SampleHome home;
        PageHarness local(PageHarness::Fill::rich, home.statePath());
        local.store().changeState([](PersistedMonitorState& s) { s.configuration.openRouterEnabledOverride = false; });
        AwakeEnvironment untilStopped(std::nullopt);
        shootWindow(local.store(), untilStopped, "settings:data", dashboardMinimumSize,
                    QStringLiteral("dashboard-local"));
    }
}

}  // namespace
}  // namespace tallyglass
