#include "core/model/ActivityRowsKept.hpp"

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/Numbers.hpp"

namespace tallyglass {

namespace {

using Rows = std::vector<OpenRouterActivityItem>;

void add(OpenRouterActivityItem& into, const OpenRouterActivityItem& row)
{
    into.usage += row.usage;
    into.byokUsageInference += row.byokUsageInference;
    into.promptTokens = saturatingAdd(into.promptTokens, row.promptTokens);
    into.completionTokens = saturatingAdd(into.completionTokens, row.completionTokens);
    into.reasoningTokens = saturatingAdd(into.reasoningTokens, row.reasoningTokens);
    into.requests = saturatingAdd(into.requests, row.requests);
}

double minus(double a, double b)
{
    return a - b;
}

std::int64_t minus(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}

// The day a row counts for, as the summaries read it.
std::string dayOf(const OpenRouterActivityItem& row)
{
    return row.date.substr(0, 10);
}

// One row per day, model and provider: the rows of a model's endpoints add up,
// and none of the summaries tells endpoints apart. The first row of each group
// stands for it, in its place.
Rows mergedByModel(Rows rows)
{
    using Key = std::tuple<std::string, std::string, std::string, std::optional<std::string>>;
    std::map<Key, std::size_t> groups;
    Rows merged;
    for (OpenRouterActivityItem& row : rows) {
        const auto [group, added] =
            groups.try_emplace(Key{dayOf(row), row.model, row.providerName, row.modelPermaslug}, merged.size());
        if (added) {
            merged.push_back(std::move(row));
        } else {
            add(merged[group->second], row);
        }
    }
    return merged;
}

// The rows of each model and provider (a pair) and of each day, added up.
struct Table {
    // Each pair's names, first endpoint and figures, in the order the rows
    // first name them, so that each model's first pair is its first row's.
    Rows pairs;
    // Each day's date, spelled as its first row spells it, and figures,
    // oldest first.
    Rows days;
    // A day each pair had a row on, and a pair each day had a row of.
    std::vector<std::size_t> dayOfPair;
    std::vector<std::size_t> pairOfDay;
};

Table tableOf(const Rows& merged)
{
    using PairKey = std::tuple<std::string, std::string, std::optional<std::string>>;
    Table table;
    std::map<PairKey, std::size_t> pairIndex;
    std::map<std::string, std::size_t> dayIndex;
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    for (const OpenRouterActivityItem& row : merged) {
        const auto [pair, newPair] =
            pairIndex.try_emplace(PairKey{row.model, row.providerName, row.modelPermaslug}, table.pairs.size());
        if (newPair) {
            OpenRouterActivityItem names;
            names.endpointID = row.endpointID;
            names.model = row.model;
            names.modelPermaslug = row.modelPermaslug;
            names.providerName = row.providerName;
            table.pairs.push_back(std::move(names));
        }
        add(table.pairs[pair->second], row);
        const auto [day, newDay] = dayIndex.try_emplace(dayOf(row), table.days.size());
        if (newDay) {
            OpenRouterActivityItem date;
            date.date = row.date;
            table.days.push_back(std::move(date));
        }
        add(table.days[day->second], row);
        seen.emplace_back(pair->second, day->second);
    }

    // "yyyy-MM-dd" sorts as the days follow each other.
    std::vector<std::size_t> dayRank(table.days.size());
    Rows days;
    for (const auto& [text, index] : dayIndex) {
        dayRank[index] = days.size();
        days.push_back(std::move(table.days[index]));
    }
    table.days = std::move(days);

    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    table.dayOfPair.assign(table.pairs.size(), none);
    table.pairOfDay.assign(table.days.size(), none);
    for (const auto& [pair, unsortedDay] : seen) {
        const std::size_t day = dayRank[unsortedDay];
        if (table.dayOfPair[pair] == none) {
            table.dayOfPair[pair] = day;
        }
        if (table.pairOfDay[day] == none) {
            table.pairOfDay[day] = pair;
        }
    }
    return table;
}

// The table with the pairs of every model but `kept` folded into one pair
// per provider, named otherModelsName; the days stay as they are.
Table folding(const Table& table, const std::unordered_set<std::string>& kept)
{
    Table folded;
    folded.days = table.days;
    std::vector<std::size_t> foldedPair(table.pairs.size());
    std::map<std::string, std::size_t> otherModelsOf;
    for (std::size_t i = 0; i < table.pairs.size(); ++i) {
        const OpenRouterActivityItem& pair = table.pairs[i];
        if (kept.contains(pair.model)) {
            foldedPair[i] = folded.pairs.size();
            folded.pairs.push_back(pair);
            folded.dayOfPair.push_back(table.dayOfPair[i]);
            continue;
        }
        const auto [other, added] = otherModelsOf.try_emplace(pair.providerName, folded.pairs.size());
        if (added) {
            OpenRouterActivityItem names;
            names.endpointID = "other";
            names.model = otherModelsName;
            names.providerName = pair.providerName;
            folded.pairs.push_back(std::move(names));
            folded.dayOfPair.push_back(table.dayOfPair[i]);
        }
        add(folded.pairs[other->second], pair);
        foldedPair[i] = other->second;
    }
    for (const std::size_t pair : table.pairOfDay) {
        folded.pairOfDay.push_back(foldedPair[pair]);
    }
    return folded;
}

using Cells = std::map<std::pair<std::size_t, std::size_t>, OpenRouterActivityItem>;

// Spreads one figure of the pairs over the days by the north-west corner
// rule: walking pairs and days in their order, each step gives the pair and
// day at hand the smaller of what either has left and moves past the one that
// is used up. Every pair and every day gets exactly its figure, in at most
// pairs + days - 1 cells, and no cell goes below zero while no figure does
// (but for the rounding of sums of amounts).
template <typename T>
void spread(T OpenRouterActivityItem::*figure, const Table& table, Cells& cells)
{
    std::vector<T> pairLeft;
    for (const OpenRouterActivityItem& pair : table.pairs) {
        pairLeft.push_back(pair.*figure);
    }
    std::vector<T> dayLeft;
    for (const OpenRouterActivityItem& day : table.days) {
        dayLeft.push_back(day.*figure);
    }
    const std::size_t lastPair = pairLeft.size() - 1;
    const std::size_t lastDay = dayLeft.size() - 1;
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        // The last pair takes what each day has left, the last day what
        // each pair has.
        const bool pairUsedUp = i != lastPair && (j == lastDay || pairLeft[i] <= dayLeft[j]);
        const T amount = pairUsedUp ? pairLeft[i] : dayLeft[j];
        if (amount != T{}) {
            cells[{i, j}].*figure = amount;
        }
        if (pairUsedUp) {
            dayLeft[j] = minus(dayLeft[j], amount);
            ++i;
        } else if (j == lastDay) {
            return;
        } else {
            pairLeft[i] = minus(pairLeft[i], amount);
            ++j;
        }
    }
}

// A few rows per pair, over the days, that add up to every pair's and every
// day's figures. A pair or day left without a row (all its figures zero)
// gets one of zeros, on a day or pair it had rows with, so that it is still
// listed.
Rows spreadOver(const Table& table)
{
    Cells cells;
    spread(&OpenRouterActivityItem::usage, table, cells);
    spread(&OpenRouterActivityItem::byokUsageInference, table, cells);
    spread(&OpenRouterActivityItem::promptTokens, table, cells);
    spread(&OpenRouterActivityItem::completionTokens, table, cells);
    spread(&OpenRouterActivityItem::reasoningTokens, table, cells);
    spread(&OpenRouterActivityItem::requests, table, cells);

    std::vector<bool> pairListed(table.pairs.size());
    std::vector<bool> dayListed(table.days.size());
    for (const auto& [cell, figures] : cells) {
        pairListed[cell.first] = true;
        dayListed[cell.second] = true;
    }
    for (std::size_t i = 0; i < pairListed.size(); ++i) {
        if (!pairListed[i]) {
            cells.try_emplace({i, table.dayOfPair[i]});
            dayListed[table.dayOfPair[i]] = true;
        }
    }
    for (std::size_t j = 0; j < dayListed.size(); ++j) {
        if (!dayListed[j]) {
            cells.try_emplace({table.pairOfDay[j], j});
        }
    }

    Rows rows;
    rows.reserve(cells.size());
    for (auto& [cell, figures] : cells) {
        const OpenRouterActivityItem& pair = table.pairs[cell.first];
        OpenRouterActivityItem row = std::move(figures);
        row.date = table.days[cell.second].date;
        row.endpointID = pair.endpointID;
        row.model = pair.model;
        row.modelPermaslug = pair.modelPermaslug;
        row.providerName = pair.providerName;
        rows.push_back(std::move(row));
    }
    return rows;
}

// One row per day, the latest `most` days.
Rows foldedByDay(const Table& table, std::size_t most)
{
    Rows kept;
    for (auto day = table.days.rbegin(); day != table.days.rend() && kept.size() < most; ++day) {
        kept.push_back(*day);
        // Spelled as the day's own rows are, so that no day reads twice.
        kept.back().endpointID = "other";
        kept.back().model = otherModelsName;
        kept.back().providerName = otherProvidersName;
    }
    return {kept.rbegin(), kept.rend()};
}

}  // namespace

