/*
 * Exercises how the app looks for updates: through an updater controller when the bundle
 * information names both a feed and a key, and through the store's release check otherwise. A fake
 * updater counts the calls that reach it, and scripted or loopback-served releases stand in for
 * the real feed. Release data passes through the store's check to a result, then through
 * `fallbackAlert` to the texts, buttons and link targets that are compared. Several tests are
 * tables whose loop builds the expected outcome of a row or combination. Objects are declared in
 * the order they depend on each other, because buttons, stores and factories hold references or
 * captured pointers.
 */
#include "app/updates/AppUpdates.hpp"

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include "app/about/AppMetadata.hpp"
#include "app/updates/AppUpdateButton.hpp"
#include "app/support/AppFakes.hpp"
#include "core/model/Json.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "core/services/GitHubReleaseChecker.hpp"
#include "core/services/UpdateCheckerError.hpp"
#include "support/AwaitTask.hpp"
#include "support/LoopbackServer.hpp"

namespace tallyglass {
namespace {

// Counts calls instead of acting on them. The two automatic settings answer differently on
// purpose: with one true and the other false, a caller that mixed them up would fail the
// expectations on `checksAutomatically` and `installsAutomatically`.
class FakeUpdater final : public UpdaterController {
public:
    // Write to this directly only before anyone listens; later changes go through `setCanCheck`,
    // which also emits the signal.
    bool canCheckNow = true;
    int starts = 0;
    int checks = 0;

    [[nodiscard]] bool canCheckForUpdates() const override { return canCheckNow; }
    [[nodiscard]] bool automaticallyChecksForUpdates() const override { return true; }
    [[nodiscard]] bool automaticallyDownloadsUpdates() const override { return false; }
    void startUpdater() override { ++starts; }
    void checkForUpdates() override { ++checks; }
    // Stores the value before emitting, so a slot that calls `canCheckForUpdates()` again reads
    // the new answer. The signal is emitted even when the value did not change.
    void setCanCheck(bool value)
    {
        canCheckNow = value;
        emit canCheckForUpdatesChanged(value);
    }
};

// Both lambdas in `make()` capture `this`, so the fixture must outlive the `AppUpdates` it makes
// and must not be copied or moved meanwhile. Fill in `info` before calling `make()`; it is handed
// over by value each time the second lambda runs.
struct UpdatesFixture {
    BundleInfo info;
    int factoryCalls = 0;
    // Does not own the fake. It is null until the factory has run, and dangles once the owner of
    // the returned pointer is gone.
    FakeUpdater* updater = nullptr;

