#pragma once

#include <optional>
#include <vector>

#include "core/model/Dates.hpp"
#include "core/model/OpenRouterRecords.hpp"
#include "core/model/UsageSnapshot.hpp"

namespace tallyglass {

// The spend that budgets, the tray title and the overview read, bring-your-own-key
// spend included. A management key runs no completions, so its own windows stay
// at 0; what the account spent is in the key list such a key reads.
struct SpendWindows {
    double allTime = 0;
    double daily = 0;
    double weekly = 0;
    double monthly = 0;
    // When the figures were read: the snapshot's capture, or the key list's fetch.
    Instant readAt{};
    // Summed over the account's keys rather than the current key's own.
    bool isAccountWide = false;

    // The current key's own windows.
    [[nodiscard]] static SpendWindows ofKey(const UsageSnapshot& snapshot);
    // With a management key whose key list was read (`keyListFetchedAt`
    // present), the sums over every listed key, disabled ones included;
    // otherwise the key's own windows.
    [[nodiscard]] static SpendWindows make(const UsageSnapshot& snapshot, bool isManagementKey,
                                           const std::vector<OpenRouterAPIKey>& keyList,
                                           std::optional<Instant> keyListFetchedAt);

    friend bool operator==(const SpendWindows&, const SpendWindows&) = default;
};

}  // namespace tallyglass
