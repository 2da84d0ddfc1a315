#include "core/model/ActivityRowsKept.hpp"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/Errors.hpp"
#include "core/model/Numbers.hpp"

namespace tallyglass {

namespace {

using Rows = std::vector<OpenRouterActivityItem>;

// Wide enough for the sum of any list of counts: the rows of a model, a
// provider or a day add up to the same totals whatever their size, and only
// the rows kept are held to 64 bits again.
__extension__ using WideCount = __int128;

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested()) {
        throw CancellationError();
    }
}

void add(OpenRouterActivityItem& into, const OpenRouterActivityItem& row)
{
    into.usage += row.usage;
    into.byokUsageInference += row.byokUsageInference;
    into.promptTokens = saturatingAdd(into.promptTokens, row.promptTokens);
    into.completionTokens = saturatingAdd(into.completionTokens, row.completionTokens);
    into.reasoningTokens = saturatingAdd(into.reasoningTokens, row.reasoningTokens);
    into.requests = saturatingAdd(into.requests, row.requests);
}

// The figures of some rows added up, the counts without bound.
struct Figures {
    double usage = 0;
    double byokUsageInference = 0;
    WideCount promptTokens = 0;
    WideCount completionTokens = 0;
    WideCount reasoningTokens = 0;
    WideCount requests = 0;

    void add(const OpenRouterActivityItem& row)
    {
        usage += row.usage;
        byokUsageInference += row.byokUsageInference;
        promptTokens += row.promptTokens;
        completionTokens += row.completionTokens;
        reasoningTokens += row.reasoningTokens;
        requests += row.requests;
    }
    void add(const Figures& other)
    {
        usage += other.usage;
        byokUsageInference += other.byokUsageInference;
        promptTokens += other.promptTokens;
        completionTokens += other.completionTokens;
        reasoningTokens += other.reasoningTokens;
        requests += other.requests;
    }
};

// Calls `each` with every figure, as a member of Figures.
template <typename Each> void forEachFigure(Each each)
{
    each(&Figures::usage);
    each(&Figures::byokUsageInference);
    each(&Figures::promptTokens);
    each(&Figures::completionTokens);
    each(&Figures::reasoningTokens);
    each(&Figures::requests);
}

// A count as a row holds it: one beyond 64 bits stays at the largest value,
// as the sums of the pages do.
std::int64_t heldCount(WideCount count)
{
    if (count > std::numeric_limits<std::int64_t>::max()) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (count < std::numeric_limits<std::int64_t>::min()) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(count);
}

// `names` (everything but the figures) with `figures`.
OpenRouterActivityItem rowOf(const OpenRouterActivityItem& names, const Figures& figures)
{
    OpenRouterActivityItem row;
    row.date = names.date;
    row.endpointID = names.endpointID;
    row.model = names.model;
    row.modelPermaslug = names.modelPermaslug;
    row.providerName = names.providerName;
    row.usage = figures.usage;
    row.byokUsageInference = figures.byokUsageInference;
    row.promptTokens = heldCount(figures.promptTokens);
    row.completionTokens = heldCount(figures.completionTokens);
    row.reasoningTokens = heldCount(figures.reasoningTokens);
    row.requests = heldCount(figures.requests);
    return row;
}

// The day a row counts for, as the summaries read it.
std::string dayOf(const OpenRouterActivityItem& row)
{
    return row.date.substr(0, 10);
}

// One row per day, model and provider: the rows of a model's endpoints add up,
// and none of the summaries tells endpoints apart. The first row of each group
// stands for it, in its place.
Rows mergedByModel(Rows rows, const std::stop_token& stop)
{
    using Key = std::tuple<std::string, std::string, std::string, std::optional<std::string>>;
    std::map<Key, std::size_t> groups;
    // The groups' rows gather at the front, each where its first row goes.
    std::size_t merged = 0;
    for (OpenRouterActivityItem& row : rows) {
        throwIfStopped(stop);
        const auto [group, added] =
            groups.try_emplace(Key{dayOf(row), row.model, row.providerName, row.modelPermaslug}, merged);
        if (!added) {
            add(rows[group->second], row);
        } else if (&rows[merged++] != &row) {
            rows[merged - 1] = std::move(row);
        }
    }
    rows.resize(merged);
    return rows;
}

// The rows of each model and provider (a pair) and of each day, added up.
struct Table {
    // Each pair's names and first endpoint, in the order the rows first name
    // them, so that each model's first pair is its first row's.
    Rows pairs;
    std::vector<Figures> pairFigures;
    // The provider of each pair, as an index of its own.
    std::vector<std::size_t> providerOfPair;
    std::size_t providers = 0;
    // Each day's date, spelled as its first row spells it, oldest first.
    Rows days;
    std::vector<Figures> dayFigures;
    // A day each pair had a row on, and a pair each day had a row of.
    std::vector<std::size_t> dayOfPair;
    std::vector<std::size_t> pairOfDay;
};

