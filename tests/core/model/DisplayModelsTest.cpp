/*
 * Checks the texts shown for money, modes and dates, above all the menu bar title. A title is
 * built from a reading, the spend windows judged for a given moment, a display mode, a money
 * formatter and a locale. The current time reaches the title through SpendWindows::current, which
 * decides whether a day's spend or a key limit's remainder still counts. The tests therefore keep
 * one reading and move the moment across midnight UTC to see which figures survive.
 */
#include "core/model/DisplayModels.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// Passed explicitly so that separators and month names don't depend on the machine's locale.
const Locale kUS{"en_US"};

// The table is in the order allCases must return, and each raw value has to survive both the
// string conversion and a JSON round trip.
TEST(DisplayModels, MenuBarDisplayModeRawValuesLabelsAndOrder)
{
    struct Case {
        MenuBarDisplayMode mode;
        const char* raw;
        const char* label;
    };
    const Case cases[] = {
        {MenuBarDisplayMode::iconOnly, "iconOnly", "Icon only"},
        {MenuBarDisplayMode::balanceRemaining, "balanceRemaining", "Balance"},
        {MenuBarDisplayMode::percentRemaining, "percentRemaining", "Percent"},
        {MenuBarDisplayMode::todaySpend, "todaySpend", "Today"},
    };
    const auto all = allCases<MenuBarDisplayMode>();
    // Ends the test on a mismatch, since the loop indexes the table by the size of the list. A new
    // mode needs a row here.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(all[i], c.mode);
        EXPECT_EQ(EnumRaw<MenuBarDisplayMode>::toRaw(c.mode), c.raw);
        EXPECT_EQ(EnumRaw<MenuBarDisplayMode>::fromRaw(c.raw), c.mode);
        EXPECT_EQ(label(c.mode), c.label);
        EXPECT_EQ(json::decode<MenuBarDisplayMode>(json::encode(c.mode)), c.mode);
    }
    // Raw values match exactly: neither other capitals nor a trailing space is forgiven.
    for (const char* other : {"", "IconOnly", "icononly", "balance", "todaySpend "}) {
        EXPECT_FALSE(EnumRaw<MenuBarDisplayMode>::fromRaw(other)) << other;
    }
    // An unknown raw value is an empty result from fromRaw but an exception when decoded from
    // JSON.
    EXPECT_THROW((void)json::decode<MenuBarDisplayMode>(Json("today")), DecodingError);
}

// The stored raw value is lower case and the currency code upper case. They are not
// interchangeable: "GBP" does not read as a raw value.
TEST(DisplayModels, DisplayCurrencyCodesSymbolsAndOrder)
{
    const auto all = allCases<DisplayCurrency>();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0], DisplayCurrency::usd);
    EXPECT_EQ(all[1], DisplayCurrency::gbp);
    EXPECT_EQ(code(DisplayCurrency::usd), "USD");
    EXPECT_EQ(code(DisplayCurrency::gbp), "GBP");
    EXPECT_EQ(symbol(DisplayCurrency::usd), "$");
    EXPECT_EQ(symbol(DisplayCurrency::gbp), "£");
    EXPECT_EQ(EnumRaw<DisplayCurrency>::fromRaw("gbp"), DisplayCurrency::gbp);
    EXPECT_EQ(json::encode(DisplayCurrency::usd), Json("usd"));
    for (const char* other : {"", "GBP", "eur", " usd"}) {
        EXPECT_FALSE(EnumRaw<DisplayCurrency>::fromRaw(other)) << other;
    }
}

// A rate must be finite and above zero, otherwise 0.79 takes its place. Converting pounds back to
// dollars undoes the rate, which a zero would make impossible.
TEST(DisplayModels, UnusableRatesFallBack)
{
    struct Case {
        double rate;
        double stored;
    };
    const Case cases[] = {
        {0.8, 0.8},
        {0.0, 0.79},
        {-1.0, 0.79},
        {std::numeric_limits<double>::quiet_NaN(), 0.79},
        {std::numeric_limits<double>::infinity(), 0.79},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MoneyFormatter(DisplayCurrency::gbp, c.rate).usdToGBP(), c.stored) << c.rate;
    }
}

