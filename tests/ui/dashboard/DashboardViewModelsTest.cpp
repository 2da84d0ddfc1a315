/*
 * Checks the plain models behind the dashboard's sidebar, account footer, toolbar, menus and page
 * frame. Each test fills an inputs struct or passes flags, calls one model function, and compares
 * the returned texts, colours and enabled states, so no widget is created. The inputs are
 * independent values and several tests change one field and call again to show what that field
 * governs. Small helpers reduce groups, rows and menu entries to lists of text, so that order and
 * presence are checked together.
 */
#include "ui/dashboard/DashboardViewModels.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using Kind = DashboardSection::Kind;
using State = MonitorConnectionState;
using std::chrono::seconds;

// Keeps the order of the groups, so one comparison covers both which groups exist and where they
// stand. A group without a heading shows up as an empty string.
std::vector<QString> headers(const std::vector<SidebarGroup>& groups)
{
    std::vector<QString> result;
    for (const auto& group : groups) {
        result.push_back(group.header);
    }
    return result;
}

std::vector<QString> titles(const SidebarGroup& group)
{
    std::vector<QString> result;
    for (const auto& row : group.rows) {
        result.push_back(row.title);
    }
    return result;
}

// Returns the first row with that title, or null if there is none. The pointer leads into the
// caller's groups and dies with them, so groups must not be a temporary and the row must be looked
// up again after groups is reassigned.
const SidebarRow* findRow(const std::vector<SidebarGroup>& groups, const QString& title)
{
    for (const auto& group : groups) {
        for (const auto& row : group.rows) {
            if (row.title == title) {
                return &row;
            }
        }
    }
    return nullptr;
}

// ---- Sidebar

TEST(SidebarModel, GroupsFollowTheOpenRouterSwitchAndActiveProviders)
{
    // The defaults stand for OpenRouter switched off and no active provider. Even then the
    // provider list and the gateway row remain.
    SidebarInputs inputs;
    auto groups = sidebarGroups(inputs);
    EXPECT_EQ(headers(groups), (std::vector<QString>{"", "Providers", "Settings"}));
    EXPECT_EQ(titles(groups[1]), (std::vector<QString>{"All Providers", "Lanternix"}));
    const SidebarRow* all = findRow(groups, "All Providers");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->badge, 0);
    // The data tab has no row of its own: General appears once and stands for both.
    EXPECT_EQ(titles(groups[2]), (std::vector<QString>{"General", "Providers", "Tracked Models", "Budgets & Alerts",
                                                       "Keep Awake", "About & Support"}));

    // Turning the switch on puts a whole group in front of Settings, which moves from index 2 to
    // 3. The active providers go between the two fixed rows of their group.
    inputs.openRouterEnabled = true;
    inputs.activeProviders = {LLMProviderKind::codex, LLMProviderKind::deepseek};
    groups = sidebarGroups(inputs);
    EXPECT_EQ(headers(groups), (std::vector<QString>{"", "Providers", "OpenRouter", "Settings"}));
    EXPECT_EQ(titles(groups[0]), (std::vector<QString>{"Overview"}));
    EXPECT_EQ(titles(groups[1]), (std::vector<QString>{"All Providers", "GPT/Codex", "DeepSeek", "Lanternix"}));
    EXPECT_EQ(titles(groups[2]), (std::vector<QString>{"Activity", "Models", "Price Watch", "API Keys"}));
    // The assignment to groups has replaced the rows that the earlier pointer led to, so the row
    // is fetched afresh.
    all = findRow(groups, "All Providers");
    ASSERT_NE(all, nullptr);
    // The badge on the list counts the two active providers, while the row of a single provider
    // carries none.
    EXPECT_EQ(all->badge, 2);
    const SidebarRow* deepseek = findRow(groups, "DeepSeek");
    ASSERT_NE(deepseek, nullptr);
    EXPECT_EQ(deepseek->section, DashboardSection::provider(LLMProviderKind::deepseek));
    EXPECT_EQ(deepseek->badge, 0);
}

