/*
 * Holds the rules behind the budget, currency, threshold and notification settings as free
 * functions that keep no state. A snapshot is taken from the store, display functions turn it into
 * text and amounts, and edit functions turn typed numbers into either a value to store or a
 * refusal message. Budgets are held in USD throughout: pounds are multiplied in for display and
 * divided out again on entry. Nothing here writes to the store; the setters change only the object
 * they are given, so the caller has to commit and save.
 */
#include "ui/settings/BudgetsModel.hpp"

#include <algorithm>
#include <cmath>

#include "store/MonitorStore.hpp"

namespace tallyglass {

// Copies the four values out of the state, so a later change to the store does not reach an input
// already taken. Take a fresh one for each render or edit.
BudgetsInput BudgetsInput::from(const MonitorStore& store)
{
    const PersistedMonitorState& state = store.state();
    return {state.budget, state.configuration.selectedCurrencyRawValue, state.configuration.usdToGBPRate,
            state.profile.isManagementKey};
}

QLocale numberFieldLocale(const Locale& locale)
{
    const std::string& symbols = locale.numberSymbolsId();
    // The POSIX identifier maps to Qt's C locale explicitly rather than being parsed as a language
    // and territory.
    if (symbols == "en_US_POSIX") {
        return QLocale::c();
    }
    // Cuts off any keyword part after '@', so "de_DE@x" becomes "de_DE". Without an '@', find
    // returns npos and substr keeps the whole identifier.
    return QLocale{QString::fromStdString(symbols.substr(0, symbols.find('@')))};
}

std::optional<double> parseLocaleNumber(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    // Success does not promise a finite number, since Qt can read "inf" and "nan" as doubles. The
    // edit functions therefore test for that themselves.
    const double value = locale.toDouble(trimmed, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

// Formats at the full precision first, then cuts zeros back to the minimum. With 2 to 4 digits
// 0.79 goes from "0.7900" to "0.79"; with 0 to 2 digits 2 goes from "2.00" through "2." to "2".
QString formatLocaleNumber(double value, int minFraction, int maxFraction, const QLocale& locale)
{
    QString text = locale.toString(value, 'f', maxFraction);
    // Drop the trailing zeros past the minimum, then a dangling separator.
    const QString decimal = locale.decimalPoint();
    const qsizetype point = text.indexOf(decimal);
    // With no fraction digits there is no separator, and trimming must stop here or the zeros of a
    // whole number such as 100 would be at risk.
    if (point < 0) {
        return text;
    }
    qsizetype end = text.size();
    const qsizetype keep = point + decimal.size() + minFraction;
    // Compares with the locale's own zero, because some locales do not write digits in ASCII.
    while (end > keep && text.at(end - 1) == locale.zeroDigit().at(0)) {
        --end;
    }
    // Reached only when the minimum is 0 and every fraction digit was a zero.
    if (end == point + decimal.size()) {
        end = point;
    }
    text.truncate(end);
    return text;
}

QString budgetFieldLabel(BudgetField field)
{
    switch (field) {
    case BudgetField::lowBalance:
        return QStringLiteral("Low balance");
    case BudgetField::criticalBalance:
        return QStringLiteral("Critical balance");
    case BudgetField::dailyBudget:
        return QStringLiteral("Daily budget");
    case BudgetField::monthlyBudget:
        return QStringLiteral("Monthly budget");
    }
    return {};
}

// Returns the stored USD amount whatever currency is selected; budgetDisplayAmount does the
// conversion. The final 0 serves only a value outside the enumerators.
double budgetValue(const BudgetSettings& budget, BudgetField field)
{
    switch (field) {
    case BudgetField::lowBalance:
        return budget.lowBalanceThreshold;
    case BudgetField::criticalBalance:
        return budget.criticalBalanceThreshold;
    case BudgetField::dailyBudget:
        return budget.dailyBudget;
    case BudgetField::monthlyBudget:
        return budget.monthlyBudget;
    }
    return 0;
}

// Expects USD and stores it unchecked. Conversion from pounds and the test for negative or
// non-finite input happen earlier, in budgetEdit.
void setBudgetValue(BudgetSettings& budget, BudgetField field, double usd)
{
    switch (field) {
    case BudgetField::lowBalance:
        budget.lowBalanceThreshold = usd;
        return;
    case BudgetField::criticalBalance:
        budget.criticalBalanceThreshold = usd;
        return;
    case BudgetField::dailyBudget:
        budget.dailyBudget = usd;
        return;
    case BudgetField::monthlyBudget:
        budget.monthlyBudget = usd;
        return;
    }
}

bool isGBPSelected(const BudgetsInput& input)
{
    return input.selectedCurrencyRawValue == "gbp";
}

// The one test of a usable rate, shared by display, enabling and editing so that they agree.
// Refusing zero also protects the division in budgetEdit.
std::optional<double> validatedExchangeRate(double rate)
{
    if (std::isfinite(rate) && rate > 0) {
        return rate;
    }
    return std::nullopt;
}

QString budgetCurrencyCode(const BudgetsInput& input)
{
    // Falls back to USD under the same condition as budgetDisplayAmount, so the code beside a
    // field matches the amount in it.
    return isGBPSelected(input) && validatedExchangeRate(input.usdToGBPRate) ? QStringLiteral("GBP")
                                                                             : QStringLiteral("USD");
}

double budgetDisplayAmount(const BudgetsInput& input, BudgetField field)
{
    const double usd = budgetValue(input.budget, field);
    if (isGBPSelected(input)) {
        // 100 USD at a rate of 0.79 shows as 79. With an unusable rate the amount stays in USD,
        // and budgetFieldsEnabled switches the fields off meanwhile.
        if (const auto rate = validatedExchangeRate(input.usdToGBPRate)) {
            return usd * *rate;
        }
    }
    return usd;
}

bool budgetFieldsEnabled(const BudgetsInput& input)
{
    return !isGBPSelected(input) || validatedExchangeRate(input.usdToGBPRate).has_value();
}

QString budgetsFooter(const BudgetsInput& input)
{
    const QString scope =
        input.isManagementKey
            ? QStringLiteral("Daily and monthly budgets apply to every API key on the account, including BYOK.")
            : QStringLiteral("Daily and monthly budgets apply to the current API key, including BYOK.");
    return scope + QStringLiteral(" Balance thresholds use account credits when available. Amounts use the selected "
                                  "currency and convert to USD for alerts.");
}

// Gives at most one message, with negatives checked first. A critical balance of 10 over a low
// balance of 5 is reported by the second check. Both compare USD amounts, so the selected currency
// has no effect.
std::optional<QString> budgetValidationMessage(const BudgetSettings& budget)
{
    const bool anyNegative = std::any_of(allBudgetFields.begin(), allBudgetFields.end(),
                                         [&](BudgetField field) { return budgetValue(budget, field) < 0; });
    if (anyNegative) {
        return QStringLiteral("Budget values cannot be negative.");
    }
    if (budget.criticalBalanceThreshold > budget.lowBalanceThreshold) {
        return QStringLiteral("Critical balance must be lower than the low-balance threshold.");
    }
    return std::nullopt;
}

// Turns an amount in the shown currency into USD. Exactly one of the two members of the result is
// set.
NumberEdit budgetEdit(const BudgetsInput& input, std::optional<double> typed)
{
    const NumberEdit refused{std::nullopt, QStringLiteral("Enter a finite budget amount of zero or more.")};
    double rate = 1;
    if (isGBPSelected(input)) {
        const auto valid = validatedExchangeRate(input.usdToGBPRate);
        // Checked before the typed number, so a missing rate is what gets reported even when the
        // text is also unreadable.
        if (!valid) {
            return {std::nullopt, QStringLiteral("Set a valid exchange rate before editing GBP budgets.")};
        }
        rate = *valid;
    }
    if (!typed || !std::isfinite(*typed)) {
        return refused;
    }
    // Typing 79 at a rate of 0.79 stores 100 USD. The result is tested again because dividing by a
    // very small rate can overflow to infinity.
    const double usd = *typed / rate;
    if (!std::isfinite(usd) || usd < 0) {
        return refused;
    }
    // Negative zero is stored as zero.
    return {usd == 0 ? 0.0 : usd, std::nullopt};
}

NumberEdit exchangeRateEdit(std::optional<double> typed)
{
    if (!typed || !validatedExchangeRate(*typed)) {
        return {std::nullopt, QStringLiteral("Enter a finite exchange rate greater than zero.")};
    }
    return {*typed, std::nullopt};
}

double thresholdValue(const AppConfiguration& configuration, ProviderThreshold threshold)
{
    // Both branches name optionals in the configuration, so this binds to the stored one without
    // copying it.
    const auto& stored = threshold == ProviderThreshold::deepSeekLowBalance
                             ? configuration.deepSeekLowBalanceThresholdOverride
                             : configuration.geminiLowQuotaThresholdOverride;
    return stored.value_or(0);
}

// Corrects out-of-range numbers instead of refusing them: -5 stores 0, and 150 stores 100 for the
// Gemini quota but stays 150 for the DeepSeek balance. Only unreadable or infinite input yields a
// message.
NumberEdit thresholdEdit(ProviderThreshold threshold, std::optional<double> typed)
{
    if (!typed || std::isinf(*typed)) {
        return {std::nullopt, QStringLiteral("Enter a number of zero or more.")};
    }
    // A negative or NaN threshold turns the notification off.
    double value = *typed > 0 ? *typed : 0;
    if (threshold == ProviderThreshold::geminiLowQuota) {
        // This threshold is a percentage, so more than 100 has no meaning.
        value = std::min(value, 100.0);
    }
    return {value, std::nullopt};
}

int thresholdFractionDigits(ProviderThreshold threshold)
{
    return threshold == ProviderThreshold::deepSeekLowBalance ? 2 : 0;
}

QString notificationSwitchLabel(NotificationSwitch item)
{
    switch (item) {
    case NotificationSwitch::lowBalance:
        return QStringLiteral("Low balance");
    case NotificationSwitch::criticalBalance:
        return QStringLiteral("Critical balance");
    case NotificationSwitch::dailyBudget:
        return QStringLiteral("Daily budget");
    case NotificationSwitch::monthlyBudget:
        return QStringLiteral("Monthly budget");
    case NotificationSwitch::spendPace:
        return QStringLiteral("Unusual spend pace");
    case NotificationSwitch::modelChanges:
        return QStringLiteral("Tracked model changes");
    case NotificationSwitch::keyHealth:
        return QStringLiteral("Key expiry and limits");
    case NotificationSwitch::refreshFailures:
        return QStringLiteral("Refresh failures");
    }
    return {};
}

namespace {

// The single mapping from switch to stored optional, used for reading and writing alike. Being a
// template, it returns a const reference for a const configuration and a mutable one otherwise. A
// new switch needs its own case here, or it would share the refresh-failure field.
template <typename Configuration> auto& switchField(Configuration& c, NotificationSwitch item)
{
    switch (item) {
    case NotificationSwitch::lowBalance:
        return c.lowBalanceAlertEnabledOverride;
    case NotificationSwitch::criticalBalance:
        return c.criticalBalanceAlertEnabledOverride;
    case NotificationSwitch::dailyBudget:
        return c.dailyBudgetAlertEnabledOverride;
    case NotificationSwitch::monthlyBudget:
        return c.monthlyBudgetAlertEnabledOverride;
    case NotificationSwitch::spendPace:
        return c.spendPaceNotificationsEnabledOverride;
    case NotificationSwitch::modelChanges:
        return c.modelChangeNotificationsEnabledOverride;
    case NotificationSwitch::keyHealth:
        return c.keyHealthNotificationsEnabledOverride;
    case NotificationSwitch::refreshFailures:
        // Leaves the switch for the return below, which gives the function a result on every path.
        break;
    }
    return c.failureNotificationsEnabledOverride;
}

}  // namespace

bool notificationSwitchValue(const AppConfiguration& configuration, NotificationSwitch item)
{
    return switchField(configuration, item).value_or(true);
}

void setNotificationSwitch(AppConfiguration& configuration, NotificationSwitch item, bool on)
{
    // Stores an explicit true or false, so after the first change the switch no longer relies on
    // the default of on.
    switchField(configuration, item) = on;
}

std::int64_t keyExpiryWarningDaysAfterStep(std::int64_t current, int step)
{
    // The clamp holds the ends: with a range of 1 to 90, 14 and +1 give 15, while 90 and +1 stay
    // 90. A current value outside the range is also brought back into it.
    return std::clamp<std::int64_t>(current + step, keyExpiryWarningDaysMinimum, keyExpiryWarningDaysMaximum);
}

QString keyExpiryDaysText(std::int64_t days)
{
    return QString::number(days) + QStringLiteral(" days");
}

QString keyExpiryStepperSentence(std::int64_t days)
{
    return QStringLiteral("Warn ") + QString::number(days) + QStringLiteral(" days before key expiry");
}

QString testNotificationMessage(bool sent)
{
    return sent ? QStringLiteral("Test notification sent.")
                : QStringLiteral("Notifications are not currently available.");
}

AdaptiveColor notificationPermissionColor(bool granted)
{
    return granted ? Brand::positive : SystemColors::secondaryLabel;
}

}  // namespace tallyglass
