/*
 * Turns a provider's list of turns and the scan's other readings into one usage snapshot, in two
 * stages. turnAggregates walks the turns, a second time when none falls in the 30-day window, and
 * yields day buckets, top models, the all-time sum, the newest time and the insights. assemble
 * adds what depends on the moment of the scan: rate windows, balance, trend, status and message.
 * Both stages count days from the same UTC `today`, so their day indexes agree. The first stage's
 * lookup tables hold views of the turns' texts and end with it, while its result owns its strings.
 */
#include "core/providers/UsageAggregation.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/model/Numbers.hpp"
#include "core/providers/ProviderPricing.hpp"
#include "core/providers/ScannerFiles.hpp"

namespace tallyglass {

namespace {

// Running sums for one UTC day or one model. The four token kinds are kept apart because the rates
// take them separately, and total() adds all four, so a token must be counted under one kind only.
struct Counts {
    std::int64_t input = 0;
    std::int64_t cachedInput = 0;
    std::int64_t output = 0;
    std::int64_t reasoning = 0;
    std::int64_t requests = 0;
    double cost = 0;

    void add(const TurnView& turn, double turnCost)
    {
        input = saturatingAdd(input, turn.inputTokens);
        cachedInput = saturatingAdd(cachedInput, turn.cachedInputTokens);
        output = saturatingAdd(output, turn.outputTokens);
        reasoning = saturatingAdd(reasoning, turn.reasoningTokens);
        // One turn is one request, even when it used no tokens.
        requests = saturatingAdd(requests, 1);
        // The cost is summed turn by turn, because a day can mix models with different rates and
        // could not be priced from its token sums.
        cost += turnCost;
    }
    [[nodiscard]] std::int64_t total() const { return sumTokens(input, cachedInput, output, reasoning); }
};

std::int64_t totalTokens(const TurnView& turn)
{
    return sumTokens(turn.inputTokens, turn.cachedInputTokens, turn.outputTokens, turn.reasoningTokens);
}

// The models named in one aggregation, each priced once: a name is
// lower-cased and matched against the price list on first sight only.
struct ModelTotals {
    std::string_view name;
    ProviderReferenceRates rates;
    Counts counts;  // of the last 30 days
};

// Keys and names are views of the model texts in the turns, so the turn list must outlive the
// table.
class ModelTable {
public:
    explicit ModelTable(LLMProviderKind provider) : m_provider(provider) {}

    // Stable for the table's life.
    ModelTotals& operator[](std::string_view model)
    {
        // Consecutive turns mostly share a model.
        if (m_last != nullptr && m_last->name == model) {
            return *m_last;
        }
        // An unordered_map keeps its elements in place when it grows, so references handed out
        // earlier and m_last stay valid after an insertion.
        const auto [it, inserted] = m_models.try_emplace(model);
        if (inserted) {
            it->second.name = model;
            it->second.rates = ProviderPricingReference::referenceRates(m_provider, model);
        }
        m_last = &it->second;
        return it->second;
    }

