#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/Dates.hpp"
#include "core/model/KeyListTotals.hpp"
#include "core/model/UsageSnapshot.hpp"

namespace tallyglass {

// The spend that budgets, the tray title and the overview read, bring-your-own-key
// spend included. A management key runs no completions, so its own windows stay
// at 0; what the account spent is in the key list such a key reads.
//
// A window's figure is the spend of the UTC day, week (Monday to Sunday) or
// month the reading was taken in. Once that window has ended it says nothing
// about the current one, so it is absent until a newer reading: yesterday's
// daily figure is never today's.
struct SpendWindows {
    // Has no window to end: always the reading's.
    double allTime = 0;
    std::optional<double> daily;
    std::optional<double> weekly;
    std::optional<double> monthly;
    // When the figures were read: the snapshot's capture, or the key list's fetch.
    Instant readAt{};
    // Summed over the account's keys rather than the current key's own.
    bool isAccountWide = false;
    // Summed over a key list cut short: the account spent at least these.
    bool isPartial = false;
    // The key's limit has restarted (by its daily, weekly or monthly cadence)
    // since it was read: what was left of it then is not known now, until a
    // newer reading. Of the current key, read when the snapshot was captured,
    // whatever the windows were summed from.
    bool keyLimitHasReset = false;

    // The one place that decides which spend a reading stands for at `now`.
    // With a management key whose key list was read (`keyListFetchedAt`
    // present), the sums over every listed key, disabled ones included, read
    // when the list was fetched; otherwise the key's own windows, read when
    // the snapshot was captured.
    [[nodiscard]] static SpendWindows current(const UsageSnapshot& snapshot, bool isManagementKey,
                                              const KeyListTotals& keyList, std::optional<Instant> keyListFetchedAt,
                                              Instant now);
    // One listed key's own windows, read when its list was fetched.
    [[nodiscard]] static SpendWindows ofKey(const OpenRouterAPIKey& key, Instant listFetchedAt, Instant now);

    friend bool operator==(const SpendWindows&, const SpendWindows&) = default;
};

// Whether a key limit that restarts by `cadence` (OpenRouter's "daily",
// "weekly" or "monthly", on the same UTC days, weeks and months as the spend
// windows) has restarted between `readAt` and `now`: what was left of it then
// says nothing about what is left now. A reading of unknown time counts as
// before the restart; a limit of any other cadence never restarts.
[[nodiscard]] bool limitHasResetSince(const std::optional<std::string>& cadence, std::optional<Instant> readAt,
                                      Instant now);

// What is left to spend: the account's credits less its usage where both were
// read, else the key limit's remainder, which is unknown once the limit has
// restarted since the reading (`keyLimitHasReset`, as SpendWindows has it).
[[nodiscard]] std::optional<double> remainingBalance(const UsageSnapshot& snapshot, bool keyLimitHasReset);

}  // namespace tallyglass
