#include "core/model/ActivityRowsKept.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <iterator>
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

    // Of a row or of other figures, which hold the same fields.
    template <typename Added> void add(const Added& other)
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

// Whether `row` can add up into `into` with each amount of the sum still
// within largestAmount: a state file holds no row beyond it.
bool addsUpWithinBounds(const OpenRouterActivityItem& into, const OpenRouterActivityItem& row)
{
    return isAmountWithinBounds(into.usage + row.usage) &&
           isAmountWithinBounds(into.byokUsageInference + row.byokUsageInference);
}

// How many rows an amount takes when none may hold more than largestAmount.
std::size_t rowsFor(double amount)
{
    if (isAmountWithinBounds(amount)) {
        return 1;
    }
    const double rows = std::ceil(std::fabs(amount) / largestAmount);
    // More than any list keeps, or not a number at all.
    constexpr double beyondAnyList = 1e15;
    return rows < beyondAnyList ? static_cast<std::size_t>(rows) : std::numeric_limits<std::size_t>::max();
}

std::size_t rowsFor(const OpenRouterActivityItem& row)
{
    return std::max(rowsFor(row.usage), rowsFor(row.byokUsageInference));
}

// The share of `left` the next row takes, and what that leaves.
double takeWithinBounds(double& left)
{
    const double taken = std::clamp(left, -largestAmount, largestAmount);
    left -= taken;
    return taken;
}

// `row` as rows of the same names that add up to it, each amount within
// largestAmount, at most `most` of them: a sum of the fold can outgrow what
// one row may hold, and the next start would leave such a row out. The counts
// go with the first of them. Only when even `most` rows cannot hold it is
// each amount held to what they can.
void appendWithinBounds(Rows& into, const OpenRouterActivityItem& row, std::size_t most)
{
    const std::size_t count = std::min(rowsFor(row), most);
    if (count <= 1) {
        into.push_back(row);
        return;
    }
    double usageLeft = row.usage;
    double byokLeft = row.byokUsageInference;
    for (std::size_t k = 0; k < count; ++k) {
        OpenRouterActivityItem piece = row;
        if (k > 0) {
            piece.promptTokens = piece.completionTokens = piece.reasoningTokens = piece.requests = 0;
        }
        piece.usage = takeWithinBounds(usageLeft);
        piece.byokUsageInference = takeWithinBounds(byokLeft);
        into.push_back(std::move(piece));
    }
}

// The day a row counts for, as the summaries read it.
std::string dayOf(const OpenRouterActivityItem& row)
{
    return row.date.substr(0, 10);
}

// One row per day, model and provider: the rows of a model's endpoints add up,
// and none of the summaries tells endpoints apart. The first row of each group
// stands for it, in its place, as far as its amounts stay within largestAmount;
// a row that would take one beyond it stands for the rest of the group.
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
        if (!added && addsUpWithinBounds(rows[group->second], row)) {
            add(rows[group->second], row);
            continue;
        }
        // A row the group's could not take in starts the group's next row.
        group->second = merged;
        if (&rows[merged++] != &row) {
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

// Spreads one figure of the pairs over the days by the north-west corner
// rule: walking pairs and days in their order, each step gives the pair and
// day at hand the smaller of what either has left and moves past the one that
// is used up. Every pair and every day gets exactly its figure, in at most
// pairs + days - 1 cells, and no cell goes below zero while no figure does
// (but for the rounding of sums of amounts). `put(pair, day, amount)` takes
// each cell of an amount other than zero, in the order of pairs, then days.
// What is left is kept in `pairLeft` and `dayLeft`, which start as the
// pairs' and days' figures; only `figure` of them changes.
template <typename T, typename Put>
void spread(std::vector<Figures>& pairLeft, std::vector<Figures>& dayLeft, T Figures::*figure, Put put)
{
    const std::size_t lastPair = pairLeft.size() - 1;
    const std::size_t lastDay = dayLeft.size() - 1;
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        T& pair = pairLeft[i].*figure;
        T& day = dayLeft[j].*figure;
        // The last pair takes what each day has left, the last day what
        // each pair has.
        const bool pairUsedUp = i != lastPair && (j == lastDay || pair <= day);
        const T amount = pairUsedUp ? pair : day;
        if (amount != T{}) {
            put(i, j, amount);
        }
        if (pairUsedUp) {
            day -= amount;
            ++i;
        } else if (j == lastDay) {
            return;
        } else {
            pair -= amount;
            ++j;
        }
    }
}

