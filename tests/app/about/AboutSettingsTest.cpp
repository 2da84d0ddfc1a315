/*
 * Checks the version texts and support links that AppMetadata derives, the action that routes to
 * the about section, and the About page built from a list of links. Most cases pass their inputs
 * in, so they hold whatever the build sets; a few compare with the build's own values instead. The
 * application version is state of the whole process in QCoreApplication, so the tests that set it
 * clear it again before they end. The page is read back through its child widgets, TextView for
 * texts and SupportLink for links.
 */
#include "app/about/AboutSettings.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "app/about/AppMetadata.hpp"
#include "app/support/AppFakes.hpp"
#include "store/BuildSettings.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {
namespace {

TEST(AppMetadata, VersionTexts)
{
    struct Case {
        std::optional<QString> shortVersion;
        std::optional<QString> build;
        QString shortText;
        QString summary;
        QString capsule;
    };
    // An empty string counts as absent, for the version and for the build. A build number is shown
    // only beside a real short version: with no version and build "45", the short text falls back
    // to "1.0.1", the summary is empty and the capsule reads "Version 1.0.1" without the 45.
    for (const auto& c : std::vector<Case>{
             {"2.3", "45", "2.3", "2.3 (45)", "Version 2.3 (45)"},
             {"2.3", std::nullopt, "2.3", "2.3", "Version 2.3"},
             {"2.3", "", "2.3", "2.3", "Version 2.3"},
             {std::nullopt, "45", "1.0.1", "", "Version 1.0.1"},
             {"", "45", "1.0.1", "", "Version 1.0.1"},
         }) {
        BundleInfo info;
        info.shortVersion = c.shortVersion;
        info.buildVersion = c.build;
        SCOPED_TRACE(c.capsule.toStdString());
        EXPECT_EQ(AppMetadata::shortVersion(info), c.shortText);
        EXPECT_EQ(AppMetadata::versionSummary(info), c.summary);
        EXPECT_EQ(AppMetadata::versionCapsuleText(info), c.capsule);
    }
}

TEST(AppMetadata, LinksAndTheirDetails)
{
    const SupportLinkItem mail{QStringLiteral("Email support"), QStringLiteral("help@example.org"),
                               QStringLiteral("envelope"), QUrl{QStringLiteral("mailto:help@example.org")}};
    // The website's detail is the host alone: the address ending in /tallyglass reads
    // "example.org", and the path stays in the URL.
    const SupportLinkItem site{QStringLiteral("Visit our website"), QStringLiteral("example.org"),
                               QStringLiteral("globe"), QUrl{QStringLiteral("https://example.org/tallyglass")}};
    struct Case {
        QString mailbox;
        QString website;
        std::vector<SupportLinkItem> links;
    };
    // An empty contact gives no item, and with both set the mail link comes first. Comparing whole
    // vectors checks that order too.
    for (const auto& c : std::vector<Case>{
             {{}, {}, {}},
             {QStringLiteral("help@example.org"), {}, {mail}},
             {{}, QStringLiteral("https://example.org/tallyglass"), {site}},
             {QStringLiteral("help@example.org"), QStringLiteral("https://example.org/tallyglass"), {mail, site}},
         }) {
        SCOPED_TRACE((c.mailbox + QLatin1Char('|') + c.website).toStdString());
        EXPECT_EQ(AppMetadata::supportLinks(c.mailbox, c.website), c.links);
    }
    // A mailto URL has no host to show, so the detail falls back to the maker's display name.
    EXPECT_EQ(AppMetadata::websiteDetail(QUrl{QStringLiteral("mailto:someone")}), AppMetadata::makerDisplayName());

    // The build's values, as its cache variables set them; unset ones give no link.
    EXPECT_EQ(AppMetadata::supportMailbox().toStdString(), build::supportMailbox());
    EXPECT_EQ(AppMetadata::supportEmailURL().isEmpty(), build::supportMailbox().empty());
    EXPECT_EQ(AppMetadata::websiteURL().isEmpty(), build::websiteURL().empty());
    // Each braced bool becomes 0 or 1, so the expected count is 0, 1 or 2 and fits whichever
    // contacts this build sets.
    EXPECT_EQ(AppMetadata::supportLinks().size(),
              std::size_t{!build::supportMailbox().empty()} + std::size_t{!build::websiteURL().empty()});
}

TEST(AppMetadata, TheRunningProgramStatesItsVersion)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1.4"));
    EXPECT_EQ(AppMetadata::shortVersion(), QStringLiteral("3.1.4"));
    // Clearing the version shows the fallback and also keeps "3.1.4" from leaking into tests that
    // run later in the process.
    QCoreApplication::setApplicationVersion({});
    EXPECT_EQ(AppMetadata::shortVersion(), QStringLiteral("1.0.1"));
}

