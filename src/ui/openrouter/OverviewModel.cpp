#include "ui/openrouter/OverviewModel.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/model/Numbers.hpp"
#include "core/model/SpendWindows.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "store/MonitorStore.hpp"
#include "ui/dashboard/DashboardViewModels.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/RelativeTime.hpp"

namespace tallyglass {

namespace {

const QString& dash = missingValueText;

QString money(const MoneyFormatter& formatter, double usd, const Locale& locale)
{
    return QString::fromStdString(formatter.string(usd, locale));
}

bool hasAccountCredits(const UsageSnapshot& snapshot)
{
    return snapshot.totalCredits.has_value() && snapshot.accountTotalUsage.has_value();
}

double dayTotal(const ActivityDaySummary& day)
{
    return day.openRouterUsage + day.byokUsage;
}

// A USD amount in whole cents of the display currency, rounded to nearest.
double shownCents(const MoneyFormatter& formatter, double usd)
{
    return std::nearbyint(formatter.displayAmount(usd) * 100);
}

QString centsText(const MoneyFormatter& formatter, double cents, const Locale& locale)
{
    return QString::fromUtf8(symbol(formatter.currency())) +
           QString::fromStdString(formatDecimal(cents / 100, 2, locale));
}

// The month-end projection as the forecast shows it, in whole cents: never
// below the month's spend as shown. Every text that names the projection, or
// a part of it, is written from these cents, so none differs from another.
double shownProjectionCents(const SpendForecastSummary& summary, const MoneyFormatter& formatter)
{
    return std::max(shownCents(formatter, summary.projectedMonthEndSpend),
                    shownCents(formatter, summary.monthToDateSpend));
}

// What is left, unknown of a key limit that has restarted since it was read.
std::optional<double> remaining(const UsageSnapshot& snapshot, const std::optional<SpendWindows>& spend)
{
    return remainingBalance(snapshot, spend && spend->keyLimitHasReset);
}

// Without the account's usage or a key limit's remainder to take it from,
// what was used is the reading's all-time spend (summed over the key list with
// a management key).
bool usedIsAllTimeSpend(const UsageSnapshot& snapshot)
{
    return !snapshot.accountTotalUsage && !(snapshot.keyLimitRemaining && (snapshot.totalCredits || snapshot.keyLimit));
}

// Sums over every key, or over the part of a key list cut short.
QString allKeys(const SpendWindows& spend)
{
    return spend.isPartial ? QStringLiteral("Partial key list") : QStringLiteral("All keys");
}

// Whose spend a reading's window holds and over which UTC period ("day",
// "week", "month"): what its figure is, or once the period has ended, what
// the next reading will tell.
QString spendScope(const SpendWindows& spend, const QString& period)
{
    return (spend.isAccountWide ? allKeys(spend) : QStringLiteral("Current key")) + QStringLiteral(" · UTC ") + period;
}

}  // namespace

OverviewInput OverviewInput::from(const MonitorStore& store)
{
    const PersistedMonitorState& state = store.state();
    OverviewInput input;
    input.openRouterOn = state.configuration.openRouterEnabled();
    input.hasActiveAlerts = !store.activeAlerts().empty();
    input.creditsLastUpdatedAt = state.creditsLastUpdatedAt;
    input.budget = state.budget;
    input.hasStoredKey = state.profile.hasStoredKey;
    input.isManagementKey = state.profile.isManagementKey;
    input.latestSnapshot = store.latestSnapshot();
    input.latestSpend = store.latestSpendWindows();
    input.activitySummary = store.activityUsageSummary();
    input.activityLoadFailed = isLoadFailure(state.activityError);
    input.activeProviders = store.activeProviders();
    input.activeProviderSnapshots = store.activeProviderSnapshots();
    input.providersUpdatedAt = store.latestProviderDataCapturedAt();
    input.modelSummaries = store.allModelSummaries();
    input.totalModelUsage = store.totalModelUsageUSD();
    input.formatter = store.moneyFormatter();
    input.connectionState = store.connectionState();
    input.lastRefreshFailed = store.lastRefreshFailed();
    input.now = store.now();
    return input;
}

bool isLoadFailure(const std::optional<std::string>& endpointError)
{
    if (!endpointError) {
        return false;
    }
    return *endpointError != OpenRouterClientError::forbidden().errorDescription() &&
           *endpointError != OpenRouterClientError::unauthorized().errorDescription();
}

// ---- Balance hero

std::optional<double> balanceProgress(const std::optional<UsageSnapshot>& snapshot,
                                      const std::optional<SpendWindows>& spend)
{
    if (!snapshot) {
        return std::nullopt;
    }
    // The credits when read, else the key's limit.
    const std::optional<double> total = snapshot->totalCredits ? snapshot->totalCredits : snapshot->keyLimit;
    if (!total || !(*total > 0) || !std::isfinite(*total)) {
        return std::nullopt;
    }
    const std::optional<double> left = remaining(*snapshot, spend);
    if (!left || !std::isfinite(*left)) {
        return std::nullopt;
    }
    return std::clamp(*left / *total, 0.0, 1.0);
}

std::optional<double> balanceUsed(const std::optional<UsageSnapshot>& snapshot,
                                  const std::optional<SpendWindows>& spend)
{
    if (!snapshot) {
        return std::nullopt;
    }
    if (snapshot->accountTotalUsage) {
        return *snapshot->accountTotalUsage;
    }
    if (!usedIsAllTimeSpend(*snapshot)) {
        const double total = snapshot->totalCredits ? *snapshot->totalCredits : *snapshot->keyLimit;
        // Of a limit that restarted since, what is used is as unknown as what is left.
        const auto left = remaining(*snapshot, spend);
        return left ? std::optional{std::max(total - *left, 0.0)} : std::nullopt;
    }
    return spend ? std::optional{spend->allTime} : std::nullopt;
}

QString heroLastUpdatedText(std::optional<Instant> date, Instant now, const Locale& locale)
{
    const std::optional<Instant> reference = knownReadingDate(date, now);
    if (!reference) {
        return QStringLiteral("Not refreshed yet");
    }
    if (secondsBetween(*reference, now) < 5) {
        return QStringLiteral("Updated just now");
    }
    return QStringLiteral("Updated ") +
           QString::fromStdString(formatRelativeNumeric(*reference, now, RelativeUnits::full, locale));
}

QString BalanceHeroModel::freshnessLine(Instant now, const Locale& locale) const
{
    return subtitle + QStringLiteral(" · ") + heroLastUpdatedText(freshnessReference, now, locale);
}

BalanceHeroModel balanceHeroModel(const BalanceHeroInput& input, const Locale& locale)
{
    const auto& snapshot = input.snapshot;
    const bool accountCredits = snapshot && hasAccountCredits(*snapshot);
    // A reading tells for itself; without one, the stored profile does.
    const bool accountWide = snapshot ? accountCredits : input.isManagementKey;
    BalanceHeroModel model;
    model.eyebrow = accountWide ? QStringLiteral("Account balance") : QStringLiteral("Key balance");
    if (const auto left = snapshot ? remaining(*snapshot, input.spend) : std::nullopt) {
        model.balanceText = money(input.formatter, *left, locale);
    } else {
        model.balanceText = dash;
    }
    model.balanceAccessibleName = QStringLiteral("Balance ") + model.balanceText;
    model.showsAlertPill = input.hasActiveAlerts;
    model.showsCachedPill = input.isCached;
    model.backdropAlert = input.hasActiveAlerts;

    if (accountCredits) {
        model.subtitle = QStringLiteral("OpenRouter credits");
    } else if (snapshot && snapshot->keyLimitRemaining) {
        model.subtitle = QStringLiteral("Current key limit");
    } else if (snapshot) {
        model.subtitle = QStringLiteral("No balance limit returned");
    } else if (input.firstReading != FirstReading::none) {
        model.subtitle = firstReadingWord(input.firstReading);
    } else {
        model.subtitle = QStringLiteral("Add an API key in Settings, then refresh");
    }
    model.freshnessReference = input.lastUpdatedAt;
    if (!model.freshnessReference && snapshot) {
        model.freshnessReference = snapshot->capturedAt;
    }

    model.progress = balanceProgress(snapshot, input.spend);
    if (model.progress) {
        model.percentText = wholePercentTextFromFraction(*model.progress, locale);
    }
    if (input.hasActiveAlerts) {
        model.ringColors = {Brand::rose, Brand::danger};
    } else if (model.progress && *model.progress < 0.15) {
        model.ringColors = {Brand::amber, Brand::warning};
    } else {
        model.ringColors = {Brand::sky, Brand::instrument, Brand::violet};
    }

    model.trend = input.trend;
    model.showsTrend = input.trend.size() >= 2;
    if (model.showsTrend) {
        model.trendTitle = input.pastTrendDays
                               ? QStringLiteral("Daily spend · ") + daySpanText(*input.pastTrendDays, locale)
                               : QStringLiteral("Daily spend · last %1 days").arg(input.trend.size());
        model.peakText = QStringLiteral("Peak ") +
                         money(input.formatter, *std::max_element(input.trend.begin(), input.trend.end()), locale);
    }

    // Without account credits the total is the key's limit, and says so.
    // Without either figure it is labelled by whose reading it is (only a
    // management key's asks for the credits) or, until the stored key is read
    // again, by its profile: an ordinary key's total is its limit, set or not.
    const auto& spend = input.spend;
    QString totalTitle = QStringLiteral("Total credits");
    QString total = dash;
    if (snapshot && snapshot->totalCredits) {
        total = money(input.formatter, *snapshot->totalCredits, locale);
    } else if (snapshot && snapshot->keyLimit) {
        totalTitle = QStringLiteral("Key limit");
        total = money(input.formatter, *snapshot->keyLimit, locale);
    } else if (snapshot ? !snapshot->creditsMetadata : input.hasStoredKey && !input.isManagementKey) {
        totalTitle = QStringLiteral("Key limit");
    }
    const auto used = balanceUsed(snapshot, input.spend);
    const bool usedIsPartial = snapshot && usedIsAllTimeSpend(*snapshot) && spend && spend->isPartial;
    QString usageTitle = QStringLiteral("Key usage · all time");
    if (spend && spend->isAccountWide) {
        usageTitle = allKeys(*spend) + QStringLiteral(" · all time");
    } else if (!snapshot && input.isManagementKey) {
        usageTitle = QStringLiteral("All keys · all time");
    }
    model.stats = {
        {totalTitle, total},
        {usedIsPartial ? QStringLiteral("Used · partial") : QStringLiteral("Used"),
         used ? money(input.formatter, *used, locale) : dash},
        {usageTitle, spend ? money(input.formatter, spend->allTime, locale) : dash},
    };
    return model;
}

// ---- Usage metric grid

std::optional<double> metricTodaySpend(const UsageMetricInput& input)
{
    return input.spend ? input.spend->daily : std::nullopt;
}

std::optional<double> metricAverageDailySpend(const UsageMetricInput& input)
{
    if (input.activitySummary) {
        return input.activitySummary->last30DaysUsage /
               static_cast<double>(std::max<std::int64_t>(input.activitySummary->last30WindowDays, 1));
    }
    // The month's figure holds the days up to its reading, which may be a day
    // or more before now.
    if (input.spend && input.spend->monthly) {
        return *input.spend->monthly / static_cast<double>(std::max(utc::dayOfMonth(input.spend->readAt), 1));
    }
    return std::nullopt;
}

std::optional<std::int64_t> metricSevenDayRequests(const UsageMetricInput& input)
{
    if (!input.activitySummary) {
        return std::nullopt;
    }
    const auto& trend = input.activitySummary->trend;
    const auto first = trend.size() > 7 ? trend.end() - 7 : trend.begin();
    std::int64_t sum = 0;
    for (auto it = first; it != trend.end(); ++it) {
        sum = saturatingAdd(sum, it->requests);
    }
    return sum;
}

UsageMetricGridModel usageMetricGridModel(const UsageMetricInput& input, const Locale& locale)
{
    const auto& spend = input.spend;
    // Figures of the current week and month only; none once their window
    // ended, and none without a reading. Read in place: a copy of an empty
    // optional made by a conditional is one the optimiser takes for unset.
    static const SpendWindows noReading{};
    const SpendWindows& windows = spend ? *spend : noReading;
    const std::optional<double>& weekSpend = windows.weekly;
    const std::optional<double>& monthSpend = windows.monthly;
    const auto& activity = input.activitySummary;
    // Activity of an earlier fetch is a window of its own days, named by them.
    const auto pastWeek = pastDays(activity, 7, input.now);
    const auto pastMonth = pastDays(activity, 30, input.now);
    const auto& burnDown = input.burnDownSummary;
    const double monthlyBudget = input.budget.monthlyBudget;
    const auto todaySpend = metricTodaySpend(input);
    const auto average = metricAverageDailySpend(input);
    const auto requests = metricSevenDayRequests(input);
    QString activityNeeded = QStringLiteral("Activity access needed");
    if (input.firstReading != FirstReading::none) {
        activityNeeded = firstReadingWord(input.firstReading);
    } else if (input.activityLoadFailed) {
        activityNeeded = QStringLiteral("Activity could not be loaded");
    }

    // Until the stored key has been read, whose spend today's will be (the
    // key's own or every key's) is not known.
    QString todayDetail = QStringLiteral("Current key · UTC day");
    if (spend) {
        todayDetail = spendScope(*spend, QStringLiteral("day"));
    } else if (input.firstReading != FirstReading::none) {
        todayDetail = firstReadingWord(input.firstReading);
    }
    // Without activity's own figures a window of the reading says whose spend
    // and which period it is: its figure is known, or its period is new. It
    // asks for activity access only with no reading at all, and a failed
    // activity fetch says so.
    const bool namesTheReading = spend && !input.activityLoadFailed;
    UsageMetricGridModel model;
    model.today = MetricTileModel{QStringLiteral("Today"),
                                  todaySpend ? money(input.formatter, *todaySpend, locale) : dash,
                                  todayDetail,
                                  QStringLiteral("sun.max.fill"),
                                  Brand::amber,
                                  !todaySpend.has_value()};

    QString weekValue = dash;
    if (activity) {
        weekValue = money(input.formatter, activity->last7DaysUsage, locale);
    } else if (weekSpend) {
        weekValue = money(input.formatter, *weekSpend, locale);
    }
    QString weekTitle = QStringLiteral("This week");
    if (activity) {
        weekTitle = pastWeek ? daySpanText(*pastWeek, locale) : QStringLiteral("Last 7 days");
    }
    // The key list's sums stand in for activity's; cut short, they say so.
    const QString partial = spend && spend->isPartial ? QStringLiteral(" · partial") : QString{};
    QString weekDetail;
    if (requests) {
        weekDetail = integerText(*requests, locale) + QStringLiteral(" requests");
    } else if (namesTheReading) {
        weekDetail = spendScope(*spend, QStringLiteral("week"));
    } else {
        weekDetail = activityNeeded + (!activity && weekSpend ? partial : QString{});
    }
    model.week = MetricTileModel{weekTitle, weekValue, weekDetail, QStringLiteral("calendar"), Brand::sky, false};

    QString monthValue = dash;
    if (activity) {
        monthValue = money(input.formatter, activity->last30DaysUsage, locale);
    } else if (monthSpend) {
        monthValue = money(input.formatter, *monthSpend, locale);
    }
    QString monthTitle = QStringLiteral("This month");
    if (activity) {
        monthTitle = pastMonth ? daySpanText(*pastMonth, locale) : QStringLiteral("Last 30 days");
    }
    QString monthDetail;
    if (average) {
        monthDetail = money(input.formatter, *average, locale) + QStringLiteral(" avg / day") +
                      (!activity && monthSpend ? partial : QString{});
    } else if (namesTheReading) {
        monthDetail = spendScope(*spend, QStringLiteral("month"));
    } else {
        monthDetail = activityNeeded;
    }
    model.month = MetricTileModel{monthTitle,    monthValue,
                                  monthDetail,   QStringLiteral("chart.line.uptrend.xyaxis"),
                                  Brand::violet, !activity && !monthSpend};

    QString healthValue;
    // The tile's tint tells of the figure it shows: the runway's length, or
    // the budget overrun that "Over" names.
    AdaptiveColor healthTint = Brand::teal;
    if (burnDown) {
        healthValue = QString::fromStdString(formatDecimal(burnDown->estimatedDaysRemaining, 1, locale)) +
                      QStringLiteral(" days");
        if (burnDown->estimatedDaysRemaining < 7) {
            healthTint = Brand::warning;
        }
    } else if (monthlyBudget > 0 && monthSpend) {
        const double ratio = *monthSpend / monthlyBudget;
        healthValue =
            ratio >= 1 ? QStringLiteral("Over") : wholePercentText((1 - ratio) * 100, locale) + QStringLiteral(" left");
        if (ratio >= 1) {
            healthTint = Brand::danger;
        }
    } else if (monthlyBudget > 0) {
        // A reading from a month that has ended, the first one still being
        // read, or none without a key: the budget stands, with nothing to
        // measure against yet.
        healthValue = dash;
    } else {
        healthValue = QStringLiteral("No budget");
    }

    QString healthDetail;
    if (burnDown) {
        healthDetail = money(input.formatter, burnDown->averageDailySpend, locale) + QStringLiteral(" / day burn rate");
    } else if (monthlyBudget > 0) {
        healthDetail = money(input.formatter, monthlyBudget, locale) + QStringLiteral(" monthly budget");
        if (monthSpend) {
            healthDetail += partial;
        }
    } else {
        healthDetail = QStringLiteral("Set budgets in Settings");
    }

    model.runway = MetricTileModel{burnDown ? QStringLiteral("Credit runway") : QStringLiteral("Monthly budget"),
                                   healthValue,
                                   healthDetail,
                                   QStringLiteral("hourglass"),
                                   healthTint,
                                   false};

    // Today measured against the current pace only, not the days of an earlier fetch.
    if (todaySpend && average && *average > 0 && !pastMonth) {
        model.todayTrendChange = *todaySpend / *average - 1;
    }
    if (activity && activity->trend.size() >= 7) {
        std::vector<double> values;
        for (auto it = activity->trend.end() - 7; it != activity->trend.end(); ++it) {
            values.push_back(dayTotal(*it));
        }
        model.weekSparkline = std::move(values);
    }
    if (activity && activity->trend.size() >= 2) {
        std::vector<double> values;
        for (const auto& day : activity->trend) {
            values.push_back(dayTotal(day));
        }
        model.monthSparkline = std::move(values);
    }
    if (burnDown) {
        model.runwayBar = std::min(burnDown->estimatedDaysRemaining / 60, 1.0);
    } else if (monthlyBudget > 0 && monthSpend) {
        model.runwayBar = std::min(*monthSpend / monthlyBudget, 1.0);
    }
    return model;
}

// ---- Spend forecast

QString forecastMonthEndText(Instant now, const Locale& locale)
{
    const auto ymd = utc::yearMonthDay(now);
    const auto lastDay = std::chrono::year_month_day_last{ymd.year(), std::chrono::month_day_last{ymd.month()}};
    const Instant lastSecond = utc::startOfDay(std::chrono::year_month_day{lastDay}) + std::chrono::hours{23} +
                               std::chrono::minutes{59} + std::chrono::seconds{59};
    return QString::fromStdString(UTCDateFormat::dayMonthWide(lastSecond, locale));
}

QString forecastDaysLeftText(const SpendForecastSummary& summary)
{
    const std::int64_t days = summary.daysRemainingInMonth;
    return (days == 1 ? QStringLiteral("1 day") : QString::number(days) + QStringLiteral(" days")) +
           QStringLiteral(" left");
}

namespace {

// What the forecast's sentence says, so that the banner's mark says the same.
enum class ForecastFinding { spike, overBudget, underBudget, noBaseline, rise, fall };

ForecastFinding forecastFinding(const SpendForecastSummary& summary, const MoneyFormatter& formatter)
{
    const auto& ratio = summary.paceChangeRatio;
    if (summary.isSpendSpike && ratio) {
        return ForecastFinding::spike;
    }
    if (summary.monthlyBudget > 0) {
        // Over the budget as the sentence says, to the cent shown.
        return shownProjectionCents(summary, formatter) > shownCents(formatter, summary.monthlyBudget)
                   ? ForecastFinding::overBudget
                   : ForecastFinding::underBudget;
    }
    if (!ratio) {
        return ForecastFinding::noBaseline;
    }
    return *ratio >= 0 ? ForecastFinding::rise : ForecastFinding::fall;
}

}  // namespace

QString forecastInsightText(const SpendForecastSummary& summary, const MoneyFormatter& formatter, const Locale& locale)
{
    const auto& ratio = summary.paceChangeRatio;
    const double projectedCents = shownProjectionCents(summary, formatter);
    const double overCents = projectedCents - shownCents(formatter, summary.monthlyBudget);
    const auto weekOverWeek = [&] {
        return wholePercentText(static_cast<double>(wholePercent(std::fabs(*ratio) * 100).value_or(0)), locale);
    };
    switch (forecastFinding(summary, formatter)) {
    case ForecastFinding::spike:
        return QStringLiteral("Recent spend is %1 above the previous week; projected month-end spend is %2.")
            .arg(wholePercentText(static_cast<double>(wholePercent(*ratio * 100).value_or(0)), locale),
                 centsText(formatter, projectedCents, locale));
    case ForecastFinding::overBudget:
        return QStringLiteral("Projected to exceed the monthly budget by %1.")
            .arg(centsText(formatter, overCents, locale));
    case ForecastFinding::underBudget:
        return QStringLiteral("Projected to finish %1 under the monthly budget.")
            .arg(centsText(formatter, std::fabs(overCents), locale));
    case ForecastFinding::noBaseline:
        return QStringLiteral("Building a week-over-week baseline from recent activity.");
    case ForecastFinding::rise:
        return QStringLiteral("Recent spend is %1 above the previous week.").arg(weekOverWeek());
    case ForecastFinding::fall:
        return QStringLiteral("Recent spend is %1 below the previous week.").arg(weekOverWeek());
    }
    return {};
}

ForecastBannerLook forecastBannerLook(const SpendForecastSummary& summary, const MoneyFormatter& formatter)
{
    switch (forecastFinding(summary, formatter)) {
    case ForecastFinding::spike:
    case ForecastFinding::overBudget:
        return {QStringLiteral("exclamationmark.triangle.fill"), Brand::warning};
    case ForecastFinding::underBudget:
    case ForecastFinding::fall:
        return {QStringLiteral("checkmark.seal.fill"), Brand::positive};
    case ForecastFinding::noBaseline:
    case ForecastFinding::rise:
        break;
    }
    // A report without a verdict: no baseline yet, or a rise short of a spike.
    return {QStringLiteral("info.circle.fill"), SystemColors::secondaryLabel};
}

ProjectionBarGeometry projectionBarGeometry(double spent, double projected, double budget, double width)
{
    constexpr double stub = 10;
    const double scale = std::max({spent, projected, budget, 0.0001});
    ProjectionBarGeometry geometry;
    geometry.spentWidth = std::max(width * std::min(spent / scale, 1.0), stub);
    geometry.projectedWidth = std::max(width * std::min(projected / scale, 1.0), stub);
    if (budget > 0) {
        geometry.budgetPosition = width * std::min(budget / scale, 1.0);
    }
    return geometry;
}

SpendForecastModel spendForecastModel(const std::optional<SpendForecastSummary>& summary,
                                      const MoneyFormatter& formatter, Instant now, bool usesManagementKey,
                                      bool activityLoadFailed, const Locale& locale)
{
    SpendForecastModel model;
    if (!summary) {
        if (!usesManagementKey) {
            model.emptyMessage = QStringLiteral("Use a management-capable key to see a month-end forecast.");
        } else if (activityLoadFailed) {
            model.emptyMessage = QStringLiteral("Forecasts appear once activity can be loaded.");
        }
        return model;
    }
    model.hasSummary = true;
    model.daysLeftText = forecastDaysLeftText(*summary);
    model.spent = summary->monthToDateSpend;
    model.projected = summary->projectedMonthEndSpend;
    model.budget = summary->monthlyBudget;
    // The spent part and the projected increment are written from the amounts
    // as shown, to the cent, so that the two add up to the projection shown
    // beside them; each rounded on its own they can miss it by a cent.
    const double spentCents = shownCents(formatter, model.spent);
    const double projectedCents = shownProjectionCents(*summary, formatter);
    const QString spentText = centsText(formatter, spentCents, locale);
    model.projectedText = centsText(formatter, projectedCents, locale);
    model.projectedByText = QStringLiteral("projected by ") + forecastMonthEndText(now, locale);
    // The month so far, and so its projection, sums a key list cut short.
    const QString partial = summary->isPartial ? QStringLiteral(" · partial") : QString{};
    model.projectedByText += partial;
    model.monthToDateTitle += partial;
    model.legend = {
        {QStringLiteral("Spent ") + spentText + partial, Brand::instrument},
        {QStringLiteral("Projected +") + centsText(formatter, projectedCents - spentCents, locale),
         fadedColor(Brand::violet, 0.45)},
    };
    if (model.budget > 0) {
        model.legend.push_back({QStringLiteral("Budget ") + money(formatter, model.budget, locale),
                                fadedColor(SystemColors::primaryLabel, 0.6)});
    }
    model.barAccessibleValue =
        spentText + QStringLiteral(" spent, ") + model.projectedText + QStringLiteral(" projected");
    model.monthToDateText = spentText;
    model.dailyPaceText = money(formatter, summary->averageDailySpend, locale);
    model.paceChange = summary->paceChangeRatio;
    model.insightText = forecastInsightText(*summary, formatter, locale);
    const ForecastBannerLook banner = forecastBannerLook(*summary, formatter);
    model.bannerSymbol = banner.symbol;
    model.bannerColor = banner.color;
    return model;
}

// ---- Top models

TopModelsModel topModelsModel(const std::vector<ModelUsageSummary>& models, double totalUsage, bool usesManagementKey,
                              bool activityLoadFailed, FirstReading firstReading,
                              const std::optional<DaySpan>& pastActivityDays,
                              const MoneyFormatter& formatter, const Locale& locale)
{
    TopModelsModel model;
    if (pastActivityDays) {
        model.subtitle = QStringLiteral("OpenRouter · Share of spend ") + daySpanText(*pastActivityDays, locale);
    }
    const double total = std::max(totalUsage, 0.0001);
    for (const auto& summary : models) {
        if (model.rows.size() == 5) {
            break;
        }
        // What the bounded state folded together is in the total, but no model.
        if (!summary.isFolded()) {
            model.rows.push_back(TopModelRow{QString::fromStdString(summary.model),
                                             money(formatter, summary.usage, locale), summary.usage / total,
                                             static_cast<int>(model.rows.size())});
        }
    }
    model.showsSeeAll = !models.empty();
    if (!usesManagementKey) {
        model.emptyMessage = QStringLiteral("Use a management-capable key to see spend by model.");
    } else if (firstReading != FirstReading::none) {
        model.emptyTitle = firstReadingWord(firstReading);
        model.emptyMessage = QStringLiteral("Spend by model appears once the account has been read.");
    } else if (activityLoadFailed) {
        model.emptyTitle = QStringLiteral("Model activity unavailable");
        model.emptyMessage = QStringLiteral("Model activity could not be loaded.");
    } else {
        model.emptyMessage = QStringLiteral("No model activity returned for recent days.");
    }
    return model;
}

// ---- The page

OverviewModel overviewModel(const OverviewInput& input)
{
    OverviewModel model;
    const auto& snapshot = input.latestSnapshot;
    model.showsOpenRouter = input.openRouterOn;
    model.showsWelcome = !input.openRouterOn && input.activeProviders.empty();
    model.showsProviders = !input.activeProviderSnapshots.empty();
    model.firstReading = firstReading(input.hasStoredKey && !snapshot, input.connectionState);

    if (input.openRouterOn) {
        if (snapshot) {
            model.lastUpdatedAt = snapshot->capturedAt;
        }
        const bool staleCredits = snapshot && snapshot->creditsMetadata && snapshot->creditsMetadata->isStale;
        model.isCached = staleCredits || dataIsCachedState(input.connectionState, input.lastRefreshFailed);
    } else {
        // The age of the data the provider cards show: a provider not read yet
        // or whose reading failed outright is not "updated" now.
        model.lastUpdatedAt = input.providersUpdatedAt;
        model.isCached = false;
    }

    model.hero.snapshot = snapshot;
    model.hero.spend = input.latestSpend;
    model.hero.hasActiveAlerts = input.hasActiveAlerts;
    model.hero.formatter = input.formatter;
    // A badge on what is shown; the dashes shown without a reading are not cached.
    model.hero.isCached = model.isCached && snapshot.has_value();
    model.hero.firstReading = model.firstReading;
    model.hero.hasStoredKey = input.hasStoredKey;
    model.hero.isManagementKey = input.hasStoredKey && input.isManagementKey;
    if (snapshot) {
        if (hasAccountCredits(*snapshot)) {
            const auto& metadata = snapshot->creditsMetadata;
            model.hero.lastUpdatedAt =
                metadata && metadata->fetchedAt ? metadata->fetchedAt : input.creditsLastUpdatedAt;
        } else {
            model.hero.lastUpdatedAt = snapshot->capturedAt;
        }
    }
    if (input.activitySummary) {
        for (const auto& day : input.activitySummary->trend) {
            model.hero.trend.push_back(dayTotal(day));
        }
        model.hero.pastTrendDays = pastDays(input.activitySummary, input.activitySummary->trend.size(), input.now);
    }
    model.pastActivityDays = pastDays(input.activitySummary, 30, input.now);

    model.metrics.spend = input.latestSpend;
    model.metrics.activitySummary = input.activitySummary;
    model.metrics.activityLoadFailed = input.activityLoadFailed;
    model.metrics.firstReading = model.firstReading;
    model.metrics.burnDownSummary = CreditBurnDownSummary::make(snapshot, input.activitySummary, input.now);
    model.metrics.budget = input.budget;
    model.metrics.formatter = input.formatter;
    model.metrics.now = input.now;

    // Every caller of the forecast passes no budget, so the card's budget parts stay hidden.
    model.forecast = SpendForecastSummary::fromSpend(input.latestSpend, input.activitySummary, 0, input.now);
    return model;
}

}  // namespace tallyglass