    [[nodiscard]] std::unique_ptr<AppUpdates> make()
    {
        return std::make_unique<AppUpdates>(
            [this](const BundleInfo&) -> std::unique_ptr<UpdaterController> {
                ++factoryCalls;
                auto made = std::make_unique<FakeUpdater>();
                // The raw pointer has to be taken here, before ownership leaves with the return
                // value.
                updater = made.get();
                return made;
            },
            [this] { return info; });
    }
};

// Walks through all four combinations of feed and key; just the last one, with both, may create a
// controller.
TEST(AppUpdates, StaysInertUnlessBothFrameworkEntriesAreThere)
{
    struct Case {
        std::optional<QString> feed;
        std::optional<QString> key;
        bool creates;
    };
    for (const auto& [feed, key, creates] :
         std::vector<Case>{{std::nullopt, std::nullopt, false},
                           {QStringLiteral("https://example.invalid/feed.xml"), std::nullopt, false},
                           {std::nullopt, QStringLiteral("key"), false},
                           {QStringLiteral("https://example.invalid/feed.xml"), QStringLiteral("key"), true}}) {
        // A new fixture for each case, so that the counters start at zero.
        UpdatesFixture fixture;
        fixture.info.updateFeedURL = feed;
        fixture.info.updatePublicKey = key;
        auto updates = fixture.make();
        updates->start();
        // The second call must change nothing: with both entries present the factory still ran
        // once and `starts` is still 1.
        updates->start();
        EXPECT_EQ(updates->controller() != nullptr, creates);
        EXPECT_EQ(fixture.factoryCalls, creates ? 1 : 0);
        EXPECT_EQ(updates->canCheck(), creates);
        EXPECT_EQ(updates->checksAutomatically(), creates);
        // False in all four cases for two reasons: three have no controller to ask, and in the
        // fourth the fake itself answers false.
        EXPECT_FALSE(updates->installsAutomatically());
        if (creates) {
            EXPECT_EQ(fixture.updater->starts, 1);
            // The answer has to follow the updater after the start, so a value remembered from
            // `start()` alone would fail here.
            fixture.updater->setCanCheck(false);
            EXPECT_FALSE(updates->canCheck());
        }
    }
}

// Uses the default constructor, so the factory and bundle information are the build's own.
// `start()` has to be harmless when no controller results.
TEST(AppUpdates, ThisDesktopBuildHasNoUpdaterAndUsesTheReleaseCheck)
{
    AppUpdates updates;
    updates.start();
    EXPECT_EQ(updates.controller(), nullptr);
    EXPECT_FALSE(updates.canCheck());
}

// Calls `fallbackAlert` directly, without a store or network. The links differ in scheme and
// presence, which together decide the text, the buttons and what each button opens.
TEST(AppUpdateButton, FallbackAlertForEachOutcome)
{
    using Button = FallbackAlert::Button;
    // The release notes text is given here but expected nowhere in the alert: the informative text
    // of this case is the running version alone.
    const UpdateAvailable withDownload{"2.0.0", "https://example.invalid/releases/2.0.0",
                                       "https://example.invalid/Tallyglass-2.0.0.tar.gz", "Notes"};
    const UpdateAvailable withoutDownload{"2.0.0", "https://example.invalid/releases/2.0.0", std::nullopt, std::nullopt};
    // Neither scheme is a web address. The expected alert equals the one for plain http links, so
    // the rule is to accept https and not to list schemes to refuse.
    const UpdateAvailable unsafeLinks{"2.0.0", "file:///etc/passwd", "javascript:alert(1)", std::nullopt};
    const UpdateAvailable plainDownload{"2.0.0", "https://example.invalid/releases/2.0.0",
                                        "http://example.invalid/Tallyglass-2.0.0-x86_64.AppImage", std::nullopt};
    const UpdateAvailable plainLinks{"2.0.0", "http://example.invalid/releases/2.0.0",
                                     "http://example.invalid/Tallyglass-2.0.0-x86_64.AppImage", std::nullopt};
    const UpdateAvailable plainPage{"2.0.0", "http://example.invalid/releases/2.0.0", std::nullopt, std::nullopt};
    const UpdateAvailable plainPageSecureDownload{"2.0.0", "http://example.invalid/releases/2.0.0",
                                                  "https://example.invalid/Tallyglass-2.0.0.tar.gz", std::nullopt};
    // Each alert for an available update begins with this sentence; the texts below append a
    // reason when a link is missing or refused.
    const QString running = QStringLiteral("You are currently running Tallyglass 0.1.");
    const QString noLinks = running + QStringLiteral("\n\nThis release\u2019s links are not secure (https) "
                                                     "addresses, so Tallyglass does not open them.");
    const QString noPage = running + QStringLiteral("\n\nThis release\u2019s page is not a secure (https) "
                                                    "address, so Tallyglass does not open it.");
    const QString pageForNoDownload =
        running + QStringLiteral("\n\nThis release has no download for Linux on x86_64, so \u201cDownload "
                                 "Update\u201d opens its page.");
    const QString pageForPlainDownload =
        running + QStringLiteral("\n\nThis release\u2019s download for Linux on x86_64 is not a secure (https) "
                                 "address, so \u201cDownload Update\u201d opens its page.");
    // The page is refused for its link; the release's files were refused
    // before, for being no download for this machine, whatever their links.
    const QString noDownloadNoPage =
        running + QStringLiteral("\n\nThis release has no download for Linux on x86_64, and its page is not a "
                                 "secure (https) address, so Tallyglass does not open it.");
    // An empty `result` means the check failed, and `error` then supplies the informative text, or
    // a general sentence if it is empty too. An empty target goes with a missing button.
    struct Case {
        const char* name;
        std::optional<UpdateCheckResult> result;
        std::optional<std::string> error;
        FallbackAlert::Style style;
        QString message;
        QString informative;
        std::vector<Button> buttons;
        // What "Download Update" opens, which is not always a file: with no download, or one on
        // plain http, it is the release page as long as that is https.
        std::optional<QUrl> download;
        std::optional<QUrl> notes;
    };
    // The up-to-date row reports 0.1.0 while the caller passes 0.1 as the running version. The
    // difference shows which source each text uses: the check's version when up to date, the
    // caller's when an update is available.
    const std::vector<Case> cases{
        {"failed with a message", std::nullopt, "The update server returned HTTP 503 while checking for updates.",
         FallbackAlert::Style::warning, "Update check unavailable",
         "The update server returned HTTP 503 while checking for updates.", {Button::ok}, std::nullopt, std::nullopt},
        {"failed without a message", std::nullopt, std::nullopt, FallbackAlert::Style::warning,
         "Update check unavailable", "Could not check for updates.", {Button::ok}, std::nullopt, std::nullopt},
        {"up to date: the version the check reported", UpdateCheckResult{UpToDate{"0.1.0"}}, std::nullopt,
         FallbackAlert::Style::informational, "Tallyglass is up to date", "You are running Tallyglass 0.1.0.",
         {Button::ok}, std::nullopt, std::nullopt},
        {"available: the running version", UpdateCheckResult{withDownload}, std::nullopt,
         FallbackAlert::Style::informational, "Tallyglass 2.0.0 is available", running,
         {Button::downloadUpdate, Button::viewReleaseNotes, Button::later},
         QUrl{"https://example.invalid/Tallyglass-2.0.0.tar.gz"}, QUrl{"https://example.invalid/releases/2.0.0"}},
        {"available without a download: the release page", UpdateCheckResult{withoutDownload}, std::nullopt,
         FallbackAlert::Style::informational, "Tallyglass 2.0.0 is available", pageForNoDownload,
         {Button::downloadUpdate, Button::viewReleaseNotes, Button::later},
         QUrl{"https://example.invalid/releases/2.0.0"}, QUrl{"https://example.invalid/releases/2.0.0"}},
        // What is fetched from here may be a program: never over plain http.
        {"a plain-http download: the release page", UpdateCheckResult{plainDownload}, std::nullopt,
         FallbackAlert::Style::informational, "Tallyglass 2.0.0 is available", pageForPlainDownload,
         {Button::downloadUpdate, Button::viewReleaseNotes, Button::later},
         QUrl{"https://example.invalid/releases/2.0.0"}, QUrl{"https://example.invalid/releases/2.0.0"}},
        // A link that is refused is not offered as a button that does
        // nothing: the alert says why it is not.
        {"links that are not web addresses are never opened", UpdateCheckResult{unsafeLinks}, std::nullopt,
         FallbackAlert::Style::informational, "Tallyglass 2.0.0 is available", noLinks, {Button::ok}, std::nullopt,
         std::nullopt},
        {"plain-http links are never opened", UpdateCheckResult{plainLinks}, std::nullopt,
         FallbackAlert::Style::informational, "Tallyglass 2.0.0 is available", noLinks, {Button::ok}, std::nullopt,
         std::nullopt},
        {"a plain-http release page without a download for this machine", UpdateCheckResult{plainPage},
         std::nullopt, FallbackAlert::Style::informational, "Tallyglass 2.0.0 is available", noDownloadNoPage,
         {Button::ok}, std::nullopt, std::nullopt},
        {"a plain-http release page beside a secure download", UpdateCheckResult{plainPageSecureDownload},
         std::nullopt, FallbackAlert::Style::informational, "Tallyglass 2.0.0 is available", noPage,
         {Button::downloadUpdate, Button::later}, QUrl{"https://example.invalid/Tallyglass-2.0.0.tar.gz"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The architecture is fixed instead of taken from the build, so the texts naming x86_64
        // hold on whatever machine runs the test.
        const FallbackAlert alert =
            fallbackAlert(c.result, c.error, QStringLiteral("0.1"), CpuArchitecture::x86_64);
        EXPECT_EQ(alert.style, c.style);
        EXPECT_EQ(alert.messageText, c.message);
        EXPECT_EQ(alert.informativeText, c.informative);
        EXPECT_EQ(alert.buttons, c.buttons);
        EXPECT_EQ(alert.downloadTarget, c.download);
        EXPECT_EQ(alert.releaseNotesTarget, c.notes);
    }
}

// What a release offers a machine, as the store's check against a real feed
// finds it and the alert tells it: every asset set on every architecture,
// with the release page on https and on plain http. The store's update link
// and the alert's "Download Update" lead to the same place.
TEST(AppUpdateButton, EveryAlertSaysWhenThereIsNoDownloadForThisMachine)
{
    using Button = FallbackAlert::Button;
    const std::string files = "https://example.invalid/files/";
    // Its link is https, yet no machine below is expected to get it: the kind of file is judged
    // before the link.
    const GitHubRelease::Asset diskImage{"Tallyglass-2.0.0.dmg", files + "Tallyglass-2.0.0.dmg"};
    const GitHubRelease::Asset armImage{"Tallyglass-2.0.0-aarch64.AppImage",
                                        files + "Tallyglass-2.0.0-aarch64.AppImage"};
    // Spells the architecture arm64 where the image says aarch64. When both are in a release, the
    // image is the expected choice.
    const GitHubRelease::Asset armPackage{"tallyglass_2.0.0_arm64.deb", files + "tallyglass_2.0.0_arm64.deb"};
    // The only x86_64 file in the set with builds for both, so amd64 has to be recognised as
    // x86_64 there or that machine would be told it has no download.
    const GitHubRelease::Asset intelPackage{"tallyglass_2.0.0_amd64.deb", files + "tallyglass_2.0.0_amd64.deb"};
    // Still counts as the download for x86_64 despite plain http. Finding a file and deciding
    // whether to open it are separate steps, and this asset tells them apart.
    const GitHubRelease::Asset plainIntelImage{"Tallyglass-2.0.0-x86_64.AppImage",
                                               "http://example.invalid/files/Tallyglass-2.0.0-x86_64.AppImage"};
    struct AssetSet {
        const char* name;
        std::vector<GitHubRelease::Asset> assets;
        // The download each machine gets; none for one of another kind.
        std::optional<std::string> intel;
        std::optional<std::string> arm;
    };
    const AssetSet assetSets[] = {
        {"a macOS disk image only", {diskImage}, std::nullopt, std::nullopt},
        {"a disk image and builds for arm only", {diskImage, armImage, armPackage}, std::nullopt,
         armImage.browserDownloadURL},
        {"builds for both", {diskImage, intelPackage, armImage}, intelPackage.browserDownloadURL,
         armImage.browserDownloadURL},
        {"a plain-http build for x86_64 only", {plainIntelImage}, plainIntelImage.browserDownloadURL, std::nullopt},
    };
    // `platform` is the wording that replaces %1 in the expected text. The `other` architecture
    // matches no asset, so it stands for a machine without any download.
    struct Machine {
        CpuArchitecture architecture;
        QString platform;
    };
    const Machine machines[] = {{CpuArchitecture::x86_64, QStringLiteral("Linux on x86_64")},
                                {CpuArchitecture::aarch64, QStringLiteral("Linux on aarch64")},
                                {CpuArchitecture::other, QStringLiteral("this computer")}};

    // Describes what the release has for the machine, whereas `Opens` describes what the button
    // leads to. They differ when a plain download beside an https page makes the button open the
    // page.
    enum class Download { none, secure, plain };
    enum class Opens { file, page, nothing };
    struct Outcome {
        Download download;
        bool securePage;
        // Said after the running version; %1 is the machine.
        QString said;
        std::vector<Button> buttons;
        Opens downloadButton;
    };
    // Three kinds of download times two kinds of page give these six rows, each pair once, so the
    // lookup in the loop finds exactly one row. A new `Download` value needs two more rows.
    const Outcome outcomes[] = {
        {Download::none, true,
         QStringLiteral("\n\nThis release has no download for %1, so \u201cDownload Update\u201d opens its page."),
         {Button::downloadUpdate, Button::viewReleaseNotes, Button::later}, Opens::page},
        {Download::none, false,
         QStringLiteral("\n\nThis release has no download for %1, and its page is not a secure (https) address, so "
                        "Tallyglass does not open it."),
         {Button::ok}, Opens::nothing},
        {Download::secure, true, QString{}, {Button::downloadUpdate, Button::viewReleaseNotes, Button::later},
         Opens::file},
        {Download::secure, false,
         QStringLiteral(
             "\n\nThis release\u2019s page is not a secure (https) address, so Tallyglass does not open it."),
         {Button::downloadUpdate, Button::later}, Opens::file},
        {Download::plain, true,
         QStringLiteral("\n\nThis release\u2019s download for %1 is not a secure (https) address, so \u201cDownload "
                        "Update\u201d opens its page."),
         {Button::downloadUpdate, Button::viewReleaseNotes, Button::later}, Opens::page},
        {Download::plain, false,
         QStringLiteral("\n\nThis release\u2019s links are not secure (https) addresses, so Tallyglass does not open "
                        "them."),
         {Button::ok}, Opens::nothing},
    };

    // Declared before the store so that it is destroyed after it, and so that its origin is known
    // when the checker is built. Requests travel through the real curl transport.
    test::LoopbackServer feed;
    MonitorStoreServices services;
    services.keychain = std::make_shared<test::InMemoryKeyStorage>();
    services.releaseChecker =
        std::make_shared<GitHubReleaseChecker>(feed.origin() + "/latest.json", std::make_shared<CurlHttpTransport>());
    // One store serves all 24 combinations, so each check must also replace what the previous one
    // left. For a disk image on x86_64, the https page gives a link, and the next pass with an
    // http page must clear it.
    MonitorStore store{std::nullopt, PersistedMonitorState{}, std::move(services), false};
    for (const AssetSet& set : assetSets) {
        for (const Machine& machine : machines) {
            for (const bool securePage : {true, false}) {
                const std::string page =
                    std::string{securePage ? "https" : "http"} + "://example.invalid/releases/2.0.0";
                SCOPED_TRACE(std::string{set.name} + " on " + machine.platform.toStdString() + ", page " + page);
                GitHubRelease release;
                // The tag carries a leading v, but the alert and the status message are expected
                // to say 2.0.0 without it.
                release.tagName = "v2.0.0";
                release.htmlURL = page;
                release.assets = set.assets;
                // Must be set before the check below, which fetches this path. The release is
                // written as JSON here and read back by the checker, so both directions of the
                // conversion are covered.
                feed.reply("/latest.json", 200, Json(release).dump());

                // Passing the architecture lets one host play every machine. Version 1.4.0 is
                // older than 2.0.0, so each combination reports an available update.
                const auto result = test::await(store.checkForUpdates("1.4.0", machine.architecture));
                ASSERT_TRUE(result.has_value());
                // The status message is passed as the error although the check succeeded and the
                // message is not empty. A present result has to win, otherwise the alert would
                // report a failure.
                const FallbackAlert alert =
                    fallbackAlert(result, store.updateStatusMessage(), QStringLiteral("1.4.0"), machine.architecture);

                const std::optional<std::string> file = machine.architecture == CpuArchitecture::x86_64 ? set.intel
                                                        : machine.architecture == CpuArchitecture::aarch64
                                                            ? set.arm
                                                            : std::nullopt;
                // A missing file must be ruled out first, since the other branches dereference it.
                // The colon in the prefix matters little for https, but http links do not match it
                // and fall through to `plain`.
                const Download download = !file                         ? Download::none
                                          : file->starts_with("https:") ? Download::secure
                                                                        : Download::plain;
                const auto outcome = std::find_if(std::begin(outcomes), std::end(outcomes), [&](const Outcome& o) {
                    return o.download == download && o.securePage == securePage;
                });
                // Stops the test before the end iterator could be dereferenced below.
                ASSERT_NE(outcome, std::end(outcomes));
                // Turns the row into a concrete link. For example, the plain build on x86_64 with
                // an https page selects `plain` and `true`, whose row says `page`, so the expected
                // link is the page and not the file.
                const std::optional<std::string> opened = outcome->downloadButton == Opens::file   ? file
                                                          : outcome->downloadButton == Opens::page ? std::optional{page}
                                                                                                   : std::nullopt;
                EXPECT_EQ(alert.messageText, QStringLiteral("Tallyglass 2.0.0 is available"));
                // `replace` changes the string it is called on, so it works on a copy and leaves
                // the shared table intact for later machines. Rows without %1, or with an empty
                // text, pass through unchanged.
                EXPECT_EQ(alert.informativeText,
                          QStringLiteral("You are currently running Tallyglass 1.4.0.") +
                              QString{outcome->said}.replace(QStringLiteral("%1"), machine.platform));
                EXPECT_EQ(alert.buttons, outcome->buttons);
                EXPECT_EQ(alert.downloadTarget,
                          opened ? std::optional{QUrl{QString::fromStdString(*opened)}} : std::nullopt);
                // Depends on the page alone: the notes stay reachable on an https page whatever
                // became of the download.
                EXPECT_EQ(alert.releaseNotesTarget,
                          securePage ? std::optional{QUrl{QString::fromStdString(page)}} : std::nullopt);
                // The store's own link must agree with the alert's button, including being empty
                // when nothing may be opened.
                EXPECT_EQ(store.availableUpdateURL(), opened);
                EXPECT_EQ(store.updateStatusMessage(), "Tallyglass 2.0.0 is available.");
            }
        }
    }
}

// Answers with a fixed release, or fails as a server with status 503 would when it holds none. The
// stop token is ignored because nothing here waits.
class ScriptedReleases final : public ReleaseChecking {
public:
    explicit ScriptedReleases(std::optional<GitHubRelease> release) : m_release(std::move(release)) {}
    [[nodiscard]] GitHubRelease fetchLatestRelease(std::stop_token) const override
    {
        if (!m_release) {
            throw UpdateCheckerError::httpError(503);
        }
        // Returns a copy, so the same object can answer repeated checks.
        return *m_release;
    }

private:
    std::optional<GitHubRelease> m_release;
};

// Each call gives a separate store with no earlier check result. Passing an empty optional yields
// a store whose release check fails.
std::unique_ptr<MonitorStore> storeWithReleases(std::optional<GitHubRelease> release)
{
    MonitorStoreServices services;
    services.keychain = std::make_shared<test::InMemoryKeyStorage>();
    services.releaseChecker = std::make_shared<ScriptedReleases>(std::move(release));
    return std::make_unique<MonitorStore>(std::nullopt, PersistedMonitorState{}, std::move(services), false);
}

// Follows a press from the button through the store's check to the alert. `AppUpdates` is
// default-constructed and not started, so there is no updater to ask.
TEST(AppUpdateButton, WithoutAnUpdaterRunsTheReleaseCheckAndReportsIt)
{
    // The button is given no version, so the running version in its alert comes from this
    // process-wide setting. It is cleared at the end to keep it out of other tests.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0"));
    GitHubRelease release;
    release.tagName = "v1.5.0";
    release.htmlURL = "https://example.invalid/releases/v1.5.0";
    // One build for each of two architectures, so on either of them the first case expects no
    // sentence about a missing download.
    release.assets = {
        {"Tallyglass-1.5.0-x86_64.AppImage", "https://example.invalid/Tallyglass-1.5.0-x86_64.AppImage"},
        {"Tallyglass-1.5.0-aarch64.AppImage", "https://example.invalid/Tallyglass-1.5.0-aarch64.AppImage"}};
    // The alert tells why "Download Update" opens the page, or why nothing
    // opens: the only file is a macOS disk image, refused for its system
    // though its link is secure, and the page is https or http.
    GitHubRelease macOnlySecurePage = release;
    macOnlySecurePage.assets = {{"Tallyglass-1.5.0.dmg", "https://example.invalid/Tallyglass-1.5.0.dmg"}};
    GitHubRelease macOnly = macOnlySecurePage;
    macOnly.htmlURL = "http://example.invalid/releases/v1.5.0";
    // `press()` takes no architecture, so the expected text must follow the one this test was
    // built for.
    const QString thisMachine = buildArchitecture() == CpuArchitecture::aarch64  ? QStringLiteral("Linux on aarch64")
                                : buildArchitecture() == CpuArchitecture::x86_64 ? QStringLiteral("Linux on x86_64")
                                                                                 : QStringLiteral("this computer");
    struct Case {
        std::optional<GitHubRelease> release;
        QString message;
        QString informative;
    };
    for (const auto& c : std::vector<Case>{
             {release, "Tallyglass 1.5.0 is available", "You are currently running Tallyglass 1.4.0."},
             {macOnlySecurePage, "Tallyglass 1.5.0 is available",
              "You are currently running Tallyglass 1.4.0.\n\nThis release has no download for " + thisMachine +
                  ", so \u201cDownload Update\u201d opens its page."},
             {macOnly, "Tallyglass 1.5.0 is available",
              "You are currently running Tallyglass 1.4.0.\n\nThis release has no download for " + thisMachine +
                  ", and its page is not a secure (https) address, so Tallyglass does not open it."},
             {std::nullopt, "Update check unavailable",
              "The update server returned HTTP 503 while checking for updates."}}) {
        SCOPED_TRACE(c.message.toStdString());
        auto store = storeWithReleases(c.release);
        AppUpdates updates;
        AppUpdateButton button{updates, *store};
        // A second button on the same store shows that a check started by one disables both. It is
        // also the one given a symbol name, and so the one expected to have an icon.
        AppUpdateButton other{updates, *store, QStringLiteral("arrow.down.circle")};
        EXPECT_EQ(button.text(), QStringLiteral("Check for Updates\u2026"));
        EXPECT_TRUE(button.icon().isNull());
        EXPECT_FALSE(other.icon().isNull());
        std::vector<FallbackAlert> shown;
        std::vector<bool> enabledWhileChecking;
        // Collects the alerts in place of showing them, so the test can inspect them without
        // anyone to close a dialog.
        button.setPresenter([&](const FallbackAlert& alert) { shown.push_back(alert); });
        // Connected after both buttons exist: Qt runs directly connected slots in connection
        // order, so a button listening to the same signal has updated itself before this reads it.
        // Only the start of a check is recorded, which gives two entries for one press.
        QObject::connect(store.get(), &MonitorStore::isCheckingForUpdatesChanged, [&] {
            if (store->isCheckingForUpdates()) {
                enabledWhileChecking.push_back(button.isEnabled());
                enabledWhileChecking.push_back(other.isEnabled());
            }
        });
        ASSERT_TRUE(button.isEnabled());
        test::await(button.press());
        // Exactly one alert per press; the assertion also protects the `front()` calls below from
        // an empty vector.
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(shown.front().messageText, c.message);
        EXPECT_EQ(shown.front().informativeText, c.informative);
        EXPECT_EQ(enabledWhileChecking, (std::vector<bool>{false, false}));
        // The button has to come back after the check ends, in the failing case as well.
        EXPECT_TRUE(button.isEnabled());
    }
    QCoreApplication::setApplicationVersion({});
}

TEST(AppUpdateButton, WithAnUpdaterAsksItWhenItCanCheck)
{
    UpdatesFixture fixture;
    fixture.info.updateFeedURL = QStringLiteral("https://example.invalid/feed.xml");
    fixture.info.updatePublicKey = QStringLiteral("key");
    auto updates = fixture.make();
    auto store = storeWithReleases(std::nullopt);
    // Built before `start()`, so the button has to follow an updater that is started only
    // afterwards.
    AppUpdateButton button{*updates, *store};
    updates->start();
    ASSERT_NE(fixture.updater, nullptr);
    EXPECT_TRUE(button.isEnabled());
    test::await(button.press());
    EXPECT_EQ(fixture.updater->checks, 1);

    fixture.updater->setCanCheck(false);
    EXPECT_FALSE(button.isEnabled());
    // Calling `press()` directly bypasses the disabled state a user would meet, so the method
    // itself must refuse. The count stays at 1, and the store is not left running a release check
    // in its place.
    test::await(button.press());
    EXPECT_EQ(fixture.updater->checks, 1);
    EXPECT_FALSE(store->isCheckingForUpdates());
}

}  // namespace
}  // namespace tallyglass
