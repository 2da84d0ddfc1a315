#include "core/providers/UsageAggregation.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/model/Numbers.hpp"
#include "core/providers/ProviderPricing.hpp"
#include "core/providers/ScannerFiles.hpp"

namespace tallyglass {

namespace {

struct Counts {
    std::int64_t input = 0;
    std::int64_t cachedInput = 0;
    std::int64_t output = 0;
    std::int64_t reasoning = 0;
    std::int64_t requests = 0;
    double cost = 0;

    void add(const ParsedTurn& turn, double turnCost)
    {
        input = saturatingAdd(input, turn.inputTokens);
        cachedInput = saturatingAdd(cachedInput, turn.cachedInputTokens);
        output = saturatingAdd(output, turn.outputTokens);
        reasoning = saturatingAdd(reasoning, turn.reasoningTokens);
        requests = saturatingAdd(requests, 1);
        cost += turnCost;
    }
    [[nodiscard]] std::int64_t total() const { return sumTokens(input, cachedInput, output, reasoning); }
};

std::int64_t totalTokens(const ParsedTurn& turn)
{
    return sumTokens(turn.inputTokens, turn.cachedInputTokens, turn.outputTokens, turn.reasoningTokens);
}

double turnCost(LLMProviderKind provider, const ParsedTurn& turn)
{
    return ProviderPricingReference::estimateCostUSD(provider, turn.model, turn.inputTokens, turn.cachedInputTokens,
                                                     turn.outputTokens, turn.reasoningTokens)
        .value_or(0.0);
}

std::optional<double> ratio(std::int64_t part, std::int64_t whole)
{
    if (part <= 0 || whole <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(part) / static_cast<double>(whole);
}

ProviderInsightMetrics buildInsights(const UsageAggregationInput& in, const std::vector<const ParsedTurn*>& turns,
                                     std::int64_t allTimeTokens)
{
    ProviderInsightMetrics m;
    std::int64_t input = 0;
    std::int64_t cached = 0;
    std::int64_t output = 0;
    std::int64_t reasoning = 0;
    std::int64_t everything = 0;
    std::int64_t subagent = 0;
    double savings = 0;
    std::int64_t thinkingSum = 0;
    std::int64_t thinkingCount = 0;
    std::set<std::string> sessions;
    struct Project {
        std::int64_t requests = 0;
        std::set<std::string> sessions;
        std::int64_t tokens = 0;
        double cost = 0;
    };
    std::map<std::string, Project> projects;
    std::map<std::string, ProviderEffortBreakdown> efforts;

    for (const ParsedTurn* turn : turns) {
        const std::int64_t tokens = totalTokens(*turn);
        input = saturatingAdd(input, turn->inputTokens);
        cached = saturatingAdd(cached, turn->cachedInputTokens);
        output = saturatingAdd(output, turn->outputTokens);
        reasoning = saturatingAdd(reasoning, turn->reasoningTokens);
        everything = saturatingAdd(everything, tokens);
        if (turn->isSubagent) {
            subagent = saturatingAdd(subagent, tokens);
        }
        if (turn->cachedInputTokens > 0) {
            savings +=
                ProviderPricingReference::estimateCacheSavingsUSD(in.provider, turn->model, turn->cachedInputTokens)
                    .value_or(0.0);
        }
        if (turn->thinkingMs && *turn->thinkingMs > 0) {
            thinkingSum = saturatingAdd(thinkingSum, *turn->thinkingMs);
            ++thinkingCount;
        }
        if (turn->sessionID) {
            sessions.insert(*turn->sessionID);
        }
        if (turn->projectName && !turn->projectName->empty()) {
            Project& project = projects[*turn->projectName];
            project.requests = saturatingAdd(project.requests, 1);
            if (turn->sessionID) {
                project.sessions.insert(*turn->sessionID);
            }
            project.tokens = saturatingAdd(project.tokens, tokens);
            project.cost += turnCost(in.provider, *turn);
        }
        if (turn->effort && !turn->effort->empty()) {
            ProviderEffortBreakdown& effort = efforts[*turn->effort];
            effort.effort = *turn->effort;
            effort.requests = saturatingAdd(effort.requests, 1);
            effort.tokens = saturatingAdd(effort.tokens, tokens);
        }
    }

    m.planType = in.planType;
    m.spendControlReached = in.spendControlReached;
    if (const std::int64_t prompt = saturatingAdd(input, cached); prompt > 0) {
        m.cacheHitRatio = static_cast<double>(cached) / static_cast<double>(prompt);
    }
    if (savings > 0) {
        m.estimatedCacheSavingsUSD = savings;
    }
    m.reasoningTokenShare = ratio(reasoning, saturatingAdd(output, reasoning));
    if (in.peakContextTokens && in.modelContextWindow && *in.modelContextWindow > 0) {
        m.peakContextUtilization =
            std::min(static_cast<double>(*in.peakContextTokens) / static_cast<double>(*in.modelContextWindow), 1.0);
    }
    m.peakContextTokens = in.peakContextTokens;
    m.modelContextWindow = in.modelContextWindow;
    if (!sessions.empty()) {
        m.sessionCount = static_cast<std::int64_t>(sessions.size());
    }
    m.toolCallCount = in.toolCallCount;
    m.medianTurnLatencyMs = in.medianTurnLatencyMs;
    if (thinkingCount > 0) {
        m.averageThinkingMs = thinkingSum / thinkingCount;
    }
    m.subagentTokenShare = ratio(subagent, everything);
    if (allTimeTokens > 0) {
        m.allTimeTokens = allTimeTokens;
    }
    if (!in.turns.empty()) {
        m.allTimeRequests = static_cast<std::int64_t>(in.turns.size());
    }

    for (const auto& [name, project] : projects) {
        m.topProjects.push_back(ProviderProjectBreakdown{
            name, project.requests, static_cast<std::int64_t>(project.sessions.size()), project.tokens,
            project.cost > 0 ? std::optional<double>{project.cost} : std::nullopt});
    }
    std::stable_sort(m.topProjects.begin(), m.topProjects.end(),
                     [](const auto& a, const auto& b) { return a.totalTokens > b.totalTokens; });
    if (m.topProjects.size() > 6) {
        m.topProjects.resize(6);
    }
    for (const auto& [name, effort] : efforts) {
        m.effortBreakdown.push_back(effort);
    }
    std::stable_sort(m.effortBreakdown.begin(), m.effortBreakdown.end(),
                     [](const auto& a, const auto& b) { return a.tokens > b.tokens; });
    m.availableModels = in.availableModels;
    return m;
}

bool carriesInsights(const ProviderInsightMetrics& m, const UsageAggregationInput& in)
{
    return m.sessionCount || m.averageThinkingMs || m.cacheHitRatio || m.reasoningTokenShare ||
           m.peakContextUtilization || m.subagentTokenShare || m.allTimeTokens || in.toolCallCount ||
           in.medianTurnLatencyMs || in.planType || in.spendControlReached || !m.topProjects.empty() ||
           !m.effortBreakdown.empty() || !m.availableModels.empty();
}

}  // namespace

ProviderUsageSnapshot aggregate(const UsageAggregationInput& in)
{
    const Instant today = utc::startOfDay(in.now);
    const Instant start7 = utc::addingDays(today, -6).value_or(today);
    const Instant start30 = utc::addingDays(today, -29).value_or(today);

    std::vector<const ParsedTurn*> recent;
    std::map<Instant, Counts> byDay;
    std::map<std::string, Counts> byModel;
    for (const ParsedTurn& turn : in.turns) {
        const Instant day = utc::startOfDay(turn.timestamp);
        if (day < start30 || day > today) {
            continue;
        }
        recent.push_back(&turn);
        const double cost = turnCost(in.provider, turn);
        byDay[day].add(turn, cost);
        byModel[turn.model].add(turn, cost);
    }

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
        ProviderDailyPoint point{utcDayText(day), day, 0, 0, 0, 0, 0, 0.0};
        if (const auto found = byDay.find(day); found != byDay.end()) {
            const Counts& c = found->second;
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
    s.todayTokens = s.trend.back().totalTokens();
    s.todayRequests = s.trend.back().requests;
    s.todayCostUSD = s.trend.back().estimatedCostUSD;
    s.last7DaysTokens = tokens7;
    s.last7DaysCostUSD = cost7;
    s.last30DaysCostUSD = cost30;

    for (const auto& [model, c] : byModel) {
        s.topModels.push_back(
            ProviderModelBreakdown{model, c.requests, c.input, c.cachedInput, c.output, c.reasoning,
                                   ProviderPricingReference::estimateCostUSD(in.provider, model, c.input, c.cachedInput,
                                                                             c.output, c.reasoning)});
    }
    std::stable_sort(s.topModels.begin(), s.topModels.end(), [](const auto& a, const auto& b) {
        const auto ta = a.totalTokens();
        const auto tb = b.totalTokens();
        return ta != tb ? ta > tb : a.requests > b.requests;
    });
    if (s.topModels.size() > 8) {
        s.topModels.resize(8);
    }

    std::int64_t allTimeTokens = 0;
    std::optional<Instant> newest;
    for (const ParsedTurn& turn : in.turns) {
        allTimeTokens = saturatingAdd(allTimeTokens, totalTokens(turn));
        if (!newest || turn.timestamp > *newest) {
            newest = turn.timestamp;
        }
    }
    s.lastActivityAt = in.turns.empty() ? in.lastActivityAt : newest;

    const bool hasData = !recent.empty() || in.primaryRateWindow || in.secondaryRateWindow ||
                         !in.additionalRateWindows.empty() || s.balanceUSD;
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

    std::vector<const ParsedTurn*> insightTurns = recent;
    if (insightTurns.empty()) {
        for (const ParsedTurn& turn : in.turns) {
            insightTurns.push_back(&turn);
        }
    }
    ProviderInsightMetrics insights = buildInsights(in, insightTurns, allTimeTokens);
    if (carriesInsights(insights, in)) {
        s.insights = std::move(insights);
    }
    return s;
}

}  // namespace tallyglass
