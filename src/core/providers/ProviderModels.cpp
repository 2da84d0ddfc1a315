/*
 * Turns providers, their statuses and usage records into text and JSON and back, and holds the
 * small calculations on rate windows and token counts. Each enum is written through its rawValue
 * and read by a search that compares against that same rawValue, so the two directions share one
 * spelling. Rate windows are clamped when constructed from raw figures but not when decoded, so
 * methods working on them cannot rely on the range. The to_json and from_json pairs are linked
 * only by their key strings: a key changed on one side has to change on the other, or stored data
 * no longer reads back.
 */
#include "core/providers/ProviderModels.hpp"

#include <chrono>
#include <cmath>

#include "core/model/Json.hpp"
#include "core/model/Numbers.hpp"

namespace tallyglass {

namespace {

// Limited to 100 from above, then to 0 from below; NaN fails both tests and
// ends at 100.
double clampPercent(double p)
{
    const double q = p < 100.0 ? p : 100.0;
    return 0.0 <= q ? q : 0.0;
}

}  // namespace

// The stored spelling, used in both directions by EnumRaw. Changing a string here makes values
// already written under the old one unreadable.
std::string_view rawValue(LLMProviderKind kind)
{
    switch (kind) {
    case LLMProviderKind::codex:
        return "codex";
    case LLMProviderKind::claude:
        return "claude";
    case LLMProviderKind::gemini:
        return "gemini";
    case LLMProviderKind::deepseek:
        return "deepseek";
    }
    // Reached only by a value cast from outside the enumerators. Having no default label lets a
    // compiler warn when a new provider lacks a case.
    return {};
}

// Exact and case-sensitive: "codex" is found, "Codex" gives nullopt. The search covers
// allProviderKinds, so a provider missing from that array could be written but never read back.
std::optional<LLMProviderKind> providerKindFromRaw(std::string_view raw)
{
    for (const LLMProviderKind kind : allProviderKinds) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

// Text for people, which no lookup here parses, so it can be reworded without touching stored
// data. The view points at a string literal and stays valid for the whole run.
std::string_view displayName(LLMProviderKind kind)
{
    switch (kind) {
    case LLMProviderKind::codex:
        return "GPT/Codex";
    case LLMProviderKind::claude:
        return "Claude";
    case LLMProviderKind::gemini:
        return "Gemini / Antigravity";
    case LLMProviderKind::deepseek:
        return "DeepSeek";
    }
    return {};
}

std::string_view subtitle(LLMProviderKind kind)
{
    switch (kind) {
    case LLMProviderKind::codex:
        return "OpenAI GPT & Codex CLI / Desktop";
    case LLMProviderKind::claude:
        return "Claude Code CLI & Desktop";
    case LLMProviderKind::gemini:
        return "Antigravity & Gemini CLI / Desktop";
    case LLMProviderKind::deepseek:
        return "DeepSeek Platform API";
    }
    return {};
}

std::string_view symbolName(LLMProviderKind kind)
{
    switch (kind) {
    case LLMProviderKind::codex:
        return "terminal.fill";
    case LLMProviderKind::claude:
        return "sparkles";
    case LLMProviderKind::gemini:
        return "diamond.fill";
    case LLMProviderKind::deepseek:
        return "waveform.path.ecg";
    }
    return {};
}

// Knows nothing of stored keys, so its DeepSeek text assumes that none is there. A caller that can
// tell should use the two-argument overload.
std::string_view dataSourceHint(LLMProviderKind kind)
{
    switch (kind) {
    case LLMProviderKind::codex:
        return "Reads local ~/.codex/sessions JSONL rate-limit & token logs.";
    case LLMProviderKind::claude:
        return "Reads local ~/.claude/projects JSONL token logs and optional rate-limits.";
    case LLMProviderKind::gemini:
        return "Reads live Antigravity quotas (agy usage --json) and local ~/.gemini chat & telemetry logs.";
    case LLMProviderKind::deepseek:
        return "Connect a DeepSeek API key in Settings \u2192 Providers to monitor live prepaid & granted balance.";
    }
    return {};
}

// Only DeepSeek with a stored key departs from the plain hint; for the other providers the flag
// has no effect.
std::string_view dataSourceHint(LLMProviderKind kind, bool hasStoredDeepSeekKey)
{
    if (kind == LLMProviderKind::deepseek && hasStoredDeepSeekKey) {
        return "Reads live prepaid & granted balance from the DeepSeek API.";
    }
    return dataSourceHint(kind);
}

ModelBrand brand(LLMProviderKind kind)
{
    switch (kind) {
    case LLMProviderKind::codex:
        return ModelBrand::openai;
    case LLMProviderKind::claude:
        return ModelBrand::claude;
    case LLMProviderKind::gemini:
        return ModelBrand::gemini;
    case LLMProviderKind::deepseek:
        return ModelBrand::deepseek;
    }
    // ModelBrand is returned by value with no way to say "none", so a kind outside the enumerators
    // falls back to this brand.
    return ModelBrand::openai;
}

std::string_view rawValue(ProviderStatus status)
{
    switch (status) {
    case ProviderStatus::active:
        return "active";
    case ProviderStatus::detectedNoUsage:
        return "detectedNoUsage";
    case ProviderStatus::apiKeyRequired:
        return "apiKeyRequired";
    case ProviderStatus::error:
        return "error";
    case ProviderStatus::notDetected:
        return "notDetected";
    }
    return {};
}

// Inverse of rawValue for statuses, with the same exact comparison; unknown text gives nullopt and
// is not mapped to the error status.
std::optional<ProviderStatus> providerStatusFromRaw(std::string_view raw)
{
    // The statuses are listed by hand, as there is no array like allProviderKinds. A new status
    // has to be added here too, or its written form will not be recognised.
    for (const ProviderStatus status :
         {ProviderStatus::active, ProviderStatus::detectedNoUsage, ProviderStatus::apiKeyRequired,
          ProviderStatus::error, ProviderStatus::notDetected}) {
        if (rawValue(status) == raw) {
            return status;
        }
    }
    return std::nullopt;
}

// A reported 130 is held as 100 and -5 as 0. The window length is kept as given, with no check.
// The fields stay public, so a later assignment to usedPercent bypasses the clamp.
ProviderRateWindow::ProviderRateWindow(std::string label_, double usedPercent_, std::int64_t windowMinutes_,
                                       std::optional<Instant> resetsAt_)
    : label(std::move(label_)), usedPercent(clampPercent(usedPercent_)), windowMinutes(windowMinutes_),
      resetsAt(resetsAt_)
{
}

// A label "Weekly" with 10080 minutes gives "Weekly-10080". The reset time is left out, so the id
// survives a reset, but two windows with equal label and length share it.
std::string ProviderRateWindow::id() const
{
    return label + "-" + std::to_string(windowMinutes);
}

// Clamps again because a decoded or directly assigned share may lie outside the range: 120 used
// gives -20, returned as 0, and -10 used gives 110, returned as 100.
double ProviderRateWindow::remainingPercent() const
{
    return clampPercent(100.0 - usedPercent);
}

// With a reset at 12:00:00, a `now` of 11:59:59 compares 12:00:00 with 12:00:00 and the window
// still runs; any later `now` ends it. The presence test must come first, since an empty optional
// may not be dereferenced.
bool ProviderRateWindow::hasEnded(Instant now) const
{
    return resetsAt && *resetsAt < now + std::chrono::seconds{1};
}

// Cached input is added on top of inputTokens, so whoever fills the point must keep cached tokens
// out of inputTokens or they count twice.
std::int64_t ProviderDailyPoint::totalTokens() const
{
    return sumTokens(inputTokens, cachedInputTokens, outputTokens, reasoningTokens);
}

std::int64_t ProviderModelBreakdown::totalTokens() const
{
    return sumTokens(inputTokens, cachedInputTokens, outputTokens, reasoningTokens);
}

void to_json(Json& j, const ProviderDetectionResult& v)
{
    // Replaces whatever the caller's value held, so no old keys survive beside the new ones.
    j = Json::object();
    json::put(j, "provider", v.provider);
    json::put(j, "isDetected", v.isDetected);
    json::put(j, "detectedSources", v.detectedSources);
    json::put(j, "hasLocalUsageLogs", v.hasLocalUsageLogs);
}

void from_json(const Json& j, ProviderDetectionResult& v)
{
    v.provider = json::required<LLMProviderKind>(j, "provider");
    v.isDetected = json::required<bool>(j, "isDetected");
    v.detectedSources = json::required<std::vector<std::string>>(j, "detectedSources");
    v.hasLocalUsageLogs = json::required<bool>(j, "hasLocalUsageLogs");
}

// Stores only the fields; id and remainingPercent are derived from them and follow again after
// decoding.
void to_json(Json& j, const ProviderRateWindow& v)
{
    j = Json::object();
    json::put(j, "label", v.label);
    json::put(j, "usedPercent", v.usedPercent);
    json::put(j, "windowMinutes", v.windowMinutes);
    json::put(j, "resetsAt", v.resetsAt);
}

// Decoding keeps what was stored; only the constructor clamps. A window is
// whole or none, however leniently the reading around it is read: a share
// held at zero would read as a quota untouched.
void from_json(const Json& j, ProviderRateWindow& v)
{
    // Has to be a named local declared ahead of the reads: a temporary would be gone by the end of
    // its own statement, before the first field is read.
    const json::StrictReading wholeOrNone;
    v.label = json::required<std::string>(j, "label");
    v.usedPercent = json::required<double>(j, "usedPercent");
    v.windowMinutes = json::required<std::int64_t>(j, "windowMinutes");
    // The one field that may be absent; hasEnded then reports false whatever the time.
    v.resetsAt = json::optional<Instant>(j, "resetsAt");
}

// The token total is not written. It is recomputed from the four counts, so a stored total can
// never disagree with them.
void to_json(Json& j, const ProviderDailyPoint& v)
{
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "date", v.date);
    json::put(j, "inputTokens", v.inputTokens);
    json::put(j, "cachedInputTokens", v.cachedInputTokens);
    json::put(j, "outputTokens", v.outputTokens);
    json::put(j, "reasoningTokens", v.reasoningTokens);
    json::put(j, "requests", v.requests);
    json::put(j, "estimatedCostUSD", v.estimatedCostUSD);
}

void from_json(const Json& j, ProviderDailyPoint& v)
{
    v.id = json::required<std::string>(j, "id");
    v.date = json::required<Instant>(j, "date");
    v.inputTokens = json::required<std::int64_t>(j, "inputTokens");
    v.cachedInputTokens = json::required<std::int64_t>(j, "cachedInputTokens");
    v.outputTokens = json::required<std::int64_t>(j, "outputTokens");
    v.reasoningTokens = json::required<std::int64_t>(j, "reasoningTokens");
    v.requests = json::required<std::int64_t>(j, "requests");
    // Absence is kept apart from 0: an unknown cost is not a day that cost nothing.
    v.estimatedCostUSD = json::optional<double>(j, "estimatedCostUSD");
}

void to_json(Json& j, const ProviderModelBreakdown& v)
{
    j = Json::object();
    json::put(j, "model", v.model);
    json::put(j, "requests", v.requests);
    json::put(j, "inputTokens", v.inputTokens);
    json::put(j, "cachedInputTokens", v.cachedInputTokens);
    json::put(j, "outputTokens", v.outputTokens);
    json::put(j, "reasoningTokens", v.reasoningTokens);
    json::put(j, "estimatedCostUSD", v.estimatedCostUSD);
}

void from_json(const Json& j, ProviderModelBreakdown& v)
{
    v.model = json::required<std::string>(j, "model");
    v.requests = json::required<std::int64_t>(j, "requests");
    v.inputTokens = json::required<std::int64_t>(j, "inputTokens");
    v.cachedInputTokens = json::required<std::int64_t>(j, "cachedInputTokens");
    v.outputTokens = json::required<std::int64_t>(j, "outputTokens");
    v.reasoningTokens = json::required<std::int64_t>(j, "reasoningTokens");
    v.estimatedCostUSD = json::optional<double>(j, "estimatedCostUSD");
}

void to_json(Json& j, const ProviderProjectBreakdown& v)
{
    j = Json::object();
    json::put(j, "projectName", v.projectName);
    json::put(j, "requests", v.requests);
    json::put(j, "sessions", v.sessions);
    // Written as a field of its own, since this type holds no separate input and output counts to
    // rebuild it from.
    json::put(j, "totalTokens", v.totalTokens);
    json::put(j, "estimatedCostUSD", v.estimatedCostUSD);
}

void from_json(const Json& j, ProviderProjectBreakdown& v)
{
    v.projectName = json::required<std::string>(j, "projectName");
    v.requests = json::required<std::int64_t>(j, "requests");
    v.sessions = json::required<std::int64_t>(j, "sessions");
    v.totalTokens = json::required<std::int64_t>(j, "totalTokens");
    v.estimatedCostUSD = json::optional<double>(j, "estimatedCostUSD");
}

void to_json(Json& j, const ProviderEffortBreakdown& v)
{
    j = Json::object();
    json::put(j, "effort", v.effort);
    json::put(j, "requests", v.requests);
    json::put(j, "tokens", v.tokens);
}

void from_json(const Json& j, ProviderEffortBreakdown& v)
{
    // Kept as free text and not matched against a list, so an effort level this code has never
    // seen still decodes.
    v.effort = json::required<std::string>(j, "effort");
    v.requests = json::required<std::int64_t>(j, "requests");
    v.tokens = json::required<std::int64_t>(j, "tokens");
}

}  // namespace tallyglass
