#include "ui/support/PageHarness.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <QFile>
#include <QtGlobal>

#include "core/providers/ProviderHistoryAnalytics.hpp"
#include "core/providers/ProviderPricing.hpp"
#include "core/services/DeepSeekClient.hpp"
#include "support/AwaitTask.hpp"
#include "support/TestTime.hpp"

namespace tallyglass::test {

namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;

// A smooth, repeatable wobble in 0.55...1.45 so the days differ like real ones.
double wobble(int day, int seed)
{
    return 1.0 + 0.45 * std::sin(day * 0.9 + seed * 1.7) * std::cos(day * 0.31 + seed);
}

double cents(double amount)
{
    return std::round(amount * 100) / 100;
}

std::string isoDay(Instant day)
{
    return formatDay(day) + "T00:00:00Z";
}

struct ModelMix {
    const char* model;
    const char* provider;
    double dailySpend;
    std::int64_t dailyRequests;
    std::int64_t promptPerRequest;
    std::int64_t completionPerRequest;
    std::int64_t reasoningPerRequest;
    double byokShare;
};

// Seven models, so that the last two make the models' "Other models"; one
// row came back without its provider's name.
constexpr std::array<ModelMix, 7> modelMix{{
    {"anthropic/claude-3.5-sonnet", "Anthropic", 1.92, 64, 5200, 640, 0, 0.0},
    {"openai/gpt-4o", "OpenAI", 1.05, 88, 2400, 420, 0, 0.0},
    {"google/gemini-2.0-flash-001", "Google AI Studio", 0.21, 140, 3100, 380, 0, 0.35},
    {"deepseek/deepseek-r1", "DeepInfra", 0.34, 36, 1800, 900, 1400, 0.0},
    {"meta-llama/llama-3.3-70b-instruct", "Together", 0.09, 52, 1500, 300, 0, 0.0},
    {"qwen/qwen3-coder", "Alibaba", 0.04, 12, 2600, 500, 0, 0.0},
    {"mistralai/mistral-small-3.2-24b-instruct", "", 0.02, 9, 1200, 200, 0, 0.0},
}};

std::vector<OpenRouterActivityItem> activity(Instant today)
{
    std::vector<OpenRouterActivityItem> items;
    // The 30 completed UTC days before today, oldest first.
    for (int back = 30; back >= 1; --back) {
        const Instant day = today - days{back};
        const int index = 30 - back;
        // Weekends are quieter; the last week picks up.
        const auto weekday = std::chrono::weekday{std::chrono::floor<days>(day)}.c_encoding();
        const double weekFactor = (weekday == 0 || weekday == 6) ? 0.45 : 1.0;
        const double trendFactor = index >= 23 ? 1.25 : 1.0;
        for (std::size_t m = 0; m < modelMix.size(); ++m) {
            const ModelMix& mix = modelMix[m];
            const double factor = wobble(index, static_cast<int>(m)) * weekFactor * trendFactor;
            OpenRouterActivityItem item;
            item.date = isoDay(day);
            item.model = mix.model;
            item.modelPermaslug = mix.model;
            item.providerName = mix.provider;
            item.endpointID = std::string(mix.provider) + "-" + std::to_string(m);
            item.requests = static_cast<std::int64_t>(std::lround(static_cast<double>(mix.dailyRequests) * factor));
            item.promptTokens = item.requests * mix.promptPerRequest;
            item.completionTokens = item.requests * mix.completionPerRequest;
            item.reasoningTokens = item.requests * mix.reasoningPerRequest;
            // Whole cents, so that every sum of rows reads the same as the
            // sum of its parts each shown to the cent.
            const double spend = cents(mix.dailySpend * factor);
            item.byokUsageInference = cents(spend * mix.byokShare);
            item.usage = spend - item.byokUsageInference;
            items.push_back(item);
        }
    }
    return items;
}

std::string iso(Instant instant)
{
    return formatInternetDateTime(instant);
}

// What the account spent so far today: the activity holds completed days only,
// yet the keys' windows count today's hours too. A busy day, already past the
// daily pace of the last weeks, so that the month-end forecast counts the month
// as the key list does, today included, and reads the same month to date.
constexpr double todayUsage = 3.87;
constexpr double todayBYOK = 0.12;

// Each key's share of the credit spend of one day, the shares of a day adding
// to 1. Production ran the CI jobs until the CI runner key was made this
// month, and took Staging's work over when that key expired; the research
// notebooks key brings its own provider key, so all BYOK spend is its own.
double keyShare(const std::string& hash, Instant day, Instant stagingExpiry, Instant ciCreated)
{
    const bool stagingRuns = day < utc::startOfDay(stagingExpiry);
    const bool ciRuns = day >= utc::startOfDay(ciCreated);
    if (hash == "a1f09c2e") {
        return 0.42 + (stagingRuns ? 0 : 0.08) + (ciRuns ? 0 : 0.05);
    }
    if (hash == "b7c41d90") {
        return 0.30;
    }
    if (hash == "c03e77ab") {
        return stagingRuns ? 0.08 : 0.0;
    }
    if (hash == "d58a0b16") {
        return ciRuns ? 0.05 : 0.0;
    }
    if (hash == "e92f4c71") {
        return 0.08;
    }
    if (hash == "f1d2e3c4") {
        return 0.07;
    }
    return 0;  // the disabled key and the unnamed one spent nothing lately
}

constexpr std::array<std::string_view, 8> keyHashes{"a1f09c2e", "b7c41d90", "c03e77ab", "d58a0b16",
                                                    "e92f4c71", "f1d2e3c4", "0a9b8c7d", "9e8d7c6b"};

std::int64_t inCents(double amount)
{
    return std::llround(amount * 100);
}

// The key's part of a day's credit spend of `dayCents`: the day split between
// the keys by their shares in whole cents that add up to the day's (the cents
// the shares leave over go to the largest remainders), so that the keys'
// figures, each shown to the cent, add up to the account's.
double keySpend(const std::string& hash, std::int64_t dayCents, Instant day, Instant stagingExpiry, Instant ciCreated)
{
    std::map<std::string_view, std::int64_t> cents;
    std::vector<std::pair<double, std::string_view>> remainders;
    std::int64_t given = 0;
    for (const std::string_view each : keyHashes) {
        const double exact = static_cast<double>(dayCents) * keyShare(std::string{each}, day, stagingExpiry, ciCreated);
        const auto whole = static_cast<std::int64_t>(std::floor(exact));
        cents[each] = whole;
        given += whole;
        remainders.emplace_back(exact - static_cast<double>(whole), each);
    }
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; given < dayCents && i < remainders.size(); ++i, ++given) {
        ++cents[remainders[i].second];
    }
    return static_cast<double>(cents[hash]) / 100;
}

