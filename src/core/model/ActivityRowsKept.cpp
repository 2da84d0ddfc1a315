#include "core/model/ActivityRowsKept.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "core/model/Numbers.hpp"

namespace tallyglass {

namespace {

// The days the activity trends reach back, each with one folded row.
constexpr std::size_t foldedDays = 31;

void add(OpenRouterActivityItem& into, const OpenRouterActivityItem& row)
{
    into.usage += row.usage;
    into.byokUsageInference += row.byokUsageInference;
    into.promptTokens = saturatingAdd(into.promptTokens, row.promptTokens);
    into.completionTokens = saturatingAdd(into.completionTokens, row.completionTokens);
    into.reasoningTokens = saturatingAdd(into.reasoningTokens, row.reasoningTokens);
    into.requests = saturatingAdd(into.requests, row.requests);
}

// One row per day, model and provider: the rows of a model's endpoints add up,
// and none of the summaries tells endpoints apart. The first row of each group
// stands for it, in its place.
std::vector<OpenRouterActivityItem> mergedByModel(std::vector<OpenRouterActivityItem> rows)
{
    using Key = std::tuple<std::string, std::string, std::string, std::optional<std::string>>;
    std::map<Key, std::size_t> groups;
    std::vector<OpenRouterActivityItem> merged;
    for (OpenRouterActivityItem& row : rows) {
        const auto [group, added] =
            groups.try_emplace(Key{row.date.substr(0, 10), row.model, row.providerName, row.modelPermaslug},
                               merged.size());
        if (added) {
            merged.push_back(std::move(row));
        } else {
            add(merged[group->second], row);
        }
    }
    return merged;
}

}  // namespace

std::vector<OpenRouterActivityItem> activityWorthKeeping(std::vector<OpenRouterActivityItem> rows, std::size_t most)
{
    if (rows.size() <= most) {
        return rows;
    }
    rows = mergedByModel(std::move(rows));
    if (rows.size() <= most) {
        return rows;
    }
    const std::size_t foldSlots = std::min(foldedDays, most);
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // The index settles ties, so the choice does not depend on the sort.
    const auto first = [&rows](std::size_t a, std::size_t b) {
        const double spendA = rows[a].totalUsage();
        const double spendB = rows[b].totalUsage();
        if (spendA != spendB) {
            return spendA > spendB;
        }
        const std::int64_t tokensA = rows[a].totalTokens();
        const std::int64_t tokensB = rows[b].totalTokens();
        if (tokensA != tokensB) {
            return tokensA > tokensB;
        }
        return a < b;
    };
    const auto cut = order.begin() + static_cast<std::ptrdiff_t>(most - foldSlots);
    std::nth_element(order.begin(), cut, order.end(), first);

    // The folded rows by their day, the latest first.
    std::map<std::string, OpenRouterActivityItem, std::greater<>> folded;
    for (auto it = cut; it != order.end(); ++it) {
        const OpenRouterActivityItem& row = rows[*it];
        auto [entry, added] = folded.try_emplace(row.date.substr(0, 10));
        if (added) {
            // Spelled as the day's own rows are, so that no day reads twice.
            entry->second.date = row.date;
            entry->second.endpointID = "other";
            entry->second.model = otherModelsName;
            entry->second.providerName = otherProvidersName;
        }
        add(entry->second, row);
    }

    order.erase(cut, order.end());
    std::sort(order.begin(), order.end());
    std::vector<OpenRouterActivityItem> kept;
    kept.reserve(most);
    for (const std::size_t index : order) {
        kept.push_back(std::move(rows[index]));
    }
    std::size_t days = 0;
    for (auto& [day, row] : folded) {
        if (days++ == foldSlots) {
            break;
        }
        kept.push_back(std::move(row));
    }
    return kept;
}

}  // namespace tallyglass