// A rate of 0.5 is exact in binary, so equality can be tested directly: 10 dollars show as 5
// pounds and 5 pounds go back to 10 dollars, while the dollar formatter ignores the rate.
TEST(DisplayModels, ConversionUsesTheRateOnlyForPounds)
{
    const MoneyFormatter usd{DisplayCurrency::usd, 0.5};
    const MoneyFormatter gbp{DisplayCurrency::gbp, 0.5};
    EXPECT_EQ(usd.displayAmount(10), 10);
    EXPECT_EQ(usd.usdAmount(10), 10);
    EXPECT_EQ(gbp.displayAmount(10), 5);
    EXPECT_EQ(gbp.usdAmount(5), 10);
}

TEST(DisplayModels, MoneyStrings)
{
    struct Case {
        DisplayCurrency currency;
        double amount;
        const char* string;
        // Prices per million show zero as "Free" and give small amounts four decimals, where two
        // would hide them.
        const char* perMillion;
    };
    // Conversion comes before rounding: 0.012 dollars times 0.79 is 0.00948 pounds, shown as £0.01
    // or, per million, £0.0095. A minus sign follows the symbol and stays even when the digits
    // round to zero, as -0.004 does.
    const Case cases[] = {
        {DisplayCurrency::usd, 12.346, "$12.35", "$12.35"},
        {DisplayCurrency::gbp, 10, "£7.90", "£7.90"},
        {DisplayCurrency::usd, 1000, "$1,000.00", "$1,000.00"},
        {DisplayCurrency::usd, -3.5, "$-3.50", "$-3.50"},
        {DisplayCurrency::usd, 0, "$0.00", "Free"},
        {DisplayCurrency::gbp, 0, "£0.00", "Free"},
        {DisplayCurrency::usd, 0.005, "$0.00", "$0.0050"},
        {DisplayCurrency::gbp, 0.012, "£0.01", "£0.0095"},
        {DisplayCurrency::usd, 3, "$3.00", "$3.00"},
        {DisplayCurrency::usd, -0.004, "$-0.00", "$-0.0040"},
        // ties go to the even neighbour
        {DisplayCurrency::usd, 0.125, "$0.12", "$0.12"},
        {DisplayCurrency::usd, 0.375, "$0.38", "$0.38"},
    };
    for (const auto& c : cases) {
        const MoneyFormatter formatter{c.currency, 0.79};
        EXPECT_EQ(formatter.string(c.amount, kUS), c.string) << c.amount;
        EXPECT_EQ(formatter.perMillionPriceString(c.amount, kUS), c.perMillion) << c.amount;
    }
    // The locale is the caller's: a German reader sees its own marks.
    EXPECT_EQ(MoneyFormatter(DisplayCurrency::usd, 1).string(1234.5, Locale{"de_DE"}), "$1.234,50");
}

// A base reading without credits or a key limit. Both kinds of usage are added in titles: 40 +
// 2.25 gives 42.25 for all time and 1.2 + 0.3 gives 1.50 for the day.
UsageSnapshot snapshot()
{
    UsageSnapshot s;
    s.capturedAt = at("2026-12-15T12:00:00Z");
    s.keyLabel = "sk-or-v1-abc...";
    s.usageAllTime = 40;
    s.byokUsageAllTime = 2.25;
    s.usageDaily = 1.2;
    s.byokUsageDaily = 0.3;
    return s;
}

// The reading's own windows as judged when it was taken.
SpendWindows ownSpend(const UsageSnapshot& s)
{
    // With false, the figures come from the snapshot itself, so the key totals and their time are
    // left empty. Passing capturedAt as the current moment keeps the day from having ended.
    return SpendWindows::current(s, false, {}, std::nullopt, s.capturedAt);
}

