/*
 * Builds the budgets and alerts settings page and keeps it in step with the store. Five sections
 * are created once, after which render copies the stored state into their widgets whenever the
 * store signals a change. An edit runs the other way: a field commits its typed number, the model
 * functions accept or refuse it, and an accepted value goes into the store through changeState
 * followed by save. The widgets are therefore views of the store, and handlers must tell a user's
 * action from a value that render has set.
 */
#include "ui/settings/BudgetsSettingsPage.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include <QCoroTask>

#include "core/model/DisplayModels.hpp"
#include "store/MonitorStore.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/Typography.hpp"
#include "ui/dashboard/DashboardPage.hpp"

namespace tallyglass {

// Gives the field its locale before any value arrives, since both formatting and parsing read it
// back through locale().
LocaleNumberField::LocaleNumberField(int minFraction, int maxFraction, int width, QWidget* parent)
    : QLineEdit(parent), m_minFraction(minFraction), m_maxFraction(maxFraction)
{
    setLocale(numberFieldLocale());
    setFixedWidth(width);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Qt emits editingFinished on Return and again when focus leaves, so commit has to cope with
    // being called twice for one edit.
    connect(this, &QLineEdit::editingFinished, this, &LocaleNumberField::commit);
}

// Takes the latest stored value without disturbing someone who is typing. The value is remembered
// even when the text is left alone, so commit can show it afterwards.
void LocaleNumberField::setValue(double value)
{
    m_value = value;
    if (hasFocus() && isModified()) {
        return;
    }
    // QLineEdit clears its modified flag in setText, so text placed here does not count as an
    // edit.
    setText(formatLocaleNumber(value, m_minFraction, m_maxFraction, locale()));
}

// Reports the typed number, or none if it did not parse, and then redraws from m_value. The slot
// behind the signal may update m_value through setValue; if the edit is refused, the earlier value
// comes back.
void LocaleNumberField::commit()
{
    // Passing through a field must not store its rounded text: a stored 3.333 shown as "3.33"
    // stays 3.333 unless someone edits it.
    if (!isModified()) {
        return;
    }
    // Cleared before the signal, because a setValue made while it is handled would otherwise be
    // held off by the focus and modified test. It also makes a second editingFinished for the same
    // edit do nothing.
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

// The fields of the budget, threshold and rate rows stand in one column at
// the rows' trailing edge: before each field a slot as wide as the widest
// currency code, after it one as wide as the widest unit, each filled by the
// rows that have one and left empty by the others.
constexpr int fieldSlotSpacing = 6;

int widestText(const QFont& font, std::initializer_list<QString> texts)
{
    const QFontMetricsF metrics{font};
    qreal widest = 0;
    for (const QString& text : texts) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // Rounds up, since rounding 41.2 down to 41 pixels would clip the widest text.
    return static_cast<int>(std::ceil(widest));
}

// Used both to draw the currency codes and to measure their slot; the two must share a font or the
// slot width would not fit the text.
QFont codeFont()
{
    return styleFont(TextStyle::caption, FontWeight::semibold);
}

QFont unitFont()
{
    return styleFont(TextStyle::caption);
}

// These texts are both shown in the rows and measured for the unit slot, so a change of wording
// here keeps the column aligned.
const QString deepSeekUnit = QStringLiteral("USD (0 = off)");
const QString geminiUnit = QStringLiteral("% left (0 = off)");

// Lays out code slot, field and unit slot in a new box. Either label may be null, in which case
// empty space of the same width takes its place and the fields still line up from row to row. The
// layout reparents the widgets it receives to the box.
QWidget* fieldInColumn(QWidget* parent, TextView* code, LocaleNumberField* field, TextView* unit)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // Layout spacing is off so that the explicit gaps on both sides of the field are the only
    // ones, whether a slot holds a label or blank space.
    layout->setSpacing(0);
    const int codeSlot = widestText(codeFont(), {QStringLiteral("USD"), QStringLiteral("GBP")});
    const int unitSlot = widestText(unitFont(), {deepSeekUnit, geminiUnit});
    if (code != nullptr) {
        code->setFixedWidth(codeSlot);
        code->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(code, 0, Qt::AlignVCenter);
    } else {
        layout->addSpacing(codeSlot);
    }
    layout->addSpacing(fieldSlotSpacing);
    layout->addWidget(field, 0, Qt::AlignVCenter);
    layout->addSpacing(fieldSlotSpacing);
    if (unit != nullptr) {
        unit->setFixedWidth(unitSlot);
        layout->addWidget(unit, 0, Qt::AlignVCenter);
    } else {
        layout->addSpacing(unitSlot);
    }
    return box;
}

}  // namespace