// Fills a key's windows from the activity rows and today's spend, over `history`
// (and `byokHistory`) spent before the rows begin, the way the service counts
// them: the UTC day, the week from Monday and the month of `now`.
void windowsFromActivity(OpenRouterAPIKey& key, const std::vector<OpenRouterActivityItem>& items, Instant now,
                         double history, double byokHistory)
{
    const Instant today = utc::startOfDay(now);
    const auto ymd = std::chrono::year_month_day{std::chrono::floor<days>(today)};
    const Instant monthStart = std::chrono::sys_days{ymd.year() / ymd.month() / 1};
    const auto weekday = std::chrono::weekday{std::chrono::floor<days>(today)}.iso_encoding();
    const Instant weekStart = today - days{weekday - 1};
    const bool byokKey = key.hash == "e92f4c71";
    const Instant stagingExpiry = now - days{3} - hours{5};
    const Instant ciCreated = now - days{12};
    const double spentToday = keySpend(key.hash, inCents(todayUsage), today, stagingExpiry, ciCreated);
    double usage = history + spentToday;
    double weekly = spentToday;
    double monthly = weekly;
    double byok = byokHistory + (byokKey ? todayBYOK : 0);
    double byokWeekly = byokKey ? todayBYOK : 0;
    double byokMonthly = byokWeekly;
    std::map<Instant, std::int64_t> dayCents;
    for (const OpenRouterActivityItem& item : items) {
        dayCents[at(item.date)] += inCents(item.usage);
    }
    for (const OpenRouterActivityItem& item : items) {
        const double spentBYOK = byokKey ? item.byokUsageInference : 0;
        byok += spentBYOK;
        const Instant day = at(item.date);
        byokWeekly += day >= weekStart ? spentBYOK : 0;
        byokMonthly += day >= monthStart ? spentBYOK : 0;
    }
    for (const auto& [day, cents] : dayCents) {
        const double spent = keySpend(key.hash, cents, day, stagingExpiry, ciCreated);
        usage += spent;
        weekly += day >= weekStart ? spent : 0;
        monthly += day >= monthStart ? spent : 0;
    }
    key.usage = usage;
    key.usageDaily = spentToday;
    key.usageWeekly = weekly;
    key.usageMonthly = monthly;
    key.byokUsage = byok;
    key.byokUsageDaily = byokKey ? todayBYOK : 0;
    key.byokUsageWeekly = byokWeekly;
    key.byokUsageMonthly = byokMonthly;
}