TEST(DisplayModels, MenuBarTitles)
{
    struct Case {
        const char* name;
        std::optional<double> totalCredits;
        std::optional<double> accountUsage;
        std::optional<double> keyLimit;
        std::optional<double> keyLimitRemaining;
        MenuBarDisplayMode mode;
        bool prefix;
        const char* title;
    };
    const auto none = std::nullopt;
    // Balance prefers credits minus account usage, so 25 - 20.5 wins over the 7 left on the key;
    // then comes the key's remainder, then usage. Percent needs a base above zero, credits first
    // and then the key limit: 45.6 of 100 shows as 46%, and 2.5 of 10 as 25%. Results are held
    // between 0 and 100, a tie such as 0.5 goes to the even 0, and without a base the title is
    // "-%".
    const Case cases[] = {
        {"balance from credits", 25.0, 20.5, none, 7.0, MenuBarDisplayMode::balanceRemaining, true, "OR $4.50"},
        {"overdrawn balance", 10.0, 12.0, none, none, MenuBarDisplayMode::balanceRemaining, false, "$-2.00"},
        {"balance from key limit", none, 20.5, 10.0, 7.0, MenuBarDisplayMode::balanceRemaining, false, "$7.00"},
        {"balance falls back to usage", none, none, none, none, MenuBarDisplayMode::balanceRemaining, false,
         "$42.25 used"},
        {"percent of credits", 100.0, 54.4, none, none, MenuBarDisplayMode::percentRemaining, false, "46%"},
        {"percent overdrawn", 100.0, 120.0, none, none, MenuBarDisplayMode::percentRemaining, false, "0%"},
        {"percent above full", 100.0, -20.0, none, none, MenuBarDisplayMode::percentRemaining, true, "OR 100%"},
        {"percent half rounds to even", 200.0, 199.0, none, none, MenuBarDisplayMode::percentRemaining, false, "0%"},
        {"percent no base", 0.0, 3.0, none, none, MenuBarDisplayMode::percentRemaining, false, "-%"},
        {"percent of key limit", 0.0, 3.0, 10.0, 2.5, MenuBarDisplayMode::percentRemaining, false, "25%"},
        {"percent zero key limit", none, none, 0.0, 2.5, MenuBarDisplayMode::percentRemaining, true, "OR -%"},
        {"today", none, none, none, none, MenuBarDisplayMode::todaySpend, false, "$1.50 today"},
        {"today with prefix", none, none, none, none, MenuBarDisplayMode::todaySpend, true, "OR $1.50 today"},
        {"icon only", 25.0, 20.5, none, none, MenuBarDisplayMode::iconOnly, true, ""},
    };
    const MoneyFormatter usd{DisplayCurrency::usd, 0.79};
    for (const auto& c : cases) {
        // Each row starts from a fresh reading, so an optional left empty really is absent and not
        // a leftover of the row before.
        UsageSnapshot s = snapshot();
        s.totalCredits = c.totalCredits;
        s.accountTotalUsage = c.accountUsage;
        s.keyLimit = c.keyLimit;
        s.keyLimitRemaining = c.keyLimitRemaining;
        EXPECT_EQ(MenuBarTitleBuilder::title(s, ownSpend(s), c.mode, usd, c.prefix, kUS), c.title) << c.name;
    }
    // The day's 1.50 dollars pass through the rate of 0.5 before they are written.
    EXPECT_EQ(MenuBarTitleBuilder::title(snapshot(), ownSpend(snapshot()), MenuBarDisplayMode::todaySpend,
                                         MoneyFormatter{DisplayCurrency::gbp, 0.5}, false, kUS),
              "£0.75 today");
    // The tray's figure reads as the dashboard writes it in the region.
    UsageSnapshot s = snapshot();
    s.totalCredits = 100;
    s.accountTotalUsage = 54.4;
    const Locale german{"de_DE"};
    // The German form puts a no-break space before the percent sign; an ordinary space would not
    // compare equal.
    EXPECT_EQ(MenuBarTitleBuilder::title(s, ownSpend(s), MenuBarDisplayMode::percentRemaining, usd, true, german),
              "OR 46\u00A0%");
    EXPECT_EQ(MenuBarTitleBuilder::title(s, ownSpend(s), MenuBarDisplayMode::balanceRemaining, usd, false, german),
              "$45,60");
}

