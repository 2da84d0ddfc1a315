/*
 * Computes what the dashboard's sidebar, footer, toolbar, menus and page frames show, as plain
 * values made from the inputs passed in. No function here keeps state or reads the clock: the
 * current time, the locale and the store's readings all arrive as arguments, so the same inputs
 * give the same model. Larger models are put together from the small helpers, as sidebarGroups
 * uses sectionRow, which in turn asks for the badge and the help text. The widgets then only draw
 * the result, and must ask again when an input changes.
 */
#include "ui/dashboard/DashboardViewModels.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/model/SpendWindows.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/Gauges.hpp"

namespace tallyglass {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QString qs(std::string_view text)
{
    // The length is passed along because a string view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

SidebarRow sectionRow(const DashboardSection& section, const SidebarInputs& inputs)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::section;
    row.section = section;
    row.title = qs(section.title());
    row.icon = qs(section.icon());
    row.tint = section.tint();
    row.isSettingsRow = section.isSettings();
    row.badge = sidebarBadgeCount(section, inputs);
    // Only the key count can be a lower bound; the counts on other rows are exact, whatever the
    // flag in the inputs says.
    row.badgeIsLowerBound = section.kind() == DashboardSection::Kind::keys && inputs.keyHealthIssueCountIsLowerBound;
    row.help = sidebarHelpText(section);
    return row;
}

}  // namespace

QString shortcutText(const QString& keys)
{
    return QStringLiteral("Ctrl+") + keys;
}

// ---- Sidebar

