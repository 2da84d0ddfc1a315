#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "core/model/BudgetSettings.hpp"
#include "core/model/SpendWindows.hpp"
#include "core/model/UsageSnapshot.hpp"

namespace tallyglass {

enum class AlertKind { lowBalance, criticalBalance, dailyBudget, monthlyBudget };

// Every kind, in declaration order; newly active alerts are listed in this order.
inline constexpr std::array<AlertKind, 4> allAlertKinds{AlertKind::lowBalance, AlertKind::criticalBalance,
                                                        AlertKind::dailyBudget, AlertKind::monthlyBudget};

using AlertKindSet = std::set<AlertKind>;

template <typename E> struct EnumRaw;

template <> struct EnumRaw<AlertKind> {
    [[nodiscard]] static std::optional<AlertKind> fromRaw(std::string_view raw);
    [[nodiscard]] static std::string_view toRaw(AlertKind kind);
};

// The result of one evaluation.
struct AlertDecision {
    // Active now and not active before, in declaration order of AlertKind.
    std::vector<AlertKind> newAlerts;
    // Every kind active after this evaluation.
    AlertKindSet activeAlerts;
    // The kinds this evaluation judged: all four when the balance was judged,
    // else only the two budgets.
    AlertKindSet evaluatedAlerts;

    friend bool operator==(const AlertDecision&, const AlertDecision&) = default;
};

// Decides which balance and budget alerts are active after one reading. It keeps
// nothing between calls: the caller hands back the previous active set.
class AlertEvaluator {
public:
    // `evaluateBalance` is false when this reading's credits must not be judged
    // (its credits request failed); previous balance alerts then carry over.
    // The budgets are judged on the key's own spend windows, as read.
    [[nodiscard]] AlertDecision evaluate(const UsageSnapshot& snapshot, const BudgetSettings& settings,
                                         const AlertKindSet& previouslyActive, bool evaluateBalance) const;
    // The same with the budgets judged on `spend` (SpendWindows::current):
    // the account's with a management key, whose own windows are always 0. A
    // budget whose window has no reading of the current period is not active.
    [[nodiscard]] AlertDecision evaluate(const UsageSnapshot& snapshot, const SpendWindows& spend,
                                         const BudgetSettings& settings, const AlertKindSet& previouslyActive,
                                         bool evaluateBalance) const;
};

}  // namespace tallyglass

template <> struct std::hash<tallyglass::AlertKind> {
    std::size_t operator()(tallyglass::AlertKind kind) const noexcept
    {
        return std::hash<std::string_view>{}(tallyglass::EnumRaw<tallyglass::AlertKind>::toRaw(kind));
    }
};
