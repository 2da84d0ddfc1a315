#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <QLocale>
#include <QString>

#include "core/model/BudgetSettings.hpp"
#include "core/model/LocaleFormat.hpp"
#include "store/PersistedMonitorState.hpp"
#include "store/StateBounds.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {

class MonitorStore;

// What the Budgets & Alerts page reads of the store.
struct BudgetsInput {
    BudgetSettings budget = BudgetSettings::fresh();
    std::string selectedCurrencyRawValue = "usd";
    double usdToGBPRate = 0.79;
    // A management key's budgets are judged on the spend of every key it lists.
    bool isManagementKey = false;

    [[nodiscard]] static BudgetsInput from(const MonitorStore& store);
};

// --- Reading typed numbers ---

// The marks a number field shows and reads: those of every other figure in
// `locale` (German marks under de_DE, none grouped under C).
[[nodiscard]] QLocale numberFieldLocale(const Locale& locale = Locale::current());

// A number typed in `locale` (group separators allowed, surrounding spaces
// ignored); none for anything that is not one, the empty text included.
[[nodiscard]] std::optional<double> parseLocaleNumber(const QString& text, const QLocale& locale = QLocale());
// `value` in `locale` with between `minFraction` and `maxFraction` fraction digits.
[[nodiscard]] QString formatLocaleNumber(double value, int minFraction, int maxFraction,
                                         const QLocale& locale = QLocale());

// --- Budgets and currency ---

enum class BudgetField { lowBalance, criticalBalance, dailyBudget, monthlyBudget };
inline constexpr std::array<BudgetField, 4> allBudgetFields{BudgetField::lowBalance, BudgetField::criticalBalance,
                                                            BudgetField::dailyBudget, BudgetField::monthlyBudget};
// "Low balance", "Critical balance", "Daily budget", "Monthly budget".
[[nodiscard]] QString budgetFieldLabel(BudgetField field);
[[nodiscard]] double budgetValue(const BudgetSettings& budget, BudgetField field);
void setBudgetValue(BudgetSettings& budget, BudgetField field, double usd);

[[nodiscard]] bool isGBPSelected(const BudgetsInput& input);
// The stored rate when it is a positive finite number.
[[nodiscard]] std::optional<double> validatedExchangeRate(double rate);
// "GBP" only for pounds with a usable rate, else "USD".
[[nodiscard]] QString budgetCurrencyCode(const BudgetsInput& input);
// The stored USD amount in the currency the rows show.
[[nodiscard]] double budgetDisplayAmount(const BudgetsInput& input, BudgetField field);
// Budget rows are off while pounds are chosen without a usable rate.
[[nodiscard]] bool budgetFieldsEnabled(const BudgetsInput& input);
// Budget amounts are money: shown with the cents or pence of either currency.
inline constexpr int budgetFractionDigits = 2;
// The "Budgets" footer: whose spend the daily and monthly budgets are judged on.
[[nodiscard]] QString budgetsFooter(const BudgetsInput& input);
// The cross-field check of the stored amounts; reports, never changes.
[[nodiscard]] std::optional<QString> budgetValidationMessage(const BudgetSettings& budget);

// The outcome of one edit: the value to store, or the message that refuses it.
struct NumberEdit {
    std::optional<double> stored;
    std::optional<QString> message;

    friend bool operator==(const NumberEdit&, const NumberEdit&) = default;
};
// `typed` is none when the text did not read as a number.
[[nodiscard]] NumberEdit budgetEdit(const BudgetsInput& input, std::optional<double> typed);
[[nodiscard]] NumberEdit exchangeRateEdit(std::optional<double> typed);

// --- Provider alert thresholds ---

enum class ProviderThreshold { deepSeekLowBalance, geminiLowQuota };
// The stored optional value, 0 when absent.
[[nodiscard]] double thresholdValue(const AppConfiguration& configuration, ProviderThreshold threshold);
// Below zero stores 0 (off), a quota above 100 stores 100; text that is not a
// finite number is refused and the stored value kept.
[[nodiscard]] NumberEdit thresholdEdit(ProviderThreshold threshold, std::optional<double> typed);
[[nodiscard]] int thresholdFractionDigits(ProviderThreshold threshold);

// --- Notification switches ---

enum class NotificationSwitch {
    lowBalance,
    criticalBalance,
    dailyBudget,
    monthlyBudget,
    spendPace,
    modelChanges,
    keyHealth,
    refreshFailures,
};
inline constexpr std::array<NotificationSwitch, 8> allNotificationSwitches{
    NotificationSwitch::lowBalance,    NotificationSwitch::criticalBalance, NotificationSwitch::dailyBudget,
    NotificationSwitch::monthlyBudget, NotificationSwitch::spendPace,       NotificationSwitch::modelChanges,
    NotificationSwitch::keyHealth,     NotificationSwitch::refreshFailures,
};
[[nodiscard]] QString notificationSwitchLabel(NotificationSwitch item);
// Absent counts as on.
[[nodiscard]] bool notificationSwitchValue(const AppConfiguration& configuration, NotificationSwitch item);
void setNotificationSwitch(AppConfiguration& configuration, NotificationSwitch item, bool on);

// The range the state holds the warning to.
inline constexpr std::int64_t keyExpiryWarningDaysMinimum = stateBounds::leastKeyExpiryWarningDays;
inline constexpr std::int64_t keyExpiryWarningDaysMaximum = stateBounds::mostKeyExpiryWarningDays;
// One step of the expiry stepper from what is stored: the result stays in 1...90.
[[nodiscard]] std::int64_t keyExpiryWarningDaysAfterStep(std::int64_t current, int step);
// "14 days" and the stepper's spoken sentence "Warn 14 days before key expiry".
[[nodiscard]] QString keyExpiryDaysText(std::int64_t days);
[[nodiscard]] QString keyExpiryStepperSentence(std::int64_t days);

// The result of "Send Test Notification".
[[nodiscard]] QString testNotificationMessage(bool sent);
[[nodiscard]] AdaptiveColor notificationPermissionColor(bool granted);

}  // namespace tallyglass
