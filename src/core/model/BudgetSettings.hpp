#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tallyglass {

// The user's balance thresholds and spend budgets, in US dollars. A budget of 0
// or less means no budget of that kind.
struct BudgetSettings {
    double lowBalanceThreshold = 0;
    double criticalBalanceThreshold = 0;
    double dailyBudget = 0;
    double monthlyBudget = 0;

    // What a fresh state, or a state file without a budget, starts from.
    [[nodiscard]] static BudgetSettings fresh() { return BudgetSettings{10, 2, 2, 50}; }

    friend bool operator==(const BudgetSettings&, const BudgetSettings&) = default;
};

void to_json(nlohmann::json& j, const BudgetSettings& v);
void from_json(const nlohmann::json& j, BudgetSettings& v);

}  // namespace tallyglass
