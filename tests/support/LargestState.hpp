/*
 * Builds a full PersistedMonitorState in one pass, for measuring and round-tripping the biggest
 * state. Nearly every value goes through a Filler, which picks either an everyday value or the
 * longest one allowed, so both fills share one structure and the same list lengths, apart from the
 * alert and provider name sets. Some steps read what earlier ones wrote, such as the key totals
 * and the model count, so lists are filled before anything is derived from them.
 */
#pragma once

// The largest state the store keeps: every list at its bound (stateBounds),
// every optional field filled. Header-only, so that the state benchmark, which
// builds without the test helpers, measures the very state the tests save and
// load.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/model/ActivitySummaries.hpp"
#include "core/model/Uuid.hpp"
#include "core/providers/ProviderModels.hpp"
#include "store/StateBounds.hpp"

namespace tallyglass::test {

enum class StateFill {
    // Texts and numbers as real accounts and tools write them.
    ordinary,
    // Every text at its bound, of the character JSON writes longest (a quote,
    // escaped as two), and every number at its longest: the most bytes the
    // bounds allow.
    longest,
};

namespace largest {

// Holds the choice of fill in one place: a caller names the everyday value together with its
// bound, and the call yields one or the other.
struct Filler {
    StateFill fill;

    // `ordinary`, or the text's bound filled, led by `n` so that ids differ.
    [[nodiscard]] std::string text(std::size_t bound, std::string ordinary, std::size_t n = 0) const
    {
        // Returned as it stands, without a check against `bound`; the caller keeps everyday texts
        // within it.
        if (fill == StateFill::ordinary) {
            return ordinary;
        }
        // With n = 12 and a bound of 6 this gives 12 followed by four quotes: six bytes in memory,
        // ten once JSON escapes the quotes. The digits end at the first quote, so different
        // numbers give different texts as long as the bound has room for more than the digits.
        std::string longest = std::to_string(n);
        longest.resize(bound, '"');
        return longest;
    }
    [[nodiscard]] double amount(double ordinary) const
    {
        // Sign, seventeen significant digits and a three-digit negative exponent: 24 characters.
        return fill == StateFill::ordinary ? ordinary : -1.2345678901234567e-300;
    }
    // A count of things, which the state never holds below zero.
    [[nodiscard]] std::int64_t count(std::int64_t ordinary) const
    {
        return fill == StateFill::ordinary ? ordinary : std::numeric_limits<std::int64_t>::max();
    }
    // Any other integer: minutes, a time.
    [[nodiscard]] std::int64_t integer(std::int64_t ordinary) const
    {
        // The minus sign makes the minimum 20 characters long, one more than the maximum that
        // count() uses.
        return fill == StateFill::ordinary ? ordinary : std::numeric_limits<std::int64_t>::min();
    }
    // A count or setting the state holds between bounds: at the longest of them.
    [[nodiscard]] std::int64_t within(std::int64_t ordinary, std::int64_t least, std::int64_t most) const
    {
        // The length includes a minus sign, so the lower bound can win: between -100 and 5 the
        // result is -100. Between 1 and 90 it is 90, and on a tie the upper bound is taken.
        const auto digits = [](std::int64_t n) { return std::to_string(n).size(); };
        return fill == StateFill::ordinary ? ordinary : digits(least) > digits(most) ? least : most;
    }
    // The fraction lies between 0 and 1, so the result stays inside the bounds: for 1 and 61 it is
    // about 8.4074, with its digits running on to full precision.
    [[nodiscard]] double within(double ordinary, double least, double most) const
    {
        // Seventeen digits, as a double between them is written at its longest.
        return fill == StateFill::ordinary ? ordinary : least + (most - least) * 0.12345678901234567;
    }
};

}  // namespace largest

[[nodiscard]] inline PersistedMonitorState largestState(StateFill fill)
{
    namespace b = stateBounds;
    const largest::Filler f{fill};
    // The instants below are counted from this fixed midnight, so they do not depend on the day of
    // the run. The ids from Uuid::random() still differ between runs.
    const Instant now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 1};
    // The number shows in the `longest` fill alone; everyday errors all carry the same message.
    const auto error = [&f](std::size_t n = 0) {
        return f.text(b::messageBytes, "OpenRouter returned server error 503. The service is temporarily unavailable.",
                      n);
    };
    // Pads the number with 'f' to 64 characters: 7 becomes "7" and 63 times 'f'. As 'f' is no
    // decimal digit, two numbers cannot give the same text.
    const auto hash = [&f](std::size_t n) {
        std::string ordinary = std::to_string(n);
        ordinary.resize(64, 'f');
        return f.text(b::shortTextBytes, ordinary, n);
    };

