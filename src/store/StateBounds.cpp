#include "store/StateBounds.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/model/ActivityRowsKept.hpp"
#include "core/model/ActivitySummaries.hpp"
#include "core/model/Numbers.hpp"
#include "core/model/TextNormalization.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "core/services/OpenRouterClient.hpp"

namespace tallyglass::stateBounds {

static_assert(accountKeys == static_cast<std::int64_t>(OpenRouterKeyListBounds{}.keys));
static_assert(activityModels >= static_cast<std::int64_t>(CurlHttpTransport::maxBodyBytes / 64));

namespace {

void bound(std::string& text, std::size_t maxBytes)
{
    if (!isTextWithin(text, maxBytes)) {
        text = textWithin(text, maxBytes);
    }
}

void bound(std::optional<std::string>& text, std::size_t maxBytes)
{
    if (text) {
        bound(*text, maxBytes);
    }
}

template <typename T> void keepFirst(std::vector<T>& list, std::size_t most)
{
    if (list.size() > most) {
        list.resize(most);
    }
}

template <typename T> void keepLast(std::vector<T>& list, std::size_t most)
{
    if (list.size() > most) {
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(most));
    }
}

void boundTexts(std::vector<std::string>& list, std::size_t most, std::size_t maxBytes)
{
    keepFirst(list, most);
    for (std::string& text : list) {
        bound(text, maxBytes);
    }
}

void boundTexts(std::optional<std::vector<std::string>>& list, std::size_t most, std::size_t maxBytes)
{
    if (list) {
        boundTexts(*list, most, maxBytes);
    }
}

void boundSnapshot(UsageSnapshot& s)
{
    bound(s.keyLabel, nameBytes);
    bound(s.keyLimitReset, shortTextBytes);
    bound(s.keyExpiresAt, shortTextBytes);
    if (s.creditsMetadata) {
        bound(s.creditsMetadata->error, messageBytes);
    }
}

void boundActivity(OpenRouterActivityItem& a)
{
    bound(a.date, shortTextBytes);
    bound(a.endpointID, shortTextBytes);
    bound(a.model, nameBytes);
    bound(a.modelPermaslug, nameBytes);
    bound(a.providerName, shortTextBytes);
}

void boundKey(OpenRouterAPIKey& k)
{
    bound(k.hash, shortTextBytes);
    bound(k.name, nameBytes);
    bound(k.label, shortTextBytes);
    bound(k.limitReset, shortTextBytes);
    bound(k.expiresAt, shortTextBytes);
}

void boundModel(OpenRouterModel& m)
{
    bound(m.id, nameBytes);
    bound(m.canonicalSlug, nameBytes);
    bound(m.name, nameBytes);
    bound(m.description, messageBytes);
    bound(m.expirationDate, shortTextBytes);
    for (auto* price :
         {&m.pricing.prompt, &m.pricing.completion, &m.pricing.request, &m.pricing.image, &m.pricing.inputCacheRead}) {
        bound(*price, shortTextBytes);
    }
}

void boundRateWindow(ProviderRateWindow& w)
{
    bound(w.label, nameBytes);
}

void boundProvider(ProviderUsageSnapshot& p)
{
    bound(p.sourceSummary, messageBytes);
    if (p.primaryRateWindow) {
        boundRateWindow(*p.primaryRateWindow);
    }
    if (p.secondaryRateWindow) {
        boundRateWindow(*p.secondaryRateWindow);
    }
    keepFirst(p.additionalRateWindows, providerListItems);
    for (auto& w : p.additionalRateWindows) {
        boundRateWindow(w);
    }
    bound(p.balanceCurrencyCode, shortTextBytes);
    bound(p.balanceDetail, messageBytes);
    // The newest days are the trend's last.
    keepLast(p.trend, providerListItems);
    for (auto& point : p.trend) {
        bound(point.id, shortTextBytes);
    }
    keepFirst(p.topModels, providerListItems);
    for (auto& model : p.topModels) {
        bound(model.model, nameBytes);
    }
    bound(p.statusMessage, messageBytes);
    bound(p.errorMessage, messageBytes);
    if (p.insights) {
        ProviderInsightMetrics& m = *p.insights;
        bound(m.planType, shortTextBytes);
        keepFirst(m.topProjects, providerListItems);
        for (auto& project : m.topProjects) {
            bound(project.projectName, nameBytes);
        }
        keepFirst(m.effortBreakdown, providerListItems);
        for (auto& effort : m.effortBreakdown) {
            bound(effort.effort, shortTextBytes);
        }
        boundTexts(m.availableModels, providerListItems, nameBytes);
    }
}

// The first reading of each provider: the one every reader uses.
void keepFirstOfEachProvider(std::vector<ProviderUsageSnapshot>& snapshots)
{
    std::set<LLMProviderKind> seen;
    std::erase_if(snapshots, [&seen](const ProviderUsageSnapshot& s) { return !seen.insert(s.provider).second; });
}

void boundConfiguration(AppConfiguration& c)
{
    bound(c.selectedCurrencyRawValue, shortTextBytes);
    bound(c.menuBarModeRawValue, shortTextBytes);
    bound(c.appearanceRawValue, shortTextBytes);
    bound(c.lastRefreshStatus, shortTextBytes);
    bound(c.lastRefreshError, warningBytes);
    boundTexts(c.activeAlertRawValues, rawValues, shortTextBytes);
    boundTexts(c.trackedModelIDs, trackedModels, nameBytes);
    bound(c.modelPricingError, messageBytes);
    boundTexts(c.activeKeyHealthIssueIDsOverride, keyHealthIssueIDs, idBytes);
    boundTexts(c.deliveredAlertRawValuesOverride, rawValues, shortTextBytes);
    boundTexts(c.deliveredKeyIssueIDsOverride, keyHealthIssueIDs, idBytes);
    // Written, the pending ids keep only changes still in the history.
    boundTexts(c.pendingModelChangeIDsOverride, modelCatalogChanges, shortTextBytes);
    boundTexts(c.enabledProviderRawValuesOverride, rawValues, shortTextBytes);
    boundTexts(c.disabledProviderRawValuesOverride, rawValues, shortTextBytes);
    bound(c.lanternixOrigin, addressBytes);
    boundTexts(c.deliveredProviderAlertIDsOverride, rawValues, shortTextBytes);
}

// Sums of a whole key list: no further from zero than its keys, each within
// largestAmount, can add up to.
void holdSumsWithinBounds(KeyListTotals& totals)
{
    const double most = static_cast<double>(std::max<std::int64_t>(totals.keyCount, 1)) * largestAmount;
    for (double* sum : {&totals.usage, &totals.usageDaily, &totals.usageWeekly, &totals.usageMonthly, &totals.byokUsage,
                        &totals.byokUsageDaily, &totals.byokUsageWeekly, &totals.byokUsageMonthly}) {
        *sum = std::isnan(*sum) ? 0 : std::clamp(*sum, -most, most);
    }
}

bool amountsAreWithinBounds(const DeepSeekBalanceSample& sample)
{
    return isAmountWithinBounds(sample.totalBalance) && isAmountWithinBounds(sample.toppedUpBalance) &&
           isAmountWithinBounds(sample.grantedBalance);
}

// The amounts the decoders take, so that what the state adds up stays finite
// and can be written: an earlier version, or a hand, may have stored any. A
// reading, key, activity row or balance sample holding one beyond them is one
// no response could bring now, and goes, as its response would have been
// refused; the sums over a whole key list stay, held to their bound.
void keepAmountsWithinBounds(PersistedMonitorState& state)
{
    std::erase_if(state.snapshots, [](const UsageSnapshot& s) { return !s.amountsAreWithinBounds(); });
    std::erase_if(state.activityItems, [](const OpenRouterActivityItem& a) { return !amountsAreWithinBounds(a); });
    std::erase_if(state.apiKeys, [](const OpenRouterAPIKey& k) { return !amountsAreWithinBounds(k); });
    if (state.apiKeyTotals) {
        holdSumsWithinBounds(*state.apiKeyTotals);
    }
    std::erase_if(state.deepSeekBalanceHistory,
                  [](const DeepSeekBalanceSample& s) { return !amountsAreWithinBounds(s); });
}

// A count below zero is one no reading makes: held at zero where the record
// needs a number, left out where it may be absent.
void holdAtZero(std::int64_t& count)
{
    count = std::max<std::int64_t>(count, 0);
}

void leaveOutBelowZero(std::optional<std::int64_t>& count)
{
    if (count && *count < 0) {
        count.reset();
    }
}

void keepProviderCountsSound(ProviderUsageSnapshot& p)
{
    for (std::int64_t* count :
         {&p.todayTokens, &p.last7DaysTokens, &p.last30DaysTokens, &p.todayRequests, &p.last30DaysRequests}) {
        holdAtZero(*count);
    }
    for (ProviderDailyPoint& point : p.trend) {
        for (std::int64_t* count : {&point.inputTokens, &point.cachedInputTokens, &point.outputTokens,
                                    &point.reasoningTokens, &point.requests}) {
            holdAtZero(*count);
        }
    }
    for (ProviderModelBreakdown& model : p.topModels) {
        for (std::int64_t* count : {&model.requests, &model.inputTokens, &model.cachedInputTokens,
                                    &model.outputTokens, &model.reasoningTokens}) {
            holdAtZero(*count);
        }
    }
    if (!p.insights) {
        return;
    }
    ProviderInsightMetrics& m = *p.insights;
    for (std::optional<std::int64_t>* count : {&m.peakContextTokens, &m.modelContextWindow, &m.sessionCount,
                                               &m.toolCallCount, &m.allTimeTokens, &m.allTimeRequests}) {
        leaveOutBelowZero(*count);
    }
    // A turn or a thought takes no time below none.
    for (std::optional<std::int64_t>* duration : {&m.medianTurnLatencyMs, &m.averageThinkingMs}) {
        if (*duration) {
            holdAtZero(**duration);
        }
    }
    for (ProviderProjectBreakdown& project : m.topProjects) {
        for (std::int64_t* count : {&project.requests, &project.sessions, &project.totalTokens}) {
            holdAtZero(*count);
        }
    }
    for (ProviderEffortBreakdown& effort : m.effortBreakdown) {
        holdAtZero(effort.requests);
        holdAtZero(effort.tokens);
    }
}

// The key list's counts, as the keys the state holds show the account: its
// keys no fewer than those kept and no more than the client reads; its
// disabled keys no fewer than the disabled ones kept and no more than those
// and every key left out; the issues of the keys left out, which only enabled
// keys have, each one expiring or not and near one limit or none, no more
// than the enabled keys left out. The kept keys stay whatever the counts
// said, and the sums' bound then counts them.
void keepKeyCountsSound(KeyListTotals& totals, const std::vector<OpenRouterAPIKey>& keys)
{
    const auto held = static_cast<std::int64_t>(keys.size());
    const auto disabled = static_cast<std::int64_t>(
        std::ranges::count_if(keys, [](const OpenRouterAPIKey& key) { return key.disabled; }));
    // A whole list from before the state kept part of it may hold more.
    totals.keyCount = std::clamp(totals.keyCount, held, std::max(held, accountKeys));
    const std::int64_t leftOut = totals.keyCount - held;
    totals.disabledKeyCount = std::clamp(totals.disabledKeyCount, disabled, disabled + leftOut);
    if (LeftOutKeyIssues* issues = totals.leftOutIssues ? &*totals.leftOutIssues : nullptr) {
        const std::int64_t enabledLeftOut = leftOut - (totals.disabledKeyCount - disabled);
        issues->expiry = std::clamp<std::int64_t>(issues->expiry, 0, enabledLeftOut);
        std::int64_t nearAny = enabledLeftOut;
        for (std::int64_t* near : {&issues->nearDailyLimit, &issues->nearWeeklyLimit, &issues->nearMonthlyLimit,
                                   &issues->nearLimitThatNeverRestarts}) {
            *near = std::clamp<std::int64_t>(*near, 0, nearAny);
            nearAny -= *near;
        }
    }
}

// The settings as their steps allow: a file may hold any number.
void keepSettingsInRange(AppConfiguration& c)
{
    c.refreshIntervalMinutes =
        std::clamp(c.refreshIntervalMinutes, leastRefreshIntervalMinutes, mostRefreshIntervalMinutes);
    if (c.keyExpiryWarningDaysOverride) {
        c.keyExpiryWarningDaysOverride =
            std::clamp(*c.keyExpiryWarningDaysOverride, leastKeyExpiryWarningDays, mostKeyExpiryWarningDays);
    }
}

// Every count the state keeps (tokens, requests, sessions, tool calls, keys,
// models, key issues, context lengths) is one of things there are: an earlier
// version, or a hand, may have stored one below zero, which every page would
// show and every sum carry. Such a count is held at zero, or left out where
// the state may go without it; the record around it stays. Where the data
// bounds a count from above (the keys and their issues, the activity's
// models), it is held to that too.
void keepCountsSound(PersistedMonitorState& state)
{
    leaveOutBelowZero(state.activityModelCount);
    if (state.activityModelCount) {
        // Rows that fold no models together (activityWorthKeeping) name
        // every model the activity did.
        const bool folded = std::ranges::any_of(
            state.activityItems, [](const OpenRouterActivityItem& row) { return row.model == otherModelsName; });
        state.activityModelCount =
            std::min(*state.activityModelCount, folded ? activityModels : namedModelCount(state.activityItems));
    }
    for (OpenRouterActivityItem& row : state.activityItems) {
        for (std::int64_t* count : {&row.promptTokens, &row.completionTokens, &row.reasoningTokens, &row.requests}) {
            holdAtZero(*count);
        }
    }
    if (state.apiKeyTotals) {
        keepKeyCountsSound(*state.apiKeyTotals, state.apiKeys);
    }
    for (OpenRouterModel& model : state.trackedModels) {
        leaveOutBelowZero(model.contextLength);
    }
    for (ModelCatalogChange& change : state.modelCatalogChanges) {
        leaveOutBelowZero(change.previousContextLength);
        leaveOutBelowZero(change.currentContextLength);
    }
    for (ProviderUsageSnapshot& provider : state.providerSnapshots) {
        keepProviderCountsSound(provider);
    }
}

}  // namespace

