/*
 * Drives the budgets page over a real store and checks both ends of each edit: what the store's
 * state holds, and what the field, message or button shows afterwards. The fixture's make builds
 * the path, the store and the page in that order, and saved tells whether a state file was written
 * since it was last asked. Text goes in through the shared enter helper. Changes from the other
 * side go through the store's changeState, and the page must then show them. The test notification
 * answers later than the click, so its checks wait for the event loop.
 */
#include "ui/settings/BudgetsSettingsPage.hpp"

#include <memory>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "store/MonitorStore.hpp"
#include "store/support/RefreshFakes.hpp"
#include "support/AwaitTask.hpp"
#include "support/TestTime.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/Typography.hpp"
#include "ui/settings/KeysTestSupport.hpp"

namespace tallyglass {
namespace {

using test::enter;

class BudgetsSettingsPageTest : public ::testing::Test {
protected:
    // Builds a store from the given state and shows a page over it. Running the events at the end
    // lets the first layout happen before a test reads positions or visibility.
    void make(PersistedMonitorState state = {})
    {
        ASSERT_TRUE(folder.isValid());
        statePath = QDir{folder.path()}.filePath(QStringLiteral("state.json"));
        MonitorStoreServices services;
        // The pointer is shared with the store, so a test can still change the permission and
        // count the requests after the services have been moved away.
        services.notifications = notifications;
        store = std::make_unique<MonitorStore>(statePath, std::move(state), std::move(services), false);
        page = std::make_unique<BudgetsSettingsPage>(*store);
        page->resize(700, 1400);
        // A child of a window that was not shown reports isVisible as false, so the checks of the
        // messages depend on this.
        page->show();
        QApplication::processEvents();
    }

    // Answers and resets in one call: the file is removed, so the next call reports just the
    // writes made in between. A test that expects no write must first have cleared the file of an
    // earlier one.
    [[nodiscard]] bool saved()
    {
        const bool exists = QFile::exists(statePath);
        QFile::remove(statePath);
        return exists;
    }

