#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/CreditForecast.hpp"
#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/model/UsageSnapshot.hpp"
#include "store/MonitorConnectionState.hpp"
#include "ui/charts/ChartCallout.hpp"
#include "ui/charts/TrendRange.hpp"
#include "ui/design/Brand.hpp"
#include "ui/dashboard/DashboardViewModels.hpp"

class QSettings;

namespace tallyglass {

class MonitorStore;

inline constexpr const char* trendRangeSettingsKey = "dashboard.trendRange";
// The user's stored range; 30 days when nothing (or no number) is stored.
[[nodiscard]] TrendRange readTrendRange(const QSettings& settings);
void writeTrendRange(QSettings& settings, TrendRange range);

// What the activity page reads of the store; the clock is read once per render.
struct ActivityPageInput {
    std::optional<Instant> activityLastUpdatedAt;
    bool hasActivityError = false;  // the empty text counts as an error
    // Why the last activity fetch failed.
    std::optional<std::string> activityError;
    MonitorConnectionState connectionState = MonitorConnectionState::setupNeeded;
    // The last account refresh failed (MonitorStore::lastRefreshFailed).
    bool lastRefreshFailed = false;
    std::optional<std::string> lastRefreshError;
    std::optional<ActivityUsageSummary> summary;
    std::optional<UsageSnapshot> latestSnapshot;
    // The stored key reads the account's activity.
    bool isManagementKey = false;
    Instant now{};
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    std::vector<InferenceProviderSummary> inferenceProviders;
    // How many models the activity named beyond those the state keeps by
    // name, where it counted them.
    std::optional<std::int64_t> foldedModels;
    // A management key is stored but nothing has been read with it yet: its
    // activity is on its way (or its reading failed).
    FirstReading firstReading = FirstReading::none;

    [[nodiscard]] static ActivityPageInput from(const MonitorStore& store);
    [[nodiscard]] bool isCached() const;
    // What the header dates (activityPageLastUpdatedAt).
    [[nodiscard]] std::optional<Instant> lastUpdatedAt() const;
    [[nodiscard]] std::optional<CreditBurnDownSummary> burnDown() const;
};

// Why the activity shown is not the latest: the last activity fetch failed
// (an answer too large to read, say) while the page shows what was read
// before. None otherwise; an empty trend tells of a failure itself.
[[nodiscard]] std::optional<QString> activityNotice(const ActivityPageInput& page);

// The BYOK split and the runway sit side by side only when both get 340 wide.
inline constexpr int activityRowCardMinimumWidth = 340;
inline constexpr int activityRowSpacing = 20;
[[nodiscard]] bool activityRowFitsSideBySide(int availableWidth);

// ---- Days of a range

// The last n days of the trend (all of them when it is shorter); empty without a summary.
[[nodiscard]] std::vector<ActivityDaySummary> rangeDays(const std::optional<ActivityUsageSummary>& summary,
                                                        TrendRange range);
// The start of each day, for a chart's day axis.
[[nodiscard]] std::vector<Instant> dayDates(const std::vector<ActivityDaySummary>& days);

// The first and last of a run of UTC days.
struct DaySpan {
    Instant first{};
    Instant last{};