TEST(SidebarModel, TheGatewayRowCanNeverBeSelected)
{
    const auto groups = sidebarGroups({});
    const SidebarRow* row = findRow(groups, "Lanternix");
    ASSERT_NE(row, nullptr);
    // Two things keep the row from being chosen: it is disabled, and it holds no section to go to.
    // The text badge takes the place of a count.
    EXPECT_FALSE(row->enabled);
    EXPECT_FALSE(row->section);
    EXPECT_EQ(row->textBadge, "Future Feature");
}

TEST(SidebarModel, BadgeCounts)
{
    const Instant now = test::at("2026-12-15T12:00:00Z");
    SidebarInputs inputs;
    inputs.now = now;
    inputs.activeProviders = {LLMProviderKind::claude};
    // Exactly seven days old counts; a second older does not.
    inputs.catalogChangeDates = {now - seconds{604800}, now - seconds{604801}, now, now + seconds{5}};
    // A count passed in from outside, which the keys badge is expected to show unchanged.
    inputs.keyHealthIssueCount = 4;
    EXPECT_EQ(sidebarBadgeCount(DashboardSection::plain(Kind::providers), inputs), 1);
    // Of the four dates, three count: the one exactly 604800 seconds old, the one at now, and the
    // one five seconds ahead. A change dated slightly in the future is thus not lost.
    EXPECT_EQ(sidebarBadgeCount(DashboardSection::plain(Kind::pricing), inputs), 3);
    EXPECT_EQ(sidebarBadgeCount(DashboardSection::plain(Kind::keys), inputs), 4);
    // Sections without a count of their own give 0, even with other counts present in the inputs.
    EXPECT_EQ(sidebarBadgeCount(DashboardSection::overview(), inputs), 0);
    EXPECT_EQ(sidebarBadgeCount(DashboardSection::provider(LLMProviderKind::claude), inputs), 0);
    EXPECT_EQ(sidebarBadgeCount(DashboardSection::settings(SettingsTab::models), inputs), 0);

    // The keys' badge agrees with a page that counts at least so many.
    inputs.keyHealthIssueCount = 45'000;
    inputs.keyHealthIssueCountIsLowerBound = true;
    const Locale english{"en_US"};
    for (const SidebarGroup& group : sidebarGroups(inputs)) {
        for (const SidebarRow& row : group.rows) {
            if (row.section == DashboardSection::plain(Kind::keys)) {
                EXPECT_EQ(sidebarBadgeText(row, english), QStringLiteral("45,000+"));
                EXPECT_EQ(sidebarBadgeSpokenText(row, english), QStringLiteral("at least 45,000"));
            } else if (row.section == DashboardSection::plain(Kind::pricing)) {
                EXPECT_EQ(sidebarBadgeText(row, english), QStringLiteral("3"));
            }
        }
    }
}

TEST(SidebarModel, HelpTextsAndHighlight)
{
    // The key is added in brackets only where the section has a shortcut; Budgets & Alerts has
    // none and shows its bare title.
    EXPECT_EQ(sidebarHelpText(DashboardSection::overview()), "Overview (Ctrl+1)");
    EXPECT_EQ(sidebarHelpText(DashboardSection::plain(Kind::keys)), "API Keys (Ctrl+6)");
    EXPECT_EQ(sidebarHelpText(DashboardSection::settings(SettingsTab::budgets)), "Budgets & Alerts");
    // The data page has no sidebar row, so General is lit while it is open. The other sections
    // tried here light themselves.
    EXPECT_EQ(sidebarHighlight(DashboardSection::settings(SettingsTab::data)),
              DashboardSection::settings(SettingsTab::general));
    EXPECT_EQ(sidebarHighlight(DashboardSection::settings(SettingsTab::about)),
              DashboardSection::settings(SettingsTab::about));
    EXPECT_EQ(sidebarHighlight(DashboardSection::provider(LLMProviderKind::gemini)),
              DashboardSection::provider(LLMProviderKind::gemini));
}

// ---- Account footer

