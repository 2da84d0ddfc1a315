#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <QString>

#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/providers/ProviderModels.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"
#include "ui/charts/ChartCallout.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {

// Everything the provider cards show, as pure functions of a reading, the
// money formatter and (for countdowns) the time. The widgets in
// ProviderCards.hpp only draw these.

// --- Shared helpers: gauge colours, countdown, balance, status pill ---

// The two gauge colours of a window by what is left: rose below 15 %, amber
// below 35 %, else the house pair. Strong colour first.
[[nodiscard]] std::vector<AdaptiveColor> rateColors(const ProviderRateWindow& window);

// "Resets in 2h 5m"; anything not ahead by a whole second reads "Resetting soon".
// The cards never show that: such a window has ended (ProviderRateWindow::hasEnded)
// and reads as reset instead.
[[nodiscard]] QString resetText(Instant resetsAt, Instant now);

// The balance in its own currency: US dollars follow the display currency,
// any other currency keeps its own amount; "—" without a balance.
[[nodiscard]] QString formatProviderBalance(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter,
                                            const Locale& locale = Locale::current());
// The balance's breakdown in the same currency as the balance beside it; the
// stored text was written in the balance's own currency.
[[nodiscard]] std::optional<QString> providerBalanceDetail(const ProviderUsageSnapshot& snapshot,
                                                           const MoneyFormatter& formatter,
                                                           const Locale& locale = Locale::current());

struct StatusBadgeLook {
    QString text;
    AdaptiveColor color;
    std::optional<QString> systemImage;

    friend bool operator==(const StatusBadgeLook&, const StatusBadgeLook&) = default;
};
[[nodiscard]] StatusBadgeLook providerStatusBadgeLook(ProviderStatus status);
// The pill of an active provider whose reading is on its way (none is stored
// yet, as after Clear Cache): "Syncing", not what its placeholder's status says.
[[nodiscard]] StatusBadgeLook awaitingReadingBadgeLook();

// The remaining-quota ring of a window; empty with "—" once the window has
// ended, as what is left of the new period is not known yet.
struct QuotaRingModel {
    double progress = 0;  // what is left, 0...1
    QString label;        // "63%"
    std::vector<AdaptiveColor> colors;

    friend bool operator==(const QuotaRingModel&, const QuotaRingModel&) = default;
};
[[nodiscard]] QuotaRingModel quotaRingModel(const ProviderRateWindow& window, Instant now,
                                            const Locale& locale = Locale::current());

struct RateWindowTileModel {
    QString label;
    QuotaRingModel ring;
    // "12% used · 88% left": the two add up to 100. "Reset · awaiting a new
    // reading" once the window has ended.
    QString usageLine;
    std::optional<QString> countdown;  // "Resets in 2h 5m", while the reset is ahead

    friend bool operator==(const RateWindowTileModel&, const RateWindowTileModel&) = default;
};
[[nodiscard]] RateWindowTileModel rateWindowTileModel(const ProviderRateWindow& window, Instant now,
                                                      const Locale& locale = Locale::current());

// --- Detail card ---

struct DetailBanner {
    QString text;
    QString systemImage;
    AdaptiveColor color;
    bool showsConfigure = false;

    friend bool operator==(const DetailBanner&, const DetailBanner&) = default;
};

struct ProviderTopModelRow {
    QString model;
    QString tokens;               // "1.2M tok"
    std::optional<QString> cost;  // "~$4.10"
    double progress = 0;

    friend bool operator==(const ProviderTopModelRow&, const ProviderTopModelRow&) = default;
};

// The daily chart of the last 30 UTC days: tokens, or spend for a balance
// provider without token logs.
struct DailyChartModel {
    bool spendMode = false;
    QString title;
    std::vector<Instant> days;
    std::vector<double> values;

    friend bool operator==(const DailyChartModel&, const DailyChartModel&) = default;
};

// Some point with tokens, cost or a request.
[[nodiscard]] bool hasTrendData(const std::vector<ProviderDailyPoint>& trend);
[[nodiscard]] bool isSpendChart(const ProviderUsageSnapshot& snapshot);
[[nodiscard]] DailyChartModel dailyChartModel(const ProviderUsageSnapshot& snapshot);
// The point nearest to the selection; ties keep the earlier point.
[[nodiscard]] std::optional<std::size_t> selectedPointIndex(const std::vector<ProviderDailyPoint>& trend,
                                                            std::optional<Instant> selectedDate);
[[nodiscard]] ChartCalloutContent dailyChartCallout(const ProviderDailyPoint& point, bool spendMode,
                                                    const MoneyFormatter& formatter,
                                                    const Locale& locale = Locale::current());
[[nodiscard]] QString dailyChartAxisLabel(double value, bool spendMode, const MoneyFormatter& formatter,
                                          const Locale& locale = Locale::current());