Table tableOf(const Rows& merged, const std::stop_token& stop)
{
    using PairKey = std::tuple<std::string, std::string, std::optional<std::string>>;
    Table table;
    std::map<PairKey, std::size_t> pairIndex;
    std::map<std::string, std::size_t> providerIndex;
    std::map<std::string, std::size_t> dayIndex;
    std::vector<Figures> dayFigures;
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    for (const OpenRouterActivityItem& row : merged) {
        throwIfStopped(stop);
        const auto [pair, newPair] =
            pairIndex.try_emplace(PairKey{row.model, row.providerName, row.modelPermaslug}, table.pairs.size());
        if (newPair) {
            OpenRouterActivityItem names;
            names.endpointID = row.endpointID;
            names.model = row.model;
            names.modelPermaslug = row.modelPermaslug;
            names.providerName = row.providerName;
            table.pairs.push_back(std::move(names));
            table.pairFigures.emplace_back();
            table.providerOfPair.push_back(
                providerIndex.try_emplace(row.providerName, providerIndex.size()).first->second);
        }
        table.pairFigures[pair->second].add(row);
        const auto [day, newDay] = dayIndex.try_emplace(dayOf(row), table.days.size());
        if (newDay) {
            OpenRouterActivityItem date;
            date.date = row.date;
            table.days.push_back(std::move(date));
            dayFigures.emplace_back();
        }
        dayFigures[day->second].add(row);
        seen.emplace_back(pair->second, day->second);
    }
    table.providers = providerIndex.size();

    // "yyyy-MM-dd" sorts as the days follow each other.
    std::vector<std::size_t> dayRank(table.days.size());
    Rows days;
    for (const auto& [text, index] : dayIndex) {
        dayRank[index] = days.size();
        days.push_back(std::move(table.days[index]));
        table.dayFigures.push_back(dayFigures[index]);
    }
    table.days = std::move(days);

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

// The pairs the rows are written for: those of the models kept, in their
// places, and in place of the rest one pair per provider, named
// otherModelsName, where its first folded pair was.
struct Layout {
    // The table's pair each stands for (the first one folded into it).
    std::vector<std::size_t> source;
    std::vector<bool> folded;
    std::vector<Figures> figures;
    std::vector<std::size_t> dayOfPair;
    // A pair of the layout each day had a row of.
    std::vector<std::size_t> pairOfDay;
};

// The layout keeping the models whose rank (by spend) is below `kept`.
Layout layoutKeeping(const Table& table, const std::vector<std::size_t>& rankOfPair, std::size_t kept)
{
    Layout layout;
    std::vector<std::size_t> placeOfPair(table.pairs.size());
    std::vector<std::size_t> otherModelsOf(table.providers, none);
    for (std::size_t i = 0; i < table.pairs.size(); ++i) {
        const bool folds = rankOfPair[i] >= kept;
        std::size_t& place = folds ? otherModelsOf[table.providerOfPair[i]] : placeOfPair[i];
        if (!folds || place == none) {
            place = layout.source.size();
            layout.source.push_back(i);
            layout.folded.push_back(folds);
            layout.figures.emplace_back();
            layout.dayOfPair.push_back(table.dayOfPair[i]);
        }
        layout.figures[place].add(table.pairFigures[i]);
        placeOfPair[i] = place;
    }
    for (const std::size_t pair : table.pairOfDay) {
        layout.pairOfDay.push_back(placeOfPair[pair]);
    }
    return layout;
}

template <typename T> std::vector<T> column(const std::vector<Figures>& figures, T Figures::*figure)
{
    std::vector<T> values;
    values.reserve(figures.size());
    for (const Figures& f : figures) {
        values.push_back(f.*figure);
    }
    return values;
}

// Spreads one figure of the pairs over the days by the north-west corner
// rule: walking pairs and days in their order, each step gives the pair and
// day at hand the smaller of what either has left and moves past the one that
// is used up. Every pair and every day gets exactly its figure, in at most
// pairs + days - 1 cells, and no cell goes below zero while no figure does
// (but for the rounding of sums of amounts). `put(pair, day, amount)` takes
// each cell of an amount other than zero, in the order of pairs, then days.
template <typename T, typename Put> void spread(std::vector<T> pairLeft, std::vector<T> dayLeft, Put put)
{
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
            put(i, j, amount);
        }
        if (pairUsedUp) {
            dayLeft[j] -= amount;
            ++i;
        } else if (j == lastDay) {
            return;
        } else {
            pairLeft[i] -= amount;
            ++j;
        }
    }
}

struct Cell {
    std::size_t pair = 0;
    std::size_t day = 0;
    friend auto operator<=>(const Cell&, const Cell&) = default;
};

