#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/Dates.hpp"
#include "core/model/SpendWindows.hpp"
#include "core/model/UsageSnapshot.hpp"

namespace tallyglass {

// How long the remaining account credits last at the recent daily spend.
struct CreditBurnDownSummary {
    double remainingCredits = 0;   // USD, > 0
    double averageDailySpend = 0;  // USD per day, > 0
    double estimatedDaysRemaining = 0;
    Instant exhaustionDate{};

    // Absent when the credits are missing, stale or used up, the activity rows
    // were not fetched today (their windows do not end yesterday), there is no
    // recent spend, or the runway leaves the calendar.
    [[nodiscard]] static std::optional<CreditBurnDownSummary>
    make(const std::optional<UsageSnapshot>& snapshot, const std::optional<ActivityUsageSummary>& activitySummary,
         Instant now);

    friend bool operator==(const CreditBurnDownSummary&, const CreditBurnDownSummary&) = default;
};

// Spend of the current UTC month projected to its end, with a week-over-week pace.
struct SpendForecastSummary {
    double monthToDateSpend = 0;
    double averageDailySpend = 0;  // > 0
    double projectedMonthEndSpend = 0;
    double monthlyBudget = 0;  // 0 or less: no budget
    // The days of the month the month-to-date does not hold yet, each counted
    // at the daily pace: today and the days after it, only those after it when
    // the month-to-date is a reading taken today.
    std::int64_t daysRemainingInMonth = 0;
    std::optional<double> paceChangeRatio;
    bool isSpendSpike = false;
    // The month-to-date is a sum over a key list cut short (SpendWindows):
    // the month spends at least the projection.
    bool isPartial = false;

    // Absent without activity rows fetched today or without any recent spend.
    // The projection is the month-to-date plus the days left at the daily
    // pace. `spend` is the reading's (SpendWindows::current at `now`), whose
    // monthly figure counts beside the rows when it was read this month: with a
    // management key the account's, since its own windows stay at 0.
    [[nodiscard]] static std::optional<SpendForecastSummary>
    fromSpend(const std::optional<SpendWindows>& spend, const std::optional<ActivityUsageSummary>& activitySummary,
              double monthlyBudget, Instant now);
    // The snapshot's own key windows as the reading.
    [[nodiscard]] static std::optional<SpendForecastSummary>
    make(const std::optional<UsageSnapshot>& snapshot, const std::optional<ActivityUsageSummary>& activitySummary,
         double monthlyBudget, Instant now);

    // Projected overrun (positive) or headroom (negative); absent without a budget.
    [[nodiscard]] std::optional<double> projectedBudgetDifference() const;

    friend bool operator==(const SpendForecastSummary&, const SpendForecastSummary&) = default;
};

void to_json(nlohmann::json& j, const CreditBurnDownSummary& v);
void from_json(const nlohmann::json& j, CreditBurnDownSummary& v);
void to_json(nlohmann::json& j, const SpendForecastSummary& v);
void from_json(const nlohmann::json& j, SpendForecastSummary& v);

}  // namespace tallyglass
