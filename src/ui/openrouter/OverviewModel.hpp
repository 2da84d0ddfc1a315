#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "ui/dashboard/DashboardViewModels.hpp"
#include "core/model/ActivitySummaries.hpp"
#include "core/model/BudgetSettings.hpp"
#include "core/model/CreditForecast.hpp"
#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/model/SpendWindows.hpp"
#include "core/model/UsageSnapshot.hpp"
#include "core/providers/ProviderModels.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"
#include "store/MonitorConnectionState.hpp"
#include "ui/design/Brand.hpp"
#include "ui/openrouter/ActivityModel.hpp"

namespace tallyglass {

class MonitorStore;

// What the overview page reads of the store, copied out so that every card is a
// pure function of it.
struct OverviewInput {
    // Only a stored switch that is exactly true counts as on.
    bool openRouterOn = false;
    bool hasActiveAlerts = false;
    std::optional<Instant> creditsLastUpdatedAt;
    BudgetSettings budget;
    bool hasStoredKey = false;
    bool isManagementKey = false;
    std::optional<UsageSnapshot> latestSnapshot;
    // Its spend at `now`; with a management key, the account's.
    std::optional<SpendWindows> latestSpend;
    std::optional<ActivityUsageSummary> activitySummary;
    // The last activity fetch failed, other than by the key being refused it.
    bool activityLoadFailed = false;
    std::vector<LLMProviderKind> activeProviders;
    std::vector<ProviderUsageSnapshot> activeProviderSnapshots;
    // When the provider data shown was read (MonitorStore::latestProviderDataCapturedAt).
    std::optional<Instant> providersUpdatedAt;
    std::vector<ModelUsageSummary> modelSummaries;
    double totalModelUsage = 0;
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    MonitorConnectionState connectionState = MonitorConnectionState::setupNeeded;
    // The last account refresh failed (MonitorStore::lastRefreshFailed).
    bool lastRefreshFailed = false;
    Instant now{};

    [[nodiscard]] static OverviewInput from(const MonitorStore& store);
};

// An endpoint's stored failure that is no refusal of the key (a server error,
// a lost connection, an unreadable answer): its data could not be loaded,
// rather than being out of the key's reach.
[[nodiscard]] bool isLoadFailure(const std::optional<std::string>& endpointError);

// ---- Balance hero

struct BalanceHeroInput {
    std::optional<UsageSnapshot> snapshot;
    // The reading's spend (the account's with a management key); absent without a reading.
    std::optional<SpendWindows> spend;
    bool hasActiveAlerts = false;
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    std::optional<Instant> lastUpdatedAt;
    bool isCached = false;
    std::vector<double> trend;  // daily spend in USD, oldest first
    // A key is stored but nothing has been read with it yet: the account is
    // being read (or its reading failed), not waiting for a key.
    FirstReading firstReading = FirstReading::none;
    // A key is stored, and its profile is a management key's. Without a
    // reading they tell whose balance and usage the hero will show, and under
    // which labels, until the key is read again.
    bool hasStoredKey = false;
    bool isManagementKey = false;
    // The trend's days while they are not the last ones (see pastDays).
    std::optional<DaySpan> pastTrendDays;
};

struct BalanceHeroModel {
    QString eyebrow;
    QString balanceText;
    QString balanceAccessibleName;
    bool showsAlertPill = false;
    bool showsCachedPill = false;
    QString subtitle;
    // What the freshness line is measured from; none reads "Not refreshed yet".
    std::optional<Instant> freshnessReference;
    // The ring: shown only with a progress.
    std::optional<double> progress;
    QString percentText;
    std::vector<AdaptiveColor> ringColors;
    // The daily spend block: shown with two values or more.
    bool showsTrend = false;
    QString trendTitle;
    QString peakText;
    std::vector<double> trend;
    std::vector<std::pair<QString, QString>> stats;
    bool backdropAlert = false;

    // The line under the balance at `now`: the subtitle, " · " and the freshness.
    [[nodiscard]] QString freshnessLine(Instant now, const Locale& locale = Locale::current()) const;
};

// Remaining share of the credits or of the key limit, 0...1; none without a
// sound total, or when the key limit it would take has restarted since it was
// read (`spend`'s keyLimitHasReset).
[[nodiscard]] std::optional<double> balanceProgress(const std::optional<UsageSnapshot>& snapshot,
                                                    const std::optional<SpendWindows>& spend = std::nullopt);
[[nodiscard]] std::optional<double> balanceUsed(const std::optional<UsageSnapshot>& snapshot,
                                                const std::optional<SpendWindows>& spend = std::nullopt);
// "Updated just now" within five seconds either way, else "Updated " and a relative phrase.
[[nodiscard]] QString heroLastUpdatedText(std::optional<Instant> reference, Instant now,
                                          const Locale& locale = Locale::current());
[[nodiscard]] BalanceHeroModel balanceHeroModel(const BalanceHeroInput& input,
                                                const Locale& locale = Locale::current());

// ---- Usage metric grid

struct UsageMetricInput {
    // The latest reading's spend at `now` (the account's with a management
    // key), each window only while it is current; absent without a reading.
    std::optional<SpendWindows> spend;
    std::optional<ActivityUsageSummary> activitySummary;
    bool activityLoadFailed = false;
    // As the hero's: nothing read yet with the stored key.
    FirstReading firstReading = FirstReading::none;
    std::optional<CreditBurnDownSummary> burnDownSummary;
    BudgetSettings budget;
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    Instant now{};
};

struct MetricTileModel {
    QString title;
    QString value;
    QString detail;
    QString systemImage;
    AdaptiveColor tint;
    bool isUnavailable = false;