std::vector<OpenRouterAPIKey> apiKeys(Instant now, const std::vector<OpenRouterActivityItem>& items)
{
    const Instant stagingExpiry = now - days{3} - hours{5};
    const auto key = [&](std::string hash, std::optional<std::string> name, std::string label, double history,
                         double byokHistory = 0) {
        OpenRouterAPIKey k;
        k.hash = std::move(hash);
        k.name = std::move(name);
        k.label = std::move(label);
        windowsFromActivity(k, items, now, history, byokHistory);
        return k;
    };
    std::vector<OpenRouterAPIKey> keys;

    auto production = key("a1f09c2e", "Production app", "sk-or-v1-a1f…9c2", 268.4);
    production.limit = 150;
    production.limitRemaining = 150 - production.usageMonthly;
    production.limitReset = "monthly";
    keys.push_back(production);

    // Within a couple of percent of a whole-dollar monthly limit.
    auto nearLimit = key("b7c41d90", "Batch summaries", "sk-or-v1-b7c…d90", 104.5);
    nearLimit.limit = std::ceil(nearLimit.usageMonthly * 1.02);
    nearLimit.limitRemaining = *nearLimit.limit - nearLimit.usageMonthly;
    nearLimit.limitReset = "monthly";
    keys.push_back(nearLimit);

    auto expired = key("c03e77ab", "Staging", "sk-or-v1-c03…7ab", 22.0);
    expired.expiresAt = iso(stagingExpiry);
    keys.push_back(expired);

    // Made this month, so everything it spent is this month's.
    auto expiring = key("d58a0b16", "CI runner", "sk-or-v1-d58…b16", 0);
    expiring.expiresAt = iso(now + days{5} + hours{2});
    expiring.limit = 25;
    expiring.limitRemaining = 25 - expiring.usage;
    keys.push_back(expiring);

    auto byok = key("e92f4c71", "Research notebooks", "sk-or-v1-e92…c71", 3.1, 1.8);
    byok.includeBYOKInLimit = false;
    keys.push_back(byok);

    auto later = key("f1d2e3c4", "Mobile beta", "sk-or-v1-f1d…3c4", 9.4);
    later.expiresAt = iso(now + days{46});
    later.limit = 5;
    later.limitRemaining = 5 - later.usageDaily;
    later.limitReset = "daily";
    keys.push_back(later);

    auto disabled = key("0a9b8c7d", "Old laptop", "sk-or-v1-0a9…c7d", 74.3);
    disabled.disabled = true;
    keys.push_back(disabled);

    // A key created without a name shows its label.
    keys.push_back(key("9e8d7c6b", std::nullopt, "sk-or-v1-9e8…c6b", 0));
    return keys;
}

OpenRouterModel model(std::string id, std::string name, std::int64_t context, std::string prompt,
                      std::string completion)
{
    OpenRouterModel m;
    m.id = std::move(id);
    m.canonicalSlug = m.id;
    m.name = std::move(name);
    m.contextLength = context;
    m.pricing.prompt = std::move(prompt);
    m.pricing.completion = std::move(completion);
    m.pricing.request = "0";
    m.pricing.image = "0";
    return m;
}