UsageSnapshot snapshot(std::optional<double> credits, std::optional<double> usage, std::optional<double> limit = {},
                       std::optional<double> limitRemaining = {})
{
    // Empty and zero mean different things to the footer: an empty value is unknown and shows a
    // dash, whereas zero credits is a known balance. The arguments are therefore passed on as they
    // are.
    UsageSnapshot s;
    s.totalCredits = credits;
    s.accountTotalUsage = usage;
    s.keyLimit = limit;
    s.keyLimitRemaining = limitRemaining;
    return s;
}

// progress is the filled part of the ring, from 0 to 1. The reset flag comes last with a default
// so that the rows it does not concern can leave it out.
struct FooterCase {
    const char* name;
    std::optional<UsageSnapshot> snapshot;
    bool alerts;
    QString amount;
    QString caption;
    double progress;
    std::vector<AdaptiveColor> colors;
    bool keyLimitHasReset = false;
};

TEST(FooterModel, BalanceRingCaptionAndColours)
{
    // The three ring palettes, in rising urgency. Low applies below a share of 0.15, and an active
    // alert overrides the other two whatever the balance, even when there is no snapshot.
    const std::vector<AdaptiveColor> calm{Brand::instrument, Brand::violet};
    const std::vector<AdaptiveColor> low{Brand::amber, Brand::warning};
    const std::vector<AdaptiveColor> alert{Brand::rose, Brand::danger};
    // With credits 8 and usage 7, 1 is left: 1/8 is 0.125, written as 13% but drawn as 0.125, and
    // below 0.15 it is low. With 20 and 17 the share is exactly 0.15 and stays calm. An overspent
    // account shows the true $-2.00 while its ring stops at 0, and 15 left of 10 stops at 1.
    // Without usage, the key's remaining 4 is set against 10 credits, giving 0.4. Zero credits has
    // an amount but no share.
    const FooterCase cases[] = {
        {"no snapshot", std::nullopt, false, "—", "OpenRouter Balance", 0, calm},
        {"no snapshot, alert", std::nullopt, true, "—", "OpenRouter Balance", 0, alert},
        {"10 and 7", snapshot(10, 7), false, "$3.00", "30% of credits left", 0.3, calm},
        {"8 and 7 rounds half away", snapshot(8, 7), false, "$1.00", "13% of credits left", 0.125, low},
        {"20 and 17 is on the line", snapshot(20, 17), false, "$3.00", "15% of credits left", 0.15, calm},
        {"overspent", snapshot(10, 12), false, "$-2.00", "0% of credits left", 0, low},
        {"key limit only", snapshot(std::nullopt, std::nullopt, 20, 5), false, "$5.00", "25% of key limit left", 0.25,
         calm},
        {"limit without remaining", snapshot(std::nullopt, std::nullopt, 20), false, "—", "OpenRouter Balance", 0,
         calm},
        {"credits without usage use the key", snapshot(10, std::nullopt, std::nullopt, 4), false, "$4.00",
         "40% of credits left", 0.4, calm},
        {"zero credits", snapshot(0, 0), false, "$0.00", "OpenRouter Balance", 0, calm},
        {"more left than bought", snapshot(10, -5), false, "$15.00", "100% of credits left", 1, calm},
        {"alert wins", snapshot(10, 9.9), true, "$0.10", "1% of credits left", 0.01, alert},
        // Read before the limit restarted: what is left of it now is unknown.
        {"key limit restarted since", snapshot(std::nullopt, std::nullopt, 20, 1), false, "—", "OpenRouter Balance", 0,
         calm, true},
        {"credits without usage, key limit restarted", snapshot(10, std::nullopt, std::nullopt, 4), false, "—",
         "OpenRouter Balance", 0, calm, true},
        {"credits have no limit to restart", snapshot(10, 7), false, "$3.00", "30% of credits left", 0.3, calm, true},
    };
    for (const auto& c : cases) {
        FooterInputs inputs;
        inputs.openRouterEnabled = true;
        // The inputs hold a plain pointer, not a copy, so the snapshot must outlive the call. Here
        // it belongs to the table row; null stands for no snapshot yet.
        inputs.snapshot = c.snapshot ? &*c.snapshot : nullptr;
        inputs.keyLimitHasReset = c.keyLimitHasReset;
        inputs.hasActiveAlerts = c.alerts;
        const auto model = footerModel(inputs);
        // Having no snapshot does not hide the balance row: while OpenRouter is on, the row stays
        // and shows a dash.
        EXPECT_TRUE(model.showsBalance) << c.name;
        EXPECT_EQ(model.amountText, c.amount) << c.name;
        EXPECT_EQ(model.captionText, c.caption) << c.name;
        // The share is computed in floating point. 10 minus 9.9 is not exactly 0.1, so the 0.01
        // expected for that row needs a tolerance.
        EXPECT_NEAR(model.progress, c.progress, 1e-9) << c.name;
        EXPECT_EQ(model.ringColors, c.colors) << c.name;
    }
}