struct Cell {
    std::size_t pair = 0;
    std::size_t day = 0;
    friend auto operator<=>(const Cell&, const Cell&) = default;
};

// The pairs the rows are written for, for a count of models kept: those of
// the models kept, in their places, and in place of the rest one pair per
// provider, named otherModelsName, where its first folded pair was. A search
// may try hundreds of counts; the buffers stay from one to the next.
class Layout {
public:
    // `rankOfPair` holds the rank by spend of each pair's model.
    Layout(const Table& table, std::vector<std::size_t> rankOfPair)
        : m_table(table), m_rankOfPair(std::move(rankOfPair))
    {
    }

    // Keeps the models whose rank is below `kept`; returns how many pairs
    // that leaves.
    std::size_t keep(std::size_t kept)
    {
        m_source.clear();
        m_folded.clear();
        m_figures.clear();
        m_dayOfPair.clear();
        m_pairOfDay.clear();
        m_placeOfPair.resize(m_table.pairs.size());
        m_otherModelsOf.assign(m_table.providers, none);
        for (std::size_t i = 0; i < m_table.pairs.size(); ++i) {
            const bool folds = m_rankOfPair[i] >= kept;
            std::size_t& place = folds ? m_otherModelsOf[m_table.providerOfPair[i]] : m_placeOfPair[i];
            if (!folds || place == none) {
                place = m_source.size();
                m_source.push_back(i);
                m_folded.push_back(folds);
                m_figures.emplace_back();
                m_dayOfPair.push_back(m_table.dayOfPair[i]);
            }
            m_figures[place].add(m_table.pairFigures[i]);
            m_placeOfPair[i] = place;
        }
        for (const std::size_t pair : m_table.pairOfDay) {
            m_pairOfDay.push_back(m_placeOfPair[pair]);
        }
        return m_source.size();
    }

    // The cells the spreading of every figure fills, in order. A pair or day
    // left without one (all its figures zero) gets one, on a day or pair it
    // had rows with, so that it is still listed.
    const std::vector<Cell>& cells()
    {
        m_cells.clear();
        m_pairLeft.assign(m_figures.begin(), m_figures.end());
        m_dayLeft.assign(m_table.dayFigures.begin(), m_table.dayFigures.end());
        forEachFigure([this](auto figure) {
            // Each figure's cells come in order; merged with those before,
            // all are.
            m_figureCells.clear();
            spread(m_pairLeft, m_dayLeft, figure,
                   [this](std::size_t pair, std::size_t day, auto) { m_figureCells.push_back({pair, day}); });
            m_merged.clear();
            std::set_union(m_cells.begin(), m_cells.end(), m_figureCells.begin(), m_figureCells.end(),
                           std::back_inserter(m_merged));
            m_cells.swap(m_merged);
        });

        m_pairListed.assign(m_source.size(), false);
        m_dayListed.assign(m_table.days.size(), false);
        for (const Cell& cell : m_cells) {
            m_pairListed[cell.pair] = true;
            m_dayListed[cell.day] = true;
        }
        const std::size_t spreadCells = m_cells.size();
        for (std::size_t i = 0; i < m_pairListed.size(); ++i) {
            if (!m_pairListed[i]) {
                m_cells.push_back({i, m_dayOfPair[i]});
                m_dayListed[m_dayOfPair[i]] = true;
            }
        }
        for (std::size_t j = 0; j < m_dayListed.size(); ++j) {
            if (!m_dayListed[j]) {
                m_cells.push_back({m_pairOfDay[j], j});
            }
        }
        if (m_cells.size() > spreadCells) {
            std::sort(m_cells.begin(), m_cells.end());
        }
        return m_cells;
    }