TEST(AboutSettingsButton, OpensTheDashboardOnTheAboutPage)
{
    auto store = apptest::makeStore(std::make_shared<std::vector<std::string>>());
    struct Case {
        bool showsIcon;
        QString text;
    };
    for (const auto& [showsIcon, text] :
         std::vector<Case>{{false, QStringLiteral("About Tallyglass")}, {true, QStringLiteral("About & Support")}}) {
        int opened = 0;
        std::optional<std::string> routeWhenOpened;
        // The callback copies the route at the moment it runs. That proves the route is already in
        // the store when the dashboard opens; reading it after the trigger would also pass if it
        // were set too late.
        AboutSettingsButton button{*store, showsIcon, [&] {
                                       ++opened;
                                       routeWhenOpened = store->requestedDashboardSectionRawValue();
                                   }};
        // The ampersand shows as written and marks no mnemonic.
        EXPECT_EQ(button.iconText(), text);
        // A single ampersand in an action's text marks a mnemonic, so "About & Support" must hold
        // it doubled. The icon text is the form with such markers resolved.
        EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty());
        EXPECT_EQ(button.icon().isNull(), !showsIcon);
        // Both cases share one store, so the route is cleared first. Otherwise the second case
        // could pass on the value left by the first.
        store->setRequestedDashboardSectionRawValue(std::nullopt);
        button.trigger();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(routeWhenOpened, std::optional<std::string>{"settings:about"});
    }
}

// Gathers the text of every TextView below the root at any depth, hidden ones included. A match
// therefore proves that a text exists in the page, not that it can be seen.
std::vector<QString> textsIn(const QWidget& root)
{
    std::vector<QString> texts;
    for (const auto* view : root.findChildren<TextView*>()) {
        texts.push_back(view->text());
    }
    return texts;
}

TEST(AboutSettingsPage, ShowsTheProductAndTheSupportLinks)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    AboutSettingsPage page{AppMetadata::supportLinks(QStringLiteral("help@example.org"),
                                                     QStringLiteral("https://example.org/tallyglass"))};
    page.resize(720, 640);
    page.show();
    const auto texts = textsIn(page);
    for (const QString& expected :
         {QStringLiteral("Tallyglass"), QStringLiteral("Support"), QStringLiteral("Email support"),
          QStringLiteral("Visit our website"), QStringLiteral("help@example.org"), QStringLiteral("example.org"),
          QStringLiteral("Developed by ") + AppMetadata::makerDisplayName(), AppMetadata::makerNotice()}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected.toStdString();
    }
    const auto links = page.findChildren<SupportLink*>();
    // Asserted rather than expected, because the at() calls below need both entries. Their order
    // follows the list given to the page, mail before website.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links.at(0)->destination(), QUrl{QStringLiteral("mailto:help@example.org")});
    EXPECT_EQ(links.at(0)->toolTip(), QStringLiteral("help@example.org"));
    EXPECT_EQ(links.at(1)->destination(), QUrl{QStringLiteral("https://example.org/tallyglass")});

    // For a person to look at.
    const QString shots = qEnvironmentVariable("TALLYGLASS_SCREENSHOTS");
    // An unset variable reads as an empty string, so an ordinary run writes no picture. The result
    // of save is ignored, so a missing folder does not fail the test.
    if (!shots.isEmpty()) {
        page.grab().save(QDir{shots}.filePath(QStringLiteral("about-page.png")));
    }
    QCoreApplication::setApplicationVersion({});
}

// A contact the build does not set has no row; without any, no support card.
TEST(AboutSettingsPage, LeavesOutContactsThatAreNotSet)
{
    AboutSettingsPage websiteOnly{AppMetadata::supportLinks({}, QStringLiteral("https://example.org/"))};
    const auto links = websiteOnly.findChildren<SupportLink*>();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.at(0)->accessibleName(), "Visit our website");
    auto texts = textsIn(websiteOnly);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), QStringLiteral("Email support")), 0);

    // The list is passed explicitly empty, so the result does not depend on the build's contacts.
    // The "Support" heading goes away with the last link, while the maker's notice stays.
    AboutSettingsPage none{std::vector<SupportLinkItem>{}};
    EXPECT_TRUE(none.findChildren<SupportLink*>().isEmpty());
    texts = textsIn(none);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), QStringLiteral("Support")), 0);
    EXPECT_NE(std::find(texts.begin(), texts.end(), AppMetadata::makerNotice()), texts.end());
}

}  // namespace
}  // namespace tallyglass