// The caption writes the share as the Overview's ring does, in the region's form.
TEST(FooterModel, CaptionWritesTheShareInTheRegionsForm)
{
    // The dollar sign stays in front in each of these locales, while the decimal mark changes. The
    // German percent sign follows a no-break space, written as an escape because it would look
    // like an ordinary space in the source. The English words of the caption are not translated.
    const struct {
        const char* locale;
        const char* amount;
        const char* credits;
        const char* keyLimit;
    } cases[] = {
        {"de_DE", "$3,00", "30\u00A0% of credits left", "25\u00A0% of key limit left"},
        {"fr_FR", "$3,00", "30% of credits left", "25% of key limit left"},
        {"en_GB", "$3.00", "30% of credits left", "25% of key limit left"},
        {"ja_JP", "$3.00", "30% of credits left", "25% of key limit left"},
    };
    // Named variables, because the inputs only point to a snapshot and both are used again for
    // each locale.
    const UsageSnapshot credits = snapshot(10, 7);
    const UsageSnapshot keyLimit = snapshot(std::nullopt, std::nullopt, 20, 5);
    for (const auto& c : cases) {
        const Locale locale{c.locale};
        FooterInputs inputs;
        inputs.openRouterEnabled = true;
        inputs.snapshot = &credits;
        const auto model = footerModel(inputs, locale);
        EXPECT_EQ(model.amountText, QString::fromUtf8(c.amount)) << c.locale;
        EXPECT_EQ(model.captionText, QString::fromUtf8(c.credits)) << c.locale;
        // The text for screen readers must contain the same caption, region's form included, so
        // that what is heard agrees with what is seen.
        EXPECT_TRUE(model.accessibleName.contains(QString::fromUtf8(c.credits))) << c.locale;
        inputs.snapshot = &keyLimit;
        EXPECT_EQ(footerModel(inputs, locale).captionText, QString::fromUtf8(c.keyLimit)) << c.locale;
    }
}

// The inputs carry a usable snapshot on purpose: with the switch off it must be ignored and the
// provider count shown in its place.
TEST(FooterModel, ProvidersRowWhenOpenRouterIsOff)
{
    FooterInputs inputs;
    inputs.activeProviderCount = 3;
    const auto s = snapshot(10, 7);
    inputs.snapshot = &s;
    const auto model = footerModel(inputs);
    EXPECT_FALSE(model.showsBalance);
    EXPECT_EQ(model.providersText, "3 active");
    EXPECT_EQ(model.providersCaption, "Local & API providers");
    // The spoken name joins the two visible lines and the word for the connection state. No state
    // is set here, so the last part is the word for the default one.
    EXPECT_EQ(model.accessibleName, "3 active, Local & API providers, Setup needed");
}