TEST(DisplayModels, MenuBarTitlesReadTheSpendOfTheCurrentDayOnly)
{
    // A management key's reading: its own windows stay at 0, while the
    // account's keys spent 1.15 on Dec 31, read at 23:58.
    UsageSnapshot own;
    own.capturedAt = at("2026-12-31T23:58:00Z");
    own.usageAllTime = 300;
    own.usageDaily = 1.15;
    OpenRouterAPIKey listed;
    listed.usage = 820.54;
    listed.usageDaily = 1.15;
    // The two moments lie less than two minutes apart, but midnight UTC falls between them, so the
    // day's spend read at 23:58 counts for the first and not for the second.
    const Instant before = at("2026-12-31T23:59:00Z");
    const Instant after = at("2027-01-01T00:00:47Z");
    const auto account = [&](Instant now) {
        // With true, the figures come from the key list totals and no snapshot is given;
        // own.capturedAt serves as the time the list was read. The false handed to over() marks
        // the list as complete.
        return SpendWindows::current({}, true, KeyListTotals::over({listed}, false), own.capturedAt, now);
    };
    const auto ownKey = [&](Instant now) { return SpendWindows::current(own, false, {}, std::nullopt, now); };
    // Summed over a key list cut short: the account spent at least that.
    const auto partial = [&](Instant now) {
        return SpendWindows::current({}, true, KeyListTotals::over({listed}, true), own.capturedAt, now);
    };
    const MoneyFormatter usd{DisplayCurrency::usd, 0.79};
    using Mode = MenuBarDisplayMode;
    struct Case {
        const char* name;
        // Empty means that no spend is known at all, which differs from windows whose day has
        // ended: those still carry an all-time figure.
        std::optional<SpendWindows> spend;
        Mode mode;
        bool prefix;
        const char* title;
    };
    // After midnight the day's title turns into a dash instead of showing yesterday's 1.15 or a
    // zero, while the all-time 820.54 stays. Totals from a list cut short carry "at least" in both
    // the day's and the all-time title.
    const Case cases[] = {
        {"the account's day before midnight", account(before), Mode::todaySpend, true, "OR $1.15 today"},
        {"the account's day after midnight", account(after), Mode::todaySpend, true, "OR -"},
        {"the own key's day before midnight", ownKey(before), Mode::todaySpend, false, "$1.15 today"},
        {"the own key's day after midnight", ownKey(after), Mode::todaySpend, false, "-"},
        {"all time has no day to end", account(after), Mode::balanceRemaining, false, "$820.54 used"},
        {"a partial day", partial(before), Mode::todaySpend, true, "OR at least $1.15 today"},
        {"a partial all time", partial(after), Mode::balanceRemaining, false, "at least $820.54 used"},
        {"no spend read", std::nullopt, Mode::todaySpend, false, "-"},
        {"no spend read, no usage to show", std::nullopt, Mode::balanceRemaining, true, "OR -"},
    };
    for (const Case& c : cases) {
        // The reading passed here is empty, so each figure in these titles must come from the
        // spend windows; without credits or a key limit, the balance mode falls through to
        // all-time usage.
        EXPECT_EQ(MenuBarTitleBuilder::title(UsageSnapshot{}, c.spend, c.mode, usd, c.prefix, kUS), c.title) << c.name;
    }
    // Credits still come from the reading, whatever the spend.
    UsageSnapshot credits;
    credits.totalCredits = 25;
    credits.accountTotalUsage = 20.5;
    // 25 - 20.5 gives 4.50 although the day of the spend windows is already over.
    EXPECT_EQ(MenuBarTitleBuilder::title(credits, account(after), Mode::balanceRemaining, usd, false, kUS), "$4.50");
    // Without a reading the title is a dash, even though the spend windows hold a figure for the
    // day.
    EXPECT_EQ(MenuBarTitleBuilder::title(std::nullopt, account(before), Mode::todaySpend, usd, false, kUS), "-");
}

