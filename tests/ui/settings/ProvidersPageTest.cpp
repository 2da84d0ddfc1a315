#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include "core/services/DeepSeekFetching.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/KeySections.hpp"
#include "ui/settings/ProvidersPage.hpp"
#include "ui/settings/ProvidersPageModel.hpp"
#include "ui/settings/SettingsTestSupport.hpp"

namespace tallyglass {
namespace {

using Kind = LLMProviderKind;

// Sets the detected flag, so the given sources become the pill's text, joined by a middle dot in
// the order passed.
ProviderDetectionResult found(Kind kind, std::vector<std::string> sources)
{
    return ProviderDetectionResult{kind, true, std::move(sources), false};
}

TEST(ProvidersPageModel, PillsFollowKeysAndDetection)
{
    // A stored key's pill says the key is there, and its mark says that too:
    // a key, in no colour that would call the account well.
    const ProviderPill storedKey{"Keyring API Key", SystemColors::secondaryLabel, "key.fill"};
    const ProviderPill notDetected{"Not detected", SystemColors::secondaryLabel, std::nullopt};
    // The second row lists a source, CLI, with a false flag and still expects "Not detected": the
    // flag decides, not a filled list. The Claude and Gemini rows pass a DeepSeek key to show that
    // it leaves other kinds alone.
    const struct {
        Kind kind;
        std::optional<ProviderDetectionResult> detection;
        bool deepSeekKey;
        ProviderPill pill;
    } cases[] = {
        {Kind::codex, std::nullopt, false, notDetected},
        {Kind::codex, ProviderDetectionResult{Kind::codex, false, {"CLI"}, false}, false, notDetected},
        {Kind::codex,
         found(Kind::codex, {"Desktop App", "CLI"}),
         false,
         {QString::fromUtf8("Desktop App \u00B7 CLI"), Brand::positive, std::nullopt}},
        {Kind::claude, found(Kind::claude, {"~/.claude"}), true, {"~/.claude", Brand::positive, std::nullopt}},
        // The DeepSeek key wins over detection, and only for DeepSeek.
        {Kind::deepseek, std::nullopt, true, storedKey},
        {Kind::deepseek, found(Kind::deepseek, {"CLI"}), true, storedKey},
        {Kind::deepseek, std::nullopt, false, notDetected},
        {Kind::gemini, std::nullopt, true, notDetected},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(providerPill(c.kind, c.detection, c.deepSeekKey), c.pill) << c.pill.text.toStdString();
    }
    // OpenRouter has no detection to fall back on, so the key flag alone picks between its two
    // pills.
    EXPECT_EQ(openRouterPill(true), storedKey);
    EXPECT_EQ(openRouterPill(false), (ProviderPill{"API key optional", SystemColors::secondaryLabel, std::nullopt}));
    EXPECT_EQ(providerSwitchLabel(Kind::gemini), "Enable Gemini / Antigravity");
}

// On this page the DeepSeek row points to the key section under it; the
// other rows, and DeepSeek with a key, say where their data comes from.
TEST(ProvidersPageModel, RowDescriptionsSayWhatToDoHere)
{
    // The Claude row passes true for the key flag and keeps its own text; only the DeepSeek text
    // depends on that flag.
    const struct {
        Kind kind;
        bool deepSeekKey;
        const char* description;
    } cases[] = {
        {Kind::deepseek, false,
         "Paste a DeepSeek API key under DeepSeek API below to monitor live prepaid & granted balance."},
        {Kind::deepseek, true, "Reads live prepaid & granted balance from the DeepSeek API."},
        {Kind::codex, false, "Reads local ~/.codex/sessions JSONL rate-limit & token logs."},
        {Kind::claude, true, "Reads local ~/.claude/projects JSONL token logs and optional rate-limits."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(providerRowDescription(c.kind, c.deepSeekKey), QString::fromUtf8(c.description));
        // The reader is already in the settings, so no description here may send them there.
        EXPECT_FALSE(providerRowDescription(c.kind, c.deepSeekKey).contains("Settings")) << c.description;
    }
}

class ProvidersPageTest : public ::testing::Test, public test::SettingsFixture {
protected:
    // The store has to exist before the tab opens, because the page reads it while being built.
    // Anything the first refresh or scan should find must be set before this call.
    ProvidersPage* openProviders(PersistedMonitorState state = {})
    {
        makeStore(std::move(state));
        open(SettingsTab::providers);
        return content<ProvidersPage>();
    }
};

TEST_F(ProvidersPageTest, RowsAndSectionsInOrder)
{
    ProvidersPage* page = openProviders();
    ASSERT_NE(page, nullptr);
    std::vector<QString> headers;
    // The page hands out its sections as plain widgets. The unchecked cast relies on each of them
    // being a SettingsSection.
    for (QWidget* section : page->sections()) {
        headers.push_back(static_cast<SettingsSection*>(section)->headerView()->text());
    }
    // The key sections join from their own files; the gateway stays last.
    ASSERT_GE(headers.size(), 3U);
    EXPECT_EQ(headers.front(), "Desktop App & CLI Discovery");
    EXPECT_EQ(headers[1], "Active Providers");
    EXPECT_EQ(headers.back(), "Lanternix");
    // The gateway section only informs. findChildren searches all levels, so even a button nested
    // inside its single row would fail this.
    EXPECT_EQ(page->gatewaySection()->rows().size(), 1U);
    EXPECT_TRUE(page->gatewaySection()->findChildren<QAbstractButton*>().isEmpty());

    auto* active = static_cast<SettingsSection*>(page->sections()[1]);
    ASSERT_EQ(active->rows().size(), 5U);
    EXPECT_EQ(page->openRouterRow()->nameView()->text(), "OpenRouter");
    EXPECT_EQ(page->openRouterRow()->toggle()->accessibleName(), "Enable OpenRouter");
    EXPECT_EQ(page->providerRow(Kind::claude)->nameView()->text(), "Claude");
    EXPECT_EQ(page->providerRow(Kind::claude)->descriptionView()->text(),
              "Reads local ~/.claude/projects JSONL token logs and optional rate-limits.");
    EXPECT_EQ(page->providerRow(Kind::deepseek)->toggle()->accessibleName(), "Enable DeepSeek");
    EXPECT_EQ(active->footerView()->text(),
              "Active providers appear in the tray panel and Dashboard. Local log scanning never stores or shows "
              "prompts or conversation text.");
}

// The DeepSeek row asks for a key only while none is stored, pointing to the
// section below rather than to this page; with one it says where its data
// comes from, as the DeepSeek page does.
TEST_F(ProvidersPageTest, DeepSeekRowAsksForAKeyOnlyWithoutOne)
{
    const std::string askForKey =
        "Paste a DeepSeek API key under DeepSeek API below to monitor live prepaid & granted balance.";
    const std::string fromApi = "Reads live prepaid & granted balance from the DeepSeek API.";
    ProvidersPage* page = openProviders();
    // The same view is read after both store changes, so the row has to change its text in place;
    // replacing the view would leave this pointer dangling.
    TextView* description = page->providerRow(Kind::deepseek)->descriptionView();
    EXPECT_EQ(description->text().toStdString(), askForKey);

    // The flag follows the keyring: set by a validation, cleared by a removal.
    store().changeState([](PersistedMonitorState& s) { s.configuration.hasStoredDeepSeekKeyOverride = true; });
    EXPECT_EQ(description->text().toStdString(), fromApi);
    // A DeepSeek key must not alter the text of another provider's row.
    EXPECT_EQ(page->providerRow(Kind::codex)->descriptionView()->text(),
              "Reads local ~/.codex/sessions JSONL rate-limit & token logs.");
    store().changeState([](PersistedMonitorState& s) { s.configuration.hasStoredDeepSeekKeyOverride = false; });
    EXPECT_EQ(description->text().toStdString(), askForKey);
}

TEST_F(ProvidersPageTest, AtTheSmallestSizeALongPillGivesWayToTheSwitch)
{
    // Six sources make a pill far wider than the row can give it, which forces the shortening
    // checked below.
    scanner->detection[Kind::codex] =
        found(Kind::codex, {"Desktop App", "CLI", "~/.codex/sessions", "~/.codex/log", "VS Code extension", "PATH"});
    makeStore();
    // The scan is finished before the window exists, so the page is laid out with the long pill
    // from the start.
    test::actions::await(store().scanInstalledProvidersAndRefresh());
    // Declaration order matters: locals are destroyed in reverse, so the window goes before the
    // settings it points to, and those write their file before the directory is removed. The
    // user's own settings stay untouched.
    QTemporaryDir dir;
    QSettings storage(dir.filePath(QStringLiteral("dashboard.ini")), QSettings::IniFormat);
    DashboardWindow dashboard(store(), environment, &storage);
    dashboard.setPageFactory(DashboardSection::Kind::settings,
                             settingsDashboardPages([](QWidget* parent) -> QWidget* { return new QLabel(parent); }));
    dashboard.navigator().select(DashboardSection::settings(SettingsTab::providers));
    dashboard.resize(dashboardMinimumSize);
    dashboard.show();
    QApplication::processEvents();
    auto* settings = qobject_cast<SettingsView*>(dashboard.detail());
    ASSERT_NE(settings, nullptr);
    auto* page = qobject_cast<ProvidersPage*>(settings->content());
    ASSERT_NE(page, nullptr);
    // Layout requests are posted events, and handling one can post another. Geometry is read only
    // after this second pass.
    QApplication::processEvents();

    // The rectangles are all mapped to the dashboard's coordinates, as positions relative to
    // different parents can't be compared. The viewport is the part of the page that can be seen
    // without scrolling.
    const QRect visible(page->viewport()->mapTo(&dashboard, QPoint(0, 0)), page->viewport()->size());
    // OpenRouter's short pill serves as the control beside the overlong Codex one; both rows must
    // keep the switch whole and the name uncut.
    for (ProviderToggleRow* row : {page->openRouterRow(), page->providerRow(Kind::codex)}) {
        const QRect toggle(row->toggle()->mapTo(&dashboard, QPoint(0, 0)), row->toggle()->size());
        const QRect pill(row->pill()->mapTo(&dashboard, QPoint(0, 0)), row->pill()->size());
        EXPECT_TRUE(visible.contains(toggle)) << row->nameView()->text().toStdString();
        EXPECT_EQ(row->toggle()->size(), row->toggle()->sizeHint());
        // QRect::right() is the last pixel inside, left + width - 1. A pill at 100 with width 50
        // ends at 149, so a switch at 150 passes and one at 149 overlaps and fails.
        EXPECT_LT(pill.right(), toggle.left()) << row->nameView()->text().toStdString();
        EXPECT_GE(row->nameView()->width(), row->nameView()->sizeHint().width());
    }
    const StatusPill* codex = page->providerRow(Kind::codex)->pill();
    // Proves that the pill really was squeezed; with enough room the checks on the shortened text
    // would say nothing.
    EXPECT_LT(codex->width(), codex->sizeHint().width());
    // Whole sources as far as there is room, then how many more: no path is
    // cut inside a name; the tooltip lists them all.
    const QStringList sources = codex->text().split(QStringLiteral(" \u00B7 "));
    // If two of the six sources fit, the shown text splits into "Desktop App", "CLI" and "+4".
    // Taking off the last part leaves two names, and 6 - 2 gives the 4. The names left must be the
    // first ones, in order.
    QStringList shown = codex->shownText().split(QStringLiteral(" \u00B7 "));
    ASSERT_GE(shown.size(), 2) << codex->shownText().toStdString();
    const QString count = shown.takeLast();
    EXPECT_EQ(count, QStringLiteral("+%1").arg(sources.size() - shown.size())) << codex->shownText().toStdString();
    EXPECT_EQ(shown, sources.first(shown.size())) << codex->shownText().toStdString();
    EXPECT_EQ(codex->toolTip(), sources.join(u'\n'));
    // A pill that fits shows its full text, with no count added.
    EXPECT_EQ(page->openRouterRow()->pill()->shownText(), page->openRouterRow()->pill()->text());
}

TEST_F(ProvidersPageTest, SwitchesWriteTheStoreAndShowItsValue)
{
    PersistedMonitorState state;
    // Auto-activation starts off like the other switches in the table, because the loop expects
    // each first click to switch on.
    state.configuration.autoDetectProvidersOverride = false;
    ProvidersPage* page = openProviders(state);
    const struct {
        const char* name;
        ToggleSwitch* toggle;
        // Called anew after each click, so it reads the store's present value and not one captured
        // when the table was built.
        std::function<bool()> storeValue;
    } cases[] = {
        {"openrouter", page->openRouterRow()->toggle(),
         [&] { return store().state().configuration.openRouterEnabledOverride == true; }},
        {"codex", page->providerRow(Kind::codex)->toggle(), [&] { return store().isProviderEnabled(Kind::codex); }},
        {"deepseek", page->providerRow(Kind::deepseek)->toggle(),
         [&] { return store().isProviderEnabled(Kind::deepseek); }},
        {"auto-activate", page->autoDetectRow()->toggle(),
         [&] { return store().state().configuration.autoDetectProviders(); }},
    };
    for (const auto& c : cases) {
        for (const bool on : {true, false}) {
            // Without this the file from an earlier save would still be there and the existence
            // check would pass for a click that saved nothing. No events run after the click, so
            // the save has to happen within it.
            QFile::remove(statePath());
            c.toggle->click();
            EXPECT_EQ(c.storeValue(), on) << c.name;
            EXPECT_EQ(c.toggle->isChecked(), on) << c.name;
            EXPECT_TRUE(QFile::exists(statePath())) << c.name << ": not saved";
        }
    }
    // And back from the store.
    store().setProviderEnabled(Kind::gemini, true);
    // The page must follow within the store call itself, as no events are handled in between.
    EXPECT_TRUE(page->providerRow(Kind::gemini)->toggle()->isChecked());
    store().setOpenRouterEnabled(true);
    EXPECT_TRUE(page->openRouterRow()->toggle()->isChecked());
}

TEST_F(ProvidersPageTest, OpenRouterSwitchStartsARefreshOnlyWithAKey)
{
    ProvidersPage* page = openProviders();
    page->openRouterRow()->toggle()->click();
    EXPECT_EQ(store().refreshes, 0);
    // Switches off again so that the last click is once more a switch-on. The final count of 1
    // covers this click, the arrival of the key and the last click together.
    page->openRouterRow()->toggle()->click();
    store().changeState([](PersistedMonitorState& s) { s.profile.hasStoredKey = true; });
    EXPECT_EQ(page->openRouterRow()->pill()->text(), "Keyring API Key");
    page->openRouterRow()->toggle()->click();
    EXPECT_EQ(store().refreshes, 1);
}

// The marks tell what their texts tell, of the keys as the store finds them:
// a management key taken from the keyring behind the program's back leaves
// "No key connected" without the check, and a DeepSeek key the account refuses
// reads as a stored key, never in the colour of an account that is well.
TEST_F(ProvidersPageTest, MarksFollowTheKeysTheKeyringHolds)
{
    PersistedMonitorState state;
    // The profile claims a key, but no OpenRouter key is put in the keyring. That mismatch is what
    // the refresh has to discover.
    state.profile.hasStoredKey = true;
    state.profile.isManagementKey = true;
    state.configuration.openRouterEnabledOverride = true;
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"deepseek"};
    keys->items["deepseek"] = "sk-deep-refused";
    // The DeepSeek key is present and only its balance request fails, so a stored key and a failed
    // account occur together.
    deepSeek->balanceError = std::make_exception_ptr(DeepSeekAPIError::unauthorized());
    ProvidersPage* page = openProviders(state);
    test::actions::await(store().refreshProviders());
    QApplication::processEvents();
    // These assertions pin down the mixed state first: no stored key, a management flag still set
    // and one failed snapshot. Otherwise the marks below could be right for another reason.
    ASSERT_FALSE(store().state().profile.hasStoredKey) << "the store's check found no OpenRouter key";
    ASSERT_TRUE(store().state().profile.isManagementKey) << "the profile outlives the key";
    const auto& snapshots = store().state().providerSnapshots;
    ASSERT_EQ(snapshots.size(), 1U);
    ASSERT_EQ(snapshots.front().status, ProviderStatus::error);

    auto* keySection = page->findChild<KeySection*>(QStringLiteral("openRouterKeySection"));
    ASSERT_NE(keySection, nullptr);
    const StatusPill* access = keySection->accessPill();
    EXPECT_EQ(access->text(), "No key connected");
    EXPECT_EQ(access->color(), SystemColors::secondaryLabel);
    EXPECT_EQ(access->systemImage(), "info.circle.fill");
    EXPECT_EQ(page->openRouterRow()->pill()->text(), "API key optional");

    const StatusPill* deepSeekPill = page->providerRow(Kind::deepseek)->pill();
    EXPECT_EQ(deepSeekPill->text(), "Keyring API Key");
    EXPECT_EQ(deepSeekPill->systemImage(), "key.fill");
    EXPECT_NE(deepSeekPill->color(), Brand::positive);
}

TEST_F(ProvidersPageTest, AutoActivateSavesAndScansOnlyWhenSwitchedOn)
{
    scanner->detection[Kind::codex] = found(Kind::codex, {"CLI"});
    scanner->detection[Kind::claude] = found(Kind::claude, {"~/.claude"});
    PersistedMonitorState state;
    state.configuration.autoDetectProvidersOverride = true;
    // Claude was switched off by hand.
    state.configuration.disabledProviderRawValuesOverride = std::vector<std::string>{"claude"};
    ProvidersPage* page = openProviders(state);
    ToggleSwitch* autoDetect = page->autoDetectRow()->toggle();
    ASSERT_TRUE(autoDetect->isChecked());

    autoDetect->click();
    EXPECT_EQ(store().state().configuration.autoDetectProvidersOverride, false);
    // Gives a scan wrongly started by switching off the chance to run; without it the list could
    // be empty merely because nothing had run yet.
    QApplication::processEvents();
    EXPECT_TRUE(store().detectedProviders().empty());
    EXPECT_EQ(page->providerRow(Kind::codex)->pill()->text(), "Not detected");

    autoDetect->click();
    EXPECT_EQ(store().state().configuration.autoDetectProvidersOverride, true);
    // The click returns before the scan has finished, so the test handles events until results
    // arrive, for at most five seconds.
    ASSERT_TRUE(test::spinUntil([&] { return !store().detectedProviders().empty(); }, 5000));
    EXPECT_EQ(page->providerRow(Kind::codex)->pill()->text(), "CLI");
    EXPECT_TRUE(page->providerRow(Kind::codex)->toggle()->isChecked());
    // Kept off by hand.
    EXPECT_FALSE(page->providerRow(Kind::claude)->toggle()->isChecked());
    // Detection and activation are separate: the pill names the source found although the switch
    // stays off.
    EXPECT_EQ(page->providerRow(Kind::claude)->pill()->text(), "~/.claude");
}

TEST_F(ProvidersPageTest, ScanNowReadsScanningWhileTheProvidersRefresh)
{
    PersistedMonitorState state;
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex"};
    ProvidersPage* page = openProviders(state);
    SettingsButton* scan = page->scanButton();
    EXPECT_EQ(scan->shownText(), "Scan Now");
    EXPECT_TRUE(scan->isEnabled());

    // The gate must be in place before the click, or the scan could run past it and the busy state
    // would be missed.
    auto gate = gates->add("scan");
    scan->click();
    // Waits until the scan is held at the gate, which makes the busy checks certain instead of a
    // matter of timing.
    gate->waitEntered();
    EXPECT_TRUE(store().isRefreshingProviders());
    EXPECT_EQ(scan->shownText(), QString::fromUtf8("Scanning\u2026"));
    EXPECT_FALSE(scan->isEnabled());
    ASSERT_NE(scan->busyLabel(), nullptr);
    // isVisibleTo asks whether the label would show if the button did, so the answer doesn't
    // depend on the window being on screen.
    EXPECT_TRUE(scan->busyLabel()->isVisibleTo(scan));

    gate->release();
    ASSERT_TRUE(test::spinUntil([&] { return !store().isRefreshingProviders(); }, 5000));
    EXPECT_EQ(scan->shownText(), "Scan Now");
    EXPECT_TRUE(scan->isEnabled());
}

TEST_F(ProvidersPageTest, SetupAssistantAsksTheStoreForTheSheet)
{
    ProvidersPage* page = openProviders();
    page->setupAssistantButton()->click();
    EXPECT_TRUE(store().isSetupSheetPresented());
}

TEST_F(ProvidersPageTest, MenuBarSectionFollowsTheOpenRouterSwitch)
{
    // The default state has OpenRouter off, so the tray section starts hidden.
    makeStore();
    ProvidersPageSections sections;
    // Plain titled sections replace the real ones, which fixes the full list of headers and lets
    // their order be compared exactly.
    sections.openRouterKey = [](const SettingsPageContext&, QWidget* parent) {
        return new SettingsSection(QStringLiteral("OpenRouter API Key"), parent);
    };
    sections.openRouterMenuBar = [](const SettingsPageContext&, QWidget* parent) {
        return new SettingsSection(QStringLiteral("OpenRouter in the Tray"), parent);
    };
    sections.deepSeekKey = [](const SettingsPageContext&, QWidget* parent) {
        return new SettingsSection(QStringLiteral("DeepSeek API"), parent);
    };
    ProvidersPage page(SettingsPageContext{store(), environment, SettingsTab::providers}, sections);
    page.resize(900, 800);
    // isVisible is false for any child of a hidden page, so without this the hidden checks would
    // prove nothing and the visible one would fail.
    page.show();
    std::vector<QString> headers;
    for (QWidget* section : page.sections()) {
        headers.push_back(static_cast<SettingsSection*>(section)->headerView()->text());
    }
    EXPECT_EQ(headers, (std::vector<QString>{"Desktop App & CLI Discovery", "Active Providers", "OpenRouter API Key",
                                             "OpenRouter in the Tray", "DeepSeek API", "Lanternix"}));
    ASSERT_NE(page.menuBarSection(), nullptr);
    EXPECT_FALSE(page.menuBarSection()->isVisible());
    page.openRouterRow()->toggle()->click();
    EXPECT_TRUE(page.menuBarSection()->isVisible());
    page.openRouterRow()->toggle()->click();
    EXPECT_FALSE(page.menuBarSection()->isVisible());
}

}  // namespace
}  // namespace tallyglass

namespace tallyglass {
namespace {

// Needs no helper for one page, as its test walks through all the tabs.
class ProvidersPageLayoutTest : public ::testing::Test, public test::SettingsFixture {};

TEST_F(ProvidersPageLayoutTest, WrappedTextsGetEveryLineAtTheNarrowestWindow)
{
    makeStore();
    for (const SettingsTab tab : allSettingsTabs) {
        // A failure prints only the text that was cut; the trace adds which tab it was on.
        SCOPED_TRACE(static_cast<int>(tab));
        // The settings column of the dashboard's smallest window.
        open(tab, {640, 620});
        QApplication::processEvents();
        for (TextView* text : view->findChildren<TextView*>()) {
            // Hidden texts may never have been laid out, and a text whose height doesn't depend on
            // its width has no wrapped lines to lose.
            if (text->isVisible() && text->hasHeightForWidth()) {
                // A text that needs 54 pixels at its present width fails if it gets 36, since its
                // last line would be cut. Extra height is allowed.
                EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace tallyglass
