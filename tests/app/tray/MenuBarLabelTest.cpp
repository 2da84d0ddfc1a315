/*
 * Checks the symbol, title, description and icon image that show the monitor's state in the menu
 * bar. The label tests fill MenuBarLabelInputs by hand through small builders, or derive them from
 * a store with menuBarLabelInputs(), and compare what menuBarLabel() makes of them. Tests on a
 * store first let its pending key work finish, since the label reads whatever the state holds at
 * that moment. The icon tests call menuIcon() and look at the size and the pixels of the drawn
 * image.
 */
#include "app/tray/MenuBarLabel.hpp"

#include <gtest/gtest.h>

#include <QColor>

#include "app/support/AppFakes.hpp"
#include "app/tray/MenuBarLabelInputs.hpp"
#include "support/AwaitTask.hpp"
#include "support/TestTime.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using State = MonitorConnectionState;

// The numbers used below are 30 credits and 12.5 spent: 17.5 is left, shown as $17.50, and 17.5 /
// 30 is 58.3 percent, shown as 58%. The day's own spend is fixed at 1.25.
UsageSnapshot snapshotWithBalance(double credits, double used)
{
    UsageSnapshot snapshot;
    snapshot.capturedAt = test::at("2026-12-15T10:00:00Z");
    snapshot.totalCredits = credits;
    snapshot.accountTotalUsage = used;
    snapshot.usageDaily = 1.25;
    return snapshot;
}

// An empty symbol expects the mark alone, and an empty title expects no text beside it.
struct LabelCase {
    const char* name;
    MenuBarLabelInputs inputs;
    std::optional<std::string> symbol;
    std::string title;
    std::string description;
};

// Icon-only mode and no reading keep the title empty, so these cases are about the symbol and the
// state's wording.
MenuBarLabelInputs openRouter(State state, bool alerts = false, bool awake = false)
{
    MenuBarLabelInputs in;
    in.openRouterEnabled = true;
    in.connectionState = state;
    in.hasActiveAlerts = alerts;
    in.keepAwakeActive = awake;
    in.menuBarModeRawValue = "iconOnly";
    return in;
}

// Leaves openRouterEnabled as it is by default, so the provider flags decide the symbol here.
MenuBarLabelInputs providersOnly(bool hasProviders, bool failed, bool awake, State state)
{
    MenuBarLabelInputs in;
    in.hasActiveProviders = hasProviders;
    in.isProviderDataMissing = failed;
    in.keepAwakeActive = awake;
    in.connectionState = state;
    return in;
}

// Adds a reading to inputs made by one of the builders above. The snapshot has to be set first,
// because the lines after it dereference it.
MenuBarLabelInputs withSnapshot(MenuBarLabelInputs in, std::string mode)
{
    in.latestSnapshot = snapshotWithBalance(30, 12.5);
    in.latestSpend = SpendWindows::current(*in.latestSnapshot, false, {}, std::nullopt, in.latestSnapshot->capturedAt);
    in.menuBarModeRawValue = std::move(mode);
    // One minute after the reading, so that it lies in the past and on the same day.
    in.now = in.latestSnapshot->capturedAt + std::chrono::minutes{1};
    return in;
}

