#include "core/model/SpendWindows.hpp"

namespace tallyglass {

namespace {

std::optional<double> within(bool current, double spend)
{
    return current ? std::optional{spend} : std::nullopt;
}

}  // namespace

SpendWindows SpendWindows::current(const UsageSnapshot& snapshot, bool isManagementKey, const KeyListTotals& keyList,
                                   std::optional<Instant> keyListFetchedAt, Instant now)
{
    const bool accountWide = isManagementKey && keyListFetchedAt;
    const Instant readAt = accountWide ? *keyListFetchedAt : snapshot.capturedAt;
    double allTime = snapshot.usageAllTimeIncludingBYOK();
    double daily = snapshot.usageDailyIncludingBYOK();
    double weekly = snapshot.usageWeeklyIncludingBYOK();
    double monthly = snapshot.usageMonthlyIncludingBYOK();
    if (accountWide) {
        allTime = keyList.totalUsage();
        daily = keyList.totalUsageDaily();
        weekly = keyList.totalUsageWeekly();
        monthly = keyList.totalUsageMonthly();
    }
    return SpendWindows{allTime,
                        within(utc::isSameDay(readAt, now), daily),
                        within(utc::isSameWeek(readAt, now), weekly),
                        within(utc::isSameMonth(readAt, now), monthly),
                        readAt,
                        accountWide,
                        accountWide && keyList.isPartial};
}

}  // namespace tallyglass
