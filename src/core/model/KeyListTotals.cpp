#include "core/model/KeyListTotals.hpp"

#include <algorithm>

#include "core/model/Json.hpp"
#include "core/model/KeyHealth.hpp"
#include "core/model/SpendWindows.hpp"
#include "core/model/TextNormalization.hpp"

namespace tallyglass {

KeyListTotals KeyListTotals::over(const std::vector<OpenRouterAPIKey>& keys, bool isPartial)
{
    KeyListTotals totals;
    totals.keyCount = static_cast<std::int64_t>(keys.size());
    for (const OpenRouterAPIKey& key : keys) {
        totals.disabledKeyCount += key.disabled ? 1 : 0;
        totals.usage += key.usage;
        totals.usageDaily += key.usageDaily;
        totals.usageWeekly += key.usageWeekly;
        totals.usageMonthly += key.usageMonthly;
        totals.byokUsage += key.byokUsage;
        totals.byokUsageDaily += key.byokUsageDaily;
        totals.byokUsageWeekly += key.byokUsageWeekly;
        totals.byokUsageMonthly += key.byokUsageMonthly;
    }
    totals.isPartial = isPartial;
    return totals;
}

std::int64_t LeftOutKeyIssues::countAt(std::optional<Instant> listFetchedAt, Instant now) const
{
    std::int64_t count = expiry + nearLimitThatNeverRestarts;
    const auto stillNear = [&](const char* cadence, std::int64_t near) {
        return limitHasResetSince(std::string{cadence}, listFetchedAt, now) ? 0 : near;
    };
    count += stillNear("daily", nearDailyLimit);
    count += stillNear("weekly", nearWeeklyLimit);
    count += stillNear("monthly", nearMonthlyLimit);
    return count;
}

namespace {

void addLeftOut(LeftOutKeyIssues& into, const OpenRouterAPIKey& key, std::int64_t expiryWarningDays, Instant at)
{
    const ListedKeyIssues found = listedKeyIssues(key, expiryWarningDays, keyNearLimitRatio, at, at);
    into.expiry += found.expiry ? 1 : 0;
    if (!found.nearLimit) {
        return;
    }
    // The periods limitHasResetSince knows; a limit of any other cadence never restarts.
    const std::string cadence = lowercased(trimmingWhitespaceAndNewlines(key.limitReset.value_or("")));
    if (cadence == "daily") {
        ++into.nearDailyLimit;
    } else if (cadence == "weekly") {
        ++into.nearWeeklyLimit;
    } else if (cadence == "monthly") {
        ++into.nearMonthlyLimit;
    } else {
        ++into.nearLimitThatNeverRestarts;
    }
}

}  // namespace

namespace {

// Lower is worse: expired, expiring, near the limit, no issue. The worst of
// the keys left out is never worse than any kept.
int severity(const ListedKeyIssues& found)
{
    if (found.expiry) {
        return found.expiry == KeyHealthIssueKind::expired ? 0 : 1;
    }
    return found.nearLimit ? 2 : 3;
}

}  // namespace

KeptKeys keysWorthKeeping(std::vector<OpenRouterAPIKey> keys, std::size_t most, std::int64_t expiryWarningDays,
                          Instant at)
{
    if (keys.size() <= most) {
        return {std::move(keys), {}};
    }
    struct Rank {
        int severity;
        // Of an expiring key: the one expiring first goes first, so that no
        // key left out expires before every expiring key kept has.
        Instant expiry;
        double monthly;
        double daily;
        std::size_t index;
    };
    std::vector<Rank> ranks;
    ranks.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const OpenRouterAPIKey& key = keys[i];
        const int worst = severity(listedKeyIssues(key, expiryWarningDays, keyNearLimitRatio, at, at));
        ranks.push_back(
            {worst, worst == 1 ? *key.expirationDate() : Instant{}, key.totalUsageMonthly(), key.totalUsageDaily(), i});
    }
    // The index settles ties, so the choice does not depend on the sort.
    const auto first = [](const Rank& a, const Rank& b) {
        if (a.severity != b.severity) {
            return a.severity < b.severity;
        }
        if (a.expiry != b.expiry) {
            return a.expiry < b.expiry;
        }
        if (a.monthly != b.monthly) {
            return a.monthly > b.monthly;
        }
        if (a.daily != b.daily) {
            return a.daily > b.daily;
        }
        return a.index < b.index;
    };
    const auto cut = ranks.begin() + static_cast<std::ptrdiff_t>(most);
    std::nth_element(ranks.begin(), cut, ranks.end(), first);