    PersistedMonitorState s;
    s.creditsLastUpdatedAt = now;
    s.activityLastUpdatedAt = now;
    s.apiKeysLastUpdatedAt = now;
    s.creditsError = error();
    s.activityError = error();
    s.apiKeysError = error();

    AppConfiguration& c = s.configuration;
    c.selectedCurrencyRawValue = f.text(b::shortTextBytes, "gbp");
    c.usdToGBPRate = f.amount(0.79);
    c.menuBarModeRawValue = f.text(b::shortTextBytes, "todaySpend");
    c.appearanceRawValue = f.text(b::shortTextBytes, "dark");
    c.refreshIntervalMinutes = f.within(5.0, b::leastRefreshIntervalMinutes, b::mostRefreshIntervalMinutes);
    c.lastRefreshStatus = f.text(b::shortTextBytes, "Partial data");
    // In the `longest` fill the joined message is discarded and a text of warningBytes takes its
    // place.
    c.lastRefreshError =
        f.text(b::warningBytes, "Account credits unavailable: " + error() + " Model activity unavailable: " + error() +
                                    " API key list unavailable: " + error());
    c.modelPricingLastUpdatedAt = now;
    c.modelPricingError = error();
    // Set to false, not left empty: an override that holds false counts as filled, and JSON writes
    // `false` one byte longer than `true`.
    c.lowBalanceAlertEnabledOverride = c.criticalBalanceAlertEnabledOverride = c.dailyBudgetAlertEnabledOverride =
        c.monthlyBudgetAlertEnabledOverride = c.failureNotificationsEnabledOverride =
            c.spendPaceNotificationsEnabledOverride = c.modelChangeNotificationsEnabledOverride =
                c.keyHealthNotificationsEnabledOverride = false;
    c.keyExpiryWarningDaysOverride = f.within(14, b::leastKeyExpiryWarningDays, b::mostKeyExpiryWarningDays);
    c.spendPaceAlertActiveOverride = c.spendPaceNotificationDeliveredOverride = true;
    c.lastFailureNotificationAt = now;
    c.autoDetectProvidersOverride = c.hasStoredDeepSeekKeyOverride = c.openRouterEnabledOverride =
        c.hasCompletedOnboardingOverride = true;
    c.lanternixOrigin = f.text(b::addressBytes, "https://gateway.example.com:8443");
    c.deepSeekLowBalanceThresholdOverride = f.amount(5);
    c.geminiLowQuotaThresholdOverride = f.amount(10);
    // Sets, which the file holds sorted, as they are read back.
    std::vector<std::string> raws{"criticalBalance", "dailyBudget", "lowBalance", "monthlyBudget"};
    // The four everyday names above are already in order. The `longest` fill replaces them with as
    // many texts as the bound allows.
    if (fill == StateFill::longest) {
        raws.clear();
        for (std::size_t i = 0; i < b::rawValues; ++i) {
            raws.push_back(f.text(b::shortTextBytes, {}, i));
        }
        // Texts sort by character, not by number: the one led by 10 comes before the one led by 2,
        // so the order of creation would not do.
        std::sort(raws.begin(), raws.end());
    }
    // One list fills five fields, the provider ones included, so its values are not to be read as
    // provider names.
    c.activeAlertRawValues = raws;
    c.deliveredAlertRawValuesOverride = raws;
    c.enabledProviderRawValuesOverride = raws;
    c.disabledProviderRawValuesOverride = raws;
    c.deliveredProviderAlertIDsOverride = raws;
    std::vector<std::string> issues;
    for (std::size_t i = 0; i < b::keyHealthIssueIDs; ++i) {
        // Two issues for each key: 6 and 7 both use hash(3), one ending in "-expiring", the other
        // in "-near-limit". Everyday hashes are those the API keys below get, so the issues point
        // at keys by the same scheme; in the `longest` fill `i` alone tells them apart.
        issues.push_back(f.text(b::idBytes, hash(i / 2) + (i % 2 == 0 ? "-expiring" : "-near-limit"), i));
    }
    std::sort(issues.begin(), issues.end());
    c.activeKeyHealthIssueIDsOverride = issues;
    c.deliveredKeyIssueIDsOverride = issues;

