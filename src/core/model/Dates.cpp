/*
 * Converts between millisecond instants, Unix seconds, UTC calendar fields and date text. Calendar
 * work floors an instant to its UTC day and rebuilds an instant from the result, so no local time
 * zone enters. The parsers share readDate and readDigits, and report bad input as an absent value
 * rather than by throwing. Conversions from floating-point seconds and day sums pass through
 * inRange, while full date-times are checked against the first and last instants.
 */
#include "core/model/Dates.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tallyglass {

namespace {

using namespace std::chrono;

// Years 0001-01-01 to 9999-12-31 23:59:59: the range every date of the system
// lives in, and one that milliseconds in 64 bits hold with room to spare.
constexpr double kMinUnixSeconds = -62135596800.0;
constexpr double kMaxUnixSeconds = 253402300799.0;

// Both ends are included. NaN and infinities fail here, before a caller casts the number to an
// integer, which would be undefined for them.
bool inRange(double seconds)
{
    return std::isfinite(seconds) && seconds >= kMinUnixSeconds && seconds <= kMaxUnixSeconds;
}

// The first and the last instant of that range, to the millisecond.
constexpr Instant kFirstInstant{milliseconds{static_cast<std::int64_t>(kMinUnixSeconds) * 1000}};
// The extra 999 ms admit the fractions of the last second, so 9999-12-31T23:59:59.999Z still
// parses.
constexpr Instant kLastInstant{milliseconds{static_cast<std::int64_t>(kMaxUnixSeconds) * 1000 + 999}};

// Accepts exactly `count` ASCII digits, with no sign or space, and leaves `out` untouched on
// failure.
bool readDigits(std::string_view text, std::size_t pos, std::size_t count, int& out)
{
    if (pos + count > text.size()) {
        return false;
    }
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

// Reads only the first ten characters, YYYY-MM-DD; what follows them is left for the caller to
// judge.
std::optional<year_month_day> readDate(std::string_view text)
{
    int y = 0;
    int m = 0;
    int d = 0;
    // The length test must come first, as it keeps text[4] and text[7] in bounds.
    if (text.size() < 10 || !readDigits(text, 0, 4, y) || text[4] != '-' || !readDigits(text, 5, 2, m)
        || text[7] != '-' || !readDigits(text, 8, 2, d)) {
        return std::nullopt;
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    // ok() refuses days that do not exist, such as 2023-02-29. Year 0 is valid to chrono but lies
    // before the supported range, hence the second test.
    if (!ymd.ok() || y < 1) {
        return std::nullopt;
    }
    return ymd;
}

}  // namespace

// This overload checks no range, so the caller must pass seconds that fit once multiplied by 1000.
Instant instantFromUnixSeconds(std::int64_t seconds)
{
    return Instant{duration_cast<milliseconds>(std::chrono::seconds{seconds})};
}

std::optional<Instant> instantFromUnixSeconds(double seconds)
{
    if (!inRange(seconds)) {
        return std::nullopt;
    }
    // Floor rounds toward the past on both sides of 1970, where a bare cast would round toward
    // zero: -1.5 ms becomes -2, not -1.
    return Instant{milliseconds{static_cast<std::int64_t>(std::floor(seconds * 1000.0))}};
}

double unixSeconds(Instant instant)
{
    return static_cast<double>(instant.time_since_epoch().count()) / 1000.0;
}

double secondsBetween(Instant from, Instant to)
{
    return static_cast<double>((to - from).count()) / 1000.0;
}

std::optional<Instant> addingSeconds(Instant instant, double seconds)
{
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    return instantFromUnixSeconds(unixSeconds(instant) + seconds);
}

namespace utc {

year_month_day yearMonthDay(Instant instant)
{
    // Flooring, unlike a truncating cast, also gives the right day for instants before 1970.
    return year_month_day{floor<days>(instant)};
}

Instant startOfDay(Instant instant)
{
    return Instant{floor<days>(instant)};
}

Instant startOfDay(year_month_day day)
{
    return Instant{sys_days{day}};
}

Instant startOfMonth(Instant instant)
{
    const auto ymd = yearMonthDay(instant);
    return Instant{sys_days{ymd.year() / ymd.month() / 1}};
}

std::optional<Instant> addingDays(Instant instant, std::int64_t daysToAdd)
{
    constexpr std::int64_t kLimit = 4'000'000;  // wider than the whole valid range
    // Tested before the addition, so a huge count cannot overflow the 64-bit milliseconds.
    if (daysToAdd > kLimit || daysToAdd < -kLimit) {
        return std::nullopt;
    }
    const Instant result = instant + days{daysToAdd};
    if (!inRange(unixSeconds(result))) {
        return std::nullopt;
    }
    return result;
}

bool isSameDay(Instant a, Instant b)
{
    return floor<days>(a) == floor<days>(b);
}

bool isSameMonth(Instant a, Instant b)
{
    const auto x = yearMonthDay(a);
    const auto y = yearMonthDay(b);
    // The year counts too, so January of two different years is not the same month.
    return x.year() == y.year() && x.month() == y.month();
}

// Gives Monday 00:00 UTC: a Wednesday has ISO number 3 and goes back 2 days, a Sunday has 7 and
// goes back 6.
Instant startOfWeek(Instant instant)
{
    const sys_days day = floor<days>(instant);
    // ISO weekdays count Monday as 1 and Sunday as 7.
    return Instant{day - days{weekday{day}.iso_encoding() - 1}};
}

bool isSameWeek(Instant a, Instant b)
{
    return startOfWeek(a) == startOfWeek(b);
}

int dayOfMonth(Instant instant)
{
    return static_cast<int>(static_cast<unsigned>(yearMonthDay(instant).day()));
}

int daysInMonth(Instant instant)
{
    const auto ymd = yearMonthDay(instant);
    // The calendar's last day accounts for leap years: 29 for February 2024, 28 for February 2023.
    const year_month_day_last last{ymd.year() / ymd.month() / std::chrono::last};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

std::int64_t wholeDaysBetween(Instant from, Instant to)
{
    // Counts full 24-hour spans, not calendar dates, and truncates toward zero: 47 hours give 1,
    // and -23 hours give 0.
    return duration_cast<days>(to - from).count();
}

}  // namespace utc

std::optional<Instant> parseInternetDateTime(std::string_view text, FractionalSeconds fraction)
{
    const auto date = readDate(text);
    int hh = 0;
    int mm = 0;
    int ss = 0;
    // The shortest valid text has 20 characters, 19 for date and time and one for the zone.
    // Testing that first keeps the fixed positions in bounds.
    if (!date || text.size() < 20 || (text[10] != 'T' && text[10] != 't') || !readDigits(text, 11, 2, hh)
        || text[13] != ':' || !readDigits(text, 14, 2, mm) || text[16] != ':' || !readDigits(text, 17, 2, ss)) {
        return std::nullopt;
    }
    // readDigits checks only for digits, so the ranges are checked here. A leap second written as
    // 60 is refused.
    if (hh > 23 || mm > 59 || ss > 59) {
        return std::nullopt;
    }
    std::size_t pos = 19;
    std::int64_t millis = 0;
    if (pos < text.size() && text[pos] == '.') {
        if (fraction == FractionalSeconds::rejected) {
            return std::nullopt;
        }
        ++pos;
        const std::size_t start = pos;
        // The first three digits count as hundreds, tens and units of milliseconds. After them the
        // scale is 0, so ".1239" gives 123 and further digits are consumed without effect.
        std::int64_t scale = 100;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            millis += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A dot needs at least one digit after it.
        if (pos == start) {
            return std::nullopt;
        }
    } else if (fraction == FractionalSeconds::required) {
        return std::nullopt;
    }
    // A zone is mandatory; a time without one is refused rather than taken as UTC.
    if (pos >= text.size()) {
        return std::nullopt;
    }
    std::int64_t offsetSeconds = 0;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const int sign = text[pos] == '+' ? 1 : -1;
        int oh = 0;
        int om = 0;
        if (!readDigits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':'
            || !readDigits(text, pos + 4, 2, om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        offsetSeconds = sign * (oh * 3600 + om * 60);
        // Skips the sign, two hour digits, the colon and two minute digits.
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Anything left after the zone makes the whole text invalid.
    if (pos != text.size()) {
        return std::nullopt;
    }
    // The fields are first taken as if they were UTC, then the offset is subtracted:
    // 12:00:00+02:00 becomes 10:00:00Z.
    const Instant local = Instant{sys_days{*date}} + hours{hh} + minutes{mm} + seconds{ss} + milliseconds{millis};
    // Valid fields can still name an instant past either end of the range once
    // the offset is applied ("9999-12-31T23:30:00-01:00"), and nothing outside
    // it could be written back.
    const Instant instant = local - seconds{offsetSeconds};
    if (instant < kFirstInstant || instant > kLastInstant) {
        return std::nullopt;
    }
    return instant;
}

std::optional<Instant> parseDay(std::string_view text)
{
    if (text.size() != 10) {
        return std::nullopt;
    }
    const auto date = readDate(text);
    if (!date) {
        return std::nullopt;
    }
    return Instant{sys_days{*date}};
}

std::optional<Instant> parseDayPrefix(std::string_view text)
{
    // Cuts the text to ten characters, so "2024-05-01T10:00" gives that day and the rest goes
    // unchecked. Shorter text still fails parseDay's length test.
    return parseDay(text.substr(0, std::min<std::size_t>(10, text.size())));
}

std::string formatInternetDateTime(Instant instant)
{
    // A date from outside the range (an unchecked sum, say) is written as the
    // nearest end of it: the reader refuses anything else, and one such value
    // would make the whole state file unreadable.
    instant = std::clamp(instant, kFirstInstant, kLastInstant);
    const auto day = floor<days>(instant);
    const year_month_day ymd{day};
    // Flooring to seconds drops the milliseconds, so a written time reads back without its
    // fraction.
    const hh_mm_ss<seconds> time{floor<seconds>(instant - day)};
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer.data();
}

// Writes the UTC day zero-padded, the form parseDay reads.
std::string formatDay(Instant instant)
{
    const year_month_day ymd{floor<days>(instant)};
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buffer.data();
}

}  // namespace tallyglass
