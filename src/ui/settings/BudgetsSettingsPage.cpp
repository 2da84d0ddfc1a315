#include "ui/settings/BudgetsSettingsPage.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTask>

#include "core/model/DisplayModels.hpp"
#include "store/MonitorStore.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/KeySections.hpp"
#include "ui/settings/SettingsSectionFrame.hpp"

namespace tallyglass {

LocaleNumberField::LocaleNumberField(int minFraction, int maxFraction, int width, QWidget* parent)
    : QLineEdit(parent), m_minFraction(minFraction), m_maxFraction(maxFraction)
{
    setFixedWidth(width);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::editingFinished, this, &LocaleNumberField::commit);
}

void LocaleNumberField::setValue(double value)
{
    m_value = value;
    if (hasFocus() && isModified()) {
        return;
    }
    setText(formatLocaleNumber(value, m_minFraction, m_maxFraction, locale()));
}

void LocaleNumberField::commit()
{
    if (!isModified()) {
        return;
    }
    setModified(false);
    const std::optional<double> typed = parseLocaleNumber(text(), locale());
    emit committed(typed);
    // Whatever was stored (or kept) is what the field shows now.
    setText(formatLocaleNumber(m_value, m_minFraction, m_maxFraction, locale()));
}

namespace {

TextView* caption(const QString& text, AdaptiveColor color, QWidget* parent)
{
    auto* view = new TextView(text, styleFont(TextStyle::caption), color, parent);
    view->setWrapping(true);
    return view;
}

QWidget* hbox(QWidget* parent, int spacing, std::initializer_list<QWidget*> children)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children) {
        child->setParent(box);
        layout->addWidget(child, 0, Qt::AlignVCenter);
    }
    return box;
}

}  // namespace