Rows activityWorthKeeping(Rows rows, std::size_t most)
{
    if (rows.size() <= most) {
        return rows;
    }
    rows = mergedByModel(std::move(rows));
    if (rows.size() <= most) {
        return rows;
    }
    const Table table = tableOf(rows);
    Rows spreadRows = spreadOver(table);
    if (spreadRows.size() <= most) {
        return spreadRows;
    }

    // Too many models and providers: the models of most spend keep their
    // rows, as many as fit (found by halving, the count of rows growing with
    // the models kept).
    std::vector<std::string> models;
    for (const ModelUsageSummary& model : ModelUsageSummary::aggregate(table.pairs)) {
        models.push_back(model.model);
    }
    const auto keeping = [&table, &models](std::size_t count) {
        const std::unordered_set<std::string> kept(models.begin(),
                                                   models.begin() + static_cast<std::ptrdiff_t>(count));
        return spreadOver(folding(table, kept));
    };
    Rows best = keeping(0);
    if (best.size() > most) {
        return foldedByDay(table, most);
    }
    std::size_t fits = 0;
    std::size_t tooMany = models.size();
    while (tooMany - fits > 1) {
        const std::size_t count = fits + (tooMany - fits) / 2;
        Rows tried = keeping(count);
        if (tried.size() <= most) {
            fits = count;
            best = std::move(tried);
        } else {
            tooMany = count;
        }
    }
    return best;
}

}  // namespace tallyglass