// Keeps a reference to the store, which must outlive the page. The sections come before the first
// render, because render uses the widget pointers they set.
BudgetsSettingsPage::BudgetsSettingsPage(MonitorStore& store, QWidget* parent) : SettingsForm(parent), m_store(store)
{
    setObjectName(QStringLiteral("budgetsSettingsPage"));
    addSection(makeBudgetSection());
    addSection(makeProviderAlertsSection());
    addSection(makeCurrencySection());
    addSection(makeNotifySection());
    addSection(makePermissionSection());

    // State changes go through redrawWhenInSight, while the two permission signals call render
    // directly.
    connect(&store, &MonitorStore::stateChanged, this, redrawWhenInSight(this, [this] { render(); }));
    connect(&store, &MonitorStore::notificationAuthorizationTextChanged, this, &BudgetsSettingsPage::render);
    connect(&store, &MonitorStore::notificationAuthorizationGrantedChanged, this, &BudgetsSettingsPage::render);
    // The signals report only later changes, so the first fill has to be done by hand.
    render();
}

SettingsSection* BudgetsSettingsPage::makeBudgetSection()
{
    auto* section = new SettingsSection(QStringLiteral("Budgets"));
    section->setObjectName(QStringLiteral("budgetsSection"));
    m_budgetSection = section;
    for (const BudgetField field : allBudgetFields) {
        // The enumerator's value is the array index here and in render, so the enumerators must
        // stay numbered from zero without gaps.
        const auto i = static_cast<std::size_t>(field);
        m_budgetCodes[i] = new TextView({}, codeFont(), SystemColors::secondaryLabel);
        // The minimum and maximum digits are equal, so amounts keep both decimals: 5 shows as
        // "5.00".
        m_budgetFields[i] = new LocaleNumberField(budgetFractionDigits, budgetFractionDigits, 92);
        // Captures the enumerator by value, as the connection outlives this loop.
        connect(m_budgetFields[i], &LocaleNumberField::committed, this,
                [this, field](std::optional<double> typed) { editBudget(field, typed); });
        section->addRow(new LabeledRow(budgetFieldLabel(field),
                                       fieldInColumn(section, m_budgetCodes[i], m_budgetFields[i], nullptr)));
    }
    m_budgetInputMessage = caption({}, Brand::warning, nullptr);
    // The row starts hidden and appears through showRow once there is a message. This one reports
    // a refused entry, while the notice below reports a conflict among the stored amounts.
    section->addRow(m_budgetInputMessage)->hide();
    m_budgetValidation = new SettingsNoticeLabel(QStringLiteral("exclamationmark.triangle.fill"), {}, Brand::warning);
    section->addRow(m_budgetValidation)->hide();
    // Only a starting text; render sets it again, since the kind of key in the state can change.
    section->setFooter(budgetsFooter(BudgetsInput::from(m_store)));
    return section;
}