// `text` with every path in it ("~/.claude/rate-limits.json", any word with a
// slash) kept on one line when the text wraps: word joiners (U+2060), which
// draw nothing, hold its characters together.
[[nodiscard]] QString keepingPathsWhole(const QString& text);

struct ProviderDetailModel {
    LLMProviderKind provider = LLMProviderKind::codex;
    QString title;
    QString subtitle;
    AdaptiveColor tint;
    StatusBadgeLook badge;
    std::optional<DetailBanner> banner;
    std::vector<ProviderRateWindow> rateWindows;
    bool showsStatStrip = false;
    std::vector<std::pair<QString, QString>> statItems;
    std::optional<DailyChartModel> chart;
    std::vector<ProviderTopModelRow> topModels;  // at most four

    friend bool operator==(const ProviderDetailModel&, const ProviderDetailModel&) = default;
};
// `awaitsReading`: the snapshot is the placeholder of an active provider
// whose reading is on its way (MonitorStore::awaitsProviderReading).
[[nodiscard]] ProviderDetailModel providerDetailModel(const ProviderUsageSnapshot& snapshot,
                                                      const MoneyFormatter& formatter,
                                                      const Locale& locale = Locale::current(),
                                                      bool awaitsReading = false);

// --- Overview tile ---

struct TileRateBlock {
    QuotaRingModel ring;
    QString headline;                   // "5h · 38% left", "5h · Reset"
    std::optional<double> barProgress;  // the secondary window's used share
    std::vector<AdaptiveColor> barColors;
    std::optional<QString> secondaryText;  // "Weekly: 65% left", "Weekly: Reset"
    // Only without a secondary window and with a reset time: the countdown,
    // or "Awaiting a new reading" once the window has ended.
    std::optional<QString> resetLine;

    friend bool operator==(const TileRateBlock&, const TileRateBlock&) = default;
};
[[nodiscard]] TileRateBlock tileRateBlock(const ProviderRateWindow& primary,
                                          const std::optional<ProviderRateWindow>& secondary, Instant now,
                                          const Locale& locale = Locale::current());
struct TileBalanceBlock {
    QString amount;
    QString detail;

    friend bool operator==(const TileBalanceBlock&, const TileBalanceBlock&) = default;
};
struct TileMessageBlock {
    QString text;
    bool isError = false;

    friend bool operator==(const TileMessageBlock&, const TileMessageBlock&) = default;
};
struct TileTokenBlock {
    QString figure;               // "1.2K · 30d"
    std::optional<QString> cost;  // "~$4.10"
    std::vector<double> sparkline;
    bool showsSparkline = false;

    friend bool operator==(const TileTokenBlock&, const TileTokenBlock&) = default;
};
using TileBlock = std::variant<TileRateBlock, TileBalanceBlock, TileMessageBlock, TileTokenBlock>;

struct ProviderTileModel {
    LLMProviderKind provider = LLMProviderKind::codex;
    QString name;
    QString sourceSummary;
    StatusBadgeLook badge;
    AdaptiveColor tint;
    TileBlock block;

    friend bool operator==(const ProviderTileModel&, const ProviderTileModel&) = default;
};
// `hasDeepSeekKey`: a DeepSeek key is stored, which changes where DeepSeek's
// data comes from (providerNote). `awaitsReading` as for the detail card.
[[nodiscard]] ProviderTileModel providerTileModel(const ProviderUsageSnapshot& snapshot,
                                                  const MoneyFormatter& formatter, Instant now,
                                                  bool hasDeepSeekKey = false, const Locale& locale = Locale::current(),
                                                  bool awaitsReading = false);

// --- Pages ---

// Where a provider's data comes from, under "Data source" on its own page and
// on a tile with nothing else to show. DeepSeek asks for a key only while none
// is stored.
[[nodiscard]] QString providerNote(LLMProviderKind provider, bool hasDeepSeekKey);

// The reading the single provider page shows for a provider that is not
// active: built on the spot, never stored.
[[nodiscard]] ProviderUsageSnapshot placeholderProviderSnapshot(
    LLMProviderKind provider, const std::optional<ProviderDetectionResult>& detection, Instant now);

// When the figures a reading shows were taken: none for a reading that holds
// no data (MonitorStore::holdsProviderData: a failure, a request for a key),
// as no data of that time is on screen.
[[nodiscard]] std::optional<Instant> readingTime(const ProviderUsageSnapshot& snapshot);
// The latest reading time among the readings; none for none.
[[nodiscard]] std::optional<Instant> latestCapturedAt(const std::vector<ProviderUsageSnapshot>& snapshots);

// The cards under the detail card on a provider's own page, in order.
enum class ProviderPageCard { efficiency, projects, quotaPace, deepSeek };
[[nodiscard]] std::vector<ProviderPageCard> providerPageCards(const ProviderUsageSnapshot& snapshot);

}  // namespace tallyglass
