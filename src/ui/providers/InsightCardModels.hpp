#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/providers/ProviderHistoryAnalytics.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {

// The insight cards of the provider pages as pure functions of what they are
// given; the widgets in InsightCards.hpp only draw these.

using TextPairs = std::vector<std::pair<QString, QString>>;

// --- Efficiency & telemetry ---

struct EfficiencyTileModel {
    QString title;
    QString value;
    QString detail;
    double progress = 0;  // clamped to 0...1
    std::vector<AdaptiveColor> colors;

    friend bool operator==(const EfficiencyTileModel&, const EfficiencyTileModel&) = default;
};
struct EffortRowModel {
    QString effort;
    double progress = 0;
    QString figures;  // "920 req · 14M"

    friend bool operator==(const EffortRowModel&, const EffortRowModel&) = default;
};
struct EfficiencyCardModel {
    bool visible = false;
    AdaptiveColor tint;
    std::optional<QString> planPill;
    bool showsSpendCapPill = false;
    std::optional<QString> historicalBanner;
    TextPairs summary;
    std::vector<EfficiencyTileModel> tiles;
    std::vector<EffortRowModel> effortRows;

    friend bool operator==(const EfficiencyCardModel&, const EfficiencyCardModel&) = default;
};
// "999 ms", "1.0s"; "8,4s" under de_DE.
[[nodiscard]] QString formatDurationMs(std::int64_t milliseconds, const Locale& locale = Locale::current());
[[nodiscard]] TextPairs efficiencySummaryStats(const ProviderInsightMetrics& insights,
                                               const Locale& locale = Locale::current());
[[nodiscard]] EfficiencyCardModel efficiencyCardModel(const ProviderUsageSnapshot& snapshot,
                                                      const MoneyFormatter& formatter,
                                                      const Locale& locale = Locale::current());

// --- Top workspaces ---

struct ProjectRowModel {
    QString name;
    QString counts;  // "21 sess · 1,204 req"
    QString tokens;  // "18M tok"
    std::optional<QString> cost;
    double progress = 0;

    friend bool operator==(const ProjectRowModel&, const ProjectRowModel&) = default;
};
[[nodiscard]] std::vector<ProjectRowModel> projectRows(const std::vector<ProviderProjectBreakdown>& projects,
                                                       const MoneyFormatter& formatter,
                                                       const Locale& locale = Locale::current());

// --- DeepSeek balance & pricing ---

struct OffPeakHeaderModel {
    QString subtitle;
    QString pill;
    AdaptiveColor pillColor;
    QString pillSymbol;

    friend bool operator==(const OffPeakHeaderModel&, const OffPeakHeaderModel&) = default;
};
[[nodiscard]] OffPeakHeaderModel offPeakHeaderModel(Instant now, const Locale& locale = Locale::current());

// The two segments of the credit composition bar inside `available` points,
// `gap` apart. Each width stays within 0...available, and a sum that is not a
// positive number leaves the bar empty rather than dividing by it.
struct CompositionWidths {
    qreal toppedUp = 0;
    qreal granted = 0;

    friend bool operator==(const CompositionWidths&, const CompositionWidths&) = default;
};
[[nodiscard]] CompositionWidths compositionWidths(double toppedUp, double granted, qreal available, qreal gap = 2);

// The card writes its amounts as the balance beside it on the page and in
// the low-balance notification: a US dollar balance in the display currency,
// any other in its own.
struct DeepSeekCardModel {
    QString currency;  // upper case
    bool hasInsights = false;
    std::optional<QString> composition;  // "Topped up $15.00 · Granted $3.42"
    double toppedUp = 0;
    double granted = 0;
    TextPairs stats;
    std::vector<DeepSeekBalanceSample> history;  // the card currency's, oldest first
    // The history's balances as shown, in the amounts the axis labels name.
    std::vector<std::pair<Instant, double>> chartPoints;
    bool showsChart = false;  // else the placeholder banner
    std::vector<std::string> models;

    friend bool operator==(const DeepSeekCardModel&, const DeepSeekCardModel&) = default;
};
[[nodiscard]] std::vector<DeepSeekBalanceSample> filteredDeepSeekHistory(
    const ProviderUsageSnapshot& snapshot, const std::vector<DeepSeekBalanceSample>& history);
[[nodiscard]] DeepSeekCardModel deepSeekCardModel(const ProviderUsageSnapshot& snapshot,
                                                  const std::vector<DeepSeekBalanceSample>& history,
                                                  const MoneyFormatter& formatter,
                                                  const Locale& locale = Locale::current());
// A value of the balance chart's axis, already in the shown amounts.
[[nodiscard]] QString deepSeekChartAxisLabel(double shownAmount, const QString& currency,
                                             const MoneyFormatter& formatter, const Locale& locale = Locale::current());

// The chip grid's caption and the models that get a chip (the first twelve).
struct ModelChipsModel {
    QString caption;
    std::vector<QString> chips;

    friend bool operator==(const ModelChipsModel&, const ModelChipsModel&) = default;
};
[[nodiscard]] ModelChipsModel modelChipsModel(const std::vector<std::string>& models,
                                              const Locale& locale = Locale::current());

// --- Antigravity quota pace ---

struct QuotaPaceCardModel {
    bool visible = false;
    std::optional<QString> burnPill;  // "2.5% / hr"
    bool projected = false;
    AdaptiveColor pillColor;
    QString pillSymbol;
    std::vector<ProviderQuotaSample> history;  // Gemini's, oldest first
    bool showsChart = false;
    std::vector<std::string> models;

    friend bool operator==(const QuotaPaceCardModel&, const QuotaPaceCardModel&) = default;
};
[[nodiscard]] std::vector<ProviderQuotaSample> geminiQuotaHistory(const std::vector<ProviderQuotaSample>& history);
// The pace belongs to the primary window's period: once that has ended the
// card shows no burn rate and no warning until a newer reading.
[[nodiscard]] QuotaPaceCardModel quotaPaceCardModel(const ProviderUsageSnapshot& snapshot,
                                                    const std::vector<ProviderQuotaSample>& history, Instant now,
                                                    const Locale& locale = Locale::current());

}  // namespace tallyglass
