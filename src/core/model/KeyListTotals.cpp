#include "core/model/KeyListTotals.hpp"

#include <algorithm>

#include "core/model/Json.hpp"
#include "core/model/KeyHealth.hpp"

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

std::vector<OpenRouterAPIKey> keysWorthKeeping(std::vector<OpenRouterAPIKey> keys, std::size_t most,
                                               std::int64_t expiryWarningDays, Instant at)
{
    if (keys.size() <= most) {
        return keys;
    }
    struct Rank {
        bool needsAttention;
        double monthly;
        double daily;
        std::size_t index;
    };
    std::vector<Rank> ranks;
    ranks.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const OpenRouterAPIKey& key = keys[i];
        ranks.push_back({hasKeyHealthIssue(key, expiryWarningDays, keyNearLimitRatio, at, at), key.totalUsageMonthly(),
                         key.totalUsageDaily(), i});
    }
    // The index settles ties, so the choice does not depend on the sort.
    const auto first = [](const Rank& a, const Rank& b) {
        if (a.needsAttention != b.needsAttention) {
            return a.needsAttention;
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
    ranks.erase(cut, ranks.end());
    std::sort(ranks.begin(), ranks.end(), [](const Rank& a, const Rank& b) { return a.index < b.index; });

    std::vector<OpenRouterAPIKey> kept;
    kept.reserve(most);
    for (const Rank& rank : ranks) {
        kept.push_back(std::move(keys[rank.index]));
    }
    return kept;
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
}

}  // namespace tallyglass