    // Models with turns in the last 30 days, by name.
    [[nodiscard]] std::vector<const ModelTotals*> used() const
    {
        std::vector<const ModelTotals*> out;
        for (const auto& [name, model] : m_models) {
            // A model that was only looked up for its rates has no requests and is left out.
            if (model.counts.requests > 0) {
                out.push_back(&model);
            }
        }
        // The map's own order is unspecified. Sorting by name makes the result repeatable and
        // settles later ties, since the ranking of top models uses a stable sort.
        std::sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
        return out;
    }

private:
    LLMProviderKind m_provider;
    std::unordered_map<std::string_view, ModelTotals> m_models;
    ModelTotals* m_last = nullptr;
};

double turnCost(const TurnView& turn, const ModelTotals& model)
{
    return model.rates.costUSD(turn.inputTokens, turn.cachedInputTokens, turn.outputTokens, turn.reasoningTokens);
}

// A share, or none when either side is zero or negative: 20 reasoning tokens out of 100 give 0.2,
// while 0 out of 100 gives none rather than 0.
std::optional<double> ratio(std::int64_t part, std::int64_t whole)
{
    if (part <= 0 || whole <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(part) / static_cast<double>(whole);
}

// What the insights read from the turns: sums, distinct sessions and the
// project and effort tables, all exact.
struct TurnInsights {
    std::int64_t input = 0;
    std::int64_t cached = 0;
    std::int64_t output = 0;
    std::int64_t reasoning = 0;
    // Tokens of all four kinds; the whole against which the subagent share is measured.
    std::int64_t everything = 0;
    std::int64_t subagent = 0;
    double savings = 0;
    std::int64_t thinkingSum = 0;
    // Turns with a thinking time above zero, which is the divisor for the average. Turns without
    // one do not pull it down.
    std::int64_t thinkingCount = 0;
    std::int64_t sessionCount = 0;
    std::vector<ProviderProjectBreakdown> topProjects;
    std::vector<ProviderEffortBreakdown> effortBreakdown;
};

// Gathers the insights one turn at a time, in the order of the turns.
class InsightsBuilder {
public:
    // `turn`'s texts must outlive the builder.
    void add(const TurnView& turn, const ProviderReferenceRates& rates, double cost)
    {
        // A log's turns come in runs of one session and project, and a repeat
        // counts nothing new: only the first turn of a run looks them up.
        const bool sameSession = m_previous && m_previous->sessionID == turn.sessionID;
        // Both comparisons must come before m_previous is overwritten below. On the first turn
        // m_previous is empty, so neither holds and the lookups are made.
        const bool sameProject = m_previous && m_previous->projectName == turn.projectName;
        m_previous = turn;
        const std::int64_t tokens = totalTokens(turn);
        m_totals.input = saturatingAdd(m_totals.input, turn.inputTokens);
        m_totals.cached = saturatingAdd(m_totals.cached, turn.cachedInputTokens);
        m_totals.output = saturatingAdd(m_totals.output, turn.outputTokens);
        m_totals.reasoning = saturatingAdd(m_totals.reasoning, turn.reasoningTokens);
        m_totals.everything = saturatingAdd(m_totals.everything, tokens);
        if (turn.isSubagent) {
            m_totals.subagent = saturatingAdd(m_totals.subagent, tokens);
        }
        if (turn.cachedInputTokens > 0) {
            // A model for which no cache saving is known adds nothing.
            m_totals.savings += rates.cacheSavingsUSD(turn.cachedInputTokens).value_or(0.0);
        }
        if (turn.thinkingMs && *turn.thinkingMs > 0) {
            m_totals.thinkingSum = saturatingAdd(m_totals.thinkingSum, *turn.thinkingMs);
            ++m_totals.thinkingCount;
        }
        if (turn.sessionID && !sameSession) {
            m_sessions.insert(*turn.sessionID);
        }
        if (turn.projectName && !turn.projectName->empty()) {
            if (!sameProject) {
                // The pointer stays good while the run lasts, because a std::map does not move its
                // elements. A later turn with the same non-empty project finds it already set; a
                // turn without a project ends the run, and the next one looks its project up
                // again.
                m_project = &m_projects[*turn.projectName];
            }
            m_project->requests = saturatingAdd(m_project->requests, 1);
            // A session must be entered again when only the project changes. With turns (s1, A),
            // (s1, B), the second repeats the session but is the first of s1 in B, so B needs it
            // too. Skipping on the session alone would leave B with no sessions.
            if (turn.sessionID && !(sameSession && sameProject)) {
                m_project->sessions.insert(*turn.sessionID);
            }
            m_project->tokens = saturatingAdd(m_project->tokens, tokens);
            m_project->cost += cost;
        }
        if (turn.effort && !turn.effort->empty()) {
            const auto [it, inserted] = m_efforts.try_emplace(*turn.effort);
            ProviderEffortBreakdown& effort = it->second;
            if (inserted) {
                // The breakdown outlives the builder, so it takes its own copy of the text when
                // the entry is new.
                effort.effort = std::string(*turn.effort);
            }
            effort.requests = saturatingAdd(effort.requests, 1);
            effort.tokens = saturatingAdd(effort.tokens, tokens);
        }
    }

    // Moves the sums out, so the builder is spent afterwards; hence the call on an rvalue. Session
    // counts can be taken only here, once the sets are complete.
    [[nodiscard]] TurnInsights finish() &&
    {
        TurnInsights t = std::move(m_totals);
        t.sessionCount = static_cast<std::int64_t>(m_sessions.size());
        for (const auto& [name, totals] : m_projects) {
            t.topProjects.push_back(ProviderProjectBreakdown{
                std::string{name}, totals.requests, static_cast<std::int64_t>(totals.sessions.size()), totals.tokens,
                totals.cost > 0 ? std::optional<double>{totals.cost} : std::nullopt});
        }
        // The map hands the projects over by name and the sort is stable, so projects with equal
        // tokens stay in name order. The cut to six comes after the sort, or it would keep the
        // first six names instead of the largest.
        std::stable_sort(t.topProjects.begin(), t.topProjects.end(),
                         [](const auto& a, const auto& b) { return a.totalTokens > b.totalTokens; });
        if (t.topProjects.size() > 6) {
            t.topProjects.resize(6);
        }
        for (const auto& [name, effort] : m_efforts) {
            t.effortBreakdown.push_back(effort);
        }
        // Ties stay in name order here too, but the list is not cut.
        std::stable_sort(t.effortBreakdown.begin(), t.effortBreakdown.end(),
                         [](const auto& a, const auto& b) { return a.tokens > b.tokens; });
        return t;
    }

private:
    struct Project {
        std::int64_t requests = 0;
        std::unordered_set<std::string_view> sessions;
        std::int64_t tokens = 0;
        double cost = 0;
    };

    TurnInsights m_totals;
    std::unordered_set<std::string_view> m_sessions;
    std::map<std::string_view, Project> m_projects;
    std::map<std::string_view, ProviderEffortBreakdown> m_efforts;
    // The last turn added, whatever its project or session.
    std::optional<TurnView> m_previous;
    Project* m_project = nullptr;  // of the current run
};

ProviderInsightMetrics buildInsights(const UsageAggregationInput& in, const TurnInsights& t,
                                     std::int64_t allTimeTokens)
{
    ProviderInsightMetrics m;
    m.planType = in.planType;
    m.spendControlReached = in.spendControlReached;
    // Input and cached input together make the prompt: 300 and 700 give a ratio of 0.7. Unlike
    // ratio(), a prompt with no cached tokens gives 0 here, and only an empty prompt leaves the
    // ratio unset.
    if (const std::int64_t prompt = saturatingAdd(t.input, t.cached); prompt > 0) {
        m.cacheHitRatio = static_cast<double>(t.cached) / static_cast<double>(prompt);
    }
    if (t.savings > 0) {
        m.estimatedCacheSavingsUSD = t.savings;
    }
    m.reasoningTokenShare = ratio(t.reasoning, saturatingAdd(t.output, t.reasoning));
    if (in.peakContextTokens && in.modelContextWindow && *in.modelContextWindow > 0) {
        // Capped at full: a peak of 250 in a window of 200 gives 1.0, not 1.25. The two raw
        // figures are passed on uncapped below.
        m.peakContextUtilization =
            std::min(static_cast<double>(*in.peakContextTokens) / static_cast<double>(*in.modelContextWindow), 1.0);
    }
    m.peakContextTokens = in.peakContextTokens;
    m.modelContextWindow = in.modelContextWindow;
    if (t.sessionCount > 0) {
        m.sessionCount = t.sessionCount;
    }
    m.toolCallCount = in.toolCallCount;
    m.medianTurnLatencyMs = in.medianTurnLatencyMs;
    if (t.thinkingCount > 0) {
        // Whole milliseconds, rounded down: 1000 and 1501 give 2501 / 2 = 1250.
        m.averageThinkingMs = t.thinkingSum / t.thinkingCount;
    }
    m.subagentTokenShare = ratio(t.subagent, t.everything);
    if (allTimeTokens > 0) {
        m.allTimeTokens = allTimeTokens;
    }
    if (!in.turns.empty()) {
        // Counts the whole list, not just the turns of the last 30 days.
        m.allTimeRequests = static_cast<std::int64_t>(in.turns.size());
    }
    m.topProjects = t.topProjects;
    m.effortBreakdown = t.effortBreakdown;
    m.availableModels = in.availableModels;
    return m;
}

// Tells whether the insights are worth attaching. The savings, the raw context figures and the
// all-time request count are not looked at, so on their own they leave the snapshot without
// insights.
bool carriesInsights(const ProviderInsightMetrics& m, const UsageAggregationInput& in)
{
    return m.sessionCount || m.averageThinkingMs || m.cacheHitRatio || m.reasoningTokenShare ||
           m.peakContextUtilization || m.subagentTokenShare || m.allTimeTokens || in.toolCallCount ||
           in.medianTurnLatencyMs || in.planType || in.spendControlReached || !m.topProjects.empty() ||
           !m.effortBreakdown.empty() || !m.availableModels.empty();
}

}  // namespace

// Everything the snapshot takes from the turns, for one UTC day.
struct TurnAggregates {
    // The UTC day that the window ends on; the memo compares it to tell whether the result still
    // applies.
    Instant today{};
    // Oldest first: index 0 is 29 days before `today` and index 29 is `today`.
    std::array<Counts, 30> byDay{};
    std::vector<ProviderModelBreakdown> topModels;
    bool anyRecent = false;
    std::int64_t allTimeTokens = 0;
    // Taken over all turns, also those outside the window or dated after the scan; assemble limits
    // it to the scan's time.
    std::optional<Instant> newest;
    TurnInsights insights;
};

namespace {

TurnAggregates turnAggregates(const TurnList& turns, LLMProviderKind provider, Instant today)
{
    TurnAggregates out;
    out.today = today;
    // Thirty days with today included: for January 30 the window starts on January 1. If the date
    // cannot be computed, it shrinks to today alone.
    const Instant start30 = utc::addingDays(today, -29).value_or(today);

    // Day i of the 30 counts from start30.
    const auto dayIndex = [&](Instant day) { return (day - start30) / std::chrono::days{1}; };
    ModelTable models(provider);
    InsightsBuilder insights;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const TurnView turn = turns.view(i);
        // The all-time sum and the newest time come before the window test, so older turns count
        // in them.
        out.allTimeTokens = saturatingAdd(out.allTimeTokens, totalTokens(turn));
        if (!out.newest || turn.timestamp > *out.newest) {
            out.newest = turn.timestamp;
        }
        const Instant day = utc::startOfDay(turn.timestamp);
        // This test also keeps the array access below in range: a day that passes has an index
        // from 0 to 29.
        if (day < start30 || day > today) {
            continue;
        }
        ModelTotals& model = models[turn.model];
        const double cost = turnCost(turn, model);
        out.byDay[static_cast<std::size_t>(dayIndex(day))].add(turn, cost);
        model.counts.add(turn, cost);
        insights.add(turn, model.rates, cost);
        out.anyRecent = true;
    }
    for (const ModelTotals* model : models.used()) {
        const Counts& c = model->counts;
        // A model that used no tokens is no top model: Claude Code names its
        // API errors and interruptions "<synthetic>" with an empty usage. Its
        // entries still count as requests, as every logged assistant turn does.
        if (c.total() == 0) {
            continue;
        }
        // Priced from the model's summed tokens, since one set of rates applies to all of them.
        out.topModels.push_back(
            ProviderModelBreakdown{std::string{model->name}, c.requests, c.input, c.cachedInput, c.output, c.reasoning,
                                   model->rates.costUSD(c.input, c.cachedInput, c.output, c.reasoning)});
    }
    // Most tokens first, then most requests; what still ties keeps the name order from used().
    std::stable_sort(out.topModels.begin(), out.topModels.end(), [](const auto& a, const auto& b) {
        const auto ta = a.totalTokens();
        const auto tb = b.totalTokens();
        return ta != tb ? ta > tb : a.requests > b.requests;
    });
    if (out.topModels.size() > 8) {
        out.topModels.resize(8);
    }
    // Without recent turns the insights describe every turn there is.
    if (!out.anyRecent) {
        // The builder is still empty here, because only turns inside the window were added above,
        // so no turn is counted twice. The model counts are left alone: the top models and the
        // days stay empty.
        for (std::size_t i = 0; i < turns.size(); ++i) {
            const TurnView turn = turns.view(i);
            const ModelTotals& model = models[turn.model];
            insights.add(turn, model.rates, turnCost(turn, model));
        }
    }
    out.insights = std::move(insights).finish();
    return out;
}

ProviderUsageSnapshot assemble(const UsageAggregationInput& in, const TurnAggregates& totals)
{
    const Instant today = totals.today;
    // Seven days with today included.
    const Instant start7 = utc::addingDays(today, -6).value_or(today);
    const Instant start30 = utc::addingDays(today, -29).value_or(today);
    const auto dayIndex = [&](Instant day) { return (day - start30) / std::chrono::days{1}; };
    const auto& byDay = totals.byDay;

    ProviderUsageSnapshot s;
    s.provider = in.provider;
    s.capturedAt = in.now;
    s.sourceSummary = joinedSources(in.detection.detectedSources, "Local logs");
    s.primaryRateWindow = in.primaryRateWindow;
    s.secondaryRateWindow = in.secondaryRateWindow;
    s.additionalRateWindows = in.additionalRateWindows;
    // A balance that is not a finite number could not be stored; it counts as
    // none.
    if (in.balanceUSD && std::isfinite(*in.balanceUSD)) {
        s.balanceUSD = in.balanceUSD;
    }
    s.isCostEstimated = true;

    double cost7 = 0;
    double cost30 = 0;
    std::int64_t tokens7 = 0;
    for (std::int64_t i = 0; i < 30; ++i) {
        const Instant day = utc::addingDays(start30, i).value_or(start30);
        // Starts at zero with a cost of 0.0, so a day without turns still gets a point and the
        // cost can be dereferenced below.
        ProviderDailyPoint point{utcDayText(day), day, 0, 0, 0, 0, 0, 0.0};
        if (const auto index = dayIndex(day); index >= 0 && index < 30 && day <= today) {
            const Counts& c = byDay[static_cast<std::size_t>(index)];
            point =
                ProviderDailyPoint{point.id, day, c.input, c.cachedInput, c.output, c.reasoning, c.requests, c.cost};
        }
        const std::int64_t total = point.totalTokens();
        s.last30DaysTokens = saturatingAdd(s.last30DaysTokens, total);
        s.last30DaysRequests = saturatingAdd(s.last30DaysRequests, point.requests);
        cost30 += *point.estimatedCostUSD;
        if (day >= start7) {
            tokens7 = saturatingAdd(tokens7, total);
            cost7 += *point.estimatedCostUSD;
        }
        s.trend.push_back(std::move(point));
    }
    // The loop runs oldest first, so the last point is today's.
    s.todayTokens = s.trend.back().totalTokens();
    s.todayRequests = s.trend.back().requests;
    s.todayCostUSD = s.trend.back().estimatedCostUSD;
    s.last7DaysTokens = tokens7;
    s.last7DaysCostUSD = cost7;
    s.last30DaysCostUSD = cost30;

    s.topModels = totals.topModels;

    // A record dated after the scan (a clock ahead, a hand-written time) tells
    // of no activity yet: the last activity is never later than the scan.
    s.lastActivityAt = notAfter(in.turns.empty() ? in.lastActivityAt : totals.newest, in.now);

    // A window whose reset had passed when the logs were read no longer tells
    // how much is used: the card shows it as reset, so it makes no reading
    // active on its own.
    const auto running = [&](const ProviderRateWindow& window) { return !window.hasEnded(in.now); };
    const bool hasRunningWindow =
        (in.primaryRateWindow && running(*in.primaryRateWindow)) ||
        (in.secondaryRateWindow && running(*in.secondaryRateWindow)) ||
        std::any_of(in.additionalRateWindows.begin(), in.additionalRateWindows.end(), running);
    // Tests the balance stored in the snapshot, not the input's, so one that is not finite does
    // not count. A balance of exactly 0 does, since its presence matters and not its amount.
    const bool hasData = totals.anyRecent || hasRunningWindow || s.balanceUSD;
    if (hasData) {
        s.status = ProviderStatus::active;
    } else {
        s.status = in.detection.isDetected ? ProviderStatus::detectedNoUsage : ProviderStatus::notDetected;
        if (s.lastActivityAt) {
            s.statusMessage = "Last local " + std::string{displayName(in.provider)} + " session on " +
                              shortDateText(*s.lastActivityAt) + " \u00B7 0 tokens in the last 30 days.";
        } else {
            s.statusMessage = "No recent usage found in the last 30 UTC days.";
        }
    }

    ProviderInsightMetrics insights = buildInsights(in, totals.insights, totals.allTimeTokens);
    if (carriesInsights(insights, in)) {
        s.insights = std::move(insights);
    }
    return s;
}

}  // namespace

ProviderUsageSnapshot aggregate(const UsageAggregationInput& in)
{
    return assemble(in, turnAggregates(in.turns, in.provider, utc::startOfDay(in.now)));
}

// Reuses the walk over the turns while the UTC day and the provider stay the same. Changed turns
// are not noticed here, so a memo must go with one unchanged list of turns. Rate windows, balance
// and status are worked out anew on each call, since they depend on `now` and the other input.
ProviderUsageSnapshot aggregate(const UsageAggregationInput& in, AggregationMemo& memo)
{
    const Instant today = utc::startOfDay(in.now);
    // The first call after midnight UTC counts again, because the window has moved by a day and
    // each bucket stands for another date.
    if (!memo.m_kept || memo.m_kept->today != today || memo.m_provider != in.provider) {
        memo.m_kept = std::make_shared<const TurnAggregates>(turnAggregates(in.turns, in.provider, today));
        memo.m_provider = in.provider;
    }
    return assemble(in, *memo.m_kept);
}

}  // namespace tallyglass
