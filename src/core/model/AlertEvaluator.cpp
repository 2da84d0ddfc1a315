/*
 * Judges one usage reading against the budget settings and reports which alerts are active and
 * which of those are new. The short evaluate derives the spend windows from the snapshot and hands
 * over to the long one, which judges the balance, then the two budgets, and last compares the
 * outcome with the caller's previous set. The alert kinds also convert to and from their raw
 * strings here.
 */
#include "core/model/AlertEvaluator.hpp"

#include <utility>

namespace tallyglass {

std::optional<AlertKind> EnumRaw<AlertKind>::fromRaw(std::string_view raw)
{
    // Searching through toRaw keeps the strings in one place, so both directions agree. The match
    // is exact, and an unknown string gives no kind.
    for (const AlertKind kind : allAlertKinds) {
        if (toRaw(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view EnumRaw<AlertKind>::toRaw(AlertKind kind)
{
    switch (kind) {
    case AlertKind::lowBalance:
        return "lowBalance";
    case AlertKind::criticalBalance:
        return "criticalBalance";
    case AlertKind::dailyBudget:
        return "dailyBudget";
    case AlertKind::monthlyBudget:
        return "monthlyBudget";
    }
    // Reached only by a value that is none of the enumerators.
    return "lowBalance";
}

namespace {

std::optional<double> judgedBalance(const UsageSnapshot& snapshot)
{
    // The difference needs both account figures: 20 in credits and 18.5 used give 1.5. With either
    // one absent the key's remaining limit stands in, which may be absent too.
    if (snapshot.totalCredits && snapshot.accountTotalUsage) {
        return *snapshot.totalCredits - *snapshot.accountTotalUsage;
    }
    return snapshot.keyLimitRemaining;
}

}  // namespace

AlertDecision AlertEvaluator::evaluate(const UsageSnapshot& snapshot, const BudgetSettings& settings,
                                       const AlertKindSet& previouslyActive, bool evaluateBalance) const
{
    return evaluate(snapshot, SpendWindows::current(snapshot, false, {}, std::nullopt, snapshot.capturedAt), settings,
                    previouslyActive, evaluateBalance);
}

AlertDecision AlertEvaluator::evaluate(const UsageSnapshot& snapshot, const SpendWindows& spend,
                                       const BudgetSettings& settings, const AlertKindSet& previouslyActive,
                                       bool evaluateBalance) const
{
    // Credits without metadata count as fresh.
    const bool creditsFresh = !snapshot.creditsMetadata || !snapshot.creditsMetadata->isStale;
    const std::optional<double> balance =
        evaluateBalance && creditsFresh ? judgedBalance(snapshot) : std::optional<double>{};

    AlertKindSet active;
    if (balance) {
        // Comparisons with NaN are false, so a balance that is not a number raises nothing.
        if (*balance < settings.criticalBalanceThreshold) {
            // The critical test comes first, so the two balance kinds exclude each other. With
            // thresholds 10 and 2, a balance of 1.5 is critical only, 5 is low only, and exactly
            // 10 is neither.
            active.insert(AlertKind::criticalBalance);
        } else if (*balance < settings.lowBalanceThreshold) {
            active.insert(AlertKind::lowBalance);
        }
    } else {
        // Without a judged balance the earlier balance alerts stay active, so they are not
        // reported as new again at the next good reading.
        for (const AlertKind kind : {AlertKind::lowBalance, AlertKind::criticalBalance}) {
            if (previouslyActive.contains(kind)) {
                active.insert(kind);
            }
        }
    }

    // A window without a reading of its current period has nothing to exceed.
    if (settings.dailyBudget > 0 && spend.daily && *spend.daily > settings.dailyBudget) {
        active.insert(AlertKind::dailyBudget);
    }
    if (settings.monthlyBudget > 0 && spend.monthly && *spend.monthly > settings.monthlyBudget) {
        active.insert(AlertKind::monthlyBudget);
    }

    AlertDecision decision;
    for (const AlertKind kind : allAlertKinds) {
        if (active.contains(kind) && !previouslyActive.contains(kind)) {
            decision.newAlerts.push_back(kind);
        }
    }
    // The move has to follow the loop above, which still reads the set.
    decision.activeAlerts = std::move(active);
    decision.evaluatedAlerts = balance ? AlertKindSet(allAlertKinds.begin(), allAlertKinds.end())
                                       : AlertKindSet{AlertKind::dailyBudget, AlertKind::monthlyBudget};
    return decision;
}

}  // namespace tallyglass