    // Members are destroyed in reverse order, which takes the page down before the store it was
    // built on and the store before the folder of its file. Keep that order when adding one.
    QTemporaryDir folder;
    QString statePath;
    std::shared_ptr<test::RecordingNotifications> notifications = std::make_shared<test::RecordingNotifications>();
    std::unique_ptr<MonitorStore> store;
    std::unique_ptr<BudgetsSettingsPage> page;
};

TEST_F(BudgetsSettingsPageTest, BudgetFieldsReadTypedAmounts)
{
    make();
    LocaleNumberField* daily = page->budgetField(BudgetField::dailyBudget);
    EXPECT_EQ(daily->text(), "2.00");
    EXPECT_FALSE(saved());  // showing the page writes nothing

    struct Case {
        const char* typed;
        double stored;
        bool refused;
        const char* shown;
    };
    // The cases run in order on one field, and stored is what the store holds after the case. A
    // refused entry therefore repeats the last accepted value: "0" leaves 0, and the four refusals
    // after it still find 0. The field is then rewritten from the store, so "ten" turns back into
    // "0.00". 12.346 is stored in full and shown as 12.35, because the rounding is for display.
    const std::vector<Case> cases{
        {"1,234.5", 1234.5, false, "1,234.50"},
        {"0", 0, false, "0.00"},
        {"-1", 0, true, "0.00"},
        {"", 0, true, "0.00"},
        {"ten", 0, true, "0.00"},
        {"1e999", 0, true, "0.00"},
        {" 12.346 ", 12.346, false, "12.35"},
        {"1e15", 1e15, false, "1,000,000,000,000,000.00"},
    };
    for (const Case& c : cases) {
        enter(daily, QString::fromUtf8(c.typed));
        EXPECT_EQ(store->state().budget.dailyBudget, c.stored) << c.typed;
        EXPECT_EQ(daily->text(), c.shown) << c.typed;
        // The message also has to go away again: " 12.346 " follows a refusal and expects it
        // hidden.
        EXPECT_EQ(page->budgetInputMessageView()->isVisible(), c.refused) << c.typed;
        if (c.refused) {
            EXPECT_EQ(page->budgetInputMessageView()->text(), "Enter a finite budget amount of zero or more.");
        }
    }
    // Accepted edits were saved; a refused one is not.
    EXPECT_TRUE(saved());
    // The call above removed the file, so one found after this entry could have come from nothing
    // else.
    enter(daily, QStringLiteral("-3"));
    EXPECT_FALSE(saved());

    // Another locale reads its own separators.
    LocaleNumberField* monthly = page->budgetField(BudgetField::monthlyBudget);
    // The locale is set on this one field, and the daily field keeps its own.
    monthly->setLocale(QLocale{QLocale::German, QLocale::Germany});
    enter(monthly, QStringLiteral("1.234,5"));
    EXPECT_EQ(store->state().budget.monthlyBudget, 1234.5);
    EXPECT_EQ(monthly->text(), "1.234,50");
}

// The fields show and read the marks of the user's region, as every other
// figure of the program does.
TEST_F(BudgetsSettingsPageTest, FieldsUseTheRegionsMarks)
{
    const struct {
        const char* environment;
        const char* shown;
        const char* typed;
    } cases[] = {
        {"de_DE.UTF-8", "1.234,50", "2.345,5"},
        {"fr_FR.UTF-8", "1\u202F234,50", "2\u202F345,5"},
        {"en_GB.UTF-8", "1,234.50", "2,345.5"},
        {"ja_JP.UTF-8", "1,234.50", "2,345.5"},
        {"C", "1234.50", "2345.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        // The old page must go before the store it refers to. Left to make, the new store would
        // replace the old one while the old page was still alive.
        page.reset();
        store.reset();
        // Has to be set before make, because the fields take their marks while the page is built.
        Locale::setCurrent(Locale::fromEnvironmentValue(c.environment));
        PersistedMonitorState state;
        state.budget.monthlyBudget = 1234.5;
        make(state);
        // Put back before the checks, so that the field is seen to keep the marks it was built
        // with, and so that later tests find the en_US marks their texts expect.
        Locale::setCurrent(Locale{"en_US"});
        LocaleNumberField* monthly = page->budgetField(BudgetField::monthlyBudget);
        EXPECT_EQ(monthly->text(), QString::fromUtf8(c.shown));
        enter(monthly, QString::fromUtf8(c.typed));
        EXPECT_EQ(store->state().budget.monthlyBudget, 2345.5);
    }
}

// The budget, threshold and rate fields stand in one column, whatever stands
// before or after each of them, at any width of the page.
TEST_F(BudgetsSettingsPageTest, EveryFieldSharesOneColumn)
{
    make();
    for (const int width : {600, 900, 1200}) {
        page->resize(width, 1400);
        // Lets the layout follow the new width before the edges are measured.
        QApplication::processEvents();
        std::vector<std::pair<QString, LocaleNumberField*>> fields;
        for (const BudgetField field : allBudgetFields) {
            fields.emplace_back(budgetFieldLabel(field), page->budgetField(field));
        }
        // The thresholds and the rate are not among allBudgetFields, so they are added by hand,
        // with names that serve the failure message.
        fields.emplace_back(QStringLiteral("DeepSeek"), page->thresholdField(ProviderThreshold::deepSeekLowBalance));
        fields.emplace_back(QStringLiteral("Gemini"), page->thresholdField(ProviderThreshold::geminiLowQuota));
        fields.emplace_back(QStringLiteral("rate"), page->rateField());
        // The fields sit in different parents, so their own x positions cannot be compared.
        // Mapping the point at the field's full width into the page gives each right edge in one
        // set of coordinates.
        const auto rightEdge = [this](const QWidget* field) {
            return field->mapTo(page.get(), QPoint(field->width(), 0)).x();
        };
        for (const auto& [name, field] : fields) {
            EXPECT_EQ(rightEdge(field), rightEdge(fields.front().second)) << name.toStdString() << " at " << width;
        }
    }
}

TEST_F(BudgetsSettingsPageTest, PoundsNeedAUsableRate)
{
    PersistedMonitorState state;
    state.configuration.selectedCurrencyRawValue = "gbp";
    make(state);
    // Amounts in pounds keep their pence, as in dollars.
    const struct {
        BudgetField field;
        // The fresh dollar amounts at the fresh rate of 0.79: 10 gives 7.90, 2 gives 1.58 and 50
        // gives 39.50.
        const char* shown;
    } shownInPounds[] = {{BudgetField::lowBalance, "7.90"},
                         {BudgetField::criticalBalance, "1.58"},
                         {BudgetField::dailyBudget, "1.58"},
                         {BudgetField::monthlyBudget, "39.50"}};
    for (const auto& c : shownInPounds) {
        EXPECT_EQ(page->budgetField(c.field)->text(), c.shown) << budgetFieldLabel(c.field).toStdString();
    }
    LocaleNumberField* low = page->budgetField(BudgetField::lowBalance);
    // Typing back the amount already shown must return the stored threshold to where it was,
    // within rounding: 7.9 / 0.79 is about 10.
    enter(low, QStringLiteral("7.9"));
    EXPECT_NEAR(store->state().budget.lowBalanceThreshold, 10, 1e-9);

    enter(page->rateField(), QStringLiteral("0"));
    EXPECT_EQ(page->rateMessageView()->text(), "Enter a finite exchange rate greater than zero.");
    // A refused rate changes nothing in the store, and the field goes back to the stored 0.79 in
    // place of the typed 0.
    EXPECT_EQ(store->state().configuration.usdToGBPRate, 0.79);
    EXPECT_EQ(page->rateField()->text(), "0.79");
    enter(page->rateField(), QStringLiteral("abc"));
    EXPECT_TRUE(page->rateMessageView()->isVisible());
    enter(page->rateField(), QStringLiteral("0.8"));
    EXPECT_FALSE(page->rateMessageView()->isVisible());
    EXPECT_EQ(store->state().configuration.usdToGBPRate, 0.8);
    EXPECT_EQ(page->rateField()->text(), "0.80");

    // A stored rate of zero: amounts in dollars, rows off, the rate still editable.
    store->changeState([](PersistedMonitorState& s) { s.configuration.usdToGBPRate = 0; });
    // The threshold still stands at about 10 dollars from the edit above. With no usable rate it
    // is shown unconverted as 10.00, and the field is off because a typed pound amount could not
    // be turned into dollars.
    EXPECT_FALSE(low->isEnabled());
    EXPECT_EQ(low->text(), "10.00");
    // With the rate off as well, a user who wants pounds would have no way to set a usable rate
    // from here.
    EXPECT_TRUE(page->rateField()->isEnabled());
    EXPECT_EQ(page->rateField()->text(), "0.00");

    // Dollars chosen: the rate row stays but is off.
    EXPECT_EQ(page->currencyPicker()->currentIndex(), 1);
    page->currencyPicker()->setCurrentIndex(0);
    EXPECT_EQ(store->state().configuration.selectedCurrencyRawValue, "usd");
    // Besides checking the write, this clears the file, so the check after the repeated choice
    // sees just what that choice wrote.
    EXPECT_TRUE(saved());
    EXPECT_FALSE(page->rateField()->isEnabled());
    EXPECT_TRUE(low->isEnabled());
    // Choosing the segment that is already selected is no change and must not cause a save.
    page->currencyPicker()->setCurrentIndex(0);
    EXPECT_FALSE(saved());
}

// A currency edited into the state file: no segment chosen, dollars shown and
// editable, the rate off, and nothing rewritten until the user picks one.
TEST_F(BudgetsSettingsPageTest, UnknownStoredCurrencySelectsNoSegment)
{
    PersistedMonitorState state;
    state.configuration.selectedCurrencyRawValue = "eur";
    make(state);
    // -1 is the index of a picker with nothing selected.
    EXPECT_EQ(page->currencyPicker()->currentIndex(), -1);
    EXPECT_TRUE(page->budgetField(BudgetField::lowBalance)->isEnabled());
    EXPECT_EQ(page->budgetField(BudgetField::lowBalance)->text(), "10.00");
    EXPECT_FALSE(page->rateField()->isEnabled());
    EXPECT_EQ(store->state().configuration.selectedCurrencyRawValue, "eur");
    EXPECT_FALSE(saved());

    // Dollars were shown already, but going from no segment to the first is a real change, so it
    // replaces "eur" in the store and is saved.
    page->currencyPicker()->setCurrentIndex(0);
    EXPECT_EQ(store->state().configuration.selectedCurrencyRawValue, "usd");
    EXPECT_TRUE(saved());
}

TEST_F(BudgetsSettingsPageTest, FooterFollowsTheStoredKeysKind)
{
    make();
    // The view is fetched once and read again after the change, so the page has to update this
    // footer and not build another.
    TextView* footer = page->budgetSection()->footerView();
    EXPECT_TRUE(footer->text().startsWith("Daily and monthly budgets apply to the current API key, including BYOK."));
    store->changeState([](PersistedMonitorState& s) {
        s.profile.hasStoredKey = true;
        s.profile.isManagementKey = true;
    });
    EXPECT_TRUE(footer->text().startsWith(
        "Daily and monthly budgets apply to every API key on the account, including BYOK. Balance thresholds"));
    // changeState alone writes no file here, so a file at this point would mean that the page
    // saved something while redrawing.
    EXPECT_FALSE(saved());
}

TEST_F(BudgetsSettingsPageTest, CrossFieldMessageFollowsTheStoredBudget)
{
    make();
    EXPECT_FALSE(page->budgetValidationView()->isVisible());
    // 11 is above the fresh low-balance threshold of 10, so the stored pair is at odds and the
    // message appears. Raising the threshold to 11 makes the two equal, which passes. This view is
    // separate from budgetInputMessageView, which answers an entry that cannot be taken.
    enter(page->budgetField(BudgetField::criticalBalance), QStringLiteral("11"));
    ASSERT_TRUE(page->budgetValidationView()->isVisible());
    EXPECT_EQ(page->budgetValidationView()->textView()->text(),
              "Critical balance must be lower than the low-balance threshold.");
    enter(page->budgetField(BudgetField::lowBalance), QStringLiteral("11"));
    EXPECT_FALSE(page->budgetValidationView()->isVisible());
}

TEST_F(BudgetsSettingsPageTest, ThresholdsClampAndRefuseWhatIsNotANumber)
{
    make();
    LocaleNumberField* deepSeek = page->thresholdField(ProviderThreshold::deepSeekLowBalance);
    LocaleNumberField* gemini = page->thresholdField(ProviderThreshold::geminiLowQuota);
    // Shown as 0 while nothing is stored. Unlike the budget fields, a threshold is not padded to
    // two fraction digits.
    EXPECT_EQ(deepSeek->text(), "0");
    EXPECT_EQ(store->state().configuration.deepSeekLowBalanceThresholdOverride, std::nullopt);

    // The clamped value is the 0 already on show, yet the edit is stored and saved: the absent
    // override becomes an explicit 0.
    enter(deepSeek, QStringLiteral("-5"));
    EXPECT_EQ(store->state().configuration.deepSeekLowBalanceThresholdOverride, 0.0);
    EXPECT_TRUE(saved());
    enter(deepSeek, QStringLiteral("12.5"));
    EXPECT_EQ(store->state().configuration.deepSeekLowBalanceThresholdOverride, 12.5);
    EXPECT_EQ(deepSeek->text(), "12.5");
    for (const QString& bad :
         {QStringLiteral("inf"), QStringLiteral("1e999"), QStringLiteral(""), QStringLiteral("lots")}) {
        (void)saved();
        // The file was cleared just before, because in the first round the accepted 12.5 had left
        // one behind.
        enter(deepSeek, bad);
        EXPECT_EQ(store->state().configuration.deepSeekLowBalanceThresholdOverride, 12.5) << bad.toStdString();
        EXPECT_TRUE(page->thresholdMessageView()->isVisible()) << bad.toStdString();
        EXPECT_EQ(deepSeek->text(), "12.5");
        EXPECT_FALSE(saved());
    }
    // The field shows the clamped 100 and not the typed 150. This accepted edit also hides the
    // message left by the DeepSeek field, since the two thresholds share one message view.
    enter(gemini, QStringLiteral("150"));
    EXPECT_EQ(store->state().configuration.geminiLowQuotaThresholdOverride, 100.0);
    EXPECT_EQ(gemini->text(), "100");
    EXPECT_FALSE(page->thresholdMessageView()->isVisible());
    enter(gemini, QStringLiteral("-1"));
    EXPECT_EQ(store->state().configuration.geminiLowQuotaThresholdOverride, 0.0);
}

TEST_F(BudgetsSettingsPageTest, SwitchesStepperAndTestNotification)
{
    make();
    for (const NotificationSwitch item : allNotificationSwitches) {
        EXPECT_TRUE(page->notificationSwitch(item)->isChecked());
    }
    EXPECT_EQ(page->expiryRow()->valueView()->text(), "14 days");
    EXPECT_FALSE(saved());

    // The second click must store an explicit true, as the model does when a switch is set back
    // on.
    page->notificationSwitch(NotificationSwitch::refreshFailures)->click();
    EXPECT_EQ(store->state().configuration.failureNotificationsEnabledOverride, false);
    EXPECT_TRUE(saved());
    page->notificationSwitch(NotificationSwitch::refreshFailures)->click();
    EXPECT_EQ(store->state().configuration.failureNotificationsEnabledOverride, true);

    Stepper* stepper = page->expiryRow()->stepper();
    // Without an override the warning stands at 14 days, so one step up stores 15.
    stepper->upButton()->click();
    EXPECT_EQ(store->state().configuration.keyExpiryWarningDaysOverride, 15);
    EXPECT_EQ(page->expiryRow()->valueView()->text(), "15 days");
    store->changeState([](PersistedMonitorState& s) { s.configuration.keyExpiryWarningDaysOverride = 90; });
    // 90 is the top of the range, so the button for going further is off.
    EXPECT_FALSE(stepper->upButton()->isEnabled());
    store->changeState([](PersistedMonitorState& s) { s.configuration.keyExpiryWarningDaysOverride = 200; });
    EXPECT_EQ(page->expiryRow()->valueView()->text(), "200 days");  // shown as stored until the next step
    // The step is taken from the stored value and then brought into range: 200 - 1 = 199 ends at
    // 90.
    stepper->downButton()->click();
    EXPECT_EQ(store->state().configuration.keyExpiryWarningDaysOverride, 90);

    notifications->current = MonitorNotificationPermission::notDetermined;
    page->testButton()->click();
    // The answer comes through the event loop, so the message is not expected as soon as click
    // returns. The one request counted below is the question about the permission that was not yet
    // determined.
    ASSERT_TRUE(test::spinUntil([&] { return page->testMessageView()->isVisible(); }));
    EXPECT_EQ(page->testMessageView()->text(), "Test notification sent.");
    EXPECT_EQ(notifications->requests, 1);
    EXPECT_EQ(page->permissionView()->text(), "Allowed");
    EXPECT_EQ(page->permissionView()->color(), Brand::positive);

    notifications->current = MonitorNotificationPermission::denied;
    page->testButton()->click();
    // The message is already visible from the first try, so visibility cannot tell when the second
    // answer is in. A change of its text can.
    ASSERT_TRUE(test::spinUntil([&] { return page->testMessageView()->text() != "Test notification sent."; }));
    EXPECT_EQ(page->testMessageView()->text(), "Notifications are not currently available.");
    EXPECT_EQ(page->permissionView()->color(), SystemColors::secondaryLabel);
}

}  // namespace
}  // namespace tallyglass
