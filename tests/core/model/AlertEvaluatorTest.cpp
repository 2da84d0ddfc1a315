/*
 * Pins down how a usage reading, budget settings and the previously active alerts become an
 * AlertDecision: the newly raised kinds, the kinds now active and the kinds judged. A helper
 * builds snapshots, table rows pair them with settings and an expected decision, and a loop
 * compares the whole result. A second table supplies spend windows separately from the snapshot,
 * and the last two tests cover the raw and JSON forms of alert kinds and settings. Previous alerts
 * are passed in with each call, so the rows carry no state between them.
 */
#include "core/model/AlertEvaluator.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"

namespace tallyglass {
namespace {

using K = AlertKind;
const AlertKindSet all{K::lowBalance, K::criticalBalance, K::dailyBudget, K::monthlyBudget};
// Expected as the judged kinds when the balance is stale, absent or not to be evaluated; budgets
// are still judged then.
const AlertKindSet budgetsOnly{K::dailyBudget, K::monthlyBudget};
// Ordered comparisons with NaN are false, so such a balance is below neither threshold.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Opt = std::optional<double>;

// One reading; an absent `stale` means no credits metadata at all.
UsageSnapshot reading(Opt credits, Opt accountUsage = {}, Opt keyRemaining = {}, std::optional<bool> stale = {},
                      double daily = 0, double byokDaily = 0, double monthly = 0, double byokMonthly = 0)
{
    UsageSnapshot s;
    s.totalCredits = credits;
    s.accountTotalUsage = accountUsage;
    s.keyLimitRemaining = keyRemaining;
    if (stale) {
        // Staleness alone is set here; the other two members stay empty because no row needs them.
        s.creditsMetadata = CreditsMetadata{std::nullopt, *stale, std::nullopt};
    }
    s.usageDaily = daily;
    s.byokUsageDaily = byokDaily;
    s.usageMonthly = monthly;
    s.byokUsageMonthly = byokMonthly;
    return s;
}

// Rows fill these members by position, so reordering them changes what the rows mean.
struct Case {
    const char* name;
    UsageSnapshot reading;
    BudgetSettings settings;
    // Decides whether an alert counts as new, and supplies the balance alerts that are kept when
    // the balance can't be judged.
    AlertKindSet previous;
    bool evaluateBalance;
    // A vector rather than a set, so the order of new alerts is compared too: balance before
    // budgets, daily before monthly.
    std::vector<K> expectedNew;
    AlertKindSet expectedActive;
    // Tells "judged and clear" apart from "not judged": a NaN balance clears an earlier low alert
    // and expects all kinds here, while a missing balance keeps the earlier alert and expects
    // budgets alone.
    AlertKindSet expectedEvaluated;
};

// Budgets compare own plus byok spend and alert strictly above the limit: 1.5 + 0.6 = 2.1 exceeds
// a daily 2, while 1.5 + 0.5 = 2 does not. A budget of zero or less is switched off, so 400 spent
// against -1 raises nothing.
TEST(AlertEvaluator, DecisionTable)
{
    const BudgetSettings usual = BudgetSettings::fresh();  // low 10, critical 2, daily 2, monthly 50
    // Balance is credits minus account usage, or the key's remaining limit when that can't be
    // formed, and alerts strictly below a threshold. With 10 and 2, 12 - 10 = 2 is low but not
    // critical, and 11 - 10 = 1 is critical, which replaces low instead of joining it. Critical
    // does not depend on low: with low 1 and critical 5, a balance of 3 is critical. Settings
    // written as braces run low, critical, daily, monthly.
    const Case cases[] = {
        {"balance 5 under low 10", reading(100, 95), usual, {}, true, {K::lowBalance}, {K::lowBalance}, all},
        {"balance exactly at low threshold", reading(20, 10), usual, {}, true, {}, {}, all},
        {"balance exactly at critical threshold",
         reading(12, 10),
         usual,
         {},
         true,
         {K::lowBalance},
         {K::lowBalance},
         all},
        {"critical replaces a previous low",
         reading(11, 10),
         usual,
         {K::lowBalance},
         true,
         {K::criticalBalance},
         {K::criticalBalance},
         all},
        {"balance recovered clears balance alerts", reading(100, 0), usual, {K::lowBalance}, true, {}, {}, all},
        {"inverted thresholds give critical",
         reading(3, 0),
         {1, 5, 0, 0},
         {},
         true,
         {K::criticalBalance},
         {K::criticalBalance},
         all},
        {"zero threshold, balance zero", reading(0, 0), {0, 0, 0, 0}, {}, true, {}, {}, all},
        {"zero threshold, balance below zero",
         reading(0, 0.01),
         {0, 0, 0, 0},
         {},
         true,
         {K::criticalBalance},
         {K::criticalBalance},
         all},
        {"zero critical, low 10, balance below zero",
         reading(0, 0.01),
         {10, 0, 0, 0},
         {},
         true,
         {K::criticalBalance},
         {K::criticalBalance},
         all},
        {"stale credits keep only previous balance alerts",
         reading(100, 99, std::nullopt, true, 0.5),
         usual,
         {K::lowBalance, K::dailyBudget},
         true,
         {},
         {K::lowBalance},
         budgetsOnly},
        {"balance not to be judged",
         reading(100, 99, std::nullopt, false, 0.5),
         usual,
         {K::lowBalance, K::dailyBudget},
         false,
         {},
         {K::lowBalance},
         budgetsOnly},
        {"no balance at all",
         reading(std::nullopt),
         usual,
         {K::criticalBalance, K::monthlyBudget},
         true,
         {},
         {K::criticalBalance},
         budgetsOnly},
        {"credits without account usage fall back to key remaining",
         reading(100, std::nullopt, 3),
         usual,
         {},
         true,
         {K::lowBalance},
         {K::lowBalance},
         all},
        {"key remaining alone",
         reading(std::nullopt, std::nullopt, 1),
         usual,
         {},
         true,
         {K::criticalBalance},
         {K::criticalBalance},
         all},
        {"fresh credits metadata is judged",
         reading(100, 95, std::nullopt, false),
         usual,
         {},
         true,
         {K::lowBalance},
         {K::lowBalance},
         all},
        {"balance not a number raises nothing", reading(nan, 0), usual, {K::lowBalance}, true, {}, {}, all},
        {"daily budget zero ignores spend",
         reading(100, 0, std::nullopt, std::nullopt, 99),
         {10, 2, 0, 0},
         {},
         true,
         {},
         {},
         all},
        {"daily spend with byok over budget",
         reading(100, 0, std::nullopt, std::nullopt, 1.5, 0.6),
         usual,
         {},
         true,
         {K::dailyBudget},
         {K::dailyBudget},
         all},
        {"daily spend exactly at budget",
         reading(100, 0, std::nullopt, std::nullopt, 1.5, 0.5),
         usual,
         {},
         true,
         {},
         {},
         all},
        {"monthly spend with byok over budget",
         reading(100, 0, std::nullopt, std::nullopt, 0, 0, 40, 10.5),
         usual,
         {},
         true,
         {K::monthlyBudget},
         {K::monthlyBudget},
         all},
        {"monthly budget below zero means none",
         reading(100, 0, std::nullopt, std::nullopt, 0, 0, 400),
         {10, 2, 2, -1},
         {},
         true,
         {},
         {},
         all},
        {"low balance and monthly both new, in order",
         reading(100, 95, std::nullopt, std::nullopt, 0, 0, 60),
         usual,
         {},
         true,
         {K::lowBalance, K::monthlyBudget},
         {K::lowBalance, K::monthlyBudget},
         all},
        {"everything already active",
         reading(100, 99.5, std::nullopt, std::nullopt, 3, 0, 60),
         usual,
         {K::criticalBalance, K::dailyBudget, K::monthlyBudget},
         true,
         {},
         {K::criticalBalance, K::dailyBudget, K::monthlyBudget},
         all},
        {"previous budget alert does not carry over",
         reading(std::nullopt),
         usual,
         {K::dailyBudget, K::monthlyBudget},
         true,
         {},
         {},
         budgetsOnly},
    };
    const AlertEvaluator evaluator;
    for (const Case& c : cases) {
        const AlertDecision d = evaluator.evaluate(c.reading, c.settings, c.previous, c.evaluateBalance);
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, with the name
        // telling which row failed.
        EXPECT_EQ(d, (AlertDecision{c.expectedNew, c.expectedActive, c.expectedEvaluated})) << c.name;
    }
}

TEST(AlertEvaluator, BudgetsAreJudgedOnTheSpendGiven)
{
    // A management key's own windows stay at 0 while the account's keys spend.
    const UsageSnapshot managementKey = reading(100, 20);
    const BudgetSettings usual = BudgetSettings::fresh();  // daily 2, monthly 50
    struct SpendCase {
        const char* name;
        // The second value is the daily spend and the fourth the monthly one; an empty value marks
        // a window that has ended.
        SpendWindows spend;
        AlertKindSet previous;
        std::vector<K> expectedNew;
        AlertKindSet expectedActive;
    };
    // In the last row the daily window has ended, so its alert drops, while 60 against a monthly
    // 50 keeps that alert active without making it new again.
    const SpendCase cases[] = {
        {"account over the daily budget", {0, 10, 10, 10, {}, true}, {}, {K::dailyBudget}, {K::dailyBudget}},
        {"account over both budgets",
         {0, 2.5, 30, 50.5, {}, true},
         {},
         {K::dailyBudget, K::monthlyBudget},
         {K::dailyBudget, K::monthlyBudget}},
        {"account exactly at both budgets", {0, 2, 30, 50, {}, true}, {}, {}, {}},
        {"account back under the budget clears it", {0, 1, 1, 1, {}, true}, {K::dailyBudget}, {}, {}},
        {"windows that have ended keep nothing active",
         {0, std::nullopt, std::nullopt, std::nullopt, {}, true},
         {K::dailyBudget, K::monthlyBudget},
         {},
         {}},
        {"a new day of the same month keeps only the month's",
         {0, std::nullopt, 2, 60, {}, true},
         {K::dailyBudget, K::monthlyBudget},
         {},
         {K::monthlyBudget}},
    };
    const AlertEvaluator evaluator;
    for (const SpendCase& c : cases) {
        // The balance of 100 - 20 = 80 raises nothing, so the rows isolate the budgets. All kinds
        // count as judged even when a window is empty, which is why an ended window clears its
        // alert, unlike an unknown balance.
        EXPECT_EQ(evaluator.evaluate(managementKey, c.spend, usual, c.previous, true),
                  (AlertDecision{c.expectedNew, c.expectedActive, all}))
            << c.name;
    }
    // Without the account's spend the key's own zeros raise nothing.
    EXPECT_TRUE(evaluator.evaluate(managementKey, usual, {}, true).activeAlerts.empty());
}

TEST(AlertKind, RawValuesRoundTripAndRejectOthers)
{
    // Collected in the order of allAlertKinds, so the comparison after the loop fixes the
    // spelling, the order and the completeness of the list.
    std::vector<std::string> raws;
    for (const K kind : allAlertKinds) {
        raws.emplace_back(EnumRaw<K>::toRaw(kind));
        EXPECT_EQ(EnumRaw<K>::fromRaw(raws.back()), kind);
        EXPECT_EQ(json::decode<K>(json::encode(kind)), kind);
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"lowBalance", "criticalBalance", "dailyBudget", "monthlyBudget"}));
    // Matching is exact: letter case, underscores and a trailing space each make a name unknown.
    for (const char* other : {"", "LowBalance", "low_balance", "lowBalance "}) {
        EXPECT_FALSE(EnumRaw<K>::fromRaw(other)) << other;
    }
}

