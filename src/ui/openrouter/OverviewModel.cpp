#include "ui/openrouter/OverviewModel.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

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

// Sums over every key, or over the part of a key list cut short.
QString allKeys(const SpendWindows& spend)
{
    return spend.isPartial ? QStringLiteral("Partial key list") : QStringLiteral("All keys");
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
    input.isManagementKey = state.profile.isManagementKey;
    input.latestSnapshot = store.latestSnapshot();
    input.latestSpend = store.latestSpendWindows();
    input.activitySummary = store.activityUsageSummary();
    input.activityLoadFailed = isLoadFailure(state.activityError);
    input.activeProviders = store.activeProviders();
    input.activeProviderSnapshots = store.activeProviderSnapshots();
    input.modelSummaries = store.allModelSummaries();
    input.totalModelUsage = store.totalModelUsageUSD();
    input.formatter = store.moneyFormatter();
    input.connectionState = store.connectionState();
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

std::optional<double> balanceProgress(const std::optional<UsageSnapshot>& snapshot)
{
    if (!snapshot) {
        return std::nullopt;
    }
    double total = 0;
    std::optional<double> remaining;
    if (snapshot->totalCredits) {
        total = *snapshot->totalCredits;
        if (!(total > 0) || !std::isfinite(total)) {
            return std::nullopt;
        }
        if (snapshot->accountTotalUsage) {
            remaining = total - *snapshot->accountTotalUsage;
        } else {
            remaining = snapshot->keyLimitRemaining;
        }
    } else {
        if (!snapshot->keyLimit || !(*snapshot->keyLimit > 0) || !std::isfinite(*snapshot->keyLimit) ||
            !snapshot->keyLimitRemaining) {
            return std::nullopt;
        }
        total = *snapshot->keyLimit;
        remaining = snapshot->keyLimitRemaining;
    }
    if (!remaining || !std::isfinite(*remaining)) {
        return std::nullopt;
    }
    return std::clamp(*remaining / total, 0.0, 1.0);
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
    if (snapshot->keyLimitRemaining) {
        if (const auto total = snapshot->totalCredits ? snapshot->totalCredits : snapshot->keyLimit) {
            return std::max(*total - *snapshot->keyLimitRemaining, 0.0);
        }
    }
    return spend ? std::optional{spend->allTime} : std::nullopt;
}

QString heroLastUpdatedText(std::optional<Instant> reference, Instant now, const Locale& locale)
{
    if (!reference) {
        return QStringLiteral("Not refreshed yet");
    }
    if (std::fabs(secondsBetween(*reference, now)) < 5) {
        return QStringLiteral("Updated just now");
    }
    return QStringLiteral("Updated ")
           + QString::fromStdString(formatRelativeNumeric(*reference, now, RelativeUnits::full, locale));
}

QString BalanceHeroModel::freshnessLine(Instant now, const Locale& locale) const
{
    return subtitle + QStringLiteral(" · ") + heroLastUpdatedText(freshnessReference, now, locale);
}

BalanceHeroModel balanceHeroModel(const BalanceHeroInput& input, const Locale& locale)
{
    const auto& snapshot = input.snapshot;
    const bool accountCredits = snapshot && hasAccountCredits(*snapshot);
    BalanceHeroModel model;
    model.eyebrow = accountCredits ? QStringLiteral("Account balance") : QStringLiteral("Key balance");
    if (accountCredits) {
        model.balanceText = money(input.formatter, *snapshot->totalCredits - *snapshot->accountTotalUsage, locale);
    } else if (snapshot && snapshot->keyLimitRemaining) {
        model.balanceText = money(input.formatter, *snapshot->keyLimitRemaining, locale);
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
    } else {
        model.subtitle = QStringLiteral("Add an API key in Settings, then refresh");
    }
    model.freshnessReference = input.lastUpdatedAt;
    if (!model.freshnessReference && snapshot) {
        model.freshnessReference = snapshot->capturedAt;
    }

    model.progress = balanceProgress(snapshot);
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
        model.trendTitle = QStringLiteral("Daily spend · last %1 days").arg(input.trend.size());
        model.peakText = QStringLiteral("Peak ") +
                         money(input.formatter, *std::max_element(input.trend.begin(), input.trend.end()), locale);
    }

    QString total = dash;
    if (snapshot && snapshot->totalCredits) {
        total = money(input.formatter, *snapshot->totalCredits, locale);
    } else if (snapshot && snapshot->keyLimit) {
        total = money(input.formatter, *snapshot->keyLimit, locale);
    }
    const auto used = balanceUsed(snapshot, input.spend);
    const auto& spend = input.spend;
    model.stats = {
        {QStringLiteral("Total credits"), total},
        {QStringLiteral("Used"), used ? money(input.formatter, *used, locale) : dash},
        {spend && spend->isAccountWide ? allKeys(*spend) + QStringLiteral(" · all time")
                                       : QStringLiteral("Key usage · all time"),
         spend ? money(input.formatter, spend->allTime, locale) : dash},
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
    if (input.spend && input.spend->monthly) {
        return *input.spend->monthly / static_cast<double>(std::max(utc::dayOfMonth(input.now), 1));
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
        sum += it->requests;
    }
    return sum;
}

UsageMetricGridModel usageMetricGridModel(const UsageMetricInput& input, const Locale& locale)
{
    const auto& spend = input.spend;
    // Figures of the current week and month only; none once their window ended.
    const auto weekSpend = spend ? spend->weekly : std::nullopt;
    const auto monthSpend = spend ? spend->monthly : std::nullopt;
    const auto& activity = input.activitySummary;
    const auto& burnDown = input.burnDownSummary;
    const double monthlyBudget = input.budget.monthlyBudget;
    const auto todaySpend = metricTodaySpend(input);
    const auto average = metricAverageDailySpend(input);
    const auto requests = metricSevenDayRequests(input);
    const QString activityNeeded = input.activityLoadFailed ? QStringLiteral("Activity could not be loaded")
                                                            : QStringLiteral("Activity access needed");

    UsageMetricGridModel model;
    model.today = MetricTileModel{QStringLiteral("Today"),
                                  todaySpend ? money(input.formatter, *todaySpend, locale) : dash,
                                  spend && spend->isAccountWide ? allKeys(*spend) + QStringLiteral(" · UTC day")
                                                                : QStringLiteral("Current key · UTC day"),
                                  QStringLiteral("sun.max.fill"),
                                  Brand::amber,
                                  !todaySpend.has_value()};

    QString weekValue = dash;
    if (activity) {
        weekValue = money(input.formatter, activity->last7DaysUsage, locale);
    } else if (weekSpend) {
        weekValue = money(input.formatter, *weekSpend, locale);
    }
    model.week =
        MetricTileModel{activity ? QStringLiteral("Last 7 days") : QStringLiteral("This week"),
                        weekValue,
                        requests ? integerText(*requests, locale) + QStringLiteral(" requests") : activityNeeded,
                        QStringLiteral("calendar"),
                        Brand::sky,
                        false};

    QString monthValue = dash;
    if (activity) {
        monthValue = money(input.formatter, activity->last30DaysUsage, locale);
    } else if (monthSpend) {
        monthValue = money(input.formatter, *monthSpend, locale);
    }
    model.month = MetricTileModel{activity ? QStringLiteral("Last 30 days") : QStringLiteral("This month"),
                                  monthValue,
                                  average ? money(input.formatter, *average, locale) + QStringLiteral(" avg / day")
                                          : activityNeeded,
                                  QStringLiteral("chart.line.uptrend.xyaxis"),
                                  Brand::violet,
                                  !activity && !monthSpend};

    QString healthValue;
    if (burnDown) {
        healthValue = QString::fromStdString(formatDecimal(burnDown->estimatedDaysRemaining, 1, locale)) +
                      QStringLiteral(" days");
    } else if (monthlyBudget > 0 && monthSpend) {
        const double ratio = *monthSpend / monthlyBudget;
        healthValue =
            ratio >= 1 ? QStringLiteral("Over") : wholePercentText((1 - ratio) * 100, locale) + QStringLiteral(" left");
    } else if (monthlyBudget > 0 && spend) {
        // A reading from a month that has ended: nothing to measure the budget against yet.
        healthValue = dash;
    } else {
        healthValue = QStringLiteral("No budget");
    }

    QString healthDetail;
    if (burnDown) {
        healthDetail = money(input.formatter, burnDown->averageDailySpend, locale) + QStringLiteral(" / day burn rate");
    } else if (monthlyBudget > 0) {
        healthDetail = money(input.formatter, monthlyBudget, locale) + QStringLiteral(" monthly budget");
        if (monthSpend && spend->isPartial) {
            healthDetail += QStringLiteral(" · partial");
        }
    } else {
        healthDetail = QStringLiteral("Set budgets in Settings");
    }

    AdaptiveColor healthTint = Brand::teal;
    if (burnDown && burnDown->estimatedDaysRemaining < 7) {
        healthTint = Brand::warning;
    } else if (monthlyBudget > 0 && monthSpend && *monthSpend > monthlyBudget) {
        healthTint = Brand::danger;
    }
    model.runway = MetricTileModel{burnDown ? QStringLiteral("Credit runway") : QStringLiteral("Monthly budget"),
                                   healthValue,
                                   healthDetail,
                                   QStringLiteral("hourglass"),
                                   healthTint,
                                   false};

    if (todaySpend && average && *average > 0) {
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

QString forecastDaysLeftText(const SpendForecastSummary& summary, Instant madeAt, const Locale& locale)
{
    const std::int64_t days = summary.daysRemainingInMonth;
    const QString count = days == 1 ? QStringLiteral("1 day") : QString::number(days) + QStringLiteral(" days");
    // The days left are the last ones of the month. While the activity rows are
    // a day old they begin before today; naming the first of them keeps the
    // month-to-date plus the days left at the pace equal to the projection.
    const std::int64_t first = utc::daysInMonth(madeAt) - days + 1;
    if (days > 0 && first >= 1 && first < utc::dayOfMonth(madeAt)) {
        const Instant firstDay = utc::startOfMonth(madeAt) + std::chrono::days{first - 1};
        return count + QStringLiteral(" from ") +
               QString::fromStdString(UTCDateFormat::shortMonthDay(firstDay, locale));
    }
    return count + QStringLiteral(" left");
}

QString forecastInsightText(const SpendForecastSummary& summary, const MoneyFormatter& formatter, const Locale& locale)
{
    const auto& ratio = summary.paceChangeRatio;
    if (summary.isSpendSpike && ratio) {
        return QStringLiteral("Recent spend is %1% above the previous week; projected month-end spend is %2.")
            .arg(wholePercent(*ratio * 100).value_or(0))
            .arg(money(formatter, summary.projectedMonthEndSpend, locale));
    }
    if (summary.monthlyBudget > 0) {
        const double over = summary.projectedMonthEndSpend - summary.monthlyBudget;
        if (over > 0) {
            return QStringLiteral("Projected to exceed the monthly budget by %1.").arg(money(formatter, over, locale));
        }
        return QStringLiteral("Projected to finish %1 under the monthly budget.")
            .arg(money(formatter, std::fabs(over), locale));
    }
    if (!ratio) {
        return QStringLiteral("Building a week-over-week baseline from recent activity.");
    }
    const auto percent = wholePercent(std::fabs(*ratio) * 100).value_or(0);
    return *ratio >= 0 ? QStringLiteral("Recent spend is %1% above the previous week.").arg(percent)
                       : QStringLiteral("Recent spend is %1% below the previous week.").arg(percent);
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
                                      const MoneyFormatter& formatter, Instant madeAt, Instant now,
                                      bool activityLoadFailed, const Locale& locale)
{
    SpendForecastModel model;
    if (!summary) {
        if (activityLoadFailed) {
            model.emptyMessage = QStringLiteral("Forecasts appear once activity can be loaded.");
        }
        return model;
    }
    model.hasSummary = true;
    model.daysLeftText = forecastDaysLeftText(*summary, madeAt, locale);
    model.projectedText = money(formatter, summary->projectedMonthEndSpend, locale);
    model.projectedByText = QStringLiteral("projected by ") + forecastMonthEndText(now, locale);
    if (summary->isPartial) {
        model.projectedByText += QStringLiteral(" · partial");
    }
    model.spent = summary->monthToDateSpend;
    model.projected = summary->projectedMonthEndSpend;
    model.budget = summary->monthlyBudget;
    model.legend = {
        {QStringLiteral("Spent ") + money(formatter, model.spent, locale), Brand::instrument},
        {QStringLiteral("Projected +") + money(formatter, std::max(model.projected - model.spent, 0.0), locale),
         fadedColor(Brand::violet, 0.45)},
    };
    if (model.budget > 0) {
        model.legend.push_back({QStringLiteral("Budget ") + money(formatter, model.budget, locale),
                                fadedColor(SystemColors::primaryLabel, 0.6)});
    }
    model.barAccessibleValue = money(formatter, model.spent, locale) + QStringLiteral(" spent, ") +
                               money(formatter, model.projected, locale) + QStringLiteral(" projected");
    model.monthToDateText = money(formatter, summary->monthToDateSpend, locale);
    model.dailyPaceText = money(formatter, summary->averageDailySpend, locale);
    model.paceChange = summary->paceChangeRatio;
    model.insightText = forecastInsightText(*summary, formatter, locale);
    const bool warns = (summary->monthlyBudget > 0 && summary->projectedMonthEndSpend > summary->monthlyBudget) ||
                       summary->isSpendSpike;
    model.bannerSymbol =
        warns ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.seal.fill");
    model.bannerColor = warns ? Brand::warning : Brand::positive;
    return model;
}

// ---- Top models

TopModelsModel topModelsModel(const std::vector<ModelUsageSummary>& models, double totalUsage, bool usesManagementKey,
                              bool activityLoadFailed, const MoneyFormatter& formatter, const Locale& locale)
{
    TopModelsModel model;
    const double total = std::max(totalUsage, 0.0001);
    const std::size_t shown = std::min<std::size_t>(models.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& summary = models[i];
        model.rows.push_back(TopModelRow{QString::fromStdString(summary.model), money(formatter, summary.usage, locale),
                                         summary.usage / total, static_cast<int>(i)});
    }
    model.showsSeeAll = !models.empty();
    if (!usesManagementKey) {
        model.emptyMessage = QStringLiteral("Use a management-capable key to see spend by model.");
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

    if (input.openRouterOn) {
        if (snapshot) {
            model.lastUpdatedAt = snapshot->capturedAt;
        }
        const bool staleCredits = snapshot && snapshot->creditsMetadata && snapshot->creditsMetadata->isStale;
        model.isCached = staleCredits || dataIsCachedState(input.connectionState);
    } else {
        for (const auto& provider : input.activeProviderSnapshots) {
            if (!model.lastUpdatedAt || provider.capturedAt > *model.lastUpdatedAt) {
                model.lastUpdatedAt = provider.capturedAt;
            }
        }
        model.isCached = false;
    }

    model.hero.snapshot = snapshot;
    model.hero.spend = input.latestSpend;
    model.hero.hasActiveAlerts = input.hasActiveAlerts;
    model.hero.formatter = input.formatter;
    model.hero.isCached = model.isCached;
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
    }

    model.metrics.spend = input.latestSpend;
    model.metrics.activitySummary = input.activitySummary;
    model.metrics.activityLoadFailed = input.activityLoadFailed;
    model.metrics.burnDownSummary = CreditBurnDownSummary::make(snapshot, input.activitySummary, input.now);
    model.metrics.budget = input.budget;
    model.metrics.formatter = input.formatter;
    model.metrics.now = input.now;

    // Every caller of the forecast passes no budget, so the card's budget parts stay hidden.
    model.forecast = SpendForecastSummary::fromSpend(input.latestSpend, input.activitySummary, 0, input.now);
    return model;
}

}  // namespace tallyglass
