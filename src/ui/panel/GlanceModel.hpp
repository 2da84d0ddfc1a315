#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include <QString>
#include <QUrl>

#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/model/UsageSnapshot.hpp"
#include "core/providers/ModelBrand.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"
#include "store/MonitorConnectionState.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {

class MonitorStore;

// The store's connection state.
using GlanceConnectionState = MonitorConnectionState;

// What the panel reads of the store, copied out so that every text, colour and
// visibility of the panel is a pure function of it.
struct GlanceInput {
    // The OpenRouter account counts as switched on only when the stored switch is exactly true.
    bool openRouterOn = false;
    std::optional<UsageSnapshot> latestSnapshot;
    // The snapshot's key limit has restarted since it was read (SpendWindows).
    bool keyLimitHasReset = false;
    bool hasStoredKey = false;
    bool hasActiveAlerts = false;
    GlanceConnectionState connectionState = GlanceConnectionState::setupNeeded;
    bool hasActiveProviders = false;
    // One per active provider, in display order.
    std::vector<ProviderUsageSnapshot> providerSnapshots;
    // The providers whose reading is on its way (MonitorStore::providersAwaitingReading):
    // their snapshots are placeholders.
    std::set<LLMProviderKind> providersAwaitingReading;
    // When the provider data shown was read (MonitorStore::latestProviderDataCapturedAt):
    // neither a placeholder nor a reading that holds no data dates it.
    std::optional<Instant> providersUpdatedAt;
    MoneyFormatter moneyFormatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    bool isRefreshing = false;
    bool isRefreshingProviders = false;
    // The store's clock when read: rate windows are judged against it.
    Instant now{};

    [[nodiscard]] static GlanceInput from(const MonitorStore& store);
};

// One square tile of the panel: the OpenRouter account or one provider.
struct GlanceTileItem {
    QString id;
    ModelBrand brand = ModelBrand::openrouter;
    QString title;
    QString metric;
    std::optional<double> progress;  // 0...1; none hides the bar
    std::vector<AdaptiveColor> progressColors;
    AdaptiveColor statusColor;
    AdaptiveColor tint;
    QString targetSection;  // the dashboard route the tile opens
    // Something of the source has been read; not while its first reading,
    // or the one after Clear Cache, is still to come.
    bool holdsReading = true;

    friend bool operator==(const GlanceTileItem&, const GlanceTileItem&) = default;
};

[[nodiscard]] GlanceTileItem openRouterTileItem(const GlanceInput& input, const Locale& locale = Locale::current());
// A primary window past its reset reads "Reset": its share is of a period that is over.
// `awaitsReading`: the snapshot is a placeholder for a reading on its way,
// which reads "Syncing".
[[nodiscard]] GlanceTileItem providerTileItem(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter,
                                              Instant now, const Locale& locale = Locale::current(),
                                              bool awaitsReading = false);
// The OpenRouter tile first (only while the account is on), then one per provider.
[[nodiscard]] std::vector<GlanceTileItem> glanceTileItems(const GlanceInput& input,
                                                          const Locale& locale = Locale::current());

// Of the primary windows the tiles show still running at the input's `now`,
// the one that resets first: once it has ended its tile reads "Reset".
[[nodiscard]] std::optional<ProviderRateWindow> glanceNextEndingWindow(const GlanceInput& input);

// Columns of the grid: three once there is more than one record, else two
// (the keep-awake tile always takes the cell after the records).
[[nodiscard]] int glanceGridColumns(std::size_t recordCount);

// The account is on and what it shows is cached: its credits are stale, or its
// last refresh failed or is too old.
[[nodiscard]] bool glanceShowsCachedAccount(const GlanceInput& input);

// The newest of the provider data's reading time (`providersUpdatedAt`) and,
// while the account is on, the latest OpenRouter reading. While the account shows cached data,
// the time of that data instead (its credits' fetch when they are the older),
// so that the panel never reads fresher than what it shows.
[[nodiscard]] std::optional<Instant> glanceLatestUpdatedAt(const GlanceInput& input);