TEST(FooterModel, ConnectionRowAndKeepAwake)
{
    struct Case {
        State state;
        QString word;
        AdaptiveColor color;
        bool pulses;
    };
    // Refreshing is the one state that pulses. Partial data and stale share a colour, so the word
    // is what tells them apart.
    const Case cases[] = {
        {State::setupNeeded, "Setup needed", SystemColors::secondaryLabel, false},
        {State::refreshing, "Refreshing", Brand::accent, true},
        {State::connected, "Connected", Brand::accentSecondary, false},
        {State::partialData, "Partial data", Brand::warning, false},
        {State::stale, "Stale", Brand::warning, false},
        {State::offline, "Offline", Brand::danger, false},
    };
    for (const auto& c : cases) {
        FooterInputs inputs;
        inputs.connectionState = c.state;
        const auto model = footerModel(inputs);
        EXPECT_EQ(model.stateWord, c.word);
        EXPECT_EQ(model.dotColor, c.color) << c.word.toStdString();
        EXPECT_EQ(model.pulses, c.pulses) << c.word.toStdString();
        // Without keep-awake there is no text at all, which differs from an empty string and lets
        // the view leave the item out.
        EXPECT_FALSE(model.keepAwakeText);
    }

    FooterInputs inputs;
    // Active without a countdown reads On, and a countdown replaces that word. Once inactive the
    // text goes away, even though the old countdown is still in the inputs: the active flag
    // decides first.
    inputs.keepAwakeActive = true;
    EXPECT_EQ(footerModel(inputs).keepAwakeText, QString("On"));
    inputs.keepAwakeCountdown = QStringLiteral("29:59");
    EXPECT_EQ(footerModel(inputs).keepAwakeText, QString("29:59"));
    inputs.keepAwakeActive = false;
    EXPECT_FALSE(footerModel(inputs).keepAwakeText);
}

// ---- Toolbar

TEST(ToolbarModel, RefreshControlFollowsTheRefreshFlag)
{
    const auto idle = toolbarItems(false, true);
    // The indexes below need six items, so a wrong count has to stop the test instead of letting
    // it read past the end.
    ASSERT_EQ(idle.size(), 6U);
    EXPECT_EQ(idle[0].command, ToolbarCommand::refresh);
    EXPECT_TRUE(idle[0].enabled);
    EXPECT_FALSE(idle[0].showsSpinner);
    EXPECT_EQ(idle[0].title, "Refresh provider data");
    EXPECT_EQ(idle[0].toolTip, "Refresh now (Ctrl+R)");

    // A running refresh disables the button, starts its spinner and changes both texts. The
    // tooltip also drops the shortcut, as the command cannot be given at that moment.
    const auto busy = toolbarItems(true, true);
    EXPECT_FALSE(busy[0].enabled);
    EXPECT_TRUE(busy[0].showsSpinner);
    EXPECT_EQ(busy[0].title, "Refreshing provider data");
    EXPECT_EQ(busy[0].toolTip, "Refreshing");
    // Only the refresh control has a disabled state of its own.
    for (std::size_t i = 1; i < busy.size(); ++i) {
        EXPECT_TRUE(busy[i].enabled) << busy[i].title.toStdString();
    }
}

TEST(ToolbarModel, ButtonsTooltipsAndGroups)
{
    // The second argument governs the update check. Switching it off disables that button but
    // leaves it in place with its usual texts, so the positions of the others do not shift.
    const auto items = toolbarItems(false, false);
    std::vector<std::pair<QString, QString>> seen;
    for (const auto& item : items) {
        seen.emplace_back(item.title, item.toolTip);
    }
    // Title and tooltip are compared as pairs because they differ in small ways: the update title
    // ends in an ellipsis that its tooltip lacks, and three of the tooltips name a shortcut.
    EXPECT_EQ(seen, (std::vector<std::pair<QString, QString>>{
                        {"Refresh provider data", "Refresh now (Ctrl+R)"},
                        {"Keep awake", "Keep awake controls"},
                        {"Settings", "Settings (Ctrl+,)"},
                        {"About & Support", "About & Support"},
                        {"Check for Updates…", "Check for Updates"},
                        {"Quit Tallyglass", "Quit Tallyglass (Ctrl+Q)"},
                    }));
    EXPECT_FALSE(items[4].enabled);  // the update check follows the update wrapper
    // The groups begin at Settings and at Quit, so the six buttons fall into runs of two, three
    // and one.
    EXPECT_TRUE(items[2].startsGroup);
    EXPECT_TRUE(items[5].startsGroup);
    EXPECT_EQ(items[2].symbol, "gearshape");
    EXPECT_EQ(items[5].symbol, "power");
}