TEST(MenuBarLabel, SymbolTitleAndDescriptionFollowTheMonitor)
{
    // Built with the function under test elsewhere, because the text depends on the local time
    // zone. Its format has a test of its own below.
    const std::string updated = "Last updated " + lastUpdatedText(test::at("2026-12-15T10:00:00Z"));
    // The first cases fix which symbol wins when several apply. Setup needed shows the key even
    // with alerts and keep-awake on, partial data beats alerts, and alerts beat keep-awake. The
    // cup appears only when none of these has anything to show.
    const std::vector<LabelCase> cases{
        {"alerts win over keep-awake", openRouter(State::connected, true, true), "bell.badge.fill", "",
         "Connected. Keep awake on"},
        {"partial data wins over alerts", openRouter(State::partialData, true), "exclamationmark.triangle", "",
         "Partial data. Keep awake off"},
        {"stale", openRouter(State::stale), "exclamationmark.triangle", "", "Stale. Keep awake off"},
        {"offline", openRouter(State::offline, false, true), "exclamationmark.triangle", "",
         "Offline. Keep awake on"},
        {"no key yet", openRouter(State::setupNeeded, true, true), "key", "", "Setup needed. Keep awake on"},
        {"refreshing, nothing to say", openRouter(State::refreshing), std::nullopt, "",
         "Refreshing. Keep awake off"},
        {"refreshing with keep-awake", openRouter(State::refreshing, false, true), "cup.and.saucer.fill", "",
         "Refreshing. Keep awake on"},
        {"no provider and no account", providersOnly(false, false, true, State::setupNeeded), "key", "",
         "Setup needed. Keep awake on"},
        {"a provider failed", providersOnly(true, true, false, State::partialData), "exclamationmark.triangle", "",
         "Partial data. Keep awake off"},
        {"providers fine, keep-awake", providersOnly(true, false, true, State::connected), "cup.and.saucer.fill", "",
         "Connected. Keep awake on"},
        {"providers fine", providersOnly(true, false, false, State::connected), std::nullopt, "",
         "Connected. Keep awake off"},
        {"balance title", withSnapshot(openRouter(State::connected), "balanceRemaining"), std::nullopt, "$17.50",
         "$17.50. Connected. " + updated + ". Keep awake off"},
        {"unknown mode shows the balance", withSnapshot(openRouter(State::connected), "sparkles"), std::nullopt,
         "$17.50", "$17.50. Connected. " + updated + ". Keep awake off"},
        {"percent title", withSnapshot(openRouter(State::connected), "percentRemaining"), std::nullopt, "58%",
         "58%. Connected. " + updated + ". Keep awake off"},
        {"today title", withSnapshot(openRouter(State::connected), "todaySpend"), std::nullopt, "$1.25 today",
         "$1.25 today. Connected. " + updated + ". Keep awake off"},
        {"today title of a management key's account",
         [] {
             // The title follows latestSpend and not the snapshot: the snapshot still says 1.25
             // for the day, but $10.50 is expected.
             auto in = withSnapshot(openRouter(State::connected), "todaySpend");
             in.latestSpend = SpendWindows{40, 10.5, 20, 30, in.latestSnapshot->capturedAt, true};
             return in;
         }(),
         std::nullopt, "$10.50 today", "$10.50 today. Connected. " + updated + ". Keep awake off"},
        {"icon only", withSnapshot(openRouter(State::connected), "iconOnly"), std::nullopt, "",
         "Connected. " + updated + ". Keep awake off"},
        {"account off: no title, but the last update still counts",
         withSnapshot(providersOnly(true, false, false, State::connected), "balanceRemaining"), std::nullopt, "",
         "Connected. " + updated + ". Keep awake off"},
        {"a reading dated ahead of the clock, by a clock that was ahead, tells no time",
         [] {
             auto in = withSnapshot(openRouter(State::offline), "iconOnly");
             // With the clock 14 days behind the reading, the description leaves out the "Last
             // updated" part and keeps the rest.
             in.now = in.latestSnapshot->capturedAt - std::chrono::days{14};
             return in;
         }(),
         "exclamationmark.triangle", "", "Offline. Keep awake off"},
        {"account on without a reading", [] {
             // A mode that wants a number but has no reading shows "-" and not an empty title,
             // which sets it apart from icon-only. The description starts with the same "-".
             auto in = openRouter(State::stale);
             in.menuBarModeRawValue = "balanceRemaining";
             return in;
         }(),
         "exclamationmark.triangle", "-", "-. Stale. Keep awake off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MenuBarLabelContent content = menuBarLabel(c.inputs);
        EXPECT_EQ(content.statusSymbol, c.symbol);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.statusDescription, c.description);
    }
}

