#pragma once

#include <array>
#include <optional>

#include <QLineEdit>
#include <QWidget>

#include "core/model/DisplayModels.hpp"
#include "ui/settings/BudgetsModel.hpp"

class QAbstractButton;
class QCheckBox;

namespace tallyglass {

class KeyStatusView;
class MonitorStore;
class StyledButton;
class TextView;

// A number typed in the user's locale. It commits when editing ends (Return
// or leaving the field), shows the value it is given in the locale with the
// fraction digits asked, and never rewrites what the user is typing.
class LocaleNumberField : public QLineEdit {
    Q_OBJECT
public:
    LocaleNumberField(int minFraction, int maxFraction, int width, QWidget* parent = nullptr);
    // Shown unless the user is editing.
    void setValue(double value);
    [[nodiscard]] double value() const { return m_value; }

signals:
    // None when the text is not a number; the owner decides what is stored and
    // gives the stored value back with setValue().
    void committed(std::optional<double> typed);

private:
    void commit();

    int m_minFraction;
    int m_maxFraction;
    double m_value = 0;
};

// The Budgets & Alerts page content: "Budgets", "Provider Alerts", "Currency",
// "Notify Me About" and the permission section. Every accepted edit goes into
// the store's state and is saved at once; a refused one keeps the stored value
// and says why under its section.
class BudgetsSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit BudgetsSettingsPage(MonitorStore& store, QWidget* parent = nullptr);

    [[nodiscard]] LocaleNumberField* budgetField(BudgetField field) const
    {
        return m_budgetFields[static_cast<std::size_t>(field)];
    }
    [[nodiscard]] TextView* budgetInputMessageView() const { return m_budgetInputMessage; }
    [[nodiscard]] KeyStatusView* budgetValidationView() const { return m_budgetValidation; }
    [[nodiscard]] QAbstractButton* currencyButton(DisplayCurrency currency) const
    {
        return m_currencyButtons[static_cast<std::size_t>(currency)];
    }
    [[nodiscard]] LocaleNumberField* rateField() const { return m_rateField; }
    [[nodiscard]] TextView* rateMessageView() const { return m_rateMessage; }
    [[nodiscard]] LocaleNumberField* thresholdField(ProviderThreshold threshold) const
    {
        return m_thresholdFields[static_cast<std::size_t>(threshold)];
    }
    [[nodiscard]] TextView* thresholdMessageView() const { return m_thresholdMessage; }
    [[nodiscard]] QCheckBox* notificationSwitch(NotificationSwitch item) const
    {
        return m_switches[static_cast<std::size_t>(item)];
    }
    [[nodiscard]] TextView* expiryDaysView() const { return m_expiryDays; }
    [[nodiscard]] QAbstractButton* expiryDown() const { return m_expiryDown; }
    [[nodiscard]] QAbstractButton* expiryUp() const { return m_expiryUp; }
    [[nodiscard]] TextView* permissionView() const { return m_permission; }
    [[nodiscard]] TextView* testMessageView() const { return m_testMessage; }
    [[nodiscard]] StyledButton* testButton() const { return m_testButton; }

private:
    QWidget* makeBudgetSection();
    QWidget* makeProviderAlertsSection();
    QWidget* makeCurrencySection();
    QWidget* makeNotifySection();
    QWidget* makePermissionSection();
    void render();
    void editBudget(BudgetField field, std::optional<double> typed);
    void editRate(std::optional<double> typed);
    void editThreshold(ProviderThreshold threshold, std::optional<double> typed);
    void chooseCurrency(DisplayCurrency currency);
    void stepExpiry(int step);
    void sendTest();
    static void showMessage(TextView* view, const std::optional<QString>& message);

    MonitorStore& m_store;
    std::array<LocaleNumberField*, 4> m_budgetFields{};
    std::array<TextView*, 4> m_budgetCodes{};
    TextView* m_budgetInputMessage = nullptr;
    KeyStatusView* m_budgetValidation = nullptr;
    std::array<QAbstractButton*, 2> m_currencyButtons{};
    LocaleNumberField* m_rateField = nullptr;
    TextView* m_rateMessage = nullptr;
    std::array<LocaleNumberField*, 2> m_thresholdFields{};
    TextView* m_thresholdMessage = nullptr;
    std::array<QCheckBox*, 8> m_switches{};
    TextView* m_expiryDays = nullptr;
    QAbstractButton* m_expiryDown = nullptr;
    QAbstractButton* m_expiryUp = nullptr;
    TextView* m_permission = nullptr;
    TextView* m_testMessage = nullptr;
    StyledButton* m_testButton = nullptr;
};

}  // namespace tallyglass
