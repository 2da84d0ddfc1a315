/*
 * Converts numbers to and from text independently of the C locale, and multiplies or narrows them
 * with overflow caught: a result that does not fit is clamped or reported as absent.
 */
#include "core/model/Numbers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tallyglass {

std::optional<double> parseDecimal(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    // strtod takes a leading '+'; from_chars does not.
    std::string_view body = text;
    if (body.front() == '+') {
        body.remove_prefix(1);
        // Without this check "+-5" would be read as -5 once the plus is stripped.
        if (body.empty() || body.front() == '-' || body.front() == '+') {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto* first = body.data();
    const auto* last = body.data() + body.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // Parsing "12abc" stops before the end and "1e999" is out of range, so both are rejected.
    if (ec != std::errc{} || ptr != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string formatFixedC(double value, int fractionDigits)
{
    std::array<char, 512> buffer{};
    const auto [ptr, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, fractionDigits);
    if (ec != std::errc{}) {
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    }
    return {buffer.data(), ptr};
}

std::int64_t saturatingMul(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) {
        // Overflow rules out a zero operand, so the signs alone tell which limit was passed.
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                                  : std::numeric_limits<std::int64_t>::max();
    }
    return out;
}

std::optional<std::int64_t> checkedInt64(double value)
{
    // The upper bound is exclusive: the largest int64 has no exact double, and 2^63 itself does
    // not fit. The lower bound, -2^63, does.
    if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace tallyglass
