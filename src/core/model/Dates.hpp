#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyglass {

// A point in time, UTC, with millisecond resolution. All calendar arithmetic on
// usage and spend is done in UTC, whatever the machine's time zone.
using Instant = std::chrono::sys_time<std::chrono::milliseconds>;
using Seconds = std::chrono::duration<double>;

[[nodiscard]] Instant instantFromUnixSeconds(std::int64_t seconds);
// Range-checked: absent for non-finite values or values outside the years
// 0001 to 9999.
[[nodiscard]] std::optional<Instant> instantFromUnixSeconds(double seconds);
[[nodiscard]] double unixSeconds(Instant instant);
// Seconds from `from` to `to` (negative when `to` is earlier).
[[nodiscard]] double secondsBetween(Instant from, Instant to);
// Range-checked addition: absent when the result leaves the years 0001 to 9999
// or the offset is not finite.
[[nodiscard]] std::optional<Instant> addingSeconds(Instant instant, double seconds);

// The Gregorian calendar in UTC.
namespace utc {

[[nodiscard]] std::chrono::year_month_day yearMonthDay(Instant instant);
[[nodiscard]] Instant startOfDay(Instant instant);
[[nodiscard]] Instant startOfDay(std::chrono::year_month_day day);
[[nodiscard]] Instant startOfMonth(Instant instant);
// Absent when the result leaves the years 0001 to 9999.
[[nodiscard]] std::optional<Instant> addingDays(Instant instant, std::int64_t days);
[[nodiscard]] bool isSameDay(Instant a, Instant b);
[[nodiscard]] bool isSameMonth(Instant a, Instant b);
// Weeks run from Monday 00:00 UTC to the next, as OpenRouter's weekly spend
// windows do.
[[nodiscard]] Instant startOfWeek(Instant instant);
[[nodiscard]] bool isSameWeek(Instant a, Instant b);
[[nodiscard]] int dayOfMonth(Instant instant);
[[nodiscard]] int daysInMonth(Instant instant);
// Whole days from `from` to `to`, truncated toward zero, as a calendar's day
// difference counts them.
[[nodiscard]] std::int64_t wholeDaysBetween(Instant from, Instant to);

}  // namespace utc

// ISO 8601 internet date-time: "yyyy-MM-ddTHH:mm:ss" then "Z" or "+hh:mm"/"-hh:mm".
// The instant it names, offset applied, must lie in the years 0001 to 9999.
enum class FractionalSeconds {
    rejected,  // whole seconds only
    required,  // a fraction after the seconds must be present
    optional,  // either form
};
[[nodiscard]] std::optional<Instant> parseInternetDateTime(
    std::string_view text, FractionalSeconds fraction = FractionalSeconds::rejected);

// "yyyy-MM-dd" exactly, read as midnight UTC of that day.
[[nodiscard]] std::optional<Instant> parseDay(std::string_view text);
// The first ten characters of `text` (fewer when shorter) read by parseDay.
[[nodiscard]] std::optional<Instant> parseDayPrefix(std::string_view text);

// The one writer of stored dates: UTC, whole seconds, "Z". An instant outside
// the years 0001 to 9999 is written as the nearest end of that range, so that
// whatever it writes parseInternetDateTime reads back.
[[nodiscard]] std::string formatInternetDateTime(Instant instant);
// The UTC day as "yyyy-MM-dd".
[[nodiscard]] std::string formatDay(Instant instant);

}  // namespace tallyglass