TEST(ToolbarModel, KeepAwakeReadsAmberWhileItRunsAndIsNeverDisabled)
{
    // Covers the four combinations of the two flags. Rows with the same active value expect the
    // same look, which shows that a refresh does not affect this button.
    const struct {
        bool active;
        bool refreshing;
        const char* title;
        const char* symbol;
        const char* toolTip;
        AdaptiveColor tint;
    } cases[] = {
        {false, false, "Keep awake", "cup.and.saucer", "Keep awake controls", SystemColors::primaryLabel},
        {true, false, "Keep awake on", "cup.and.saucer.fill", "Keep awake is on", Brand::amber},
        {true, true, "Keep awake on", "cup.and.saucer.fill", "Keep awake is on", Brand::amber},
        {false, true, "Keep awake", "cup.and.saucer", "Keep awake controls", SystemColors::primaryLabel},
    };
    for (const auto& c : cases) {
        const auto items = toolbarItems(c.refreshing, true, c.active);
        // Confirms that position 1 holds keep-awake before its properties are read; otherwise the
        // failures below would describe some other button.
        ASSERT_EQ(items[1].command, ToolbarCommand::keepAwake);
        EXPECT_EQ(items[1].title, c.title) << c.active;
        EXPECT_EQ(items[1].symbol, c.symbol) << c.active;
        EXPECT_EQ(items[1].toolTip, c.toolTip) << c.active;
        EXPECT_EQ(items[1].tint, c.tint) << c.active;
        EXPECT_TRUE(items[1].enabled) << c.active;
        // Only keep-awake takes a colour of its own.
        for (const auto& item : items) {
            if (item.command != ToolbarCommand::keepAwake) {
                EXPECT_EQ(item.tint, SystemColors::primaryLabel) << item.title.toStdString();
            }
        }
    }
}

// ---- Menu

std::vector<QString> menuTexts(const std::vector<MenuEntry>& entries)
{
    std::vector<QString> result;
    for (const auto& entry : entries) {
        // A separator is written as a dash, so that a missing, extra or misplaced one shows up in
        // the comparison of the lists.
        result.push_back(entry.command == MenuCommand::separator ? QStringLiteral("-") : entry.text);
    }
    return result;
}

// Returns a reference into entries. Given a temporary list, as in several calls below, it is valid
// only until the end of that statement, so read a field at once and do not keep the reference. A
// missing entry throws, which fails the test and names the text that was sought.
const MenuEntry& entry(const std::vector<MenuEntry>& entries, const QString& text)
{
    for (const auto& e : entries) {
        if (e.text == text) {
            return e;
        }
    }
    throw std::runtime_error("no entry " + text.toStdString());
}