TEST(MenuBarLabel, AStoresReadingOfAnEndedDayShowsNoSpendAndNoBudgetBell)
{
    // What the state file held on Dec 31: an ordinary key's reading at 23:58,
    // 1.15 spent that day, over its daily and monthly budgets.
    PersistedMonitorState state;
    state.configuration.openRouterEnabledOverride = true;
    state.configuration.menuBarModeRawValue = "todaySpend";
    state.configuration.lastRefreshStatus = "Connected";
    // Both alerts stay in the stored state for both cases, so in the second one the label has to
    // leave them out by itself.
    state.configuration.activeAlertRawValues = {"dailyBudget", "monthlyBudget"};
    state.profile.hasStoredKey = true;
    UsageSnapshot reading;
    reading.capturedAt = test::at("2026-12-31T23:58:00Z");
    reading.usageDaily = 1.15;
    reading.usageMonthly = 45;
    state.snapshots.push_back(reading);
    const std::string updated = "Last updated " + lastUpdatedText(reading.capturedAt);

    struct Case {
        const char* now;
        std::optional<std::string> symbol;
        std::string title;
        std::string description;
    };
    // The two instants lie on either side of midnight UTC. That is the boundary that counts: in
    // the zone the tests run in, both fall on January 1. At 23:59 the reading still belongs to the
    // current day and month; 108 seconds later both have ended, and the title is "-" and not
    // "$0.00 today".
    const Case cases[] = {
        {"2026-12-31T23:59:00Z", "bell.badge.fill", "$1.15 today",
         "$1.15 today. Connected. " + updated + ". Keep awake off"},
        {"2027-01-01T00:00:47Z", std::nullopt, "-", "-. Connected. " + updated + ". Keep awake off"},
    };
    const auto log = std::make_shared<std::vector<std::string>>();
    // The key the state says is stored, so that the store's first look at
    // the keyring, settled before the label is read, keeps the account on.
    const auto keys = std::make_shared<test::InMemoryKeyStorage>();
    keys->items["openrouter"] = "sk-or-v1-label";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        // The state is copied into a new store for each case, so nothing the first store does
        // reaches the second.
        const auto store = apptest::makeStore(log, test::at(c.now), state, keys);
        test::await(store->awaitStoredKeyCheck());
        // If the key check had cleared this flag, the missing spend and bell could come from an
        // account without a key and not from the ended day.
        ASSERT_TRUE(store->state().profile.hasStoredKey);
        const auto awake = apptest::makeKeepAwake(log);
        const MenuBarLabelContent content = menuBarLabel(menuBarLabelInputs(*store, *awake));
        EXPECT_EQ(content.statusSymbol, c.symbol);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.statusDescription, c.description);
    }
}

// With the account off, the warning mark shows whenever the state reads
// partial data: a provider that failed, or one switched on that this machine
// does not have.
TEST(MenuBarLabel, TheWarningMarkAgreesWithPartialData)
{
    // The readings and the store share this instant, so age plays no part in the state.
    const Instant now = test::at("2026-12-15T12:00:00Z");
    const auto log = std::make_shared<std::vector<std::string>>();
    const auto awake = apptest::makeKeepAwake(log);
    for (const ProviderStatus status : {ProviderStatus::error, ProviderStatus::notDetected, ProviderStatus::active,
                                        ProviderStatus::detectedNoUsage, ProviderStatus::apiKeyRequired}) {
        SCOPED_TRACE(std::string{rawValue(status)});
        PersistedMonitorState state;
        state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex", "claude"};
        // The first provider is fine in each round, so the second one's status alone decides the
        // outcome.
        state.providerSnapshots = {
            ProviderUsageSnapshot::empty(LLMProviderKind::codex, now, ProviderStatus::active, "CLI", {}, {}),
            ProviderUsageSnapshot::empty(LLMProviderKind::claude, now, status, "Local logs", {}, {})};
        const auto store = apptest::makeStore(log, now, state);
        const MenuBarLabelContent content = menuBarLabel(menuBarLabelInputs(*store, *awake));
        // The store's own verdict is the yardstick. The next line pins which statuses give partial
        // data: an error or a provider not detected, but not one without usage or one that lacks a
        // key. The two checks after it compare booleans, so they also fail when the warning shows
        // without partial data.
        const bool partial = store->connectionState() == MonitorConnectionState::partialData;
        EXPECT_EQ(partial, status == ProviderStatus::error || status == ProviderStatus::notDetected);
        EXPECT_EQ(content.statusSymbol == "exclamationmark.triangle", partial);
        EXPECT_EQ(content.statusDescription.starts_with("Partial data"), partial) << content.statusDescription;
    }
}