SettingsSection* BudgetsSettingsPage::makeProviderAlertsSection()
{
    auto* section = new SettingsSection(QStringLiteral("Provider Alerts"));
    section->setObjectName(QStringLiteral("providerAlertsSection"));
    // Captures by reference, which is fine while it is called only within this function. The
    // connection made inside it lasts longer and so captures the threshold by value.
    const auto row = [&](ProviderThreshold threshold, const QString& label, const QString& unit) {
        // With no minimum of fraction digits, a balance threshold of 5.50 shows as "5.5" and one
        // of 5 as "5".
        auto* field = new LocaleNumberField(0, thresholdFractionDigits(threshold), 84);
        field->setPlaceholderText(QStringLiteral("0"));
        field->setAccessibleName(label);
        m_thresholdFields[static_cast<std::size_t>(threshold)] = field;
        connect(field, &LocaleNumberField::committed, this,
                [this, threshold](std::optional<double> typed) { editThreshold(threshold, typed); });
        section->addRow(
            new LabeledRow(label, fieldInColumn(section, nullptr, field,
                                                new TextView(unit, unitFont(), SystemColors::secondaryLabel))));
    };
    row(ProviderThreshold::deepSeekLowBalance, QStringLiteral("DeepSeek low balance"), deepSeekUnit);
    row(ProviderThreshold::geminiLowQuota, QStringLiteral("Gemini low quota"), geminiUnit);
    m_thresholdMessage = caption({}, Brand::warning, nullptr);
    section->addRow(m_thresholdMessage)->hide();
    section->setFooter(QStringLiteral("Optional desktop notifications when DeepSeek balance or Antigravity / Gemini 5h "
                                      "quota drops below your threshold."));
    return section;
}

SettingsSection* BudgetsSettingsPage::makeCurrencySection()
{
    auto* section = new SettingsSection(QStringLiteral("Currency"));
    section->setObjectName(QStringLiteral("currencySection"));
    // Titles are added in the order of allCases, so a segment's index leads back to its currency
    // in the handler below.
    QStringList titles;
    for (const DisplayCurrency currency : allCases<DisplayCurrency>()) {
        titles << QString::fromUtf8(code(currency));
    }
    m_currency = new SegmentedControl(titles, 0);
    m_currency->setAccessibleName(QStringLiteral("Display currency"));
    connect(m_currency, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        const auto cases = allCases<DisplayCurrency>();
        // An index of -1 stands for no selection and must not reach the array.
        if (index >= 0 && static_cast<std::size_t>(index) < cases.size()) {
            chooseCurrency(cases[static_cast<std::size_t>(index)]);
        }
    });
    section->addRow(new LabeledRow(QStringLiteral("Display currency"), m_currency));
    // Shows at least two decimals and at most four: 0.8 appears as "0.80" and 0.8123 in full.
    m_rateField = new LocaleNumberField(2, 4, 90);
    m_rateField->setAccessibleName(QStringLiteral("Exchange rate"));
    connect(m_rateField, &LocaleNumberField::committed, this, &BudgetsSettingsPage::editRate);
    section->addRow(
        new LabeledRow(QStringLiteral("USD → GBP rate"), fieldInColumn(section, nullptr, m_rateField, nullptr)));
    m_rateMessage = caption({}, Brand::warning, nullptr);
    section->addRow(m_rateMessage)->hide();
    section->setFooter(QStringLiteral("GBP is display-only and uses the manual rate above."));
    return section;
}

SettingsSection* BudgetsSettingsPage::makeNotifySection()
{
    auto* section = new SettingsSection(QStringLiteral("Notify Me About"));
    section->setObjectName(QStringLiteral("notifySection"));
    for (const NotificationSwitch item : allNotificationSwitches) {
        auto* row = new ToggleRow(notificationSwitchLabel(item));
        // Stored by enumerator value so that render can find the toggle of each switch again.
        m_switches[static_cast<std::size_t>(item)] = row->toggle();
        // Listens to clicked, which setChecked does not emit, so the values render sets are not
        // written back to the store.
        connect(row->toggle(), &QAbstractButton::clicked, this, [this, item](bool on) {
            // Reads an absent override as on, so a click that ends at the effective value writes
            // nothing.
            if (notificationSwitchValue(m_store.state().configuration, item) == on) {
                return;
            }
            m_store.changeState(
                [item, on](PersistedMonitorState& s) { setNotificationSwitch(s.configuration, item, on); });
            m_store.save();
        });
        section->addRow(row);
    }
    m_expiry =
        new StepperRow(QStringLiteral("Warn before key expiry"), static_cast<double>(keyExpiryWarningDaysMinimum),
                       static_cast<double>(keyExpiryWarningDaysMaximum), 1);
    // The handler works out the new day count from the store, and render then displays it, so the
    // row does not decide the value itself.
    connect(m_expiry->stepper(), &Stepper::stepped, this, &BudgetsSettingsPage::stepExpiry);
    section->addRow(m_expiry);
    return section;
}

