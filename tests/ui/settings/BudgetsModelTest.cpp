/*
 * Checks the plain functions behind the budget settings, with no widget and no store: reading and
 * writing numbers in a locale, turning a typed amount into a stored one, and choosing the
 * sentences shown beside the fields. Most tests run a table of cases through one function. An edit
 * answers with a NumberEdit that holds either the value to store or the message of a refusal, and
 * the tables compare the two together. Budgets are stored in dollars and a pound amount is the
 * dollar amount times the rate, so showing multiplies and editing divides.
 */
#include "ui/settings/BudgetsModel.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// NaN is unequal to itself, so it can stand in these tables as a rate or a typed value but not as
// an expected result.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The budget comes last here, though BudgetsInput takes it first, so that a case can leave it out
// and get the fresh one, whose low-balance threshold is 10 dollars.
BudgetsInput input(std::string currency, double rate, BudgetSettings budget = BudgetSettings::fresh())
{
    return {budget, std::move(currency), rate};
}

TEST(BudgetsModel, ReadsNumbersInTheUsersLocale)
{
    const QLocale us{QLocale::English, QLocale::UnitedStates};
    const QLocale german{QLocale::German, QLocale::Germany};
    struct Case {
        QString text;
        QLocale locale;
        std::optional<double> expected;
    };
    // An empty expectation means the whole text is refused: "12abc" does not count as 12. The sign
    // is not judged at this stage, so -5 passes here and is left for budgetEdit to refuse or
    // thresholdEdit to clamp.
    const std::vector<Case> cases{
        {"12.5", us, 12.5},
        {" 1,234.5 ", us, 1234.5},
        {"1.234,5", german, 1234.5},
        {"12,5", german, 12.5},
        {"0", us, 0.0},
        {"-5", us, -5.0},
        {"1e300", us, 1e300},
        {"", us, std::nullopt},
        {"   ", us, std::nullopt},
        {"abc", us, std::nullopt},
        {"12abc", us, std::nullopt},
        {"$5", us, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseLocaleNumber(c.text, c.locale), c.expected) << c.text.toStdString();
    }
    // Beyond the range of a double is not a number we can store.
    const auto huge = parseLocaleNumber(QStringLiteral("1e999"), us);
    // No value and an infinity are equally good answers, because the three edit functions below
    // refuse both.
    EXPECT_TRUE(!huge || !std::isfinite(*huge));
}

// The two numbers after the value are the least and the most fraction digits. With 0 and 2, 10
// stays "10" and 1234.567 is rounded to "1,234.57"; with 2 and 4, 0 is padded to "0.00" and
// 0.78946 is cut by rounding to "0.7895".
TEST(BudgetsModel, FormatsWithTheFractionDigitsAsked)
{
    const QLocale us{QLocale::English, QLocale::UnitedStates};
    const QLocale german{QLocale::German, QLocale::Germany};
    EXPECT_EQ(formatLocaleNumber(7.9, 0, 2, us), "7.9");
    EXPECT_EQ(formatLocaleNumber(10, 0, 2, us), "10");
    EXPECT_EQ(formatLocaleNumber(1234.567, 0, 2, us), "1,234.57");
    EXPECT_EQ(formatLocaleNumber(1234.5, 0, 2, german), "1.234,5");
    EXPECT_EQ(formatLocaleNumber(0.79, 2, 4, us), "0.79");
    EXPECT_EQ(formatLocaleNumber(0, 2, 4, us), "0.00");
    EXPECT_EQ(formatLocaleNumber(0.78946, 2, 4, us), "0.7895");
    EXPECT_EQ(formatLocaleNumber(150, 0, 0, us), "150");
}

TEST(BudgetsModel, CurrencyCodeAndShownAmounts)
{
    struct Case {
        std::string currency;
        double rate;
        QString code;
        double lowShown;
        bool enabled;
    };
    // lowShown is the fresh threshold of 10 dollars as displayed: 10 × 0.79 = 7.9 in pounds, or a
    // plain 10 once the rate cannot be used. The fields go off just for pounds with such a rate.
    // Codes are matched by exact case, so "GBP" is as unknown as "eur" and reads as dollars.
    const std::vector<Case> cases{
        {"usd", 0.79, "USD", 10, true}, {"gbp", 0.79, "GBP", 7.9, true}, {"gbp", 0, "USD", 10, false},
        {"gbp", -1, "USD", 10, false},  {"gbp", inf, "USD", 10, false},  {"gbp", nan, "USD", 10, false},
        {"eur", 0.79, "USD", 10, true},  // an unknown currency counts as dollars
        {"GBP", 0.79, "USD", 10, true},
    };
    for (const Case& c : cases) {
        const BudgetsInput in = input(c.currency, c.rate);
        EXPECT_EQ(budgetCurrencyCode(in), c.code) << c.currency << " " << c.rate;
        EXPECT_NEAR(budgetDisplayAmount(in, BudgetField::lowBalance), c.lowShown, 1e-9) << c.currency;
        EXPECT_EQ(budgetFieldsEnabled(in), c.enabled) << c.currency << " " << c.rate;
    }
}

