#include "core/model/SpendWindows.hpp"

namespace tallyglass {

SpendWindows SpendWindows::ofKey(const UsageSnapshot& snapshot)
{
    return SpendWindows{snapshot.usageAllTimeIncludingBYOK(),
                        snapshot.usageDailyIncludingBYOK(),
                        snapshot.usageWeeklyIncludingBYOK(),
                        snapshot.usageMonthlyIncludingBYOK(),
                        snapshot.capturedAt,
                        false};
}

SpendWindows SpendWindows::make(const UsageSnapshot& snapshot, bool isManagementKey,
                                const std::vector<OpenRouterAPIKey>& keyList, std::optional<Instant> keyListFetchedAt)
{
    if (!isManagementKey || !keyListFetchedAt) {
        return ofKey(snapshot);
    }
    SpendWindows account{0, 0, 0, 0, *keyListFetchedAt, true};
    for (const OpenRouterAPIKey& key : keyList) {
        account.allTime += key.totalUsage();
        account.daily += key.totalUsageDaily();
        account.weekly += key.totalUsageWeekly();
        account.monthly += key.totalUsageMonthly();
    }
    return account;
}

}  // namespace tallyglass