    s.budget = BudgetSettings{f.amount(10), f.amount(2), f.amount(2), f.amount(50)};
    s.profile.label = f.text(b::nameBytes, "Team management key");
    s.profile.isManagementKey = true;
    s.profile.managementCreditsUnavailable = false;
    s.profile.hasStoredKey = true;
    s.profile.lastValidatedAt = now;
    s.profile.credentialFingerprint = f.text(b::nameBytes, std::string(64, 'a'));

    for (std::size_t i = 0; i < b::snapshots; ++i) {
        UsageSnapshot u;
        // Newest first: the first snapshot is taken at `now` and number 12 an hour earlier. The
        // histories at the end run the other way.
        u.capturedAt = now - std::chrono::minutes{5 * i};
        u.keyLabel = f.text(b::nameBytes, "Team management key");
        u.keyLimit = f.amount(1000.5);
        u.keyLimitRemaining = f.amount(123.456789);
        u.usageAllTime = u.usageDaily = u.usageWeekly = u.usageMonthly = f.amount(98765.4321);
        u.byokUsageAllTime = u.byokUsageDaily = u.byokUsageWeekly = u.byokUsageMonthly = f.amount(12.3456789);
        u.totalCredits = f.amount(5000.25);
        u.accountTotalUsage = f.amount(4321.123456);
        u.keyLimitReset = f.text(b::shortTextBytes, "monthly");
        u.keyExpiresAt = f.text(b::shortTextBytes, "2027-01-01T00:00:00Z");
        // The index makes these messages differ from snapshot to snapshot in the `longest` fill.
        u.creditsMetadata = CreditsMetadata{now, true, error(i)};
        s.snapshots.push_back(u);
    }

    for (std::size_t i = 0; i < b::activityItems; ++i) {
        OpenRouterActivityItem a;
        a.byokUsageInference = f.amount(0.123456789);
        a.completionTokens = f.count(123456789);
        // Days run from 10 to 29, so the text is a valid November date of constant length: row 25
        // falls on the 15th. In the `longest` fill it is no date at all, just the row number and
        // quotes.
        a.date = f.text(b::shortTextBytes, "2026-11-" + std::to_string(10 + i % 20) + " 00:00:00", i);
        a.endpointID = f.text(b::shortTextBytes, Uuid::random().uuidString(), i);
        // Everyday rows share at most a hundred model names, while each `longest` row has its own.
        // The model count taken after the loop follows from this.
        a.model = f.text(b::nameBytes, "vendor-" + std::to_string(i % 100) + "/model-name-with-a-long-variant", i);
        // Built from the model name, which must therefore be set first.
        a.modelPermaslug = f.text(b::nameBytes, a.model + "-20260101", i);
        a.promptTokens = f.count(987654321);
        a.providerName = f.text(b::shortTextBytes, "Inference Provider " + std::to_string(i % 7), i);
        a.reasoningTokens = f.count(12345678);
        a.requests = f.count(123456);
        a.usage = f.amount(1234.56789);
        s.activityItems.push_back(a);
    }

    // As the program writes it of rows that fold no models together.
    s.activityModelCount = namedModelCount(s.activityItems);