// The line under the product name: how many sources, and how fresh they are.
// Cached data is never "just now": its age is always told. The date is of the
// sources read (`readCount` of them), which the line names while some are
// still to be read ("4 of 5 providers · just now"). A date ahead of the clock
// is no date (knownReadingDate).
[[nodiscard]] QString glanceStatusLine(std::size_t recordCount, std::size_t readCount, bool isSampleData,
                                       std::optional<Instant> latestUpdatedAt, bool isCached,
                                       GlanceConnectionState state, Instant now,
                                       const Locale& locale = Locale::current());

// The state the header's dot and notice tell: the store's, except that a
// provider whose reading failed makes it partial data also while the account
// is on (the store then judges the account alone), so that a tile reading
// "Error" never sits under a dot that says all is well.
[[nodiscard]] GlanceConnectionState glanceHeaderState(const GlanceInput& input);

struct GlanceNotice {
    QString text;
    QString systemImage;
    AdaptiveColor color;

    friend bool operator==(const GlanceNotice&, const GlanceNotice&) = default;
};
[[nodiscard]] std::optional<GlanceNotice> glanceStatusNotice(const GlanceInput& input);

// Everything one square tile button draws.
struct GlanceTileLook {
    AdaptiveColor statusColor;
    QString title;
    QString metric;
    AdaptiveColor metricColor;
    std::optional<double> progress;
    std::vector<AdaptiveColor> progressColors;
    bool isHighlighted = false;
    AdaptiveColor highlightTint;
    QString toolTip;
    QString accessibleName;
    QString accessibleValue;

    friend bool operator==(const GlanceTileLook&, const GlanceTileLook&) = default;
};

// A record's tile; "Add key" and "Idle" are drawn quietly.
[[nodiscard]] GlanceTileLook glanceTileLook(const GlanceTileItem& item);

// The keep-awake tile, from the controller's state alone.
struct KeepAwakeTileModel {
    GlanceTileLook look;
    QString iconSymbol;
    bool iconFilled = false;

    friend bool operator==(const KeepAwakeTileModel&, const KeepAwakeTileModel&) = default;
};
// `countdownText` is null for a run that lasts until stopped.
[[nodiscard]] KeepAwakeTileModel keepAwakeTileModel(bool isActive, const QString& countdownText);

// The panel's overview page apart from the status line, which ages with the clock.
struct GlanceModel {
    std::vector<GlanceTileItem> tiles;
    int columns = 2;
    // Nothing is configured: the setup prompt stands in for the grid.
    bool showsSetupPrompt = false;
    std::optional<GlanceNotice> notice;
    AdaptiveColor dotColor;
    bool dotPulses = false;
    // A refresh runs: the button shows progress and cannot be pressed.
    bool isRefreshBusy = false;
    bool showsOpenRouterActivity = false;
    bool isSampleData = false;
    std::optional<Instant> latestUpdatedAt;
    bool showsCachedAccount = false;
    // As the header tells it (glanceHeaderState).
    GlanceConnectionState connectionState = GlanceConnectionState::setupNeeded;
    std::optional<ProviderRateWindow> nextEndingWindow;

    // A tile's rate window has reset since the model was made: the tiles are out of date.
    [[nodiscard]] bool hasRateWindowEnded(Instant now) const;
    [[nodiscard]] QString statusLine(Instant now, const Locale& locale = Locale::current()) const;
};
[[nodiscard]] GlanceModel glanceModel(const GlanceInput& input, const Locale& locale = Locale::current());

// Pages of the OpenRouter web site, such as "/activity"; an empty URL when no
// valid address can be formed.
[[nodiscard]] QUrl openRouterWebPage(const QString& path);

namespace glance_routes {
inline constexpr const char* overview = "overview";
inline constexpr const char* generalSettings = "settings:general";
inline constexpr const char* aboutSettings = "settings:about";
}  // namespace glance_routes

}  // namespace tallyglass