TEST(MenuModel, EntriesFollowTheOpenRouterSwitch)
{
    MenuInputs inputs;
    // With the switch off, the section part is cut down to the two pages that do not need
    // OpenRouter, and the two web entries are absent as well.
    EXPECT_EQ(
        menuTexts(monitorMenuEntries(inputs)),
        (std::vector<QString>{"Open Dashboard", "Refresh", "-", "Setup Assistant…", "-", "Overview", "All Providers"}));
    inputs.openRouterEnabled = true;
    // Does not change which entries exist; it affects whether the section entries can be used,
    // which a later test checks.
    inputs.hasFocusedSelection = true;
    const auto entries = monitorMenuEntries(inputs);
    EXPECT_EQ(menuTexts(entries),
              (std::vector<QString>{"Open Dashboard", "Refresh", "-", "Setup Assistant…", "Open OpenRouter Activity",
                                    "Manage Credits", "-", "Overview", "All Providers", "Activity", "Models",
                                    "Price Watch", "API Keys"}));
    EXPECT_EQ(entry(entries, "Open Dashboard").shortcut, "Ctrl+Shift+D");
    EXPECT_EQ(entry(entries, "Refresh").shortcut, "Ctrl+R");
    EXPECT_EQ(entry(entries, "Overview").shortcut, "Ctrl+1");
    EXPECT_EQ(entry(entries, "API Keys").shortcut, "Ctrl+6");
    EXPECT_EQ(entry(entries, "API Keys").section, DashboardSection::plain(Kind::keys));
    // An entry without a shortcut has an empty string here, not a placeholder.
    EXPECT_TRUE(entry(entries, "Manage Credits").shortcut.isEmpty());
    EXPECT_EQ(settingsMenuEntry().text, "Settings…");
    EXPECT_EQ(settingsMenuEntry().shortcut, "Ctrl+,");
    EXPECT_EQ(menuTexts(applicationMenuEntries()), (std::vector<QString>{"Settings…", "-", "Quit Tallyglass"}));
    EXPECT_EQ(applicationMenuEntries().back().shortcut, "Ctrl+Q");
}

TEST(MenuModel, RefreshAndSectionEnabledRules)
{
    struct Case {
        bool key, providers, refreshing, refreshingProviders, enabled;
    };
    // With both sources present, Refresh stays available while one of them is idle, since there is
    // still something to start. It is disabled when both are running, or when there is neither a
    // key nor an active provider.
    const Case cases[] = {
        {false, false, false, false, false},                                   // nothing to refresh
        {true, false, false, false, true},                                     // a stored key is enough, switch or not
        {false, true, false, false, true},   {true, true, true, false, true},  // the store ignores the overlapping part
        {true, true, false, true, true},     {true, true, true, true, false},  // both running
    };
    for (const auto& c : cases) {
        MenuInputs inputs;
        inputs.hasStoredKey = c.key;
        inputs.hasActiveProviders = c.providers;
        inputs.isRefreshing = c.refreshing;
        inputs.isRefreshingProviders = c.refreshingProviders;
        // The flags print as four digits on failure, in the order of the fields: 1110 means key,
        // providers and refreshing set, refreshingProviders not.
        EXPECT_EQ(entry(monitorMenuEntries(inputs), "Refresh").enabled, c.enabled)
            << c.key << c.providers << c.refreshing << c.refreshingProviders;
    }
    // Section entries act on the window that has focus, so without one they are disabled. Open
    // Dashboard must stay enabled, as it is the way to get such a window.
    MenuInputs unfocused;
    EXPECT_FALSE(entry(monitorMenuEntries(unfocused), "Overview").enabled);
    EXPECT_TRUE(entry(monitorMenuEntries(unfocused), "Open Dashboard").enabled);
    unfocused.hasFocusedSelection = true;
    EXPECT_TRUE(entry(monitorMenuEntries(unfocused), "All Providers").enabled);
}

// ---- Page scaffold