    friend bool operator==(const MetricTileModel&, const MetricTileModel&) = default;
};

struct UsageMetricGridModel {
    MetricTileModel today;
    MetricTileModel week;
    MetricTileModel month;
    MetricTileModel runway;
    // Accessories; none hides each.
    std::optional<double> todayTrendChange;
    std::optional<std::vector<double>> weekSparkline;
    std::optional<std::vector<double>> monthSparkline;
    std::optional<double> runwayBar;  // capped at 1

    friend bool operator==(const UsageMetricGridModel&, const UsageMetricGridModel&) = default;
};

[[nodiscard]] std::optional<double> metricTodaySpend(const UsageMetricInput& input);
[[nodiscard]] std::optional<double> metricAverageDailySpend(const UsageMetricInput& input);
[[nodiscard]] std::optional<std::int64_t> metricSevenDayRequests(const UsageMetricInput& input);
[[nodiscard]] UsageMetricGridModel usageMetricGridModel(const UsageMetricInput& input,
                                                        const Locale& locale = Locale::current());

// ---- Spend forecast

// The last second of the UTC month holding `now`, as a day and a full month name.
[[nodiscard]] QString forecastMonthEndText(Instant now, const Locale& locale = Locale::current());
// The days the projection still adds at the daily pace: "<n> days left".
[[nodiscard]] QString forecastDaysLeftText(const SpendForecastSummary& summary);
[[nodiscard]] QString forecastInsightText(const SpendForecastSummary& summary, const MoneyFormatter& formatter,
                                          const Locale& locale = Locale::current());
// The banner's mark, from what its sentence says: the warning for a spike or a
// budget passed, the seal for a budget kept or spend that fell, and a neutral
// note for a baseline still building or a rise short of a spike.
struct ForecastBannerLook {
    QString symbol;
    AdaptiveColor color;
};
[[nodiscard]] ForecastBannerLook forecastBannerLook(const SpendForecastSummary& summary,
                                                    const MoneyFormatter& formatter);

struct ProjectionBarGeometry {
    double spentWidth = 0;
    double projectedWidth = 0;
    std::optional<double> budgetPosition;  // only with a budget above 0
};
// Widths within `width`; capsules keep a 10-point stub so a zero still shows.
[[nodiscard]] ProjectionBarGeometry projectionBarGeometry(double spent, double projected, double budget, double width);

struct LegendEntry {
    QString text;
    AdaptiveColor color;

    friend bool operator==(const LegendEntry&, const LegendEntry&) = default;
};

struct SpendForecastModel {
    bool hasSummary = false;
    QString daysLeftText;
    QString projectedText;
    QString projectedByText;
    double spent = 0;
    double projected = 0;
    double budget = 0;
    std::vector<LegendEntry> legend;
    QString barAccessibleValue;
    QString monthToDateTitle = QStringLiteral("This month");
    QString monthToDateText;
    QString dailyPaceText;
    std::optional<double> paceChange;
    QString insightText;
    QString bannerSymbol;
    AdaptiveColor bannerColor;
    // Without a summary: why there is none yet.
    QString emptyMessage = QStringLiteral("Forecasts appear once recent activity data is available.");

    friend bool operator==(const SpendForecastModel&, const SpendForecastModel&) = default;
};
// `now` is the machine's time, used for the month-end date only.
// `usesManagementKey`: only such a key reads the activity a forecast needs.
// `activityLoadFailed`: the last activity fetch failed (see isLoadFailure).
[[nodiscard]] SpendForecastModel spendForecastModel(const std::optional<SpendForecastSummary>& summary,
                                                    const MoneyFormatter& formatter, Instant now,
                                                    bool usesManagementKey, bool activityLoadFailed,
                                                    const Locale& locale = Locale::current());

// ---- Top models

struct TopModelRow {
    QString modelID;
    QString usageText;
    double progress = 0;
    int seriesIndex = 0;

    friend bool operator==(const TopModelRow&, const TopModelRow&) = default;
};

struct TopModelsModel {
    // "OpenRouter · Share of recent spend", or the days of the activity by
    // their dates when they are not the last ones.
    QString subtitle = QStringLiteral("OpenRouter · Share of recent spend");
    std::vector<TopModelRow> rows;  // at most five, in the order given
    bool showsSeeAll = false;
    // The empty state's.
    QString emptyTitle = QStringLiteral("No model activity");
    QString emptyMessage;

    friend bool operator==(const TopModelsModel&, const TopModelsModel&) = default;
};
// `firstReading`: nothing read yet with the stored key, as the hero's.
// `pastActivityDays`: the days of the activity the models come from, while
// they are not the last ones (see pastDays).
[[nodiscard]] TopModelsModel topModelsModel(const std::vector<ModelUsageSummary>& models, double totalUsage,
                                            bool usesManagementKey, bool activityLoadFailed, FirstReading firstReading,
                                            const std::optional<DaySpan>& pastActivityDays,
                                            const MoneyFormatter& formatter, const Locale& locale = Locale::current());

// ---- The page

struct OverviewModel {
    std::optional<Instant> lastUpdatedAt;
    bool isCached = false;
    bool showsWelcome = false;
    bool showsOpenRouter = false;
    bool showsProviders = false;
    // Nothing read yet with the stored key (the hero's and the tiles' too).
    FirstReading firstReading = FirstReading::none;
    BalanceHeroInput hero;
    UsageMetricInput metrics;
    std::optional<SpendForecastSummary> forecast;
    // The 30 days of the activity while they are not the last ones.
    std::optional<DaySpan> pastActivityDays;
};
[[nodiscard]] OverviewModel overviewModel(const OverviewInput& input);

}  // namespace tallyglass
