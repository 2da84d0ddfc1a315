/*
 * Checks the wording of the notification texts against full expected strings. The small builders
 * below make issues and catalog changes with optional figures left out, so that the fallback
 * wording is covered as well as the normal case. Amounts pass through a MoneyFormatter that
 * carries the display currency and the dollar-to-pound rate, while separators and percent spacing
 * follow the current Locale. That locale is shared state, so the one test that changes it must put
 * it back.
 */
#include "store/NotificationTexts.hpp"

#include <gtest/gtest.h>

#include "core/model/LocaleFormat.hpp"
#include "store/MonitorNotificationSending.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

KeyHealthIssue issue(std::string name, KeyHealthIssueKind kind, std::optional<std::int64_t> days = std::nullopt,
                     std::optional<double> remaining = std::nullopt)
{
    KeyHealthIssue i;
    // The id is built before the name is moved from; swapping these two lines would leave the id
    // without its name part.
    i.id = name + "-id";
    i.keyName = std::move(name);
    i.kind = kind;
    i.daysRemaining = days;
    i.limitRemaining = remaining;
    return i;
}

ModelCatalogChange change(ModelCatalogChangeKind kind)
{
    // Context length and expiration date stay unset, so a caller that needs them fills them in
    // afterwards.
    ModelCatalogChange c;
    c.modelName = "GPT-4o";
    c.kind = kind;
    return c;
}

TEST(NotificationTexts, KeyHealthBodyNamesTheFirstIssueAndCountsTheRest)
{
    // The dollar formatter carries a rate as well, but $1.50 stays $1.50; the pound one turns 1.5
    // into 0.75 at 0.5.
    const MoneyFormatter usd{DisplayCurrency::usd, 0.79};
    const MoneyFormatter gbp{DisplayCurrency::gbp, 0.5};
    using K = KeyHealthIssueKind;
    struct Case {
        std::vector<KeyHealthIssue> issues;
        MoneyFormatter money;
        std::string body;
    };
    // The first issue is spelled out and the rest are counted as size minus one, so two issues
    // give "1 more key issue" and three give the plural "2 more key issues". Days below zero or
    // absent read as 0, and an absent limit reads as $0.00.
    const std::vector<Case> cases{
        {{issue("CI", K::expired)}, usd, "CI has expired."},
        {{issue("CI", K::expiringSoon, 3)}, usd, "CI expires in 3 days."},
        {{issue("CI", K::expiringSoon, -2)}, usd, "CI expires in 0 days."},
        {{issue("CI", K::expiringSoon)}, usd, "CI expires in 0 days."},
        {{issue("CI", K::nearLimit, std::nullopt, 1.5)}, usd, "CI has $1.50 remaining."},
        {{issue("CI", K::nearLimit, std::nullopt, 1.5)}, gbp, "CI has \u00A30.75 remaining."},
        {{issue("CI", K::nearLimit)}, usd, "CI has $0.00 remaining."},
        {{issue("CI", K::expired), issue("Dev", K::expired)}, usd, "CI has expired. Plus 1 more key issue."},
        {{issue("CI", K::expired), issue("Dev", K::expired), issue("Ops", K::expired)}, usd,
         "CI has expired. Plus 2 more key issues."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notificationText::keyHealthBody(c.issues, c.money), c.body);
    }
}

TEST(NotificationTexts, ModelChangeBodyPerKind)
{
    using K = ModelCatalogChangeKind;
    auto context = change(K::contextChanged);
    context.currentContextLength = 128000;
    auto expiring = change(K::expirationScheduled);
    expiring.expirationDate = test::at("2027-01-31T00:00:00Z");
    struct Case {
        std::vector<ModelCatalogChange> changes;
        std::string body;
    };
    // A missing context length prints as 0, while a missing expiration date changes the wording to
    // "soon". As with key issues, the list order decides which change is named, and the remainder
    // switches to the plural from two on.
    const std::vector<Case> cases{
        {{change(K::priceIncreased)}, "GPT-4o pricing increased."},
        {{change(K::priceDecreased)}, "GPT-4o pricing decreased."},
        {{change(K::pricingChanged)}, "GPT-4o pricing changed."},
        {{context}, "GPT-4o context changed to 128,000."},
        {{change(K::contextChanged)}, "GPT-4o context changed to 0."},
        {{expiring}, "GPT-4o is scheduled to expire Jan 31, 2027."},
        {{change(K::expirationScheduled)}, "GPT-4o is scheduled to expire soon."},
        {{change(K::unavailable)}, "GPT-4o is no longer in the current model catalog."},
        {{change(K::priceIncreased), change(K::unavailable)}, "GPT-4o pricing increased. Plus 1 more change."},
        {{change(K::priceIncreased), change(K::unavailable), change(K::pricingChanged)},
         "GPT-4o pricing increased. Plus 2 more changes."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notificationText::modelChangeBody(c.changes), c.body);
    }
}

