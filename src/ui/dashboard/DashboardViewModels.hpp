#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/model/UsageSnapshot.hpp"
#include "store/MonitorConnectionState.hpp"
#include "ui/dashboard/DashboardSection.hpp"
#include "ui/design/Brand.hpp"

// What the dashboard frame shows, worked out from plain inputs so that it can be
// checked without drawing. The widgets only lay these out.
namespace tallyglass {

// The command key of the other platform is Control here; menus and tooltips say so.
[[nodiscard]] QString shortcutText(const QString& keys);

// ---- Sidebar

struct SidebarInputs {
    std::vector<LLMProviderKind> activeProviders;
    bool openRouterEnabled = false;
    std::vector<Instant> catalogChangeDates;
    std::size_t keyHealthIssueCount = 0;
    // The account has at least keyHealthIssueCount issues, maybe more.
    bool keyHealthIssueCountIsLowerBound = false;
    Instant now{};
};

struct SidebarRow {
    enum class Kind { section, provider, placeholder };
    Kind kind = Kind::section;
    // None only for the placeholder, which can never be selected.
    std::optional<DashboardSection> section;
    QString title;
    QString icon;
    AdaptiveColor tint = Brand::instrument;
    // Settings rows draw a plain symbol on a small tile instead of a filled chip.
    bool isSettingsRow = false;
    int badge = 0;
    // The badge counts at least that many: "1,500+".
    bool badgeIsLowerBound = false;
    // A word badge, such as the placeholder's.
    QString textBadge;
    QString help;
    bool enabled = true;
};

struct SidebarGroup {
    QString header;  // empty for the rows above the first section
    std::vector<SidebarRow> rows;
};

[[nodiscard]] std::vector<SidebarGroup> sidebarGroups(const SidebarInputs& inputs);
[[nodiscard]] int sidebarBadgeCount(const DashboardSection& section, const SidebarInputs& inputs);
// The count badge as drawn ("1,500", "1,500+") and as read out ("at least 1,500").
[[nodiscard]] QString sidebarBadgeText(const SidebarRow& row, const Locale& locale = Locale::current());
[[nodiscard]] QString sidebarBadgeSpokenText(const SidebarRow& row, const Locale& locale = Locale::current());
[[nodiscard]] QString sidebarHelpText(const DashboardSection& section);
[[nodiscard]] QString sidebarProviderName(LLMProviderKind kind);
// The row that stands for the window's selection: the data settings page lights General.
[[nodiscard]] DashboardSection sidebarHighlight(const DashboardSection& selection);

// ---- Account footer

struct FooterInputs {
    bool openRouterEnabled = false;
    const UsageSnapshot* snapshot = nullptr;
    // The snapshot's key limit has restarted since it was read (SpendWindows).
    bool keyLimitHasReset = false;
    bool hasActiveAlerts = false;
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    std::size_t activeProviderCount = 0;
    MonitorConnectionState connectionState = MonitorConnectionState::setupNeeded;
    bool keepAwakeActive = false;
    std::optional<QString> keepAwakeCountdown;
};

struct FooterModel {
    bool showsBalance = false;
    double progress = 0;
    std::vector<AdaptiveColor> ringColors;
    QString amountText;
    QString captionText;
    QString providersText;
    QString providersCaption;
    QString stateWord;
    AdaptiveColor dotColor = SystemColors::secondaryLabel;
    bool pulses = false;
    // Present only while keep-awake is on.
    std::optional<QString> keepAwakeText;
    // The card is read as one element.
    QString accessibleName;
};

[[nodiscard]] FooterModel footerModel(const FooterInputs& inputs, const Locale& locale = Locale::current());
[[nodiscard]] QString connectionStateWord(MonitorConnectionState state);
[[nodiscard]] AdaptiveColor connectionStateColor(MonitorConnectionState state);

// ---- Toolbar

enum class ToolbarCommand { refresh, keepAwake, settings, about, checkForUpdates, quit };

struct ToolbarItem {
    ToolbarCommand command;
    QString title;  // read by assistive technology; the button shows only the symbol
    QString symbol;
    QString toolTip;
    bool enabled = true;
    bool showsSpinner = false;
    // A gap before this item separates it from the previous group.
    bool startsGroup = false;
    // The colour of the symbol; keep-awake reads amber while it runs.
    AdaptiveColor tint = SystemColors::primaryLabel;
};

[[nodiscard]] std::vector<ToolbarItem> toolbarItems(bool isRefreshing, bool canCheckForUpdates,
                                                    bool keepAwakeIsActive = false);

// ---- Menu commands

enum class MenuCommand {
    settings,
    quit,
    openDashboard,
    refresh,
    setupAssistant,
    openActivity,
    manageCredits,
    section,
    separator
};

struct MenuInputs {
    bool openRouterEnabled = false;
    bool hasStoredKey = false;
    bool hasActiveProviders = false;
    bool isRefreshing = false;
    bool isRefreshingProviders = false;
    // A dashboard window holds the focus, so the section entries have somewhere to go.
    bool hasFocusedSelection = false;
};

struct MenuEntry {
    MenuCommand command;
    QString text;
    QString shortcut;  // portable key sequence text; empty for none
    bool enabled = true;
    std::optional<DashboardSection> section;
};

[[nodiscard]] MenuEntry settingsMenuEntry();
// The application menu: Settings…, then the desktop's usual Quit, which the
// toolbar's Quit tooltip names.
[[nodiscard]] std::vector<MenuEntry> applicationMenuEntries();
[[nodiscard]] std::vector<MenuEntry> monitorMenuEntries(const MenuInputs& inputs);
// The site the two OpenRouter entries open pages of.
inline constexpr const char* openRouterWebsite = "https://openrouter.ai";

// ---- Page scaffold

struct PageScaffoldInputs {
    bool openRouterEnabled = false;
    bool hasStoredKey = false;
    std::optional<std::string> latestKeyLabel;  // none without a snapshot
    std::optional<std::string> persistenceMessage;
    std::optional<std::string> settingsMessage;
};

struct PageScaffoldModel {
    QString title;
    QString subtitle;
    bool showsSourceBadge = false;
    bool showsSamplePill = false;
    std::optional<QString> banner;
    bool showsSetupCallout = false;
};

[[nodiscard]] PageScaffoldModel pageScaffoldModel(const DashboardSection& section, const PageScaffoldInputs& inputs);
// The one decision every account page's freshness rests on, beside the
// page's own endpoint: its data is cached once the last refresh failed,
// however it failed (MonitorStore::lastRefreshFailed), and so stays while the
// next one runs; and while the connection is offline, stale or not set up.
[[nodiscard]] bool dataIsCachedState(MonitorConnectionState state, bool lastRefreshFailed);
// A page is shown as cached while its endpoint's last fetch failed, or as
// every account page is (dataIsCachedState).
[[nodiscard]] bool pageIsCached(bool hasEndpointError, MonitorConnectionState state, bool lastRefreshFailed);

// When the data of a page built on the account's activity was read: the
// activity's fetch. A key that reads no activity (an ordinary key, whose
// refresh asks for none) has its own reading date the page, which is all the
// page can show for it, as on the overview and the API keys page.
[[nodiscard]] std::optional<Instant> activityPageLastUpdatedAt(std::optional<Instant> activityLastUpdatedAt,
                                                               bool readsActivity,
                                                               std::optional<Instant> readingCapturedAt);

// Where a stored key has not been read yet: a reading is under way or due
// ("Syncing"), or the last one failed ("Offline", as the tray, the sidebar and
// the panel say); `none` while a reading is there or no key is stored.
enum class FirstReading { none, syncing, offline };
[[nodiscard]] FirstReading firstReading(bool awaitsReading, MonitorConnectionState state);
// "Syncing" or "Offline"; empty for none.
[[nodiscard]] QString firstReadingWord(FirstReading reading);

}  // namespace tallyglass
