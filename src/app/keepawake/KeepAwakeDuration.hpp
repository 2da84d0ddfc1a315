#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tallyglass {

// Session lengths, in the order of the duration buttons.
enum class KeepAwakeDuration {
    thirtyMinutes,
    oneHour,
    untilStopped,
};

inline constexpr std::array<KeepAwakeDuration, 3> allKeepAwakeDurations{
    KeepAwakeDuration::thirtyMinutes, KeepAwakeDuration::oneHour, KeepAwakeDuration::untilStopped};

[[nodiscard]] std::string_view rawValue(KeepAwakeDuration duration);
// Accepts exactly the three raw values.
[[nodiscard]] std::optional<KeepAwakeDuration> keepAwakeDurationFromRawValue(std::string_view raw);
// Length in seconds; absent for a session without a deadline.
[[nodiscard]] std::optional<double> lengthSeconds(KeepAwakeDuration duration);
[[nodiscard]] std::string_view shortTitle(KeepAwakeDuration duration);
[[nodiscard]] std::string_view title(KeepAwakeDuration duration);

}  // namespace tallyglass