TEST(BudgetsModel, BudgetEditsStoreDollarsOrRefuseWithAMessage)
{
    const QString finite = "Enter a finite budget amount of zero or more.";
    const QString needRate = "Set a valid exchange rate before editing GBP budgets.";
    struct Case {
        std::string currency;
        double rate;
        std::optional<double> typed;
        NumberEdit expected;
    };
    // For pounds the rate is judged before the typed value, so at a rate of 0 even an empty entry
    // gets the message about the rate. 5 pounds at 0.5 are stored as 10 dollars. 1e300 at 1e-300
    // overflows to infinity in the division, so the result has to be checked as well as the typed
    // number. Minus zero equals zero and is not refused as a negative.
    const std::vector<Case> cases{
        {"usd", 0.79, 0.0, {0.0, std::nullopt}},
        {"usd", 0.79, -0.0, {0.0, std::nullopt}},
        {"usd", 0.79, 25.5, {25.5, std::nullopt}},
        {"usd", 0.79, 1e300, {1e300, std::nullopt}},
        {"usd", 0.79, -1.0, {std::nullopt, finite}},
        {"usd", 0.79, std::nullopt, {std::nullopt, finite}},  // empty or not a number
        {"usd", 0.79, inf, {std::nullopt, finite}},
        {"usd", 0.79, nan, {std::nullopt, finite}},
        {"gbp", 0.5, 5.0, {10.0, std::nullopt}},
        {"gbp", 1e-300, 1e300, {std::nullopt, finite}},  // its dollar amount is not finite
        {"gbp", 0, 5.0, {std::nullopt, needRate}},
        {"gbp", 0, std::nullopt, {std::nullopt, needRate}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(budgetEdit(input(c.currency, c.rate), c.typed), c.expected)
            << c.currency << " " << c.rate << " " << c.typed.value_or(-999);
    }
    // 7.9 pounds at 0.79 is ten dollars within rounding.
    const auto tenDollars = budgetEdit(input("gbp", 0.79), 7.9).stored;
    // Stops the test here on a refusal, since the next line reads the optional's value.
    ASSERT_TRUE(tenDollars);
    EXPECT_NEAR(*tenDollars, 10, 1e-9);
}

TEST(BudgetsModel, FooterNamesTheKeysWhoseSpendTheBudgetsJudge)
{
    const QString rest = " Balance thresholds use account credits when available. Amounts use the selected currency "
                         "and convert to USD for alerts.";
    const struct {
        bool isManagementKey;
        QString scope;
    } cases[] = {
        {false, "Daily and monthly budgets apply to the current API key, including BYOK."},
        {true, "Daily and monthly budgets apply to every API key on the account, including BYOK."},
    };
    for (const auto& c : cases) {
        BudgetsInput in = input("usd", 0.79);
        in.isManagementKey = c.isManagementKey;
        EXPECT_EQ(budgetsFooter(in), c.scope + rest) << c.isManagementKey;
    }
}

// The first two numbers are the low-balance threshold and the critical balance. Equal values pass,
// and 5 over 4 does not. With both that and a negative amount, as in 4, 5, 2, -1, the negative is
// the one reported.
TEST(BudgetsModel, CrossFieldCheckReportsNegativesFirst)
{
    EXPECT_EQ(budgetValidationMessage({5, 5, 2, 50}), std::nullopt);
    EXPECT_EQ(budgetValidationMessage({4, 5, 2, 50}), "Critical balance must be lower than the low-balance threshold.");
    EXPECT_EQ(budgetValidationMessage({4, 5, 2, -1}), "Budget values cannot be negative.");
    EXPECT_EQ(budgetValidationMessage({0, 0, 0, 0}), std::nullopt);
}

// Unlike a budget, a rate may not be zero: budgetEdit divides a pound amount by it.
TEST(BudgetsModel, RateEditsAcceptOnlyPositiveFiniteNumbers)
{
    const QString refused = "Enter a finite exchange rate greater than zero.";
    EXPECT_EQ(exchangeRateEdit(0.8), (NumberEdit{0.8, std::nullopt}));
    for (const std::optional<double> typed :
         {std::optional<double>{0.0}, std::optional<double>{-0.5}, std::optional<double>{inf},
          std::optional<double>{nan}, std::optional<double>{}}) {
        EXPECT_EQ(exchangeRateEdit(typed), (NumberEdit{std::nullopt, refused}));
    }
}

TEST(BudgetsModel, ThresholdEditsClampAndStoreOnlyFiniteValues)
{
    using T = ProviderThreshold;
    const QString refused = "Enter a number of zero or more.";
    struct Case {
        T threshold;
        std::optional<double> typed;
        NumberEdit expected;
    };
    // Clamping is for finite numbers and NaN, which ends as 0. An infinity is refused and not
    // clamped, so it does not become 100 for Gemini. DeepSeek has no upper bound, and 1e300 is
    // kept as typed.
    const std::vector<Case> cases{
        {T::deepSeekLowBalance, 12.5, {12.5, std::nullopt}},
        {T::deepSeekLowBalance, -5.0, {0.0, std::nullopt}},
        {T::deepSeekLowBalance, nan, {0.0, std::nullopt}},
        {T::deepSeekLowBalance, 1e300, {1e300, std::nullopt}},
        {T::deepSeekLowBalance, inf, {std::nullopt, refused}},
        {T::deepSeekLowBalance, -inf, {std::nullopt, refused}},
        {T::deepSeekLowBalance, std::nullopt, {std::nullopt, refused}},
        {T::geminiLowQuota, 150.0, {100.0, std::nullopt}},
        {T::geminiLowQuota, -1.0, {0.0, std::nullopt}},
        {T::geminiLowQuota, 20.0, {20.0, std::nullopt}},
        {T::geminiLowQuota, inf, {std::nullopt, refused}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thresholdEdit(c.threshold, c.typed), c.expected) << c.typed.value_or(-999);
    }
    AppConfiguration fresh;
    EXPECT_EQ(thresholdValue(fresh, T::deepSeekLowBalance), 0);
    fresh.geminiLowQuotaThresholdOverride = 30;
    EXPECT_EQ(thresholdValue(fresh, T::geminiLowQuota), 30);
}

TEST(BudgetsModel, SwitchesDefaultOnAndWriteTheirOwnField)
{
    AppConfiguration c;
    for (const NotificationSwitch item : allNotificationSwitches) {
        EXPECT_TRUE(notificationSwitchValue(c, item));
    }
    // Switching off and on again leaves an explicit true in the override, not an absent value, and
    // the other switches keep theirs.
    setNotificationSwitch(c, NotificationSwitch::refreshFailures, false);
    EXPECT_EQ(c.failureNotificationsEnabledOverride, false);
    setNotificationSwitch(c, NotificationSwitch::refreshFailures, true);
    EXPECT_EQ(c.failureNotificationsEnabledOverride, true);
    setNotificationSwitch(c, NotificationSwitch::modelChanges, false);
    EXPECT_EQ(c.modelChangeNotificationsEnabledOverride, false);
    EXPECT_TRUE(notificationSwitchValue(c, NotificationSwitch::keyHealth));
}

// The step is added first and the sum then held within 1 to 90: 400 - 1 = 399 gives 90, and -3 + 1
// = -2 gives 1.
TEST(BudgetsModel, ExpiryStepperStaysWithinItsRange)
{
    EXPECT_EQ(keyExpiryWarningDaysAfterStep(90, 1), 90);
    EXPECT_EQ(keyExpiryWarningDaysAfterStep(1, -1), 1);
    EXPECT_EQ(keyExpiryWarningDaysAfterStep(14, 1), 15);
    EXPECT_EQ(keyExpiryWarningDaysAfterStep(400, -1), 90);  // a stored value out of range comes back in
    EXPECT_EQ(keyExpiryWarningDaysAfterStep(-3, 1), 1);
    EXPECT_EQ(keyExpiryDaysText(14), "14 days");
    EXPECT_EQ(keyExpiryStepperSentence(14), "Warn 14 days before key expiry");
}

}  // namespace
}  // namespace tallyglass