    // The rows of those cells: a few per pair, over the days, that add up to
    // every pair's and every day's figures; a cell beyond largestAmount takes
    // as many rows as it needs (appendWithinBounds), more than `most` in all
    // for amounts no account spends.
    Rows rows(std::size_t most)
    {
        std::vector<Figures> figures(m_cells.size());
        m_pairLeft.assign(m_figures.begin(), m_figures.end());
        m_dayLeft.assign(m_table.dayFigures.begin(), m_table.dayFigures.end());
        forEachFigure([&](auto figure) {
            spread(m_pairLeft, m_dayLeft, figure, [&](std::size_t pair, std::size_t day, auto amount) {
                const auto cell = std::lower_bound(m_cells.begin(), m_cells.end(), Cell{pair, day});
                figures[static_cast<std::size_t>(cell - m_cells.begin())].*figure = amount;
            });
        });

        Rows rows;
        rows.reserve(m_cells.size());
        for (std::size_t k = 0; k < m_cells.size(); ++k) {
            const std::size_t pair = m_cells[k].pair;
            OpenRouterActivityItem names = m_table.pairs[m_source[pair]];
            if (m_folded[pair]) {
                names.endpointID = "other";
                names.model = otherModelsName;
                names.modelPermaslug.reset();
            }
            names.date = m_table.days[m_cells[k].day].date;
            appendWithinBounds(rows, rowOf(names, figures[k]), most);
        }
        return rows;
    }

private:
    const Table& m_table;
    std::vector<std::size_t> m_rankOfPair;
    // Of each pair of the layout: the table's pair it stands for (the first
    // one folded into it), whether it stands for folded models, its figures
    // and a day it had rows on.
    std::vector<std::size_t> m_source;
    std::vector<bool> m_folded;
    std::vector<Figures> m_figures;
    std::vector<std::size_t> m_dayOfPair;
    // A pair of the layout each day had a row of.
    std::vector<std::size_t> m_pairOfDay;
    // Buffers.
    std::vector<std::size_t> m_placeOfPair;
    std::vector<std::size_t> m_otherModelsOf;
    std::vector<Figures> m_pairLeft;
    std::vector<Figures> m_dayLeft;
    std::vector<Cell> m_cells;
    std::vector<Cell> m_figureCells;
    std::vector<Cell> m_merged;
    std::vector<bool> m_pairListed;
    std::vector<bool> m_dayListed;
};

// One row per day (more for a day beyond largestAmount), the latest days
// that fit in `most` rows.
Rows foldedByDay(const Table& table, std::size_t most)
{
    std::vector<Rows> days;
    std::size_t kept = 0;
    for (std::size_t j = table.days.size(); j-- > 0 && kept < most;) {
        OpenRouterActivityItem names = table.days[j];
        // Spelled as the day's own rows are, so that no day reads twice.
        names.endpointID = "other";
        names.model = otherModelsName;
        names.providerName = otherProvidersName;
        Rows day;
        appendWithinBounds(day, rowOf(names, table.dayFigures[j]), most);
        if (kept + day.size() > most) {
            break;
        }
        kept += day.size();
        days.push_back(std::move(day));
    }
    Rows rows;
    rows.reserve(kept);
    for (auto day = days.rbegin(); day != days.rend(); ++day) {
        std::move(day->begin(), day->end(), std::back_inserter(rows));
    }
    return rows;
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
    Layout layout{table, std::move(rankOfPair)};
    for (std::size_t kept = rankOf.size() + 1; kept-- > 0;) {
        throwIfStopped(stop);
        if (pairsUpToRank[kept] > most || layout.keep(kept) > most) {
            continue;
        }
        if (layout.cells().size() <= most) {
            Rows laidOut = layout.rows(most);
            if (laidOut.size() <= most) {
                return laidOut;
            }
        }
    }
    return foldedByDay(table, most);
}

}  // namespace tallyglass