TEST(MenuBarLabel, TodaysSpendOutlivesTheRemovedKeyThatReadIt)
{
    // A management account: today's spend is the account's, over the key list.
    test::PageHarness harness;
    MonitorStore& store = harness.store();
    store.changeState([](PersistedMonitorState& s) { s.configuration.menuBarModeRawValue = "todaySpend"; });
    const auto awake = apptest::makeKeepAwake(std::make_shared<std::vector<std::string>>());
    // Reads the store anew at each call, so the same expression serves before and after the
    // removal.
    const auto title = [&] { return menuBarLabel(menuBarLabelInputs(store, *awake)).title; };
    const std::string before = title();
    // Makes sure there is a real amount to lose. Had the title been "-" or "$0.00 today" from the
    // start, finding it unchanged afterwards would prove nothing.
    ASSERT_TRUE(before.ends_with(" today")) << before;
    ASSERT_NE(before, "$0.00 today");

    // The removal runs as a task, and the title is compared only once it has finished.
    test::await(store.removeAPIKey());

    EXPECT_EQ(title(), before);
}

TEST(MenuBarLabel, LastUpdatedUsesTheAbbreviatedDateAndShortTimeOfTheLocalDay)
{
    // 23:30 UTC is already the next afternoon in the zone the tests run in.
    const std::string text = lastUpdatedText(test::at("2026-12-15T23:30:00Z"));
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(text.rfind("Dec 16, 2026", 0), 0U) << text;
    // Found anywhere in the text, so the separator and the AM/PM mark are left open, but a 24-hour
    // 13:30 would not match.
    EXPECT_NE(text.find("1:30"), std::string::npos) << text;
}

TEST(MenuBarLabel, IconCanvasWidensOnlyForAKnownSymbol)
{
    struct IconCase {
        std::optional<std::string> symbol;
        int width;
    };
    // The mark alone takes 18 units. A known symbol adds 15, a gap of 3 and 12 for the symbol,
    // which gives 33. An unknown name must keep the narrow canvas and not leave an empty space.
    for (const auto& [symbol, width] : std::vector<IconCase>{{std::nullopt, 18},
                                                             {"bell.badge.fill", 33},
                                                             {"key", 33},
                                                             {"cup.and.saucer.fill", 33},
                                                             {"exclamationmark.triangle", 33},
                                                             {"no.such.symbol", 18}}) {
        SCOPED_TRACE(symbol.value_or("none"));
        // At ratio 2.0 the 33 by 14 icon has 66 by 28 pixels but still reports 33 by 14 in
        // device-independent units.
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage icon = menuIcon(symbol, Qt::black, ratio);
            ASSERT_FALSE(icon.isNull());
            EXPECT_EQ(icon.size(), QSize(qRound(width * ratio), qRound(14 * ratio)));
            EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(width, 14));
        }
    }
}

TEST(MenuBarLabel, IconDrawsTheMarkAndTheSymbolInTheirOwnPlaces)
{
    // Ratio 1.0 makes pixel coordinates equal to layout units, so the areas below can be given
    // directly.
    const QImage icon = menuIcon("key", Qt::black, 1.0);
    // Counts the pixels that are not fully transparent. QRect's right() and bottom() are the last
    // column and row inside it, so the loops include them: an area starting at x 21 and 12 wide
    // covers 21 to 32.
    const auto inkIn = [&icon](QRect area) {
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                ink += qAlpha(icon.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        return ink;
    };
    EXPECT_GT(inkIn({0, 2, 18, 10}), 0);
    EXPECT_GT(inkIn({21, 1, 12, 12}), 0);
    // Columns 18 and 19 must stay empty over the full height, so the mark does not run into the
    // symbol.
    EXPECT_EQ(inkIn({18, 0, 2, 14}), 0);
}

}  // namespace
}  // namespace tallyglass
