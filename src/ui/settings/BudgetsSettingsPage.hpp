#pragma once

#include <array>
#include <optional>

#include <QLineEdit>
#include <QWidget>

#include "core/model/DisplayModels.hpp"
#include "ui/settings/BudgetsModel.hpp"
#include "ui/settings/SettingsForm.hpp"
#include "ui/settings/SettingsPages.hpp"

class QAbstractButton;

namespace tallyglass {

class MonitorStore;
class SegmentedControl;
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
class BudgetsSettingsPage : public SettingsForm {
    Q_OBJECT
public:
    explicit BudgetsSettingsPage(MonitorStore& store, QWidget* parent = nullptr);

    [[nodiscard]] SettingsSection* budgetSection() const { return m_budgetSection; }
    [[nodiscard]] LocaleNumberField* budgetField(BudgetField field) const
    {
        return m_budgetFields[static_cast<std::size_t>(field)];
    }
    [[nodiscard]] TextView* budgetInputMessageView() const { return m_budgetInputMessage; }
    [[nodiscard]] SettingsNoticeLabel* budgetValidationView() const { return m_budgetValidation; }
    [[nodiscard]] SegmentedControl* currencyPicker() const { return m_currency; }
    [[nodiscard]] LocaleNumberField* rateField() const { return m_rateField; }
    [[nodiscard]] TextView* rateMessageView() const { return m_rateMessage; }
    [[nodiscard]] LocaleNumberField* thresholdField(ProviderThreshold threshold) const
    {
        return m_thresholdFields[static_cast<std::size_t>(threshold)];
    }
    [[nodiscard]] TextView* thresholdMessageView() const { return m_thresholdMessage; }
    [[nodiscard]] ToggleSwitch* notificationSwitch(NotificationSwitch item) const
    {
        return m_switches[static_cast<std::size_t>(item)];
    }
    [[nodiscard]] StepperRow* expiryRow() const { return m_expiry; }
    [[nodiscard]] TextView* permissionView() const { return m_permission; }
    [[nodiscard]] TextView* testMessageView() const { return m_testMessage; }
    [[nodiscard]] SettingsButton* testButton() const { return m_testButton; }

private:
    SettingsSection* makeBudgetSection();
    SettingsSection* makeProviderAlertsSection();
    SettingsSection* makeCurrencySection();
    SettingsSection* makeNotifySection();
    SettingsSection* makePermissionSection();
    void render();
    void editBudget(BudgetField field, std::optional<double> typed);
    void editRate(std::optional<double> typed);
    void editThreshold(ProviderThreshold threshold, std::optional<double> typed);
    void chooseCurrency(DisplayCurrency currency);
    void stepExpiry(double stepped);
    void sendTest();
    static void showRow(QWidget* content, bool shown);
    static void showMessage(TextView* view, const std::optional<QString>& message);

    MonitorStore& m_store;
    SettingsSection* m_budgetSection = nullptr;
    std::array<LocaleNumberField*, 4> m_budgetFields{};
    std::array<TextView*, 4> m_budgetCodes{};
    TextView* m_budgetInputMessage = nullptr;
    SettingsNoticeLabel* m_budgetValidation = nullptr;
    SegmentedControl* m_currency = nullptr;
    LocaleNumberField* m_rateField = nullptr;
    TextView* m_rateMessage = nullptr;
    std::array<LocaleNumberField*, 2> m_thresholdFields{};
    TextView* m_thresholdMessage = nullptr;
    std::array<ToggleSwitch*, 8> m_switches{};
    StepperRow* m_expiry = nullptr;
    TextView* m_permission = nullptr;
    TextView* m_testMessage = nullptr;
    SettingsButton* m_testButton = nullptr;
};

[[nodiscard]] QWidget* makeBudgetsPage(const SettingsPageContext& context, QWidget* parent);

}  // namespace tallyglass
