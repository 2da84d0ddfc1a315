#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tallyglass {

// A decimal text read as the C library reads it in the "C" locale, counted as a
// number only when it takes up the whole text (no blanks, no separators) and is
// finite: JSON has no NaN or infinity, and hexadecimal forms are not prices.
[[nodiscard]] std::optional<double> parseDecimal(std::string_view text);

// The largest amount of money, either way, a server's figure may hold. The
// store adds such figures up over whole lists (keys, activity rows, balance
// drops), and JSON has no infinity: below this, every such sum stays finite
// and can be written, while no account comes near it.
inline constexpr double largestAmount = 1e12;
// Finite and no further from zero than largestAmount.
[[nodiscard]] inline bool isAmountWithinBounds(double amount)
{
    return std::fabs(amount) <= largestAmount;
}
[[nodiscard]] inline bool isAmountWithinBounds(const std::optional<double>& amount)
{
    return !amount || isAmountWithinBounds(*amount);
}

// "%.Nf" independent of the locale.
[[nodiscard]] std::string formatFixedC(double value, int fractionDigits);

// Saturating arithmetic for counts read from files we do not control. The sum
// is inline: the aggregation adds several per turn.
[[nodiscard]] inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}
[[nodiscard]] std::int64_t saturatingMul(std::int64_t a, std::int64_t b);
// A double converted to a count: absent when not finite or out of range; the
// fraction is truncated toward zero.
[[nodiscard]] std::optional<std::int64_t> checkedInt64(double value);

}  // namespace tallyglass
