/*
 * Writes the budget settings as a JSON object and reads them back under the same four keys.
 */
#include "core/model/BudgetSettings.hpp"

#include "core/model/Json.hpp"

namespace tallyglass {

void to_json(Json& j, const BudgetSettings& v)
{
    // Starting from a new object drops whatever j held before.
    j = Json::object();
    json::put(j, "lowBalanceThreshold", v.lowBalanceThreshold);
    json::put(j, "criticalBalanceThreshold", v.criticalBalanceThreshold);
    json::put(j, "dailyBudget", v.dailyBudget);
    json::put(j, "monthlyBudget", v.monthlyBudget);
}

void from_json(const Json& j, BudgetSettings& v)
{
    // Read leniently, an amount that does not read is the fresh state's.
    const BudgetSettings fresh = BudgetSettings::fresh();
    // Each amount has its own fallback: 10 and 2 for the thresholds, 2 and 50 for the daily and
    // monthly budgets.
    v.lowBalanceThreshold = json::required<double>(j, "lowBalanceThreshold", fresh.lowBalanceThreshold);
    v.criticalBalanceThreshold = json::required<double>(j, "criticalBalanceThreshold", fresh.criticalBalanceThreshold);
    v.dailyBudget = json::required<double>(j, "dailyBudget", fresh.dailyBudget);
    v.monthlyBudget = json::required<double>(j, "monthlyBudget", fresh.monthlyBudget);
}

}  // namespace tallyglass