    for (std::size_t i = 0; i < b::apiKeys; ++i) {
        OpenRouterAPIKey k;
        // The same function that names the key health issues, so the everyday ids there begin with
        // these hashes.
        k.hash = hash(i);
        k.name = f.text(b::nameBytes, "Customer workspace key " + std::to_string(i), i);
        k.label = f.text(b::shortTextBytes, "sk-or-v1-abc...xyz", i);
        k.limit = f.amount(100);
        k.limitRemaining = f.amount(12.345678);
        k.limitReset = f.text(b::shortTextBytes, "monthly");
        k.usage = k.usageDaily = k.usageWeekly = k.usageMonthly = f.amount(1234.56789);
        k.byokUsage = k.byokUsageDaily = k.byokUsageWeekly = k.byokUsageMonthly = f.amount(1.23456789);
        k.includeBYOKInLimit = true;
        k.expiresAt = f.text(b::shortTextBytes, "2027-01-01T00:00:00Z");
        s.apiKeys.push_back(k);
    }
    // The totals are first computed over the kept keys, then both counts are overwritten to
    // describe an account with more keys than the list holds.
    KeyListTotals totals = KeyListTotals::over(s.apiKeys, false);
    // No more disabled keys than those kept and every key left out.
    totals.keyCount = f.within(12000, 0, b::accountKeys);
    // Reads the keyCount set just above, so the order matters. With 900 keys counted and 200 kept,
    // the upper bound would be 700, and `longest` would take it. The cast keeps the subtraction
    // signed.
    totals.disabledKeyCount = f.within(120, 0, totals.keyCount - static_cast<std::int64_t>(b::apiKeys));
    s.apiKeyTotals = totals;

    for (std::size_t i = 0; i < b::trackedModels; ++i) {
        OpenRouterModel m;
        m.id = f.text(b::nameBytes, "vendor-" + std::to_string(i) + "/model-name-with-a-long-variant", i);
        m.canonicalSlug = f.text(b::nameBytes, m.id + "-20260101", i);
        m.name = f.text(b::nameBytes, "Vendor: Model Name With A Long Variant " + std::to_string(i), i);
        // As long as its bound in both fills; `longest` still takes about twice the bytes in JSON,
        // because each quote is escaped.
        m.description = f.text(b::messageBytes, std::string(b::messageBytes, 'd'), i);
        m.contextLength = f.count(1000000);
        // One text serves all five prices.
        const std::string price = f.text(b::shortTextBytes, "0.000003");
        m.pricing = OpenRouterModelPricing{price, price, price, price, price};
        m.created = f.integer(1765000000);
        m.expirationDate = f.text(b::shortTextBytes, "2027-06-01");
        s.trackedModels.push_back(m);
        // Repeats the id just stored, so the configuration and the model list name the same models
        // in the same order.
        c.trackedModelIDs.push_back(m.id);
    }

    // The optional has to hold a list before the loop appends through it; using `->` on an empty
    // optional is undefined behaviour.
    c.pendingModelChangeIDsOverride = std::vector<std::string>{};
    for (std::size_t i = 0; i < b::modelCatalogChanges; ++i) {
        ModelCatalogChange m;
        // Not passed through the Filler: a UUID's text has the same length whatever its value. The
        // same id goes into the pending list below.
        m.id = Uuid::random();
        m.modelID = f.text(b::nameBytes, "vendor/model-name-with-a-long-variant", i);
        m.modelName = f.text(b::nameBytes, "Vendor: Model Name With A Long Variant", i);
        m.detectedAt = now;
        m.previousPromptPrice = m.currentPromptPrice = m.previousCompletionPrice = m.currentCompletionPrice =
            f.amount(1.5);
        m.previousContextLength = m.currentContextLength = f.count(200000);
        m.expirationDate = now;
        s.modelCatalogChanges.push_back(m);
        c.pendingModelChangeIDsOverride->push_back(m.id.uuidString());
    }
    // Random ids come in no order, so they are sorted afterwards. The changes themselves keep
    // their order of creation, which means the two lists match by id and not by position.
    std::sort(c.pendingModelChangeIDsOverride->begin(), c.pendingModelChangeIDsOverride->end());