// What was left of a key limit before it restarted is not what is left now:
// unknown until a newer reading, as a figure without a reading.
TEST(DisplayModels, MenuBarTitlesKnowNoRemainderOfARestartedKeyLimit)
{
    UsageSnapshot s = snapshot();
    s.capturedAt = at("2026-12-31T23:50:00Z");
    s.keyLimit = 10;
    s.keyLimitRemaining = 2.5;
    // The period decides when the remainder expires: a monthly limit read on December 31 restarts
    // with January 1 UTC.
    s.keyLimitReset = "monthly";
    const MoneyFormatter usd{DisplayCurrency::usd, 0.79};
    using Mode = MenuBarDisplayMode;
    struct Case {
        const char* now;
        Mode mode;
        const char* title;
    };
    // In December the remainder is 2.50, or 25% of 10. One minute into January it is unknown, and
    // the balance becomes a dash; it does not fall back to the 42.25 used that this reading also
    // holds.
    const Case cases[] = {
        {"2026-12-31T23:59:00Z", Mode::balanceRemaining, "OR $2.50"},
        {"2027-01-01T00:01:00Z", Mode::balanceRemaining, "OR -"},
        {"2026-12-31T23:59:00Z", Mode::percentRemaining, "OR 25%"},
        {"2027-01-01T00:01:00Z", Mode::percentRemaining, "OR -%"},
    };
    for (const Case& c : cases) {
        // The title call takes no time of its own, so the windows built here are what tell it that
        // the limit has restarted.
        const SpendWindows spend = SpendWindows::current(s, false, {}, std::nullopt, at(c.now));
        EXPECT_EQ(MenuBarTitleBuilder::title(s, spend, c.mode, usd, true, kUS), c.title) << c.now;
    }
    // Account credits have no period to restart with.
    s.totalCredits = 25;
    // The expired key limit is still set, but credits come first: 4.50 is left, which is 18% of
    // 25.
    s.accountTotalUsage = 20.5;
    const SpendWindows later = SpendWindows::current(s, false, {}, std::nullopt, at("2027-01-01T00:01:00Z"));
    EXPECT_EQ(MenuBarTitleBuilder::title(s, later, Mode::balanceRemaining, usd, false, kUS), "$4.50");
    EXPECT_EQ(MenuBarTitleBuilder::title(s, later, Mode::percentRemaining, usd, false, kUS), "18%");
}

// The icon-only title stays empty even with the prefix on. The other modes share one dash, so
// percent shows "-" here and not the "-%" used for a reading without a base.
TEST(DisplayModels, MenuBarTitlesWithoutASnapshot)
{
    const MoneyFormatter usd{DisplayCurrency::usd, 0.79};
    for (const bool prefix : {false, true}) {
        EXPECT_EQ(
            MenuBarTitleBuilder::title(std::nullopt, std::nullopt, MenuBarDisplayMode::iconOnly, usd, prefix, kUS), "");
        for (const auto mode : {MenuBarDisplayMode::balanceRemaining, MenuBarDisplayMode::percentRemaining,
                                MenuBarDisplayMode::todaySpend}) {
            EXPECT_EQ(MenuBarTitleBuilder::title(std::nullopt, std::nullopt, mode, usd, prefix, kUS),
                      prefix ? "OR -" : "-");
        }
    }
}

// ctest runs this under TZ=Pacific/Kiritimati (UTC+14), where 23:30 UTC is
// already the next day locally.
TEST(DisplayModels, UtcDateStylesKeepTheUtcDay)
{
    const Instant late = at("2026-12-15T23:30:00Z");
    EXPECT_EQ(UTCDateFormat::shortMonthDay(late, kUS), "Dec 15");
    EXPECT_EQ(UTCDateFormat::weekdayMonthDay(late, kUS), "Tue, Dec 15");
    EXPECT_EQ(UTCDateFormat::dayMonthWide(late, kUS), "December 15");
    EXPECT_EQ(UTCDateFormat::abbreviatedDate(late, kUS), "Dec 15, 2026");
    // The day is written without a leading zero. Midnight UTC also covers the other direction,
    // since zones behind UTC are still on March 4.
    EXPECT_EQ(UTCDateFormat::shortMonthDay(at("2026-03-05T00:00:00Z"), kUS), "Mar 5");
    // The locale sets the order of day and month as well as the names.
    EXPECT_EQ(UTCDateFormat::dayMonthWide(late, Locale{"en_GB"}), "15 December");
}

}  // namespace
}  // namespace tallyglass