SettingsSection* BudgetsSettingsPage::makePermissionSection()
{
    auto* section = new SettingsSection();
    section->setObjectName(QStringLiteral("permissionSection"));
    m_permission = new TextView({}, styleFont(TextStyle::body), SystemColors::secondaryLabel);
    section->addRow(new LabeledRow(QStringLiteral("System permission"), m_permission));
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_testMessage = new TextView({}, styleFont(TextStyle::caption), SystemColors::secondaryLabel, row);
    // Stays hidden until a test notification has reported its result.
    m_testMessage->hide();
    m_testButton = new SettingsButton(QStringLiteral("Send Test Notification"), row);
    connect(m_testButton, &QAbstractButton::clicked, this, &BudgetsSettingsPage::sendTest);
    rowLayout->addWidget(m_testMessage, 1);
    // While the message is hidden it takes no room in the layout, and this stretch fills the space
    // before the button.
    rowLayout->addStretch(0);
    rowLayout->addWidget(m_testButton);
    section->addRow(row);
    return section;
}

// Refreshes every widget from the store and writes nothing back. One snapshot serves all the
// budget rows, so code, amounts and enabled state agree with each other. It can run at any time
// after construction, even during typing, because setValue leaves a field being edited alone.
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
        // The currency is part of the spoken name, which therefore has to be renewed whenever the
        // code changes.
        m_budgetFields[i]->setAccessibleName(budgetFieldLabel(field) + QStringLiteral(", ") + code);
    }
    m_budgetSection->setFooter(budgetsFooter(input));
    const auto validation = budgetValidationMessage(input.budget);
    m_budgetValidation->setText(validation.value_or(QString()));
    showRow(m_budgetValidation, validation.has_value());

    // An unknown stored currency selects no segment.
    const auto selected = EnumRaw<DisplayCurrency>::fromRaw(input.selectedCurrencyRawValue);
    // Blocks the control's signals until the function returns; otherwise setting the index would
    // call chooseCurrency as though someone had picked a segment.
    const QSignalBlocker quiet(m_currency);
    // Uses the enumerator's value as the segment index, which requires the values to follow the
    // order of allCases.
    m_currency->setCurrentIndex(selected ? static_cast<int>(*selected) : -1);
    m_rateField->setValue(input.usdToGBPRate);
    // Depends only on pounds being selected, not on the rate being usable, so that a bad rate can
    // be corrected here while the budget fields are off.
    m_rateField->setEnabled(isGBPSelected(input));

    const AppConfiguration& configuration = m_store.state().configuration;
    for (const ProviderThreshold threshold :
         {ProviderThreshold::deepSeekLowBalance, ProviderThreshold::geminiLowQuota}) {
        m_thresholdFields[static_cast<std::size_t>(threshold)]->setValue(thresholdValue(configuration, threshold));
    }
    for (const NotificationSwitch item : allNotificationSwitches) {
        m_switches[static_cast<std::size_t>(item)]->setChecked(notificationSwitchValue(configuration, item));
    }
    const std::int64_t days = configuration.keyExpiryWarningDays();
    m_expiry->setDisplayedValue(static_cast<double>(days), keyExpiryDaysText(days), keyExpiryStepperSentence(days));

    m_permission->setText(QString::fromStdString(m_store.notificationAuthorizationText()));
    m_permission->setColor(notificationPermissionColor(m_store.notificationAuthorizationGranted()));
}

// Shows or hides the content together with its parent widget, and does without the parent if there
// is none.
void BudgetsSettingsPage::showRow(QWidget* content, bool shown)
{
    // The form's row around the content takes no room while hidden.
    content->setVisible(shown);
    if (QWidget* row = content->parentWidget()) {
        row->setVisible(shown);
    }
}

