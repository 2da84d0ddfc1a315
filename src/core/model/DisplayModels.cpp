/*
 * Turns display settings, US dollar amounts and UTC dates into the text the user reads.
 * MenuBarTitleBuilder picks one figure from the snapshot or the spend windows according to the
 * mode, and hands money to MoneyFormatter, which converts it from dollars only at that point. The
 * raw strings of the enumerations are kept apart from their labels and codes, so wording can
 * change without touching raw values.
 */
#include "core/model/DisplayModels.hpp"

#include <algorithm>
#include <cmath>

namespace tallyglass {

std::optional<MenuBarDisplayMode> EnumRaw<MenuBarDisplayMode>::fromRaw(std::string_view raw)
{
    // Searching through toRaw keeps a single table for both directions. The match is exact, so
    // "icononly" is absent, and a mode left out of allCases could be written but not read back.
    for (const auto mode : allCases<MenuBarDisplayMode>()) {
        if (toRaw(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

std::string_view EnumRaw<MenuBarDisplayMode>::toRaw(MenuBarDisplayMode mode)
{
    switch (mode) {
    case MenuBarDisplayMode::iconOnly:
        return "iconOnly";
    case MenuBarDisplayMode::balanceRemaining:
        return "balanceRemaining";
    case MenuBarDisplayMode::percentRemaining:
        return "percentRemaining";
    case MenuBarDisplayMode::todaySpend:
        return "todaySpend";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "iconOnly";
}

std::string_view label(MenuBarDisplayMode mode)
{
    switch (mode) {
    case MenuBarDisplayMode::iconOnly:
        return "Icon only";
    case MenuBarDisplayMode::balanceRemaining:
        return "Balance";
    case MenuBarDisplayMode::percentRemaining:
        return "Percent";
    case MenuBarDisplayMode::todaySpend:
        return "Today";
    }
    return "Icon only";
}

std::optional<DisplayCurrency> EnumRaw<DisplayCurrency>::fromRaw(std::string_view raw)
{
    for (const auto currency : allCases<DisplayCurrency>()) {
        if (toRaw(currency) == raw) {
            return currency;
        }
    }
    return std::nullopt;
}

std::string_view EnumRaw<DisplayCurrency>::toRaw(DisplayCurrency currency)
{
    return currency == DisplayCurrency::gbp ? "gbp" : "usd";
}

std::string_view code(DisplayCurrency currency)
{
    return currency == DisplayCurrency::gbp ? "GBP" : "USD";
}

std::string_view symbol(DisplayCurrency currency)
{
    return currency == DisplayCurrency::gbp ? "£" : "$";
}

// Comparisons with NaN are false and infinity fails isfinite, so the stored rate is finite and
// above 0 even when the currency is dollars. usdAmount relies on this when it divides by the rate.
MoneyFormatter::MoneyFormatter(DisplayCurrency currency, double usdToGBP)
    : m_currency(currency), m_usdToGBP(std::isfinite(usdToGBP) && usdToGBP > 0 ? usdToGBP : kFallbackUSDToGBP)
{
}

double MoneyFormatter::displayAmount(double usdCredits) const
{
    return m_currency == DisplayCurrency::gbp ? usdCredits * m_usdToGBP : usdCredits;
}

// The inverse of displayAmount, up to rounding: at a rate of 0.79, 7.90 pounds gives 10 dollars.
double MoneyFormatter::usdAmount(double displayAmountValue) const
{
    return m_currency == DisplayCurrency::gbp ? displayAmountValue / m_usdToGBP : displayAmountValue;
}

std::string MoneyFormatter::string(double usdCredits, const Locale& locale) const
{
    return std::string{symbol(m_currency)} + formatDecimal(displayAmount(usdCredits), 2, locale);
}

std::string MoneyFormatter::perMillionPriceString(double usdCredits, const Locale& locale) const
{
    if (usdCredits == 0) {
        return "Free";
    }
    const double amount = displayAmount(usdCredits);
    // The digits are chosen after conversion, so one price can differ by currency: 0.012 dollars
    // shows two digits in dollars, but at 0.79 it is 0.00948 pounds and shows four. The absolute
    // value treats small negative amounts alike.
    return std::string{symbol(m_currency)} + formatDecimal(amount, std::fabs(amount) < 0.01 ? 4 : 2, locale);
}

namespace {

// Share of credits left, else share of the key's limit left while that is
// known; absent without a base.
std::optional<double> remainingRatio(const UsageSnapshot& s, bool keyLimitHasReset)
{
    // The test above 0 keeps the division defined. The ratio is not clamped here: credits of 10
    // with usage of 12 give -0.2, which title brings to 0.
    if (s.totalCredits && *s.totalCredits > 0 && s.accountTotalUsage) {
        return (*s.totalCredits - *s.accountTotalUsage) / *s.totalCredits;
    }
    // Used only when the credits give no ratio. After a reset the remaining amount belongs to the
    // previous window, so it gives no share.
    if (s.keyLimit && *s.keyLimit > 0 && s.keyLimitRemaining && !keyLimitHasReset) {
        return *s.keyLimitRemaining / *s.keyLimit;
    }
    return std::nullopt;
}

// Sums over a key list cut short are lower bounds.
std::string atLeast(const SpendWindows& spend)
{
    return spend.isPartial ? "at least " : "";
}

}  // namespace

std::string MenuBarTitleBuilder::title(const std::optional<UsageSnapshot>& snapshot,
                                       const std::optional<SpendWindows>& spend, MenuBarDisplayMode mode,
                                       const MoneyFormatter& moneyFormatter, bool includePrefix, const Locale& locale)
{
    // Comes before the prefix is built, so this mode gives empty text even when includePrefix is
    // set.
    if (mode == MenuBarDisplayMode::iconOnly) {
        return {};
    }
    const std::string prefix = includePrefix ? "OR " : "";
    const std::string noReading = prefix + "-";
    if (!snapshot) {
        return noReading;
    }
    const UsageSnapshot& s = *snapshot;
    // Without spend windows there is no sign of a reset, so the snapshot's limit is taken as
    // current.
    const bool keyLimitHasReset = spend && spend->keyLimitHasReset;
    switch (mode) {
    case MenuBarDisplayMode::balanceRemaining:
        if (const auto remaining = remainingBalance(s, keyLimitHasReset)) {
            return prefix + moneyFormatter.string(*remaining, locale);
        }
        // What is left of a limit that restarted since is unknown, not the
        // all-time spend the title shows for a key without a limit.
        if (s.keyLimitRemaining) {
            return noReading;
        }
        // All-time spend stands in when there is no balance to show, as in "OR at least $12.00
        // used" for a partial sum.
        return spend ? prefix + atLeast(*spend) + moneyFormatter.string(spend->allTime, locale) + " used" : noReading;
    case MenuBarDisplayMode::percentRemaining: {
        const auto ratio = remainingRatio(s, keyLimitHasReset);
        if (!ratio) {
            return prefix + "-%";
        }
        // Held between 0 and 100: a ratio of 1.2 gives 100 and -0.2 gives 0. formatPercent is
        // given the figure already multiplied by 100.
        const double percent = *ratio >= 1 ? 100.0 : 100.0 * std::max(*ratio, 0.0);
        return prefix + formatPercent(percent, 0, locale);
    }
    case MenuBarDisplayMode::todaySpend:
        // An absent daily figure differs from a daily figure of 0, which is still shown as an
        // amount.
        return spend && spend->daily
                   ? prefix + atLeast(*spend) + moneyFormatter.string(*spend->daily, locale) + " today"
                   : noReading;
    case MenuBarDisplayMode::iconOnly:
        // Already returned above; named here so that the switch covers each mode.
        break;
    }
    return {};
}

std::string UTCDateFormat::shortMonthDay(Instant date, const Locale& locale)
{
    // The skeleton names the fields and their width, not their order: MMM is the short month name,
    // MMMM the full one and E the weekday.
    return formatUTCSkeleton(date, "MMMd", locale);
}

std::string UTCDateFormat::weekdayMonthDay(Instant date, const Locale& locale)
{
    return formatUTCSkeleton(date, "MMMEd", locale);
}

std::string UTCDateFormat::dayMonthWide(Instant date, const Locale& locale)
{
    return formatUTCSkeleton(date, "MMMMd", locale);
}

std::string UTCDateFormat::abbreviatedDate(Instant date, const Locale& locale)
{
    return formatUTCSkeleton(date, "yMMMd", locale);
}

}  // namespace tallyglass