    // One full snapshot for each provider kind. The texts are the same for all of them, so the
    // Codex wording also appears under other kinds.
    for (const LLMProviderKind kind : allProviderKinds) {
        ProviderUsageSnapshot p = ProviderUsageSnapshot::empty(kind, now, ProviderStatus::active,
                                                               f.text(b::messageBytes, "Codex CLI · ~/.codex/sessions"),
                                                               f.text(b::messageBytes, "Read 42 sessions"), now);
        // The index keeps window names apart. The 42.5 is the same in both fills, as it does not
        // go through the Filler.
        const auto window = [&](std::size_t n) {
            return ProviderRateWindow{f.text(b::nameBytes, "Model window " + std::to_string(n), n), 42.5,
                                      f.integer(10080), now};
        };
        p.primaryRateWindow = window(0);
        p.secondaryRateWindow = window(1);
        p.balanceUSD = f.amount(123.45);
        p.balanceCurrencyCode = f.text(b::shortTextBytes, "USD");
        p.balanceDetail = f.text(b::messageBytes, "Topped up 100.00 · granted 23.45");
        p.isBalanceAvailable = true;
        p.todayTokens = p.last7DaysTokens = p.last30DaysTokens = p.todayRequests = p.last30DaysRequests =
            f.count(123456789);
        p.todayCostUSD = p.last7DaysCostUSD = p.last30DaysCostUSD = f.amount(12.345);
        p.errorMessage = error();
        // Gathered in a local object and copied into the snapshot after the loop, because the loop
        // still adds to its lists.
        ProviderInsightMetrics m;
        m.planType = f.text(b::shortTextBytes, "pro");
        m.spendControlReached = m.quotaProjectedExhaustionBeforeReset = false;
        m.cacheHitRatio = m.estimatedCacheSavingsUSD = m.reasoningTokenShare = m.peakContextUtilization =
            m.subagentTokenShare = m.toppedUpBalance = m.grantedBalance = m.dailySpendFromHistoryUSD =
                m.last7DaysSpendFromHistoryUSD = m.estimatedRunwayDays = m.quotaBurnPercentPerHour = f.amount(0.42);
        m.peakContextTokens = m.modelContextWindow = m.sessionCount = m.toolCallCount = m.allTimeTokens =
            m.allTimeRequests = f.count(123456);
        m.medianTurnLatencyMs = m.averageThinkingMs = f.count(123456);
        // Fills the lists of the snapshot and of its metrics together, each to the same bound.
        for (std::size_t i = 0; i < b::providerListItems; ++i) {
            const std::int64_t n = f.count(123456789);
            // Numbers 0 and 1 belong to the primary and secondary windows, so these start at 2.
            p.additionalRateWindows.push_back(window(i + 2));
            p.trend.push_back(ProviderDailyPoint{f.text(b::shortTextBytes, "2026-11-" + std::to_string(10 + i % 20), i),
                                                 now, n, n, n, n, n, f.amount(1234.5678)});
            p.topModels.push_back(
                ProviderModelBreakdown{f.text(b::nameBytes, "model-name-with-a-long-variant-" + std::to_string(i), i),
                                       n, n, n, n, n, f.amount(1234.5678)});
            m.topProjects.push_back(ProviderProjectBreakdown{
                f.text(b::nameBytes, "a-long-project-name-" + std::to_string(i), i), n, n, n, f.amount(1234.5678)});
            m.effortBreakdown.push_back(
                ProviderEffortBreakdown{f.text(b::shortTextBytes, "high-" + std::to_string(i), i), n, n});
            m.availableModels.push_back(f.text(b::nameBytes, "model-name-with-a-long-variant-" + std::to_string(i), i));
        }
        // Copies the metrics, so anything added to `m` after this would not reach the state.
        p.insights = m;
        s.providerSnapshots.push_back(p);
    }

    for (std::size_t i = 0; i < b::historySamples; ++i) {
        // Oldest first, in steps of five minutes: the last sample lies five minutes before `now`.
        // Since `i` stays below the bound, the unsigned difference is at least 1 and cannot wrap.
        const Instant at = now - std::chrono::minutes{5 * (b::historySamples - i)};
        s.deepSeekBalanceHistory.push_back(DeepSeekBalanceSample{
            at, f.text(b::shortTextBytes, "USD"), f.amount(123.456789), f.amount(100.123456), f.amount(23.333333)});
        // Quota samples share their instants with the balance samples, and each uses its instant
        // for both of its times.
        s.providerQuotaHistory.push_back(ProviderQuotaSample{at, LLMProviderKind::gemini,
                                                             f.text(b::nameBytes, "Gemini 2.5 Pro daily requests"),
                                                             f.amount(42.123456), at});
    }
    return s;
}

}  // namespace tallyglass::test