TEST(PageScaffoldModel, BadgePillBannerAndCallout)
{
    // The seven plain sections and one provider, enough to have pages on both sides of the
    // OpenRouter divide.
    const std::vector<DashboardSection> sections{
        DashboardSection::overview(),
        DashboardSection::plain(Kind::providers),
        DashboardSection::plain(Kind::lanternix),
        DashboardSection::plain(Kind::activity),
        DashboardSection::plain(Kind::models),
        DashboardSection::plain(Kind::pricing),
        DashboardSection::plain(Kind::keys),
        DashboardSection::provider(LLMProviderKind::codex),
    };
    // The state that calls for setup: OpenRouter is on, but there is neither a stored key nor a
    // label from an earlier snapshot.
    PageScaffoldInputs setupPending;
    setupPending.openRouterEnabled = true;
    PageScaffoldInputs switchedOff;
    for (const auto& section : sections) {
        // The expected value comes from the section itself, so this checks that the page model
        // agrees with isOpenRouterPage, not which pages those are.
        const bool openRouterPage = section.isOpenRouterPage();
        const auto model = pageScaffoldModel(section, setupPending);
        EXPECT_EQ(model.showsSourceBadge, openRouterPage) << section.rawValue();
        // Overview gets the setup callout without being an OpenRouter page, and it has no source
        // badge. With the switch off, none of the listed pages asks for setup.
        EXPECT_EQ(model.showsSetupCallout, openRouterPage || section.kind() == Kind::overview) << section.rawValue();
        EXPECT_FALSE(pageScaffoldModel(section, switchedOff).showsSetupCallout) << section.rawValue();
    }

    // Either a stored key or a key label is enough to end the callout; the two are tried
    // separately, each starting from the pending state.
    PageScaffoldInputs keyStored = setupPending;
    keyStored.hasStoredKey = true;
    EXPECT_FALSE(pageScaffoldModel(DashboardSection::overview(), keyStored).showsSetupCallout);
    PageScaffoldInputs withSnapshot = setupPending;
    withSnapshot.latestKeyLabel = "Personal";
    EXPECT_FALSE(pageScaffoldModel(DashboardSection::overview(), withSnapshot).showsSetupCallout);
    EXPECT_FALSE(pageScaffoldModel(DashboardSection::overview(), withSnapshot).showsSamplePill);

    // The sample pill depends on an exact match of the label. Lower case, a space at the end or a
    // doubled space in the middle makes it an ordinary key name, so a user's similar label is not
    // marked as a sample.
    for (const auto& [label, pill] : std::vector<std::pair<std::string, bool>>{
             {"Demo data", true}, {"demo data", false}, {"Demo data ", false}, {"Demo  data", false}}) {
        PageScaffoldInputs inputs;
        inputs.latestKeyLabel = label;
        EXPECT_EQ(pageScaffoldModel(DashboardSection::overview(), inputs).showsSamplePill, pill) << label;
    }

    PageScaffoldInputs broken;
    broken.persistenceMessage = "The state file could not be saved.";
    EXPECT_EQ(pageScaffoldModel(DashboardSection::overview(), broken).banner,
              QString("The state file could not be saved."));
    // Without a message there is no banner at all, as opposed to an empty one.
    EXPECT_FALSE(pageScaffoldModel(DashboardSection::overview(), {}).banner);
    // Settings that cannot be saved are told in the same banner, after local data.
    broken.settingsMessage = "Settings cannot be saved (Read-only file system).";
    EXPECT_EQ(pageScaffoldModel(DashboardSection::overview(), broken).banner,
              QString("The state file could not be saved. Settings cannot be saved (Read-only file system)."));
    // With the first message gone, the second stands alone, without a leading space left over from
    // joining the two.
    broken.persistenceMessage.reset();
    EXPECT_EQ(pageScaffoldModel(DashboardSection::overview(), broken).banner,
              QString("Settings cannot be saved (Read-only file system)."));
    EXPECT_EQ(pageScaffoldModel(DashboardSection::plain(Kind::pricing), {}).title, "Price Watch");
}

// A failed refresh marks the data cached in every connection state: while the
// next refresh runs the data shown is still the old one.
TEST(PageScaffoldModel, CachedDataRule)
{
    using Connection = MonitorConnectionState;
    // cached is the result expected when no refresh has failed; with a failure the state no longer
    // matters and the answer is true.
    struct Case {
        Connection state;
        bool cached;
    };
    for (const Case c : {Case{Connection::offline, true}, Case{Connection::stale, true},
                         Case{Connection::setupNeeded, true}, Case{Connection::refreshing, false},
                         Case{Connection::connected, false}, Case{Connection::partialData, false}}) {
        // Adds the state's number to a failure inside the loop, since the two checks below do not
        // say which case they belong to.
        SCOPED_TRACE(static_cast<int>(c.state));
        EXPECT_EQ(dataIsCachedState(c.state, false), c.cached);
        EXPECT_TRUE(dataIsCachedState(c.state, true));
    }
}

}  // namespace
}  // namespace tallyglass