std::vector<OpenRouterModel> trackedModels(Instant now)
{
    std::vector<OpenRouterModel> models{
        model("anthropic/claude-3.5-sonnet", "Anthropic: Claude 3.5 Sonnet", 200'000, "0.000003", "0.000015"),
        model("openai/gpt-4o", "OpenAI: GPT-4o", 128'000, "0.0000025", "0.00001"),
        model("google/gemini-2.0-flash-001", "Google: Gemini 2.0 Flash", 1'048'576, "0.0000001", "0.0000004"),
        model("deepseek/deepseek-r1", "DeepSeek: R1", 163'840, "0.00000055", "0.00000219"),
    };
    models[0].pricing.inputCacheRead = "0.0000003";
    models[1].expirationDate = formatDay(now + days{40});
    return models;
}

std::vector<ModelCatalogChange> catalogChanges(Instant now)
{
    const auto change = [now](int n, std::string id, std::string name, ModelCatalogChangeKind kind, hours ago) {
        ModelCatalogChange c;
        c.id = *Uuid::fromString("6F1C2A00-0000-4000-8000-00000000000" + std::to_string(n));
        c.modelID = std::move(id);
        c.modelName = std::move(name);
        c.kind = kind;
        c.detectedAt = now - ago;
        return c;
    };
    std::vector<ModelCatalogChange> changes;
    auto cheaper = change(1, "deepseek/deepseek-r1", "DeepSeek: R1", ModelCatalogChangeKind::priceDecreased, hours{3});
    cheaper.previousPromptPrice = 0.75;
    cheaper.currentPromptPrice = 0.55;
    cheaper.previousCompletionPrice = 2.4;
    cheaper.currentCompletionPrice = 2.19;
    changes.push_back(cheaper);
    auto dearer = change(2, "openai/gpt-4o", "OpenAI: GPT-4o", ModelCatalogChangeKind::priceIncreased, hours{30});
    dearer.previousPromptPrice = 2.0;
    dearer.currentPromptPrice = 2.5;
    dearer.previousCompletionPrice = 8.0;
    dearer.currentCompletionPrice = 10.0;
    changes.push_back(dearer);
    auto context = change(3, "google/gemini-2.0-flash-001", "Google: Gemini 2.0 Flash",
                          ModelCatalogChangeKind::contextChanged, hours{52});
    context.previousContextLength = 1'000'000;
    context.currentContextLength = 1'048'576;
    changes.push_back(context);
    auto expiring =
        change(4, "openai/gpt-4o", "OpenAI: GPT-4o", ModelCatalogChangeKind::expirationScheduled, hours{75});
    expiring.expirationDate = utc::startOfDay(now + days{40});
    changes.push_back(expiring);
    changes.push_back(change(5, "mistralai/mistral-medium", "Mistral: Mistral Medium",
                             ModelCatalogChangeKind::unavailable, hours{24 * 6}));
    return changes;
}

// Fills the windowed totals from the trend, as the scanner's aggregation does.
void totalsFromTrend(ProviderUsageSnapshot& s)
{
    s.todayTokens = s.last7DaysTokens = s.last30DaysTokens = 0;
    s.todayRequests = s.last30DaysRequests = 0;
    double today = 0;
    double week = 0;
    double month = 0;
    for (std::size_t i = 0; i < s.trend.size(); ++i) {
        const ProviderDailyPoint& p = s.trend[i];
        const std::size_t fromEnd = s.trend.size() - 1 - i;
        const double cost = p.estimatedCostUSD.value_or(0);
        s.last30DaysTokens += p.totalTokens();
        s.last30DaysRequests += p.requests;
        month += cost;
        if (fromEnd < 7) {
            s.last7DaysTokens += p.totalTokens();
            week += cost;
        }
        if (fromEnd == 0) {
            s.todayTokens = p.totalTokens();
            s.todayRequests = p.requests;
            today = cost;
        }
    }
    s.todayCostUSD = today;
    s.last7DaysCostUSD = week;
    s.last30DaysCostUSD = month;
}

// A local tool's month as its logs hold it: each model's share of a day's
// turns, and how a turn's tokens split into fresh input, cache reads, output
// and reasoning.
struct LocalTool {
    LLMProviderKind provider;
    std::int64_t dailyInput;  // fresh input tokens on an ordinary day
    std::int64_t dailyRequests;
    double cachedPerInput;
    double outputPerInput;
    double reasoningPerInput;
    std::vector<std::pair<std::string, double>> models;  // by share of the day
    int seed;
};

// The tool's last 30 UTC days, today's hours included, each model's turns
// priced at the reference prices the scanner uses; the windows and the model
// table follow from the days as the scanner's aggregation makes them.
void fillFromTurns(ProviderUsageSnapshot& s, const LocalTool& tool, Instant today)
{
    std::map<std::string, ProviderModelBreakdown> byModel;
    const auto scaled = [](std::int64_t count, double factor) {
        return static_cast<std::int64_t>(std::llround(static_cast<double>(count) * factor));
    };
    for (int back = 29; back >= 0; --back) {
        const Instant day = today - days{back};
        const double factor = wobble(29 - back, tool.seed) * (back == 0 ? 0.6 : 1.0);
        ProviderDailyPoint point{formatDay(day), day, 0, 0, 0, 0, 0, 0.0};
        for (const auto& [name, share] : tool.models) {
            const std::int64_t input = scaled(tool.dailyInput, factor * share);
            const std::int64_t cached = scaled(input, tool.cachedPerInput);
            const std::int64_t output = scaled(input, tool.outputPerInput);
            const std::int64_t reasoning = scaled(input, tool.reasoningPerInput);
            const std::int64_t requests = scaled(tool.dailyRequests, factor * share);
            const double cost =
                *ProviderPricingReference::estimateCostUSD(tool.provider, name, input, cached, output, reasoning);
            point.inputTokens += input;
            point.cachedInputTokens += cached;
            point.outputTokens += output;
            point.reasoningTokens += reasoning;
            point.requests += requests;
            *point.estimatedCostUSD += cost;
            ProviderModelBreakdown& model = byModel[name];
            model.model = name;
            model.requests += requests;
            model.inputTokens += input;
            model.cachedInputTokens += cached;
            model.outputTokens += output;
            model.reasoningTokens += reasoning;
            model.estimatedCostUSD = model.estimatedCostUSD.value_or(0) + cost;
        }
        s.trend.push_back(point);
    }
    totalsFromTrend(s);
    s.topModels.clear();
    for (auto& [name, model] : byModel) {
        s.topModels.push_back(std::move(model));
    }
    std::stable_sort(s.topModels.begin(), s.topModels.end(), [](const auto& a, const auto& b) {
        return a.totalTokens() != b.totalTokens() ? a.totalTokens() > b.totalTokens() : a.requests > b.requests;
    });
}

// What the logs' token counts say of caching and reasoning, over the models'
// turns, as the scanner's insights read them.
ProviderInsightMetrics tokenInsights(const ProviderUsageSnapshot& s)
{
    ProviderInsightMetrics m;
    std::int64_t input = 0;
    std::int64_t cached = 0;
    std::int64_t output = 0;
    std::int64_t reasoning = 0;
    double savings = 0;
    for (const ProviderModelBreakdown& model : s.topModels) {
        input += model.inputTokens;
        cached += model.cachedInputTokens;
        output += model.outputTokens;
        reasoning += model.reasoningTokens;
        savings += ProviderPricingReference::estimateCacheSavingsUSD(s.provider, model.model, model.cachedInputTokens)
                       .value_or(0);
    }
    if (input + cached > 0) {
        m.cacheHitRatio = static_cast<double>(cached) / static_cast<double>(input + cached);
    }
    if (savings > 0) {
        m.estimatedCacheSavingsUSD = savings;
    }
    if (reasoning > 0) {
        m.reasoningTokenShare = static_cast<double>(reasoning) / static_cast<double>(output + reasoning);
    }
    return m;
}

struct Part {
    const char* name;
    double share;
    std::int64_t sessions = 0;
};

// The tool's month split into workspaces by share; the last takes what the
// others leave, so the parts add up to the month shown beside them, to the
// cent and the token.
std::vector<ProviderProjectBreakdown> projects(const ProviderUsageSnapshot& s, const std::vector<Part>& parts)
{
    std::vector<ProviderProjectBreakdown> out;
    std::int64_t requests = s.last30DaysRequests;
    std::int64_t tokens = s.last30DaysTokens;
    double cost = cents(*s.last30DaysCostUSD);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const Part& part = parts[i];
        ProviderProjectBreakdown project{part.name, requests, part.sessions, tokens, cost};
        if (!last) {
            project.requests = std::llround(static_cast<double>(s.last30DaysRequests) * part.share);
            project.totalTokens = std::llround(static_cast<double>(s.last30DaysTokens) * part.share);
            project.estimatedCostUSD = cents(*s.last30DaysCostUSD * part.share);
        }
        requests -= project.requests;
        tokens -= project.totalTokens;
        cost -= *project.estimatedCostUSD;
        out.push_back(project);
    }
    return out;
}

std::vector<ProviderEffortBreakdown> efforts(const ProviderUsageSnapshot& s, const std::vector<Part>& parts)
{
    std::vector<ProviderEffortBreakdown> out;
    for (const ProviderProjectBreakdown& part : projects(s, parts)) {
        out.push_back({part.projectName, part.requests, part.totalTokens});
    }
    return out;
}

std::vector<DeepSeekBalanceSample> deepSeekHistory(Instant now)
{
    std::vector<DeepSeekBalanceSample> samples;
    for (int back = 13; back >= 0; --back) {
        const double total = 18.42 + 0.86 * back;
        samples.push_back({now - days{back} - minutes{2}, "USD", total, total - 3.42, 3.42});
    }
    return samples;
}

// What the DeepSeek fake answers: the history's latest reading.
DeepSeekBalanceResponse deepSeekBalance()
{
    return {true, {{"USD", 18.42, 3.42, 15.0}}};
}

const std::vector<std::string> deepSeekModels{"deepseek-chat", "deepseek-reasoner"};

// Gemini's two windows read hourly, as the store records them; the last
// reading is the one the pages show.
std::vector<ProviderQuotaSample> quotaHistory(Instant now)
{
    std::vector<ProviderQuotaSample> samples;
    for (int back = 5; back >= 0; --back) {
        for (const auto& [label, left, burn] :
             {std::tuple{"Gemini 2.5 Pro", 19.0, 4.6}, std::tuple{"Gemini 2.5 Flash", 78.0, 1.2}}) {
            ProviderQuotaSample sample;
            sample.capturedAt = now - hours{back} - minutes{2};
            sample.provider = LLMProviderKind::gemini;
            sample.windowLabel = label;
            sample.remainingPercent = left + burn * back;
            sample.resetsAt = now + hours{9};
            samples.push_back(sample);
        }
    }
    return samples;
}

std::vector<ProviderUsageSnapshot> providerReadings(Instant now)
{
    const Instant today = utc::startOfDay(now);
    const Instant captured = now - minutes{2};

    // The sources are what detection finds for each tool (the scanner joins them).
    auto codex = ProviderUsageSnapshot::empty(LLMProviderKind::codex, captured, ProviderStatus::active,
                                              "Codex CLI · ~/.codex/sessions", std::nullopt, now - minutes{14});
    codex.primaryRateWindow = ProviderRateWindow("5h", 62, 300, now + hours{2} + minutes{10});
    codex.secondaryRateWindow = ProviderRateWindow("Weekly", 35, 10'080, now + days{3} + hours{4});
    fillFromTurns(codex,
                  {LLMProviderKind::codex,
                   1'400'000,
                   140,
                   3.0,
                   0.12,
                   0.05,
                   {{"gpt-5-codex", 0.72}, {"gpt-5", 0.22}, {"o4-mini", 0.06}},
                   1},
                  today);
    ProviderInsightMetrics codexInsights = tokenInsights(codex);
    codexInsights.planType = "Pro";
    codexInsights.peakContextUtilization = 0.68;
    codexInsights.peakContextTokens = 174'000;
    codexInsights.modelContextWindow = 256'000;
    codexInsights.toolCallCount = 3'912;
    codexInsights.medianTurnLatencyMs = 8'400;
    codexInsights.topProjects =
        projects(codex, {{"tallyglass", 0.68, 21}, {"infra-scripts", 0.24, 9}, {"notes-site", 0.08, 4}});
    codexInsights.sessionCount = 21 + 9 + 4;
    codexInsights.effortBreakdown = efforts(codex, {{"high", 0.3}, {"medium", 0.61}, {"low", 0.09}});
    codex.insights = codexInsights;

    auto claude = ProviderUsageSnapshot::empty(LLMProviderKind::claude, captured, ProviderStatus::active,
                                               "Claude CLI · ~/.claude/projects · ~/.claude/rate-limits.json",
                                               std::nullopt, now - minutes{3});
    claude.primaryRateWindow = ProviderRateWindow("5h", 88.5, 300, now + minutes{47});
    claude.secondaryRateWindow = ProviderRateWindow("Weekly", 54, 10'080, now + days{5});
    claude.additionalRateWindows = {ProviderRateWindow("Opus weekly", 71, 10'080, now + days{5})};
    fillFromTurns(claude,
                  {LLMProviderKind::claude,
                   1'100'000,
                   150,
                   6.0,
                   0.16,
                   0.0,
                   {{"claude-sonnet-4-5", 0.78}, {"claude-opus-4-1", 0.08}, {"claude-haiku-4-5", 0.14}},
                   2},
                  today);
    ProviderInsightMetrics claudeInsights = tokenInsights(claude);
    claudeInsights.planType = "Max";
    claudeInsights.subagentTokenShare = 0.18;
    claudeInsights.toolCallCount = 7'450;
    claudeInsights.averageThinkingMs = 5'200;
    claudeInsights.topProjects = projects(claude, {{"tallyglass", 0.79, 30}, {"homelab", 0.21, 12}});
    claudeInsights.sessionCount = 30 + 12;
    claude.insights = claudeInsights;

    auto gemini = ProviderUsageSnapshot::empty(LLMProviderKind::gemini, captured, ProviderStatus::active,
                                               "Antigravity CLI · ~/.gemini/tmp · ~/.gemini/telemetry.json",
                                               std::nullopt, now - hours{5});
    gemini.primaryRateWindow = ProviderRateWindow("Gemini 2.5 Pro", 81, 1'440, now + hours{9});
    gemini.secondaryRateWindow = ProviderRateWindow("Gemini 2.5 Flash", 22, 1'440, now + hours{9});
    fillFromTurns(gemini,
                  {LLMProviderKind::gemini,
                   560'000,
                   130,
                   2.5,
                   0.18,
                   0.04,
                   {{"gemini-2.5-pro", 0.55}, {"gemini-2.5-flash", 0.45}},
                   3},
                  today);
    // Nothing here for the efficiency card, which then stays off Gemini's page.
    ProviderInsightMetrics geminiInsights;
    geminiInsights.availableModels = {"gemini-2.5-pro", "gemini-2.5-flash", "gemini-2.5-flash-lite"};
    // The pace the store adds to the reading from the quota history.
    const auto pace = ProviderHistoryAnalytics::summarizeQuotaPace(quotaHistory(now), gemini.primaryRateWindow->label,
                                                                   *gemini.primaryRateWindow, captured);
    gemini.insights = geminiInsights.withQuotaPace(pace->burnPercentPerHour, pace->projectedExhaustionBeforeReset);

    // As the store makes it from the balance and the balance history.
    const auto deepseek =
        DeepSeekClient::makeSnapshot(deepSeekBalance(), deepSeekModels, deepSeekHistory(now), captured);

    return {codex, claude, gemini, deepseek};
}

// The places a source line names, as detection found them.
std::vector<std::string> sourceParts(const std::string& summary)
{
    static constexpr std::string_view separator = " \u00B7 ";
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at = summary.find(separator); at != std::string::npos; at = summary.find(separator, from)) {
        parts.push_back(summary.substr(from, at - from));
        from = at + separator.size();
    }
    parts.push_back(summary.substr(from));
    return parts;
}

std::vector<UsageSnapshot> accountSnapshots(Instant now, const std::vector<OpenRouterActivityItem>& items)
{
    // What the account has used by now; every key it lists stays within it,
    // the rest went through keys deleted since.
    constexpr double used = 612.35;
    std::map<Instant, double> spentOn;
    for (const OpenRouterActivityItem& item : items) {
        spentOn[at(item.date)] += item.usage;
    }
    const Instant today = utc::startOfDay(now);
    std::vector<UsageSnapshot> snapshots;
    // Newest first, one a day, the account's use falling back by what each
    // day spent. A management key runs no completions, so its own windows
    // stay at 0.
    double spentSince = 0;
    for (int back = 0; back < 14; ++back) {
        UsageSnapshot s;
        s.capturedAt = now - days{back} - minutes{2};
        s.keyLabel = "sk-or-v1-5d2…e41";
        s.totalCredits = 750;
        s.accountTotalUsage = used - spentSince;
        s.creditsMetadata = CreditsMetadata{s.capturedAt, false, std::nullopt};
        snapshots.push_back(s);
        spentSince += back == 0 ? todayUsage : spentOn[today - days{back}];
    }
    return snapshots;
}

}  // namespace

Instant harnessNow()
{
    return at("2026-12-15T14:30:00Z");
}

PersistedMonitorState PageHarness::emptyState()
{
    PersistedMonitorState state;
    state.configuration.hasCompletedOnboardingOverride = true;
    return state;
}

PersistedMonitorState PageHarness::richState(Instant now)
{
    PersistedMonitorState state;
    const Instant fetched = now - minutes{2};
    state.creditsLastUpdatedAt = fetched;
    state.activityLastUpdatedAt = fetched;
    state.apiKeysLastUpdatedAt = fetched;

    AppConfiguration& c = state.configuration;
    c.hasCompletedOnboardingOverride = true;
    c.openRouterEnabledOverride = true;
    c.lastRefreshStatus = "Connected";
    c.enabledProviderRawValuesOverride = {"codex", "claude", "gemini", "deepseek"};
    c.hasStoredDeepSeekKeyOverride = true;
    c.trackedModelIDs = {"anthropic/claude-3.5-sonnet", "openai/gpt-4o", "google/gemini-2.0-flash-001",
                         "deepseek/deepseek-r1"};
    c.modelPricingLastUpdatedAt = now - minutes{20};

    state.budget.dailyBudget = 5;
    state.budget.monthlyBudget = 120;
    // Both below what the readings show, so that neither alert is due.
    c.deepSeekLowBalanceThresholdOverride = 5;
    c.geminiLowQuotaThresholdOverride = 15;

    state.profile.label = "Tallyglass management key";
    state.profile.isManagementKey = true;
    state.profile.hasStoredKey = true;
    state.profile.lastValidatedAt = now - days{9};

    state.activityItems = activity(utc::startOfDay(now));
    state.snapshots = accountSnapshots(now, state.activityItems);
    state.apiKeys = apiKeys(now, state.activityItems);
    state.trackedModels = trackedModels(now);
    state.modelCatalogChanges = catalogChanges(now);
    state.providerSnapshots = providerReadings(now);
    state.deepSeekBalanceHistory = deepSeekHistory(now);
    state.providerQuotaHistory = quotaHistory(now);
    return state;
}

void PageHarness::scriptFakes(const PersistedMonitorState& state)
{
    if (!state.snapshots.empty()) {
        const UsageSnapshot& latest = state.snapshots.front();
        openRouter->key.data.label = latest.keyLabel;
        openRouter->key.data.usage = latest.usageAllTime;
        openRouter->key.data.usageDaily = latest.usageDaily;
        openRouter->key.data.usageWeekly = latest.usageWeekly;
        openRouter->key.data.usageMonthly = latest.usageMonthly;
        openRouter->key.data.byokUsage = latest.byokUsageAllTime;
        openRouter->key.data.byokUsageDaily = latest.byokUsageDaily;
        openRouter->key.data.byokUsageWeekly = latest.byokUsageWeekly;
        openRouter->key.data.byokUsageMonthly = latest.byokUsageMonthly;
        openRouter->key.data.isManagementKey = true;
        openRouter->credits.data = {latest.totalCredits.value_or(0), latest.accountTotalUsage.value_or(0)};
    }
    openRouter->activity = state.activityItems;
    openRouter->keys = state.apiKeys;
    for (const ProviderUsageSnapshot& reading : state.providerSnapshots) {
        if (reading.provider != LLMProviderKind::deepseek) {
            scanner->readings[reading.provider] = reading;
            // What detection found, which the scanner joins into the reading's source line.
            scanner->detection[reading.provider] = {reading.provider, true, sourceParts(reading.sourceSummary), true};
        }
    }
    deepSeek->balance = deepSeekBalance();
    deepSeek->models = deepSeekModels;
}

SampleHome::SampleHome() : m_previousHome(qgetenv("HOME")), m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

SampleHome::~SampleHome()
{
    if (m_hadHome) {
        qputenv("HOME", m_previousHome);
    } else {
        qunsetenv("HOME");
    }
}

QString SampleHome::statePath() const
{
    return m_home.filePath(QStringLiteral(".local/share/Tallyglass/state.json"));
}

PageHarness::PageHarness(Fill fill, std::optional<QString> statePath) : m_fill(fill)
{
    PersistedMonitorState state = fill == Fill::rich ? richState(clock.now()) : emptyState();
    scriptFakes(state);
    if (fill == Fill::rich) {
        keys->items["openrouter"] = "sk-or-v1-harness";
        keys->items["deepseek"] = "sk-harness";
    }
    MonitorStoreServices services;
    services.keychain = keys;
    services.client = openRouter;
    services.deepSeekClient = deepSeek;
    services.providerScanner = scanner;
    services.notifications = notifications;
    services.now = clock.clock();
    // The store's start runs here, with nothing to fetch, so that a window shown
    // later does not start a refresh; the full state goes in afterwards.
    PersistedMonitorState quiet = state;
    quiet.profile.hasStoredKey = false;
    quiet.configuration.hasStoredDeepSeekKeyOverride.reset();
    quiet.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{};
    quiet.configuration.autoDetectProvidersOverride = false;
    m_store = std::make_unique<MonitorStore>(std::move(statePath), std::move(quiet), std::move(services), false);
    await(m_store->start());
    setState(std::move(state));
}

PageHarness::~PageHarness()
{
    if (m_store) {
        m_store->shutdown();
    }
}

void PageHarness::setState(PersistedMonitorState state)
{
    m_store->changeState([&state](PersistedMonitorState& s) { s = std::move(state); });
}

}  // namespace tallyglass::test
