#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/Dates.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/model/SpendWindows.hpp"
#include "core/model/UsageSnapshot.hpp"

namespace tallyglass {

// Raw string values of an enumeration (see Json.hpp).
template <typename E> struct EnumRaw;

// Every case of an enumeration in declaration order, as the settings offer them.
template <typename E> constexpr auto allCases();

// What the tray title shows.
enum class MenuBarDisplayMode {
    iconOnly,
    balanceRemaining,
    percentRemaining,
    todaySpend,
};

template <> struct EnumRaw<MenuBarDisplayMode> {
    [[nodiscard]] static std::optional<MenuBarDisplayMode> fromRaw(std::string_view raw);
    [[nodiscard]] static std::string_view toRaw(MenuBarDisplayMode mode);
};

template <> constexpr auto allCases<MenuBarDisplayMode>()
{
    return std::array{MenuBarDisplayMode::iconOnly, MenuBarDisplayMode::balanceRemaining,
                      MenuBarDisplayMode::percentRemaining, MenuBarDisplayMode::todaySpend};
}

// "Icon only", "Balance", "Percent", "Today".
[[nodiscard]] std::string_view label(MenuBarDisplayMode mode);

// The currency amounts are shown in; amounts are always held in US dollars.
enum class DisplayCurrency {
    usd,
    gbp,
};

template <> struct EnumRaw<DisplayCurrency> {
    [[nodiscard]] static std::optional<DisplayCurrency> fromRaw(std::string_view raw);
    [[nodiscard]] static std::string_view toRaw(DisplayCurrency currency);
};

template <> constexpr auto allCases<DisplayCurrency>()
{
    return std::array{DisplayCurrency::usd, DisplayCurrency::gbp};
}

// "USD", "GBP".
[[nodiscard]] std::string_view code(DisplayCurrency currency);
// "$", "£".
[[nodiscard]] std::string_view symbol(DisplayCurrency currency);

// Turns US dollar amounts into display text in the chosen currency.
class MoneyFormatter {
public:
    static constexpr double kFallbackUSDToGBP = 0.79;

    // A rate that is not a finite number above 0 is replaced by the fallback.
    MoneyFormatter(DisplayCurrency currency, double usdToGBP);

    [[nodiscard]] DisplayCurrency currency() const { return m_currency; }
    [[nodiscard]] double usdToGBP() const { return m_usdToGBP; }

    [[nodiscard]] double displayAmount(double usdCredits) const;
    [[nodiscard]] double usdAmount(double displayAmount) const;
    // Symbol then the amount with two fraction digits: "$1,000.00", "$-3.50".
    [[nodiscard]] std::string string(double usdCredits, const Locale& locale = Locale::current()) const;
    // "Free" for exactly 0; four fraction digits below 0.01 in the display
    // currency, else two.
    [[nodiscard]] std::string perMillionPriceString(double usdCredits, const Locale& locale = Locale::current()) const;

    friend bool operator==(const MoneyFormatter&, const MoneyFormatter&) = default;

private:
    DisplayCurrency m_currency;
    double m_usdToGBP;
};

struct MenuBarTitleBuilder {
    MenuBarTitleBuilder() = delete;

    // The tray title for the newest reading; "OR " leads it when includePrefix
    // is set. Credits and limits come from `snapshot`, spend from `spend`, the
    // reading's SpendWindows (the account's with a management key); a partial
    // figure reads "at least" before it. A spend figure without a reading of
    // its current window reads as no reading at all: "-", as the title reads
    // without a snapshot; so does what was left of a key limit that has
    // restarted since (`spend`'s keyLimitHasReset), and its share "-%".
    [[nodiscard]] static std::string title(const std::optional<UsageSnapshot>& snapshot,
                                           const std::optional<SpendWindows>& spend, MenuBarDisplayMode mode,
                                           const MoneyFormatter& moneyFormatter, bool includePrefix,
                                           const Locale& locale = Locale::current());
};

// Date styles for charts and cards: the locale's field order and names, always
// the UTC day.
struct UTCDateFormat {
    UTCDateFormat() = delete;

    // "Dec 15"
    [[nodiscard]] static std::string shortMonthDay(Instant date, const Locale& locale = Locale::current());
    // "Tue, Dec 15"
    [[nodiscard]] static std::string weekdayMonthDay(Instant date, const Locale& locale = Locale::current());
    // "December 15"
    [[nodiscard]] static std::string dayMonthWide(Instant date, const Locale& locale = Locale::current());
    // "Dec 15, 2026"
    [[nodiscard]] static std::string abbreviatedDate(Instant date, const Locale& locale = Locale::current());
};

}  // namespace tallyglass