TEST(NotificationTexts, SpendPaceAndProviderBodies)
{
    const MoneyFormatter usd{DisplayCurrency::usd, 0.79};
    SpendForecastSummary forecast;
    forecast.projectedMonthEndSpend = 1234.5;
    // A ratio, not a percentage: 0.255 is 25.5 percent and prints as 26.
    forecast.paceChangeRatio = 0.255;
    EXPECT_EQ(notificationText::spendPaceBody(forecast, usd),
              "Recent spend is 26% above the previous week. Projected month-end spend is $1,234.50.");
    // An unset ratio prints as 0% and does not drop the sentence.
    forecast.paceChangeRatio.reset();
    EXPECT_EQ(notificationText::spendPaceBody(forecast, usd),
              "Recent spend is 0% above the previous week. Projected month-end spend is $1,234.50.");
    // A forecast built on partial data is a lower bound, hence "at least". The ratio is still
    // unset from the step above.
    forecast.isPartial = true;
    EXPECT_EQ(notificationText::spendPaceBody(forecast, usd),
              "Recent spend is 0% above the previous week. Projected month-end spend is at least $1,234.50.");

    // Dollars as the DeepSeek card shows them, in the display currency; other currencies as they are.
    const MoneyFormatter gbp{DisplayCurrency::gbp, 0.8};
    // 18.42 times 0.8 is 14.736, shown as 14.74. The currency code is matched without regard to
    // case, as the "usd" line shows. The 3.50 yuan are not multiplied by the rate, and a currency
    // without a symbol here, such as EUR, is written with its code in front.
    EXPECT_EQ(notificationText::deepSeekLowBalanceBody(18.42, "USD", gbp), "Remaining balance is \u00A314.74.");
    EXPECT_EQ(notificationText::deepSeekLowBalanceBody(18.42, "usd", usd), "Remaining balance is $18.42.");
    EXPECT_EQ(notificationText::deepSeekLowBalanceBody(3.5, "CNY", gbp), "Remaining balance is \u00A53.50.");
    EXPECT_EQ(notificationText::deepSeekLowBalanceBody(3.5, "EUR", gbp), "Remaining balance is EUR 3.50.");
    EXPECT_EQ(notificationText::geminiLowQuotaBody("Pro daily", 7.5), "Pro daily has 8% remaining.");
}

// A notification writes its percentage and amounts as the pages do in the
// user's region.
TEST(NotificationTexts, FiguresInTheRegionsForm)
{
    // The destructor runs on any way out of the test, so later tests that expect en_US forms are
    // not affected. Copying is deleted because a destroyed copy would reset the locale too early.
    struct RegionGuard {
        RegionGuard() { Locale::setCurrent(Locale{"de_DE"}); }
        ~RegionGuard() { Locale::setCurrent(Locale{"en_US"}); }
        RegionGuard(const RegionGuard&) = delete;
        RegionGuard& operator=(const RegionGuard&) = delete;
    };
    // Built before the formatter, so that both the formatter and the texts see the German region.
    const RegionGuard german;
    const MoneyFormatter usd{DisplayCurrency::usd, 0.79};
    SpendForecastSummary forecast;
    forecast.projectedMonthEndSpend = 1234.5;
    forecast.paceChangeRatio = 0.255;
    // The region changes the separators and puts a no-break space before the percent sign, while
    // the sentence stays English and the dollar sign stays in front.
    EXPECT_EQ(notificationText::spendPaceBody(forecast, usd),
              "Recent spend is 26\u00A0% above the previous week. Projected month-end spend is $1.234,50.");
    EXPECT_EQ(notificationText::geminiLowQuotaBody("Pro daily", 7.5), "Pro daily has 8\u00A0% remaining.");
    EXPECT_EQ(notificationText::deepSeekLowBalanceBody(3.5, "CNY", usd), "Remaining balance is \u00A53,50.");
}

TEST(NotificationTexts, IdentifierCarriesTheKindAndAnUpperCaseUuid)
{
    // The result is dereferenced unchecked, so the literal must parse. Its lower-case spelling
    // proves that the identifier does the upper-casing.
    const Uuid uuid = *Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(notificationText::identifier("key-health", uuid),
              "tallyglass-key-health-E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(NotificationTexts, PermissionLine)
{
    using P = MonitorNotificationPermission;
    EXPECT_EQ(notificationPermissionText(P::allowed), "Allowed");
    EXPECT_EQ(notificationPermissionText(P::denied), "Not allowed in system settings");
    EXPECT_EQ(notificationPermissionText(P::notDetermined), "Not requested");
    EXPECT_EQ(notificationPermissionText(P::unavailable), "No notification service on this desktop");
}

}  // namespace
}  // namespace tallyglass