// Sets text, accessible name and visibility together. Passing no message clears and hides the row,
// which is how a successful edit removes an earlier refusal.
void BudgetsSettingsPage::showMessage(TextView* view, const std::optional<QString>& message)
{
    view->setText(message.value_or(QString()));
    view->setAccessibleName(message.value_or(QString()));
    showRow(view, message.has_value());
}

// Takes the amount in the shown currency and stores USD. The message is updated before the early
// return, so it changes even when nothing is stored.
void BudgetsSettingsPage::editBudget(BudgetField field, std::optional<double> typed)
{
    const NumberEdit edit = budgetEdit(BudgetsInput::from(m_store), typed);
    showMessage(m_budgetInputMessage, edit.message);
    if (edit.message) {
        // Replaces the plain name that showMessage has just set, so it has to come after that
        // call.
        m_budgetInputMessage->setAccessibleName(QStringLiteral("Budget validation: ") + *edit.message);
    }
    // Stops on a refusal or when the USD value is unchanged, which saves a needless state change
    // and save.
    if (!edit.stored || budgetValue(m_store.state().budget, field) == *edit.stored) {
        return;
    }
    // The lambda refers to local variables, so changeState must run it before returning.
    m_store.changeState([&](PersistedMonitorState& s) { setBudgetValue(s.budget, field, *edit.stored); });
    m_store.save();
}

// Changes only the rate. Budgets are stored in USD and keep their values; just their pound figures
// differ afterwards, so 100 USD goes from 79 to 80 when the rate goes from 0.79 to 0.80.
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

// Unlike the budget and rate edits, this stores an accepted value without comparing it first.
// Typing 0 where no override exists therefore records an explicit 0, which thresholdValue shows
// the same way as an absent one.
void BudgetsSettingsPage::editThreshold(ProviderThreshold threshold, std::optional<double> typed)
{
    const NumberEdit edit = thresholdEdit(threshold, typed);
    showMessage(m_thresholdMessage, edit.message);
    if (!edit.stored) {
        return;
    }
    m_store.changeState([&](PersistedMonitorState& s) {
        // Must pick the same member for each threshold as thresholdValue does, or the field would
        // show a value other than the one just stored.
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
    // An unknown stored currency matches no choice, so picking any segment replaces it.
    if (m_store.state().configuration.selectedCurrencyRawValue == raw) {
        return;
    }
    m_store.changeState([&raw](PersistedMonitorState& s) { s.configuration.selectedCurrencyRawValue = raw; });
    m_store.save();
}

// Uses the reported number only for its direction and always moves one day from the stored count.
// With 14 stored, a report of 15 gives 15 and a report of 13 gives 13.
void BudgetsSettingsPage::stepExpiry(double stepped)
{
    const std::int64_t current = m_store.state().configuration.keyExpiryWarningDays();
    const std::int64_t next = keyExpiryWarningDaysAfterStep(current, stepped > static_cast<double>(current) ? 1 : -1);
    // True at either end of the range, where the clamp returns the same count and there is nothing
    // to save.
    if (next == current) {
        return;
    }
    m_store.changeState([next](PersistedMonitorState& s) { s.configuration.keyExpiryWarningDaysOverride = next; });
    m_store.save();
}

void BudgetsSettingsPage::sendTest()
{
    // The notification is sent by a coroutine, so the result arrives later. Passing the page as
    // context keeps the callback from running once the page is destroyed.
    QCoro::connect(m_store.sendTestNotification(), this, [this](bool sent) {
        m_testMessage->setText(testNotificationMessage(sent));
        m_testMessage->show();
    });
}

// Creates the page with the store from the context; the parent, when given, owns it under Qt's
// usual rules.
QWidget* makeBudgetsPage(const SettingsPageContext& context, QWidget* parent)
{
    return new BudgetsSettingsPage(context.store, parent);
}

}  // namespace tallyglass
