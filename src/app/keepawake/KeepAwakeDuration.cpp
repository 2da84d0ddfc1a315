/*
 * Maps each session length to its stored key, its number of seconds and its two labels, and turns
 * a key back into a length. The functions keep no state, and the returned views point at string
 * literals, so they stay valid for the whole run.
 */
#include "app/keepawake/KeepAwakeDuration.hpp"

namespace tallyglass {

std::string_view rawValue(KeepAwakeDuration duration)
{
    switch (duration) {
    case KeepAwakeDuration::thirtyMinutes:
        return "thirtyMinutes";
    case KeepAwakeDuration::oneHour:
        return "oneHour";
    case KeepAwakeDuration::untilStopped:
        return "untilStopped";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it then
    // counts as a session without a deadline, as in lengthSeconds().
    return "untilStopped";
}

std::optional<KeepAwakeDuration> keepAwakeDurationFromRawValue(std::string_view raw)
{
    // Searching through rawValue() keeps both directions in step: "oneHour" matches the second
    // entry, while "OneHour" or an empty view gives nullopt.
    for (const auto duration : allKeepAwakeDurations) {
        if (rawValue(duration) == raw) {
            return duration;
        }
    }
    return std::nullopt;
}

std::optional<double> lengthSeconds(KeepAwakeDuration duration)
{
    switch (duration) {
    case KeepAwakeDuration::thirtyMinutes:
        return 1800.0;
    case KeepAwakeDuration::oneHour:
        return 3600.0;
    case KeepAwakeDuration::untilStopped:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string_view shortTitle(KeepAwakeDuration duration)
{
    switch (duration) {
    case KeepAwakeDuration::thirtyMinutes:
        return "30 min";
    case KeepAwakeDuration::oneHour:
        return "1 hour";
    case KeepAwakeDuration::untilStopped:
        return "Indefinitely";
    }
    return "Indefinitely";
}

std::string_view title(KeepAwakeDuration duration)
{
    switch (duration) {
    case KeepAwakeDuration::thirtyMinutes:
        return "30 minutes";
    case KeepAwakeDuration::oneHour:
        return "1 hour";
    case KeepAwakeDuration::untilStopped:
        return "Until stopped";
    }
    return "Until stopped";
}

}  // namespace tallyglass