BudgetsSettingsPage::BudgetsSettingsPage(MonitorStore& store, QWidget* parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("budgetsSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(makeBudgetSection());
    layout->addWidget(makeProviderAlertsSection());
    layout->addWidget(makeCurrencySection());
    layout->addWidget(makeNotifySection());
    layout->addWidget(makePermissionSection());
    layout->addStretch(1);

    connect(&store, &MonitorStore::stateChanged, this, &BudgetsSettingsPage::render);
    connect(&store, &MonitorStore::notificationAuthorizationTextChanged, this, &BudgetsSettingsPage::render);
    connect(&store, &MonitorStore::notificationAuthorizationGrantedChanged, this, &BudgetsSettingsPage::render);
    render();
}

QWidget* BudgetsSettingsPage::makeBudgetSection()
{
    auto* frame = new SettingsSectionFrame(QStringLiteral("Budgets"), this);
    frame->setObjectName(QStringLiteral("budgetsSection"));
    for (const BudgetField field : allBudgetFields) {
        const auto i = static_cast<std::size_t>(field);
        m_budgetCodes[i] = new TextView({}, styleFont(TextStyle::caption, FontWeight::semibold),
                                        SystemColors::secondaryLabel);
        m_budgetFields[i] = new LocaleNumberField(0, 2, 92);
        connect(m_budgetFields[i], &LocaleNumberField::committed, this,
                [this, field](std::optional<double> typed) { editBudget(field, typed); });
        frame->addRow(budgetFieldLabel(field), hbox(frame, 6, {m_budgetCodes[i], m_budgetFields[i]}));
    }
    m_budgetInputMessage = caption({}, Brand::warning, frame);
    m_budgetInputMessage->hide();
    frame->addFullRow(m_budgetInputMessage);
    m_budgetValidation = new KeyStatusView(frame);
    frame->addFullRow(m_budgetValidation);
    frame->setFooter(QStringLiteral("Daily and monthly budgets apply to the current API key, including BYOK. Balance "
                                    "thresholds use account credits when available. Amounts use the selected "
                                    "currency and convert to USD for alerts."));
    return frame;
}

QWidget* BudgetsSettingsPage::makeProviderAlertsSection()
{
    auto* frame = new SettingsSectionFrame(QStringLiteral("Provider Alerts"), this);
    frame->setObjectName(QStringLiteral("providerAlertsSection"));
    const auto row = [&](ProviderThreshold threshold, const QString& label, const QString& unit) {
        const int digits = thresholdFractionDigits(threshold);
        auto* field = new LocaleNumberField(0, digits, 84);
        field->setPlaceholderText(QStringLiteral("0"));
        field->setAccessibleName(label);
        m_thresholdFields[static_cast<std::size_t>(threshold)] = field;
        connect(field, &LocaleNumberField::committed, this,
                [this, threshold](std::optional<double> typed) { editThreshold(threshold, typed); });
        frame->addRow(label, hbox(frame, 6,
                                  {field, new TextView(unit, styleFont(TextStyle::caption),
                                                       SystemColors::secondaryLabel)}));
    };
    row(ProviderThreshold::deepSeekLowBalance, QStringLiteral("DeepSeek low balance"), QStringLiteral("USD (0 = off)"));
    row(ProviderThreshold::geminiLowQuota, QStringLiteral("Gemini low quota"), QStringLiteral("% left (0 = off)"));
    m_thresholdMessage = caption({}, Brand::warning, frame);
    m_thresholdMessage->hide();
    frame->addFullRow(m_thresholdMessage);
    frame->setFooter(QStringLiteral("Optional desktop notifications when DeepSeek balance or Antigravity / Gemini 5h "
                                    "quota drops below your threshold."));
    return frame;
}

QWidget* BudgetsSettingsPage::makeCurrencySection()
{
    auto* frame = new SettingsSectionFrame(QStringLiteral("Currency"), this);
    frame->setObjectName(QStringLiteral("currencySection"));
    auto* segments = new QWidget(frame);
    auto* segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    auto* group = new QButtonGroup(segments);
    for (const DisplayCurrency currency : allCases<DisplayCurrency>()) {
        auto* button = new QPushButton(QString::fromUtf8(code(currency)), segments);
        button->setCheckable(true);
        group->addButton(button);
        segmentsLayout->addWidget(button);
        m_currencyButtons[static_cast<std::size_t>(currency)] = button;
        connect(button, &QPushButton::clicked, this, [this, currency] { chooseCurrency(currency); });
    }
    segments->setAccessibleName(QStringLiteral("Display currency"));
    frame->addRow(QStringLiteral("Display currency"), segments);
    m_rateField = new LocaleNumberField(2, 4, 90);
    m_rateField->setAccessibleName(QStringLiteral("Exchange rate"));
    connect(m_rateField, &LocaleNumberField::committed, this, &BudgetsSettingsPage::editRate);
    frame->addRow(QStringLiteral("USD → GBP rate"), m_rateField);
    m_rateMessage = caption({}, Brand::warning, frame);
    m_rateMessage->hide();
    frame->addFullRow(m_rateMessage);
    frame->setFooter(QStringLiteral("GBP is display-only and uses the manual rate above."));
    return frame;
}

QWidget* BudgetsSettingsPage::makeNotifySection()
{
    auto* frame = new SettingsSectionFrame(QStringLiteral("Notify Me About"), this);
    frame->setObjectName(QStringLiteral("notifySection"));
    for (const NotificationSwitch item : allNotificationSwitches) {
        auto* toggle = new QCheckBox(notificationSwitchLabel(item), frame);
        toggle->setLayoutDirection(Qt::LeftToRight);
        m_switches[static_cast<std::size_t>(item)] = toggle;
        connect(toggle, &QCheckBox::clicked, this, [this, item](bool on) {
            if (notificationSwitchValue(m_store.state().configuration, item) == on) {
                return;
            }
            m_store.changeState(
                [item, on](PersistedMonitorState& s) { setNotificationSwitch(s.configuration, item, on); });
            m_store.save();
        });
        frame->addFullRow(toggle);
    }
    m_expiryDays = new TextView({}, styleFont(TextStyle::body), SystemColors::secondaryLabel);
    auto* down = new QToolButton;
    down->setText(QStringLiteral("−"));
    auto* up = new QToolButton;
    up->setText(QStringLiteral("+"));
    m_expiryDown = down;
    m_expiryUp = up;
    connect(down, &QToolButton::clicked, this, [this] { stepExpiry(-1); });
    connect(up, &QToolButton::clicked, this, [this] { stepExpiry(1); });
    frame->addRow(QStringLiteral("Warn before key expiry"), hbox(frame, 8, {m_expiryDays, down, up}));
    return frame;
}

QWidget* BudgetsSettingsPage::makePermissionSection()
{
    auto* frame = new SettingsSectionFrame({}, this);
    frame->setObjectName(QStringLiteral("permissionSection"));
    m_permission = new TextView({}, styleFont(TextStyle::body), SystemColors::secondaryLabel, frame);
    frame->addRow(QStringLiteral("System permission"), m_permission);
    auto* row = new QWidget(frame);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_testMessage = new TextView({}, styleFont(TextStyle::caption), SystemColors::secondaryLabel, row);
    m_testMessage->hide();
    m_testButton = new StyledButton(ButtonKind::secondary, QStringLiteral("Send Test Notification"), row);
    connect(m_testButton, &QAbstractButton::clicked, this, &BudgetsSettingsPage::sendTest);
    rowLayout->addWidget(m_testMessage, 1);
    rowLayout->addStretch(0);
    rowLayout->addWidget(m_testButton);
    frame->addFullRow(row);
    return frame;
}

void BudgetsSettingsPage::render()
{
    const BudgetsInput input = BudgetsInput::from(m_store);
    const bool enabled = budgetFieldsEnabled(input);
    const QString code = budgetCurrencyCode(input);
    for (const BudgetField field : allBudgetFields) {
        const auto i = static_cast<std::size_t>(field);
        m_budgetCodes[i]->setText(code);
        m_budgetFields[i]->setValue(budgetDisplayAmount(input, field));
        m_budgetFields[i]->setEnabled(enabled);
        m_budgetFields[i]->setAccessibleName(budgetFieldLabel(field) + QStringLiteral(", ") + code);
    }
    const auto validation = budgetValidationMessage(input.budget);
    m_budgetValidation->setLine(validation ? std::optional<KeyStatusLine>{KeyStatusLine{
                                                 *validation, QStringLiteral("exclamationmark.triangle.fill"),
                                                 Brand::warning}}
                                           : std::nullopt);

    const auto selected = EnumRaw<DisplayCurrency>::fromRaw(input.selectedCurrencyRawValue);
    for (const DisplayCurrency currency : allCases<DisplayCurrency>()) {
        m_currencyButtons[static_cast<std::size_t>(currency)]->setChecked(selected == currency);
    }
    if (!selected) {
        // An unknown stored currency selects no segment.
        for (QAbstractButton* button : m_currencyButtons) {
            button->group()->setExclusive(false);
            button->setChecked(false);
            button->group()->setExclusive(true);
        }
    }
    m_rateField->setValue(input.usdToGBPRate);
    m_rateField->setEnabled(isGBPSelected(input));

    const AppConfiguration& configuration = m_store.state().configuration;
    for (const ProviderThreshold threshold : {ProviderThreshold::deepSeekLowBalance, ProviderThreshold::geminiLowQuota}) {
        m_thresholdFields[static_cast<std::size_t>(threshold)]->setValue(thresholdValue(configuration, threshold));
    }
    for (const NotificationSwitch item : allNotificationSwitches) {
        m_switches[static_cast<std::size_t>(item)]->setChecked(notificationSwitchValue(configuration, item));
    }
    const std::int64_t days = configuration.keyExpiryWarningDays();
    m_expiryDays->setText(keyExpiryDaysText(days));
    m_expiryDown->setEnabled(days > keyExpiryWarningDaysMinimum);
    m_expiryUp->setEnabled(days < keyExpiryWarningDaysMaximum);
    m_expiryDown->setAccessibleName(keyExpiryStepperSentence(days));
    m_expiryUp->setAccessibleName(keyExpiryStepperSentence(days));

    m_permission->setText(QString::fromStdString(m_store.notificationAuthorizationText()));
    m_permission->setColor(notificationPermissionColor(m_store.notificationAuthorizationGranted()));
}

void BudgetsSettingsPage::showMessage(TextView* view, const std::optional<QString>& message)
{
    view->setText(message.value_or(QString()));
    view->setAccessibleName(message.value_or(QString()));
    view->setVisible(message.has_value());
}

void BudgetsSettingsPage::editBudget(BudgetField field, std::optional<double> typed)
{
    const NumberEdit edit = budgetEdit(BudgetsInput::from(m_store), typed);
    showMessage(m_budgetInputMessage, edit.message);
    if (edit.message) {
        m_budgetInputMessage->setAccessibleName(QStringLiteral("Budget validation: ") + *edit.message);
    }
    if (!edit.stored || budgetValue(m_store.state().budget, field) == *edit.stored) {
        return;
    }
    m_store.changeState([&](PersistedMonitorState& s) { setBudgetValue(s.budget, field, *edit.stored); });
    m_store.save();
}

void BudgetsSettingsPage::editRate(std::optional<double> typed)
{
    const NumberEdit edit = exchangeRateEdit(typed);
    showMessage(m_rateMessage, edit.message);
    if (!edit.stored || m_store.state().configuration.usdToGBPRate == *edit.stored) {
        return;
    }
    m_store.changeState([&](PersistedMonitorState& s) { s.configuration.usdToGBPRate = *edit.stored; });
    m_store.save();
}

void BudgetsSettingsPage::editThreshold(ProviderThreshold threshold, std::optional<double> typed)
{
    const NumberEdit edit = thresholdEdit(threshold, typed);
    showMessage(m_thresholdMessage, edit.message);
    if (!edit.stored) {
        return;
    }
    m_store.changeState([&](PersistedMonitorState& s) {
        auto& field = threshold == ProviderThreshold::deepSeekLowBalance
                          ? s.configuration.deepSeekLowBalanceThresholdOverride
                          : s.configuration.geminiLowQuotaThresholdOverride;
        field = *edit.stored;
    });
    m_store.save();
}

void BudgetsSettingsPage::chooseCurrency(DisplayCurrency currency)
{
    const std::string raw{EnumRaw<DisplayCurrency>::toRaw(currency)};
    if (m_store.state().configuration.selectedCurrencyRawValue == raw) {
        return;
    }
    m_store.changeState([&raw](PersistedMonitorState& s) { s.configuration.selectedCurrencyRawValue = raw; });
    m_store.save();
}

void BudgetsSettingsPage::stepExpiry(int step)
{
    const std::int64_t current = m_store.state().configuration.keyExpiryWarningDays();
    const std::int64_t next = keyExpiryWarningDaysAfterStep(current, step);
    if (next == current) {
        return;
    }
    m_store.changeState([next](PersistedMonitorState& s) { s.configuration.keyExpiryWarningDaysOverride = next; });
    m_store.save();
}

void BudgetsSettingsPage::sendTest()
{
    QCoro::connect(m_store.sendTestNotification(), this, [this](bool sent) {
        m_testMessage->setText(testNotificationMessage(sent));
        m_testMessage->show();
    });
}

}  // namespace tallyglass
