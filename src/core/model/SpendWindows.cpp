#include "core/model/SpendWindows.hpp"

namespace tallyglass {

namespace {

std::optional<double> within(bool current, double spend)
{
    return current ? std::optional{spend} : std::nullopt;
}

}  // namespace

SpendWindows SpendWindows::current(const UsageSnapshot& snapshot, bool isManagementKey,
                                   const std::vector<OpenRouterAPIKey>& keyList,
                                   std::optional<Instant> keyListFetchedAt, Instant now)
{
    const bool accountWide = isManagementKey && keyListFetchedAt;
    const Instant readAt = accountWide ? *keyListFetchedAt : snapshot.capturedAt;
    double allTime = snapshot.usageAllTimeIncludingBYOK();
    double daily = snapshot.usageDailyIncludingBYOK();
    double weekly = snapshot.usageWeeklyIncludingBYOK();
    double monthly = snapshot.usageMonthlyIncludingBYOK();
    if (accountWide) {
        allTime = daily = weekly = monthly = 0;
        for (const OpenRouterAPIKey& key : keyList) {
            allTime += key.totalUsage();
            daily += key.totalUsageDaily();
            weekly += key.totalUsageWeekly();
            monthly += key.totalUsageMonthly();
        }
    }
    return SpendWindows{allTime,
                        within(utc::isSameDay(readAt, now), daily),
                        within(utc::isSameWeek(readAt, now), weekly),
                        within(utc::isSameMonth(readAt, now), monthly),
                        readAt,
                        accountWide};
}

}  // namespace tallyglass