QString sidebarProviderName(LLMProviderKind kind)
{
    const std::string_view name = displayName(kind);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// A section with a digit gets its shortcut in brackets, so the digit 3 adds " (Ctrl+3)"; one
// without shows the bare title.
QString sidebarHelpText(const DashboardSection& section)
{
    const QString title = qs(section.title());
    if (const auto digit = section.shortcut()) {
        return title + QStringLiteral(" (") + shortcutText(QString(QChar::fromLatin1(*digit))) + QLatin1Char(')');
    }
    return title;
}

// Zero stands both for a count of nothing and for a section that has no badge at all; the caller
// cannot tell the two apart.
int sidebarBadgeCount(const DashboardSection& section, const SidebarInputs& inputs)
{
    using Kind = DashboardSection::Kind;
    switch (section.kind()) {
    case Kind::providers:
        return static_cast<int>(inputs.activeProviders.size());
    case Kind::pricing: {
        // The 604800 seconds are seven days back from the given time. A change exactly that old
        // still counts, and so does one dated later than now, since there is no upper bound.
        const Instant cutoff = inputs.now - std::chrono::seconds{604800};
        return static_cast<int>(
            std::ranges::count_if(inputs.catalogChangeDates, [&](Instant date) { return date >= cutoff; }));
    }
    case Kind::keys:
        return static_cast<int>(inputs.keyHealthIssueCount);
    default:
        return 0;
    }
}

// A lower bound of 5 is drawn as "5+"; sidebarBadgeSpokenText says the same as "at least 5", which
// a screen reader conveys better than a plus sign.
QString sidebarBadgeText(const SidebarRow& row, const Locale& locale)
{
    return integerText(static_cast<std::int64_t>(row.badge), locale) +
           (row.badgeIsLowerBound ? QStringLiteral("+") : QString{});
}

QString sidebarBadgeSpokenText(const SidebarRow& row, const Locale& locale)
{
    return (row.badgeIsLowerBound ? QStringLiteral("at least ") : QString{}) +
           integerText(static_cast<std::int64_t>(row.badge), locale);
}

// A settings tab may be shown on a row that stands for another tab, so the selection is mapped
// through sidebarTab to the row to light up. Any other section highlights itself.
DashboardSection sidebarHighlight(const DashboardSection& selection)
{
    if (const auto tab = selection.settingsTab()) {
        return DashboardSection::settings(sidebarTab(*tab));
    }
    return selection;
}

// The groups come in the order they are drawn. Overview stands first in a group without a title,
// Providers and Settings are present whatever the inputs, and the OpenRouter group appears only
// while it is enabled.
std::vector<SidebarGroup> sidebarGroups(const SidebarInputs& inputs)
{
    using Kind = DashboardSection::Kind;
    std::vector<SidebarGroup> groups;
    groups.push_back({QString{}, {sectionRow(DashboardSection::overview(), inputs)}});

    // The group opens with the page for all providers, followed by one row for each active
    // provider in the order given. With none active, that first row and the placeholder remain.
    SidebarGroup providers{QStringLiteral("Providers"), {sectionRow(DashboardSection::plain(Kind::providers), inputs)}};
    for (const LLMProviderKind kind : inputs.activeProviders) {
        SidebarRow row;
        row.kind = SidebarRow::Kind::provider;
        row.section = DashboardSection::provider(kind);
        row.title = sidebarProviderName(kind);
        row.icon = qs(symbolName(kind));
        row.tint = tint(kind);
        row.help = row.title;
        providers.rows.push_back(std::move(row));
    }
    SidebarRow placeholder;
    placeholder.kind = SidebarRow::Kind::placeholder;
    placeholder.title = QStringLiteral("Lanternix");
    placeholder.icon = QStringLiteral("point.3.connected.trianglepath.dotted");
    placeholder.tint = SystemColors::secondaryLabel;
    placeholder.textBadge = QStringLiteral("Future Feature");
    placeholder.help = placeholder.title;
    // Disabled, since this row leads to no section; it only announces the feature.
    placeholder.enabled = false;
    providers.rows.push_back(std::move(placeholder));
    groups.push_back(std::move(providers));

    if (inputs.openRouterEnabled) {
        SidebarGroup openRouter{QStringLiteral("OpenRouter"), {}};
        for (const Kind kind : {Kind::activity, Kind::models, Kind::pricing, Kind::keys}) {
            openRouter.rows.push_back(sectionRow(DashboardSection::plain(kind), inputs));
        }
        groups.push_back(std::move(openRouter));
    }

    SidebarGroup settings{QStringLiteral("Settings"), {}};
    for (const SettingsTab tab : sidebarSettingsTabs) {
        settings.rows.push_back(sectionRow(DashboardSection::settings(tab), inputs));
    }
    groups.push_back(std::move(settings));
    return groups;
}

// ---- Account footer

QString connectionStateWord(MonitorConnectionState state)
{
    // No default case, so that the compiler can point out a state added later without a word; the
    // return after the switch serves only values outside the enumeration.
    switch (state) {
    case MonitorConnectionState::setupNeeded:
        return QStringLiteral("Setup needed");
    case MonitorConnectionState::refreshing:
        return QStringLiteral("Refreshing");
    case MonitorConnectionState::connected:
        return QStringLiteral("Connected");
    case MonitorConnectionState::partialData:
        return QStringLiteral("Partial data");
    case MonitorConnectionState::stale:
        return QStringLiteral("Stale");
    case MonitorConnectionState::offline:
        return QStringLiteral("Offline");
    }
    return {};
}

AdaptiveColor connectionStateColor(MonitorConnectionState state)
{
    switch (state) {
    case MonitorConnectionState::setupNeeded:
        return SystemColors::secondaryLabel;
    case MonitorConnectionState::refreshing:
        return Brand::accent;
    case MonitorConnectionState::connected:
        return Brand::accentSecondary;
    // Partial and stale data share the warning colour, so the state word is what tells them apart.
    case MonitorConnectionState::partialData:
    case MonitorConnectionState::stale:
        return Brand::warning;
    case MonitorConnectionState::offline:
        return Brand::danger;
    }
    return SystemColors::secondaryLabel;
}

// Both the balance and the provider texts are filled in whichever is shown; showsBalance says
// which pair to draw and also decides which pair the accessible name reads out.
FooterModel footerModel(const FooterInputs& inputs, const Locale& locale)
{
    FooterModel model;
    model.showsBalance = inputs.openRouterEnabled;

    std::optional<double> remaining;
    std::optional<double> total;
    if (const UsageSnapshot* snapshot = inputs.snapshot) {
        remaining = remainingBalance(*snapshot, inputs.keyLimitHasReset);
        // Account credits take precedence; the key's own limit is the total only when there are
        // none. With neither, there is no ratio and the caption falls back to a plain title.
        total = snapshot->totalCredits ? snapshot->totalCredits : snapshot->keyLimit;
    }
    // The total must be above zero, which rules out a division by zero and a meaningless share of
    // a negative total.
    const bool hasRatio = remaining && total && *total > 0;
    const double ratio = hasRatio ? *remaining / *total : 0;
    model.progress = hasRatio ? clampFraction(ratio) : 0;

    // Active alerts come first, whatever the balance. Then less than 15 percent left turns the
    // ring amber: 2 of 20 is 0.10 and warns, 3 of 20 is 0.15 and does not. Writing the test as a
    // negated comparison makes a ratio that is not a number count as low too. An unknown ratio
    // keeps the usual colours.
    if (inputs.hasActiveAlerts) {
        model.ringColors = {Brand::rose, Brand::danger};
    } else if (hasRatio && !(ratio >= 0.15)) {
        model.ringColors = {Brand::amber, Brand::warning};
    } else {
        model.ringColors = {Brand::instrument, Brand::violet};
    }

    // A missing, infinite or undefined amount is shown as a dash rather than handed to the
    // formatter.
    model.amountText =
        remaining && std::isfinite(*remaining) ? qs(inputs.formatter.string(*remaining, locale)) : QStringLiteral("—");
    // Without account credits the share is of the key's limit, and says so.
    const bool ofKeyLimit = inputs.snapshot != nullptr && !inputs.snapshot->totalCredits;
    // The share is written as the Overview's ring writes it, so the two agree.
    model.captionText =
        hasRatio ? wholePercentTextFromFraction(model.progress, locale) +
                       (ofKeyLimit ? QStringLiteral(" of key limit left") : QStringLiteral(" of credits left"))
                 : QStringLiteral("OpenRouter Balance");
    model.providersText = QStringLiteral("%1 active").arg(inputs.activeProviderCount);
    model.providersCaption = QStringLiteral("Local & API providers");

    model.stateWord = connectionStateWord(inputs.connectionState);
    model.dotColor = connectionStateColor(inputs.connectionState);
    model.pulses = inputs.connectionState == MonitorConnectionState::refreshing;
    if (inputs.keepAwakeActive) {
        // A session without a countdown still needs a text, because the presence of keepAwakeText
        // is what marks keep-awake as on further down.
        model.keepAwakeText = inputs.keepAwakeCountdown.value_or(QStringLiteral("On"));
    }

    // One sentence for a screen reader, with the parts in the order of the footer: the shown pair,
    // the state, then keep-awake if it runs.
    QStringList parts;
    if (model.showsBalance) {
        parts << model.amountText << model.captionText;
    } else {
        parts << model.providersText << model.providersCaption;
    }
    parts << model.stateWord;
    if (model.keepAwakeText) {
        parts << QStringLiteral("Keep awake is on") << *model.keepAwakeText;
    }
    model.accessibleName = parts.join(QStringLiteral(", "));
    return model;
}

// ---- Toolbar

std::vector<ToolbarItem> toolbarItems(bool isRefreshing, bool canCheckForUpdates, bool keepAwakeIsActive)
{
    std::vector<ToolbarItem> items;
    items.push_back(
        {ToolbarCommand::refresh,
         isRefreshing ? QStringLiteral("Refreshing provider data") : QStringLiteral("Refresh provider data"),
         QStringLiteral("arrow.clockwise"),
         isRefreshing ? QStringLiteral("Refreshing")
                      : QStringLiteral("Refresh now (") + shortcutText(QStringLiteral("R")) + QLatin1Char(')'),
         !isRefreshing, isRefreshing, false});
    // Never disabled: it opens the controls whether or not a session runs.
    items.push_back({ToolbarCommand::keepAwake,
                     keepAwakeIsActive ? QStringLiteral("Keep awake on") : QStringLiteral("Keep awake"),
                     keepAwakeIsActive ? QStringLiteral("cup.and.saucer.fill") : QStringLiteral("cup.and.saucer"),
                     keepAwakeIsActive ? QStringLiteral("Keep awake is on") : QStringLiteral("Keep awake controls"),
                     true, false, false, keepAwakeIsActive ? Brand::amber : SystemColors::primaryLabel});
    items.push_back({ToolbarCommand::settings, QStringLiteral("Settings"), QStringLiteral("gearshape"),
                     QStringLiteral("Settings (") + shortcutText(QStringLiteral(",")) + QLatin1Char(')'), true, false,
                     true});
    items.push_back({ToolbarCommand::about, QStringLiteral("About & Support"), QStringLiteral("info.circle"),
                     QStringLiteral("About & Support"), true, false, false});
    items.push_back({ToolbarCommand::checkForUpdates, QStringLiteral("Check for Updates…"),
                     QStringLiteral("arrow.down.circle"), QStringLiteral("Check for Updates"), canCheckForUpdates,
                     false, false});
    items.push_back({ToolbarCommand::quit, QStringLiteral("Quit Tallyglass"), QStringLiteral("power"),
                     QStringLiteral("Quit Tallyglass (") + shortcutText(QStringLiteral("Q")) + QLatin1Char(')'), true,
                     false, true});
    return items;
}

// ---- Menu commands

MenuEntry settingsMenuEntry()
{
    return {MenuCommand::settings, QStringLiteral("Settings…"), QStringLiteral("Ctrl+,"), true, std::nullopt};
}

std::vector<MenuEntry> applicationMenuEntries()
{
    return {settingsMenuEntry(),
            {MenuCommand::separator, {}, {}, true, std::nullopt},
            {MenuCommand::quit, QStringLiteral("Quit Tallyglass"), QStringLiteral("Ctrl+Q"), true, std::nullopt}};
}

std::vector<MenuEntry> monitorMenuEntries(const MenuInputs& inputs)
{
    std::vector<MenuEntry> entries;
    entries.push_back({MenuCommand::openDashboard, QStringLiteral("Open Dashboard"), QStringLiteral("Ctrl+Shift+D"),
                       true, std::nullopt});
    const bool bothRefreshing = inputs.isRefreshing && inputs.isRefreshingProviders;
    // A stored key and an active provider are each enough to give Refresh something to do.
    const bool nothingToRefresh = !inputs.hasStoredKey && !inputs.hasActiveProviders;
    // Stays enabled while just one of the two refreshes runs, because the other can still be
    // started; it turns off when both run or when there is nothing to read.
    entries.push_back({MenuCommand::refresh, QStringLiteral("Refresh"), QStringLiteral("Ctrl+R"),
                       !bothRefreshing && !nothingToRefresh, std::nullopt});
    entries.push_back({MenuCommand::separator, {}, {}, true, std::nullopt});
    entries.push_back({MenuCommand::setupAssistant, QStringLiteral("Setup Assistant…"), {}, true, std::nullopt});
    if (inputs.openRouterEnabled) {
        entries.push_back(
            {MenuCommand::openActivity, QStringLiteral("Open OpenRouter Activity"), {}, true, std::nullopt});
        entries.push_back({MenuCommand::manageCredits, QStringLiteral("Manage Credits"), {}, true, std::nullopt});
    }
    entries.push_back({MenuCommand::separator, {}, {}, true, std::nullopt});
    for (const auto kind : menuSectionKinds()) {
        const auto section = DashboardSection::plain(kind);
        // Pages of OpenRouter are left out rather than disabled, in line with the sidebar, which
        // drops their group.
        if (section.isOpenRouterPage() && !inputs.openRouterEnabled) {
            continue;
        }
        // A section entry changes the selection of a focused dashboard, so without one it is
        // listed but disabled.
        entries.push_back({MenuCommand::section, qs(section.title()),
                           QStringLiteral("Ctrl+") + QChar::fromLatin1(section.shortcut().value_or('0')),
                           inputs.hasFocusedSelection, section});
    }
    return entries;
}

// ---- Page scaffold

PageScaffoldModel pageScaffoldModel(const DashboardSection& section, const PageScaffoldInputs& inputs)
{
    using Kind = DashboardSection::Kind;
    PageScaffoldModel model;
    model.title = qs(section.title());
    model.subtitle = qs(section.subtitle());
    model.showsSourceBadge = section.isOpenRouterPage();
    model.showsSamplePill = inputs.latestKeyLabel && *inputs.latestKeyLabel == "Demo data";
    // Local data and the window's own settings, each when it cannot be saved.
    for (const auto& message : {inputs.persistenceMessage, inputs.settingsMessage}) {
        if (message) {
            model.banner = model.banner ? *model.banner + QLatin1Char(' ') + qs(*message) : qs(*message);
        }
    }
    const bool calloutPage = section.kind() == Kind::overview || section.isOpenRouterPage();
    // All the conditions must hold. A snapshot that carries a key label, such as the sample
    // data's, suppresses the callout even without a stored key, and so do pages that do not depend
    // on OpenRouter, except the overview.
    model.showsSetupCallout = inputs.openRouterEnabled && !inputs.hasStoredKey && !inputs.latestKeyLabel && calloutPage;
    return model;
}

std::optional<Instant> activityPageLastUpdatedAt(std::optional<Instant> activityLastUpdatedAt, bool readsActivity,
                                                 std::optional<Instant> readingCapturedAt)
{
    // Once the page reads activity, a missing time is returned as missing. Falling back to the
    // time of the key's reading would date activity that has not arrived yet.
    if (activityLastUpdatedAt || readsActivity) {
        return activityLastUpdatedAt;
    }
    return readingCapturedAt;
}

FirstReading firstReading(bool awaitsReading, MonitorConnectionState state)
{
    if (!awaitsReading) {
        return FirstReading::none;
    }
    // Only offline is told apart; every other state, even setup needed, counts as syncing while
    // the first reading is awaited.
    return state == MonitorConnectionState::offline ? FirstReading::offline : FirstReading::syncing;
}

QString firstReadingWord(FirstReading reading)
{
    switch (reading) {
    case FirstReading::none:
        // No word is needed when nothing is awaited, so this leaves the switch for the empty
        // string below.
        break;
    case FirstReading::syncing:
        return QStringLiteral("Syncing");
    case FirstReading::offline:
        return QStringLiteral("Offline");
    }
    return {};
}

// The failure flag is separate because the state can hide it: during a retry the state is
// refreshing, which alone would not count as cached, yet the data on the page is still the old
// reading.
bool dataIsCachedState(MonitorConnectionState state, bool lastRefreshFailed)
{
    return lastRefreshFailed || state == MonitorConnectionState::offline || state == MonitorConnectionState::stale ||
           state == MonitorConnectionState::setupNeeded;
}

// An error of the page's own endpoint marks just that page as cached, even while the connection as
// a whole reads as connected.
bool pageIsCached(bool hasEndpointError, MonitorConnectionState state, bool lastRefreshFailed)
{
    return hasEndpointError || dataIsCachedState(state, lastRefreshFailed);
}

}  // namespace tallyglass
