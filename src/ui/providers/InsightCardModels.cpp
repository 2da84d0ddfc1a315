/*
 * Turns provider usage snapshots, sample histories and the current time into plain models that the
 * insight cards draw: ready text, bar fractions, colours and visibility flags. The code keeps no
 * state, so the same arguments lead to the same steps. Optional metrics decide what appears: a
 * missing one usually drops its tile, pill or row, and some spots show a placeholder text or a
 * zero amount instead. Histories are first filtered to one currency or provider and sorted by
 * time, and only then judged long enough for a chart. Bars in a list are scaled against the
 * largest entry of that list.
 */
#include "ui/providers/InsightCardModels.hpp"

#include <algorithm>
#include <cmath>

#include "core/services/DeepSeekClient.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/Gauges.hpp"

namespace tallyglass {

namespace {

QString money(const MoneyFormatter& formatter, double usd, const Locale& locale)
{
    return QString::fromStdString(formatter.string(usd, locale));
}

QString percentOfFraction(double fraction, const Locale& locale)
{
    return wholePercentTextFromFraction(fraction, locale);
}

}  // namespace

// --- Efficiency & telemetry ---

QString formatDurationMs(std::int64_t milliseconds, const Locale& locale)
{
    // Exactly 1000 is the first value written in seconds, with one decimal. There is no step up to
    // minutes, so 90000 reads "90.0s".
    if (milliseconds > 999) {
        return QString::fromStdString(formatDecimal(static_cast<double>(milliseconds) / 1000.0, 1, locale)) +
               QStringLiteral("s");
    }
    return integerText(milliseconds, locale) + QStringLiteral(" ms");
}

// Tests whether each metric is present, not its value, so a measured zero still gets its entry.
// The order of entries is fixed, and the list is empty when none of the four is known.
TextPairs efficiencySummaryStats(const ProviderInsightMetrics& insights, const Locale& locale)
{
    TextPairs pairs;
    if (insights.sessionCount) {
        pairs.emplace_back(QStringLiteral("Sessions"), integerText(*insights.sessionCount, locale));
    }
    if (insights.toolCallCount) {
        pairs.emplace_back(QStringLiteral("Tool calls"), integerText(*insights.toolCallCount, locale));
    }
    if (insights.medianTurnLatencyMs) {
        pairs.emplace_back(QStringLiteral("Median turn"), formatDurationMs(*insights.medianTurnLatencyMs, locale));
    }
    if (insights.averageThinkingMs) {
        pairs.emplace_back(QStringLiteral("Avg thinking"), formatDurationMs(*insights.averageThinkingMs, locale));
    }
    return pairs;
}

// Fills the card in stages and returns early when there is nothing to show. The tint is set before
// the first return, so even a hidden card carries its provider's colour.
EfficiencyCardModel efficiencyCardModel(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter,
                                        const Locale& locale)
{
    EfficiencyCardModel model;
    model.tint = tint(snapshot.provider);
    if (!snapshot.insights) {
        return model;
    }
    const ProviderInsightMetrics& m = *snapshot.insights;
    // For the optional metrics presence is enough, so a cache hit ratio of 0 still shows the card.
    // All-time tokens must be above zero to count. The spend cap flag is not part of the test and
    // cannot bring up the card by itself.
    model.visible = m.planType.has_value() || m.cacheHitRatio || m.reasoningTokenShare || m.peakContextUtilization ||
                    m.sessionCount || m.toolCallCount || m.medianTurnLatencyMs || m.averageThinkingMs ||
                    m.subagentTokenShare || !m.effortBreakdown.empty() || m.allTimeTokens.value_or(0) > 0;
    if (!model.visible) {
        return model;
    }

    if (m.planType && !m.planType->empty()) {
        model.planPill = capitalizedWords(plainText(*m.planType));
    }
    model.showsSpendCapPill = m.spendControlReached.value_or(false);

    // The banner explains a card whose figures are older than the 30-day window: nothing used in
    // the last 30 days, yet some all-time tokens. The last condition also guarantees that
    // allTimeTokens holds a value before it is dereferenced below.
    if (snapshot.provider == LLMProviderKind::claude && snapshot.last30DaysTokens == 0 &&
        m.allTimeTokens.value_or(0) >= 1) {
        model.historicalBanner = QStringLiteral("Showing historical local Claude Code stats (") +
                                 compactCountText(*m.allTimeTokens, locale) + QStringLiteral(" tokens across ") +
                                 integerText(m.allTimeRequests.value_or(0), locale) +
                                 QStringLiteral(" turns in the last 365 days).");
    }

    model.summary = efficiencySummaryStats(m, locale);

    if (m.cacheHitRatio) {
        // The text gets the ratio as it came, while the bar's progress is clamped separately.
        // Without a savings estimate the detail falls back to a fixed description.
        model.tiles.push_back({QStringLiteral("Prompt Cache Hit Rate"), percentOfFraction(*m.cacheHitRatio, locale),
                               m.estimatedCacheSavingsUSD
                                   ? QStringLiteral("Est. ") + money(formatter, *m.estimatedCacheSavingsUSD, locale) +
                                         QStringLiteral(" saved")
                                   : QStringLiteral("Cached input share"),
                               clampFraction(*m.cacheHitRatio), {Brand::positive, Brand::teal}});
    }
    if (m.reasoningTokenShare) {
        model.tiles.push_back({QStringLiteral("Reasoning vs. Output"),
                               percentOfFraction(*m.reasoningTokenShare, locale),
                               QStringLiteral("Reasoning share of completion tokens"),
                               clampFraction(*m.reasoningTokenShare), {Brand::violet, Brand::sky}});
    }
    if (m.subagentTokenShare) {
        // The detail names the other part of the whole: a subagent share of 0.25 leaves 0.75 for
        // the main session.
        model.tiles.push_back({QStringLiteral("Subagent Token Share"), percentOfFraction(*m.subagentTokenShare, locale),
                               percentOfFraction(1.0 - *m.subagentTokenShare, locale) + QStringLiteral(" main session"),
                               clampFraction(*m.subagentTokenShare), {Brand::amber, Brand::violet}});
    }
    // The utilization alone decides whether the tile exists. Token count and window size are
    // optional, and each is replaced by the missing-value text so that the "of … window" wording
    // keeps its shape.
    if (m.peakContextUtilization) {
        const QString peak = m.peakContextTokens ? compactCountText(*m.peakContextTokens, locale) : missingValueText;
        const QString window =
            m.modelContextWindow ? compactCountText(*m.modelContextWindow, locale) : missingValueText;
        // The comparison is strict: a fill of exactly 0.85 keeps the calm colours, 0.86 switches
        // to the warning pair.
        const bool hot = *m.peakContextUtilization > 0.85;
        model.tiles.push_back({QStringLiteral("Peak Context Fill"), percentOfFraction(*m.peakContextUtilization, locale),
                               peak + QStringLiteral(" of ") + window + QStringLiteral(" window"),
                               clampFraction(*m.peakContextUtilization),
                               hot ? std::vector<AdaptiveColor>{Brand::amber, Brand::danger}
                                   : std::vector<AdaptiveColor>{Brand::sky, Brand::instrument}});
    }

    // The largest effort sets the scale, so its bar is full and the others are relative to it: 14M
    // and 7M tokens give 1.0 and 0.5. These are not shares of the total.
    std::int64_t scale = 0;
    for (const ProviderEffortBreakdown& e : m.effortBreakdown) {
        scale = std::max(scale, e.tokens);
    }
    // Keeps the divisor at 1 or more. When every entry has zero tokens the bars come out as 0
    // instead of a division of zero by zero.
    scale = std::max<std::int64_t>(scale, 1);
    for (const ProviderEffortBreakdown& e : m.effortBreakdown) {
        model.effortRows.push_back(
            {capitalizedWords(plainText(e.effort)), static_cast<double>(e.tokens) / static_cast<double>(scale),
             integerText(e.requests, locale) + QStringLiteral(" req · ") + compactCountText(e.tokens, locale)});
    }
    return model;
}

// --- Top workspaces ---

std::vector<ProjectRowModel> projectRows(const std::vector<ProviderProjectBreakdown>& projects,
                                         const MoneyFormatter& formatter, const Locale& locale)
{
    // Same scaling as the effort rows: the busiest workspace gets a full bar, and the floor of 1
    // below covers a list of zeros. Rows keep the order in which the projects were passed in.
    std::int64_t scale = 0;
    for (const ProviderProjectBreakdown& p : projects) {
        scale = std::max(scale, p.totalTokens);
    }
    scale = std::max<std::int64_t>(scale, 1);
    std::vector<ProjectRowModel> rows;
    for (const ProviderProjectBreakdown& p : projects) {
        ProjectRowModel row;
        row.name = plainText(p.projectName);
        row.counts = integerText(p.sessions, locale) + QStringLiteral(" sess · ") + integerText(p.requests, locale) +
                     QStringLiteral(" req");
        row.tokens = compactCountText(p.totalTokens, locale) + QStringLiteral(" tok");
        // A cost that is not known leaves the field unset, which differs from a known cost of
        // zero. The tilde marks the amount as an estimate.
        if (p.estimatedCostUSD) {
            row.cost = QStringLiteral("~") + money(formatter, *p.estimatedCostUSD, locale);
        }
        row.progress = static_cast<double>(p.totalTokens) / static_cast<double>(scale);
        rows.push_back(row);
    }
    return rows;
}

// --- DeepSeek ---

OffPeakHeaderModel offPeakHeaderModel(Instant now, const Locale& locale)
{
    const DeepSeekOffPeakStatus status = ProviderHistoryAnalytics::deepSeekOffPeakStatus(now, locale);
    OffPeakHeaderModel model;
    model.subtitle = QString::fromStdString(status.detail);
    model.pill = QString::fromStdString(status.label);
    // Colour and symbol both follow isActive, so they change together with the label taken from
    // the same status.
    model.pillColor = status.isActive ? Brand::positive : SystemColors::secondaryLabel;
    model.pillSymbol = status.isActive ? QStringLiteral("moon.stars.fill") : QStringLiteral("clock");
    return model;
}

// The gap comes out of the second segment only. With 15 topped up, 5 granted, 102 available and a
// gap of 2, the first is 102 * 15 / 20 = 76.5 and the second 102 - 76.5 - 2 = 23.5.
CompositionWidths compositionWidths(double toppedUp, double granted, qreal available, qreal gap)
{
    const double sum = toppedUp + granted;
    // The negated comparisons also catch NaN, which would pass a plain "<= 0" test. A positive
    // available width is needed further down too, as std::clamp requires its lower bound not to
    // exceed the upper.
    if (!(sum > 0) || !std::isfinite(sum) || !(available > 0)) {
        return {};
    }
    const qreal first = std::clamp(static_cast<qreal>(available * toppedUp / sum), qreal{0}, available);
    // When the first segment takes the full width, subtracting the gap goes below zero: 100 - 100
    // - 2 = -2, which the clamp turns into 0.
    const qreal second = std::clamp(available - first - gap, qreal{0}, available);
    return {first, second};
}

std::vector<DeepSeekBalanceSample> filteredDeepSeekHistory(const ProviderUsageSnapshot& snapshot,
                                                           const std::vector<DeepSeekBalanceSample>& history)
{
    // A snapshot without a currency code counts as USD. Both sides are compared in upper case, so
    // a sample stored as "usd" still matches.
    const QString currency = QString::fromStdString(snapshot.balanceCurrencyCode.value_or("USD")).toUpper();
    std::vector<DeepSeekBalanceSample> kept;
    for (const DeepSeekBalanceSample& sample : history) {
        if (QString::fromStdString(sample.currency).toUpper() == currency) {
            kept.push_back(sample);
        }
    }
    // The stable sort keeps samples with equal times in their incoming order, so repeated calls
    // yield the same history.
    std::stable_sort(kept.begin(), kept.end(), [](const DeepSeekBalanceSample& a, const DeepSeekBalanceSample& b) {
        return a.capturedAt < b.capturedAt;
    });
    return kept;
}

DeepSeekCardModel deepSeekCardModel(const ProviderUsageSnapshot& snapshot,
                                    const std::vector<DeepSeekBalanceSample>& history, const MoneyFormatter& formatter,
                                    const Locale& locale)
{
    DeepSeekCardModel model;
    // Set before the check for insights, so a card without them still knows its currency.
    model.currency = QString::fromStdString(snapshot.balanceCurrencyCode.value_or("USD")).toUpper();
    if (!snapshot.insights) {
        return model;
    }
    model.hasInsights = true;
    const ProviderInsightMetrics& m = *snapshot.insights;
    const std::string code = model.currency.toStdString();
    const auto amount = [&](double value) {
        return QString::fromStdString(DeepSeekClient::formatBalanceAmount(value, code, formatter, locale));
    };
    // Only USD balances are converted to the display currency. deepSeekChartAxisLabel makes the
    // same choice for the axis, so the two must stay in step or the labels would not fit the
    // plotted points.
    const bool converted = model.currency == QStringLiteral("USD");

    // Both parts must be known and their sum positive. Otherwise the two amounts stay 0, for which
    // compositionWidths returns an empty bar.
    if (m.toppedUpBalance && m.grantedBalance && *m.toppedUpBalance + *m.grantedBalance > 0) {
        model.toppedUp = *m.toppedUpBalance;
        model.granted = *m.grantedBalance;
        model.composition = QStringLiteral("Topped up ") + amount(model.toppedUp) + QStringLiteral(" · Granted ") +
                            amount(model.granted);
    }
    // Three outcomes: no estimate keeps this text, an estimate that cannot be rounded to a whole
    // number shows the missing-value text, and the rest show a day count.
    QString runway = QStringLiteral("Building baseline");
    if (m.estimatedRunwayDays) {
        const auto days = roundedHalfAwayFromZero(*m.estimatedRunwayDays);
        runway = days ? integerText(*days, locale) + QStringLiteral(" days") : missingValueText;
    }
    // Spend that is not known is written as a zero amount, so these three rows are present
    // whenever the snapshot has insights.
    model.stats = {{QStringLiteral("Today (tracked)"), amount(m.dailySpendFromHistoryUSD.value_or(0))},
                   {QStringLiteral("Last 7d (tracked)"), amount(m.last7DaysSpendFromHistoryUSD.value_or(0))},
                   {QStringLiteral("Est. runway"), runway}};
    model.history = filteredDeepSeekHistory(snapshot, history);
    for (const DeepSeekBalanceSample& sample : model.history) {
        model.chartPoints.emplace_back(sample.capturedAt,
                                       converted ? formatter.displayAmount(sample.totalBalance) : sample.totalBalance);
    }
    model.showsChart = model.history.size() >= 2;
    model.models = m.availableModels;
    return model;
}

QString deepSeekChartAxisLabel(double shownAmount, const QString& currency, const MoneyFormatter& formatter,
                               const Locale& locale)
{
    // The formatter takes US dollars, while the axis value is already in the display currency. It
    // is turned back first, since formatting it directly would apply the conversion twice.
    if (currency == QStringLiteral("USD")) {
        return QString::fromStdString(formatter.string(formatter.usdAmount(shownAmount), locale));
    }
    return QString::fromStdString(
        DeepSeekClient::formatBalanceAmount(shownAmount, currency.toStdString(), formatter, locale));
}

ModelChipsModel modelChipsModel(const std::vector<std::string>& models, const Locale& locale)
{
    ModelChipsModel model;
    model.caption = QStringLiteral("Available models (") +
                    integerText(static_cast<std::int64_t>(models.size()), locale) + QStringLiteral(")");
    // The caption counts the whole list while the chips stop at twelve: 15 models give "(15)"
    // above 12 chips.
    for (std::size_t i = 0; i < models.size() && i < 12; ++i) {
        model.chips.push_back(plainText(models[i]));
    }
    return model;
}

// --- Quota pace ---

std::vector<ProviderQuotaSample> geminiQuotaHistory(const std::vector<ProviderQuotaSample>& history)
{
    std::vector<ProviderQuotaSample> kept;
    for (const ProviderQuotaSample& sample : history) {
        if (sample.provider == LLMProviderKind::gemini) {
            kept.push_back(sample);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const ProviderQuotaSample& a, const ProviderQuotaSample& b) {
        return a.capturedAt < b.capturedAt;
    });
    return kept;
}

QuotaPaceCardModel quotaPaceCardModel(const ProviderUsageSnapshot& snapshot,
                                      const std::vector<ProviderQuotaSample>& history, Instant now,
                                      const Locale& locale)
{
    QuotaPaceCardModel model;
    model.history = geminiQuotaHistory(history);
    model.showsChart = model.history.size() >= 2;
    std::optional<double> burn;
    if (snapshot.insights) {
        // Without a primary window no end is known, so the period counts as running and the burn
        // rate is kept.
        const bool periodOver = snapshot.primaryRateWindow && snapshot.primaryRateWindow->hasEnded(now);
        if (!periodOver) {
            burn = snapshot.insights->quotaBurnPercentPerHour;
            model.projected = snapshot.insights->quotaProjectedExhaustionBeforeReset.value_or(false);
        }
        // Outside the period check on purpose of scope: the model list does not depend on the
        // window and remains after it has ended.
        model.models = snapshot.insights->availableModels;
    }
    if (burn) {
        model.burnPill = QString::fromStdString(formatPercent(*burn, 1, locale)) + QStringLiteral(" / hr");
    }
    model.pillColor = model.projected ? Brand::warning : Brand::sky;
    model.pillSymbol =
        model.projected ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("speedometer");
    // More than one sample is the same threshold as showsChart. With a shorter history, the card
    // needs a burn rate or at least one model to appear.
    model.visible = model.history.size() > 1 || burn.has_value() || !model.models.empty();
    return model;
}

}  // namespace tallyglass