    friend bool operator==(const DaySpan&, const DaySpan&) = default;
};
// The last `count` days of the trend while they are not the last days at
// `now`, because their rows were fetched on an earlier UTC day: a window that
// must be named by its dates. None while the trend ends yesterday, and without
// a trend.
[[nodiscard]] std::optional<DaySpan> pastDays(const std::optional<ActivityUsageSummary>& summary, std::size_t count,
                                              Instant now);
// "Dec 10 - Dec 16", in UTC.
[[nodiscard]] QString daySpanText(const DaySpan& span, const Locale& locale = Locale::current());

// ---- Spend trend

[[nodiscard]] double rangeTotal(const std::vector<ActivityDaySummary>& days);
// The range's spend against the same number of days just before it; none
// without enough days or without earlier spend.
[[nodiscard]] std::optional<double> periodChange(const std::optional<ActivityUsageSummary>& summary, TrendRange range);

struct SpendTrendLook {
    bool populated = false;
    std::vector<ActivityDaySummary> points;
    QString total;
    // "spent in the last <n> days", or, for days that are not the last ones,
    // "spent Dec 10 - Dec 16".
    QString totalCaption;
    std::optional<double> change;
    QString changeHelp;
    std::vector<std::pair<QString, QString>> strip;
    QString emptyTitle = QStringLiteral("No activity yet");
    QString emptyMessage;
};
[[nodiscard]] SpendTrendLook spendTrendLook(const std::optional<ActivityUsageSummary>& summary,
                                            const std::optional<std::string>& warning, const MoneyFormatter& formatter,
                                            TrendRange range, Instant now, const Locale& locale = Locale::current());
// The page's: while it syncs, an empty trend waits for the account's activity.
[[nodiscard]] SpendTrendLook spendTrendLook(const ActivityPageInput& page, TrendRange range,
                                            const Locale& locale = Locale::current());
[[nodiscard]] ChartCalloutContent spendCallout(const ActivityDaySummary& day, const MoneyFormatter& formatter,
                                               const Locale& locale = Locale::current());

// ---- Request volume

enum class VolumeMetric { requests, tokens };
[[nodiscard]] QString metricTitle(VolumeMetric metric);

struct RequestVolumeLook {
    bool visible = false;  // some requests or tokens in the range
    std::vector<ActivityDaySummary> days;
    QString subtitle;
    QString totalText;
    QString chartAccessibleName;
};
[[nodiscard]] RequestVolumeLook requestVolumeLook(const std::optional<ActivityUsageSummary>& summary, TrendRange range,
                                                  VolumeMetric metric, const Locale& locale = Locale::current());
[[nodiscard]] std::int64_t volumeValue(const ActivityDaySummary& day, VolumeMetric metric);
// A count as the metric shows it: compact for tokens, grouped for requests.
[[nodiscard]] QString volumeAxisText(double value, VolumeMetric metric, const Locale& locale = Locale::current());
[[nodiscard]] ChartCalloutContent volumeCallout(const ActivityDaySummary& day, VolumeMetric metric,
                                                const Locale& locale = Locale::current());
// Bars fade while another day is selected.
[[nodiscard]] qreal volumeBarOpacity(std::size_t index, std::optional<std::size_t> selected);

// ---- Credit runway

struct BurnDownLook {
    AdaptiveColor tint;
    bool available = false;
    QString daysLeft;       // one fraction digit
    QString runsOutAround;  // "Credits run out around <date>", local calendar
    double progress = 0;    // towards 60 days
    QString averagePerDay;
    QString remaining;
};
[[nodiscard]] BurnDownLook burnDownLook(const std::optional<CreditBurnDownSummary>& summary,
                                        const MoneyFormatter& formatter, const Locale& locale = Locale::current());

// ---- BYOK split

struct ByokLook {
    QString subtitle;  // "Last <n> days", or the days by their dates when they are not the last ones
    bool populated = false;
    double openRouterUsage = 0;
    double byokUsage = 0;
    QString share;
    QString openRouter;
    QString byok;
    QString latest;
    QString emptyTitle = QStringLiteral("No BYOK activity");
    QString emptyMessage;
};
[[nodiscard]] ByokLook byokLook(const std::optional<ActivityUsageSummary>& summary,
                                const std::optional<std::string>& warning, const MoneyFormatter& formatter,
                                TrendRange range, Instant now, const Locale& locale = Locale::current());
// The page's, as spendTrendLook's.
[[nodiscard]] ByokLook byokLook(const ActivityPageInput& page, TrendRange range,
                                const Locale& locale = Locale::current());

// ---- Inference providers (spend by upstream host)

struct InferenceProviderRow {
    QString name;
    QString models;    // "2 models"
    QString requests;  // "1,204 req · $0.52/1K"
    QString share;     // "13%"
    QString amount;
    double progress = 0;  // against the largest spender
    AdaptiveColor color;

    friend bool operator==(const InferenceProviderRow&, const InferenceProviderRow&) = default;
};
// At most eight rows; shares and bars still count every provider. Empty: no card.
// A provider's models count those folded into "Other models" too: exactly
// when it alone served the `foldedModels` the state counted, else as at least
// one more than it names ("1,999+ models").
[[nodiscard]] std::vector<InferenceProviderRow>
inferenceProviderRows(const std::vector<InferenceProviderSummary>& providers, const MoneyFormatter& formatter,
                      const Locale& locale = Locale::current(), std::optional<std::int64_t> foldedModels = std::nullopt);

}  // namespace tallyglass