void apply(PersistedMonitorState& state)
{
    keepCountsSound(state);
    keepSettingsInRange(state.configuration);
    keepAmountsWithinBounds(state);
    bound(state.creditsError, messageBytes);
    bound(state.activityError, messageBytes);
    bound(state.apiKeysError, messageBytes);
    boundConfiguration(state.configuration);
    bound(state.profile.label, nameBytes);
    bound(state.profile.credentialFingerprint, nameBytes);

    keepFirst(state.snapshots, snapshots);
    for (auto& s : state.snapshots) {
        boundSnapshot(s);
    }

    // Counted before any model folds into "Other models".
    if (state.activityItems.size() > activityItems && !state.activityModelCount) {
        state.activityModelCount = namedModelCount(state.activityItems);
    }
    state.activityItems = activityWorthKeeping(std::move(state.activityItems), activityItems);
    for (auto& a : state.activityItems) {
        boundActivity(a);
    }

    if (state.apiKeys.size() > apiKeys) {
        if (!state.apiKeyTotals) {
            state.apiKeyTotals = KeyListTotals::over(state.apiKeys, false);
        }
        KeptKeys kept = keysWorthKeeping(std::move(state.apiKeys), apiKeys, state.configuration.keyExpiryWarningDays(),
                                         state.apiKeysLastUpdatedAt.value_or(Instant{}));
        state.apiKeys = std::move(kept.keys);
        state.apiKeyTotals->leftOutIssues = kept.leftOutIssues;
    }
    for (auto& k : state.apiKeys) {
        boundKey(k);
    }

    keepFirst(state.trackedModels, trackedModels);
    for (auto& m : state.trackedModels) {
        boundModel(m);
    }

    keepFirst(state.modelCatalogChanges, modelCatalogChanges);
    for (auto& change : state.modelCatalogChanges) {
        bound(change.modelID, nameBytes);
        bound(change.modelName, nameBytes);
    }

    keepFirstOfEachProvider(state.providerSnapshots);
    for (auto& p : state.providerSnapshots) {
        boundProvider(p);
    }

    keepLast(state.deepSeekBalanceHistory, historySamples);
    for (auto& sample : state.deepSeekBalanceHistory) {
        bound(sample.currency, shortTextBytes);
    }
    keepLast(state.providerQuotaHistory, historySamples);
    for (auto& sample : state.providerQuotaHistory) {
        bound(sample.windowLabel, nameBytes);
    }
}

}  // namespace tallyglass::stateBounds
