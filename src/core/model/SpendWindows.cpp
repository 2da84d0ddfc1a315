/*
 * Turns a usage snapshot or a listed key into spend figures that still hold at `now`. Each factory
 * picks its amounts and the time they were read, then drops a day, week or month figure whose
 * period has ended, while the all-time sum stays. The same period tests tell whether a key's limit
 * has restarted, and remainingBalance takes that answer as a flag from its caller.
 */
#include "core/model/SpendWindows.hpp"

#include "core/model/TextNormalization.hpp"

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
    // Both conditions are needed: without a fetch time there is nothing to date the key list's
    // sums by, so the snapshot's own figures stand.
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
    // The limit belongs to the current key, so its reset is judged from capturedAt even when the
    // sums are dated by the key list.
    return SpendWindows{allTime,
                        within(utc::isSameDay(readAt, now), daily),
                        within(utc::isSameWeek(readAt, now), weekly),
                        within(utc::isSameMonth(readAt, now), monthly),
                        readAt,
                        accountWide,
                        accountWide && keyList.isPartial,
                        limitHasResetSince(snapshot.keyLimitReset, snapshot.capturedAt, now)};
}

SpendWindows SpendWindows::ofKey(const OpenRouterAPIKey& key, Instant listFetchedAt, Instant now)
{
    return SpendWindows{key.totalUsage(),
                        within(utc::isSameDay(listFetchedAt, now), key.totalUsageDaily()),
                        within(utc::isSameWeek(listFetchedAt, now), key.totalUsageWeekly()),
                        within(utc::isSameMonth(listFetchedAt, now), key.totalUsageMonthly()),
                        listFetchedAt,
                        false,
                        false,
                        limitHasResetSince(key.limitReset, listFetchedAt, now)};
}

std::optional<double> remainingBalance(const UsageSnapshot& snapshot, bool keyLimitHasReset)
{
    // Credits of 10 and usage of 12 give -2: the difference is not clamped at zero. A key limit's
    // reset does not touch this account figure.
    if (snapshot.totalCredits && snapshot.accountTotalUsage) {
        return *snapshot.totalCredits - *snapshot.accountTotalUsage;
    }
    return keyLimitHasReset ? std::nullopt : snapshot.keyLimitRemaining;
}

bool limitHasResetSince(const std::optional<std::string>& cadence, std::optional<Instant> readAt, Instant now)
{
    if (!cadence) {
        return false;
    }
    const std::string period = lowercased(trimmingWhitespaceAndNewlines(*cadence));
    bool (*samePeriod)(Instant, Instant) = nullptr;
    if (period == "daily") {
        samePeriod = &utc::isSameDay;
    } else if (period == "weekly") {
        samePeriod = &utc::isSameWeek;
    } else if (period == "monthly") {
        samePeriod = &utc::isSameMonth;
    } else {
        return false;
    }
    // The unknown cadences have returned by now, so samePeriod is set.
    return !readAt || !samePeriod(*readAt, now);
}

}  // namespace tallyglass