// The cells the spreading of every figure fills, in order. A pair or day left
// without one (all its figures zero) gets one, on a day or pair it had rows
// with, so that it is still listed.
std::vector<Cell> cellsOf(const Layout& layout, const Table& table)
{
    std::vector<Cell> cells;
    forEachFigure([&](auto figure) {
        // Each figure's cells come in order; merged into those before, all are.
        const auto before = static_cast<std::ptrdiff_t>(cells.size());
        spread(column(layout.figures, figure), column(table.dayFigures, figure),
               [&cells](std::size_t pair, std::size_t day, auto) {
                   cells.push_back({pair, day});
               });
        std::inplace_merge(cells.begin(), cells.begin() + before, cells.end());
    });
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());

    std::vector<bool> pairListed(layout.source.size());
    std::vector<bool> dayListed(table.days.size());
    for (const Cell& cell : cells) {
        pairListed[cell.pair] = true;
        dayListed[cell.day] = true;
    }
    const std::size_t spreadCells = cells.size();
    for (std::size_t i = 0; i < pairListed.size(); ++i) {
        if (!pairListed[i]) {
            cells.push_back({i, layout.dayOfPair[i]});
            dayListed[layout.dayOfPair[i]] = true;
        }
    }
    for (std::size_t j = 0; j < dayListed.size(); ++j) {
        if (!dayListed[j]) {
            cells.push_back({layout.pairOfDay[j], j});
        }
    }
    if (cells.size() > spreadCells) {
        std::sort(cells.begin(), cells.end());
    }
    return cells;
}

// The rows of `cells`: a few per pair, over the days, that add up to every
// pair's and every day's figures.
Rows rowsOf(const Layout& layout, const Table& table, const std::vector<Cell>& cells)
{
    std::vector<Figures> figures(cells.size());
    forEachFigure([&](auto figure) {
        spread(column(layout.figures, figure), column(table.dayFigures, figure),
               [&](std::size_t pair, std::size_t day, auto amount) {
                   const auto cell = std::lower_bound(cells.begin(), cells.end(), Cell{pair, day});
                   figures[static_cast<std::size_t>(cell - cells.begin())].*figure = amount;
               });
    });

    Rows rows;
    rows.reserve(cells.size());
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const std::size_t pair = cells[k].pair;
        OpenRouterActivityItem names = table.pairs[layout.source[pair]];
        if (layout.folded[pair]) {
            names.endpointID = "other";
            names.model = otherModelsName;
            names.modelPermaslug.reset();
        }
        names.date = table.days[cells[k].day].date;
        rows.push_back(rowOf(names, figures[k]));
    }
    return rows;
}

// One row per day, the latest `most` days.
Rows foldedByDay(const Table& table, std::size_t most)
{
    Rows kept;
    for (std::size_t j = table.days.size(); j-- > 0 && kept.size() < most;) {
        OpenRouterActivityItem names = table.days[j];
        // Spelled as the day's own rows are, so that no day reads twice.
        names.endpointID = "other";
        names.model = otherModelsName;
        names.providerName = otherProvidersName;
        kept.push_back(rowOf(names, table.dayFigures[j]));
    }
    return {kept.rbegin(), kept.rend()};
}

}  // namespace

Rows activityWorthKeeping(Rows rows, std::size_t most, std::stop_token stop)
{
    if (rows.size() <= most) {
        return rows;
    }
    rows = mergedByModel(std::move(rows), stop);
    if (rows.size() <= most) {
        return rows;
    }
    const Table table = tableOf(rows, stop);
    rows.clear();
    if (table.days.size() > most) {
        return foldedByDay(table, most);
    }

    // The models by spend, as the pages rank them.
    Rows ranked;
    ranked.reserve(table.pairs.size());
    for (std::size_t i = 0; i < table.pairs.size(); ++i) {
        ranked.push_back(rowOf(table.pairs[i], table.pairFigures[i]));
    }
    std::map<std::string, std::size_t> rankOf;
    for (const ModelUsageSummary& model : ModelUsageSummary::aggregate(ranked)) {
        rankOf.emplace(model.model, rankOf.size());
    }
    std::vector<std::size_t> rankOfPair;
    std::vector<std::size_t> pairsUpToRank(rankOf.size() + 1);
    for (const OpenRouterActivityItem& pair : table.pairs) {
        rankOfPair.push_back(rankOf.at(pair.model));
        ++pairsUpToRank[rankOfPair.back() + 1];
    }
    for (std::size_t rank = 1; rank < pairsUpToRank.size(); ++rank) {
        pairsUpToRank[rank] += pairsUpToRank[rank - 1];
    }

    // Every model kept, and then the models of most spend, as many as fit:
    // each pair needs a row at least, but keeping one model more may need
    // fewer rows, not more (the figures of the pairs and days line up
    // differently), so every count that may fit is tried, largest first.
    for (std::size_t kept = rankOf.size() + 1; kept-- > 0;) {
        throwIfStopped(stop);
        if (pairsUpToRank[kept] > most) {
            continue;
        }
        const Layout layout = layoutKeeping(table, rankOfPair, kept);
        if (layout.source.size() > most) {
            continue;
        }
        const std::vector<Cell> cells = cellsOf(layout, table);
        if (cells.size() <= most) {
            return rowsOf(layout, table, cells);
        }
    }
    return foldedByDay(table, most);
}

}  // namespace tallyglass