    KeptKeys kept;
    for (auto it = cut; it != ranks.end(); ++it) {
        addLeftOut(kept.leftOutIssues, keys[it->index], expiryWarningDays, at);
    }
    ranks.erase(cut, ranks.end());
    std::sort(ranks.begin(), ranks.end(), [](const Rank& a, const Rank& b) { return a.index < b.index; });
    kept.keys.reserve(most);
    for (const Rank& rank : ranks) {
        kept.keys.push_back(std::move(keys[rank.index]));
    }
    return kept;
}

void to_json(Json& j, const LeftOutKeyIssues& v)
{
    j = Json::object();
    json::put(j, "expiry", v.expiry);
    json::put(j, "nearDailyLimit", v.nearDailyLimit);
    json::put(j, "nearWeeklyLimit", v.nearWeeklyLimit);
    json::put(j, "nearMonthlyLimit", v.nearMonthlyLimit);
    json::put(j, "nearLimitThatNeverRestarts", v.nearLimitThatNeverRestarts);
}

void from_json(const Json& j, LeftOutKeyIssues& v)
{
    v.expiry = json::required<std::int64_t>(j, "expiry");
    v.nearDailyLimit = json::required<std::int64_t>(j, "nearDailyLimit");
    v.nearWeeklyLimit = json::required<std::int64_t>(j, "nearWeeklyLimit");
    v.nearMonthlyLimit = json::required<std::int64_t>(j, "nearMonthlyLimit");
    v.nearLimitThatNeverRestarts = json::required<std::int64_t>(j, "nearLimitThatNeverRestarts");
}

void to_json(Json& j, const KeyListTotals& v)
{
    j = Json::object();
    json::put(j, "keyCount", v.keyCount);
    json::put(j, "disabledKeyCount", v.disabledKeyCount);
    json::put(j, "usage", v.usage);
    json::put(j, "usageDaily", v.usageDaily);
    json::put(j, "usageWeekly", v.usageWeekly);
    json::put(j, "usageMonthly", v.usageMonthly);
    json::put(j, "byokUsage", v.byokUsage);
    json::put(j, "byokUsageDaily", v.byokUsageDaily);
    json::put(j, "byokUsageWeekly", v.byokUsageWeekly);
    json::put(j, "byokUsageMonthly", v.byokUsageMonthly);
    json::put(j, "isPartial", v.isPartial);
    json::put(j, "leftOutIssues", v.leftOutIssues);
}

void from_json(const Json& j, KeyListTotals& v)
{
    v.keyCount = json::required<std::int64_t>(j, "keyCount");
    v.disabledKeyCount = json::required<std::int64_t>(j, "disabledKeyCount");
    v.usage = json::required<double>(j, "usage");
    v.usageDaily = json::required<double>(j, "usageDaily");
    v.usageWeekly = json::required<double>(j, "usageWeekly");
    v.usageMonthly = json::required<double>(j, "usageMonthly");
    v.byokUsage = json::required<double>(j, "byokUsage");
    v.byokUsageDaily = json::required<double>(j, "byokUsageDaily");
    v.byokUsageWeekly = json::required<double>(j, "byokUsageWeekly");
    v.byokUsageMonthly = json::required<double>(j, "byokUsageMonthly");
    v.isPartial = json::required<bool>(j, "isPartial");
    // Written by later versions only. Counts that do not read, as a hand may
    // leave them, are left out as if never counted: they were not, as far as
    // anyone can tell, and the rest of the state stands without them. Read
    // all or none, even where the rest is read leniently: one held at zero
    // would say that no key left out has that issue.
    try {
        const json::StrictReading allOrNone;
        v.leftOutIssues = json::optional<LeftOutKeyIssues>(j, "leftOutIssues");
    } catch (const DecodingError&) {
        v.leftOutIssues.reset();
        json::LenientReading::noteChange();
    }
}

}  // namespace tallyglass
