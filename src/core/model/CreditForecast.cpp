#include "core/model/CreditForecast.hpp"

#include <algorithm>

#include "core/model/Json.hpp"

namespace tallyglass {

namespace {

constexpr double kSecondsPerDay = 86'400;
constexpr double kSpikeRatio = 0.25;
constexpr double kSpikeMinimumWeekSpend = 1;

double sevenDayAverage(const ActivityUsageSummary& s)
{
    return s.last7DaysUsage / static_cast<double>(std::max<std::int64_t>(s.last7WindowDays, 1));
}

double thirtyDayAverage(const ActivityUsageSummary& s)
{
    return s.last30DaysUsage / static_cast<double>(std::max<std::int64_t>(s.last30WindowDays, 1));
}

// The days of now's UTC month after the UTC day of `last`.
std::int64_t daysOfMonthAfter(Instant last, Instant now)
{
    if (utc::isSameMonth(last, now)) {
        return std::max(utc::daysInMonth(now) - utc::dayOfMonth(last), 0);
    }
    return last < now ? utc::daysInMonth(now) : 0;
}

// A month-to-date figure and the days of the month it does not hold yet.
struct Projection {
    double spent = 0;
    std::int64_t daysLeft = 0;

    [[nodiscard]] double total(double daily) const { return static_cast<double>(daysLeft) * daily + spent; }
};

// Average daily spend of the week before the current 7-day window: the UTC days
// 13 to 7 days before the window's last day, always divided by 7.
std::optional<double> previous7DayAverage(const ActivityUsageSummary& s, Instant referenceDate)
{
    const Instant lastDay = utc::startOfDay(referenceDate);
    const auto windowStart = utc::addingDays(lastDay, -13);
    const auto windowEnd = utc::addingDays(lastDay, -6);
    if (!windowStart || !windowEnd) {
        return std::nullopt;
    }
    bool any = false;
    double sum = 0;
    for (const auto& day : s.trend) {
        if (day.date >= *windowStart && day.date < *windowEnd) {
            any = true;
            sum += day.openRouterUsage + day.byokUsage;
        }
    }
    if (!any) {
        return std::nullopt;
    }
    return sum / 7.0;
}

}  // namespace

std::optional<CreditBurnDownSummary>
CreditBurnDownSummary::make(const std::optional<UsageSnapshot>& snapshot,
                            const std::optional<ActivityUsageSummary>& activitySummary, Instant now)
{
    if (!snapshot || !snapshot->totalCredits || !snapshot->accountTotalUsage) {
        return std::nullopt;
    }
    const double remaining = *snapshot->totalCredits - *snapshot->accountTotalUsage;
    if (!(remaining > 0) || !activitySummary) {
        return std::nullopt;
    }
    if (snapshot->creditsMetadata && snapshot->creditsMetadata->isStale) {
        return std::nullopt;
    }
    if (!activitySummary->endsYesterday(now)) {
        return std::nullopt;
    }
    double average = sevenDayAverage(*activitySummary);
    if (!(average > 0)) {
        average = thirtyDayAverage(*activitySummary);
    }
    if (!(average > 0)) {
        return std::nullopt;
    }
    const double days = remaining / average;
    // A tiny spend against large credits can run past any representable date.
    const auto exhaustion = addingSeconds(now, days * kSecondsPerDay);
    if (!exhaustion) {
        return std::nullopt;
    }
    return CreditBurnDownSummary{remaining, average, days, *exhaustion};
}

std::optional<SpendForecastSummary>
SpendForecastSummary::make(const std::optional<UsageSnapshot>& snapshot,
                           const std::optional<ActivityUsageSummary>& activitySummary, double monthlyBudget,
                           Instant now)
{
    return fromSpend(snapshot ? std::optional(SpendWindows::current(*snapshot, false, {}, std::nullopt, now))
                              : std::nullopt,
                     activitySummary, monthlyBudget, now);
}

std::optional<SpendForecastSummary>
SpendForecastSummary::fromSpend(const std::optional<SpendWindows>& spend,
                                const std::optional<ActivityUsageSummary>& activitySummary, double monthlyBudget,
                                Instant now)
{
    if (!activitySummary || !activitySummary->endsYesterday(now)) {
        return std::nullopt;
    }
    const ActivityUsageSummary& activity = *activitySummary;
    const double avg7 = sevenDayAverage(activity);
    const double avg30 = thirtyDayAverage(activity);
    const double daily = avg7 > 0 && avg30 > 0 ? 0.7 * avg7 + 0.3 * avg30 : std::max(avg7, avg30);
    if (!(daily > 0)) {
        return std::nullopt;
    }

    // The trend holds this month up to yesterday, so today is still to spend.
    // The reading's monthly figure (the account's with a management key) holds
    // the month up to its reading, today's spend so far when read today. Each
    // projection adds the pace for the days its figure does not hold; the
    // larger one holds, and its figure and days are the ones reported, so that
    // the month-to-date plus the days left at the pace make the projection.
    const Instant lastDay = ActivityUsageSummary::latestCompletedDay(now);
    double trendSpend = 0;
    for (const auto& day : activity.trend) {
        if (utc::isSameMonth(day.date, now)) {
            trendSpend += day.openRouterUsage + day.byokUsage;
        }
    }
    Projection projection{trendSpend, daysOfMonthAfter(lastDay, now)};
    bool isPartial = false;
    if (spend && spend->monthly) {
        const Projection reading{*spend->monthly, daysOfMonthAfter(spend->readAt, now)};
        if (reading.total(daily) > projection.total(daily)) {
            projection = reading;
            isPartial = spend->isPartial;
        }
    }

    SpendForecastSummary summary;
    summary.monthToDateSpend = projection.spent;
    summary.averageDailySpend = daily;
    summary.projectedMonthEndSpend = projection.total(daily);
    summary.monthlyBudget = monthlyBudget;
    summary.daysRemainingInMonth = projection.daysLeft;
    summary.isPartial = isPartial;
    if (const auto previous = previous7DayAverage(activity, lastDay); previous && *previous > 0) {
        const double ratio = (avg7 - *previous) / *previous;
        summary.paceChangeRatio = ratio;
        summary.isSpendSpike = ratio >= kSpikeRatio && activity.last7DaysUsage >= kSpikeMinimumWeekSpend;
    }
    return summary;
}

std::optional<double> SpendForecastSummary::projectedBudgetDifference() const
{
    if (!(monthlyBudget > 0)) {
        return std::nullopt;
    }
    return projectedMonthEndSpend - monthlyBudget;
}

void to_json(Json& j, const CreditBurnDownSummary& v)
{
    j = Json::object();
    json::put(j, "remainingCredits", v.remainingCredits);
    json::put(j, "averageDailySpend", v.averageDailySpend);
    json::put(j, "estimatedDaysRemaining", v.estimatedDaysRemaining);
    json::put(j, "exhaustionDate", v.exhaustionDate);
}

void from_json(const Json& j, CreditBurnDownSummary& v)
{
    v.remainingCredits = json::required<double>(j, "remainingCredits");
    v.averageDailySpend = json::required<double>(j, "averageDailySpend");
    v.estimatedDaysRemaining = json::required<double>(j, "estimatedDaysRemaining");
    v.exhaustionDate = json::required<Instant>(j, "exhaustionDate");
}

void to_json(Json& j, const SpendForecastSummary& v)
{
    j = Json::object();
    json::put(j, "monthToDateSpend", v.monthToDateSpend);
    json::put(j, "averageDailySpend", v.averageDailySpend);
    json::put(j, "projectedMonthEndSpend", v.projectedMonthEndSpend);
    json::put(j, "monthlyBudget", v.monthlyBudget);
    json::put(j, "daysRemainingInMonth", v.daysRemainingInMonth);
    json::put(j, "paceChangeRatio", v.paceChangeRatio);
    json::put(j, "isSpendSpike", v.isSpendSpike);
}

void from_json(const Json& j, SpendForecastSummary& v)
{
    v.monthToDateSpend = json::required<double>(j, "monthToDateSpend");
    v.averageDailySpend = json::required<double>(j, "averageDailySpend");
    v.projectedMonthEndSpend = json::required<double>(j, "projectedMonthEndSpend");
    v.monthlyBudget = json::required<double>(j, "monthlyBudget");
    v.daysRemainingInMonth = json::required<std::int64_t>(j, "daysRemainingInMonth");
    v.paceChangeRatio = json::optional<double>(j, "paceChangeRatio");
    v.isSpendSpike = json::required<bool>(j, "isSpendSpike");
}

}  // namespace tallyglass