TEST(BudgetSettings, JsonKeysAreTheFieldNamesAndAllAreRequired)
{
    // A fractional daily budget shows that the fraction survives the round trip.
    const BudgetSettings settings{10, 2, 2.5, 50};
    const Json encoded = json::encode(settings);
    EXPECT_EQ(encoded, json::parse(R"({"lowBalanceThreshold":10,"criticalBalanceThreshold":2,
                                       "dailyBudget":2.5,"monthlyBudget":50})"));
    EXPECT_EQ(json::decode<BudgetSettings>(encoded), settings);
    // The tables above rely on these defaults, so changing one shifts their boundary rows.
    EXPECT_EQ(BudgetSettings::fresh(), (BudgetSettings{10, 2, 2, 50}));
    for (const char* key : {"lowBalanceThreshold", "criticalBalanceThreshold", "dailyBudget", "monthlyBudget"}) {
        // Copied anew for each key, so a single absent field has to cause the error.
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW((void)json::decode<BudgetSettings>(missing), DecodingError) << key;
        Json mistyped = encoded;
        // Text that looks like a number is rejected, not converted.
        mistyped[key] = "10";
        EXPECT_THROW((void)json::decode<BudgetSettings>(mistyped), DecodingError) << key;
    }
}

}  // namespace
}  // namespace tallyglass
