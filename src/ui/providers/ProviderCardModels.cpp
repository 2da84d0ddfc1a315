/*
 * Turns provider usage snapshots into plain values for drawing: finished text, colours, fractions
 * and chart points. The snapshot feeds two main builders, one for the detail card and one for the
 * overview tile, and both draw on the same small helpers for quota colours, rings, balances and
 * badges, so a figure reads alike in both places. The functions keep no state between calls; the
 * current time, the money formatter and the locale come in as arguments, so the same input gives
 * the same model. A window that has ended is treated specially throughout, since its old
 * percentage no longer holds. The last functions choose page cards, build a placeholder snapshot
 * and find the newest reading time.
 */
#include "ui/providers/ProviderCardModels.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "core/services/DeepSeekClient.hpp"
#include "store/MonitorStore.hpp"
#include "ui/charts/ChartHover.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/Formatting.hpp"

namespace tallyglass {

namespace {

QString fromView(std::string_view text)
{
    // The length is passed explicitly because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString money(const MoneyFormatter& formatter, double usd, const Locale& locale)
{
    return QString::fromStdString(formatter.string(usd, locale));
}

// Takes the place of the percentage once a window has ended, in the tile's usage line and in both
// texts of tileRateBlock.
const QString resetWord = QStringLiteral("Reset");
const QString awaitingReading = QStringLiteral("Awaiting a new reading");

// Gives the currency code in capitals, with USD when the snapshot names none, so a stored "cny"
// reaches the balance formatter as "CNY".
QString balanceCurrency(const ProviderUsageSnapshot& snapshot)
{
    return QString::fromStdString(snapshot.balanceCurrencyCode.value_or("USD")).toUpper();
}

}  // namespace

// Picks the colour pair by the share left, not the share used. The limits are exclusive: exactly
// 15 left is amber rather than rose, and exactly 35 left already gets the normal colours.
std::vector<AdaptiveColor> rateColors(const ProviderRateWindow& window)
{
    const double left = window.remainingPercent();
    if (left < 15) {
        return {Brand::rose, Brand::danger};
    }
    if (left < 35) {
        return {Brand::amber, Brand::warning};
    }
    return {Brand::instrument, Brand::sky};
}

// Shows at most two units, each rounded down. For example, 90,000 seconds is 1 day with 3,600
// seconds over, so it reads "Resets in 1d 1h", and 3,599 seconds reads "Resets in 59m". A reset
// that has passed, or is less than a second away, gives "Resetting soon".
QString resetText(Instant resetsAt, Instant now)
{
    // Milliseconds to whole seconds, truncated toward zero.
    const std::int64_t s = std::chrono::duration_cast<std::chrono::seconds>(resetsAt - now).count();
    if (s <= 0) {
        return QStringLiteral("Resetting soon");
    }
    if (s >= 86'400) {
        return QStringLiteral("Resets in %1d %2h").arg(s / 86'400).arg((s % 86'400) / 3600);
    }
    if (s >= 3600) {
        return QStringLiteral("Resets in %1h %2m").arg(s / 3600).arg((s % 3600) / 60);
    }
    // From 1 to 59 seconds the division gives 0, so the minimum of 1 avoids "Resets in 0m".
    return QStringLiteral("Resets in %1m").arg(std::max<std::int64_t>(1, s / 60));
}

// The amount goes to the formatter with the currency code of the snapshot, because despite the
// name balanceUSD it may be held in another currency.
QString formatProviderBalance(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter,
                              const Locale& locale)
{
    if (!snapshot.balanceUSD) {
        return missingValueText;
    }
    return QString::fromStdString(DeepSeekClient::formatBalanceAmount(
        *snapshot.balanceUSD, balanceCurrency(snapshot).toStdString(), formatter, locale));
}

// A snapshot without balanceDetail gives no text, even if its insights hold both amounts. When
// they do and the detail is set, the sentence is built again from the numbers so that it follows
// the current formatter and locale; otherwise the stored text is used.
std::optional<QString> providerBalanceDetail(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter,
                                             const Locale& locale)
{
    if (!snapshot.balanceDetail) {
        return std::nullopt;
    }
    const auto& insights = snapshot.insights;
    if (insights && insights->toppedUpBalance && insights->grantedBalance) {
        const std::string code = balanceCurrency(snapshot).toStdString();
        // An unknown availability counts as available. The lambda gives both parts the same
        // currency code as the main balance; it captures locals by reference, so it must not
        // outlive this call.
        return QString::fromStdString(DeepSeekClient::balanceBreakdown(
            *insights->toppedUpBalance, *insights->grantedBalance, snapshot.isBalanceAvailable.value_or(true),
            [&](double amount) { return DeepSeekClient::formatBalanceAmount(amount, code, formatter, locale); }));
    }
    return plainText(*snapshot.balanceDetail);
}

StatusBadgeLook providerStatusBadgeLook(ProviderStatus status)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a newly added status. The return after the switch covers a value outside the enumerators.
    switch (status) {
    case ProviderStatus::active: return {QStringLiteral("Active"), Brand::positive, std::nullopt};
    case ProviderStatus::detectedNoUsage:
        return {QStringLiteral("No recent logs"), SystemColors::secondaryLabel, std::nullopt};
    case ProviderStatus::apiKeyRequired: return {QStringLiteral("Key optional"), Brand::amber, std::nullopt};
    case ProviderStatus::error:
        return {QStringLiteral("Error"), Brand::danger, QStringLiteral("exclamationmark.triangle.fill")};
    case ProviderStatus::notDetected:
        return {QStringLiteral("Not detected"), SystemColors::secondaryLabel, std::nullopt};
    }
    return {QStringLiteral("Not detected"), SystemColors::secondaryLabel, std::nullopt};
}

// Replaces the status badge in both the card and the tile while a reading is awaited, whatever the
// snapshot's status is, errors included.
StatusBadgeLook awaitingReadingBadgeLook()
{
    return {QStringLiteral("Syncing"), SystemColors::secondaryLabel, std::nullopt};
}

// The ring fills with the share left, as a fraction: 40 percent left gives 0.4 and the text for
// 40. An ended window gives an empty ring and the missing-value text, as its last percentage
// belongs to the period before the reset.
QuotaRingModel quotaRingModel(const ProviderRateWindow& window, Instant now, const Locale& locale)
{
    // The colours stay the window's, so a ring that ends while shown only empties.
    if (window.hasEnded(now)) {
        return {0, missingValueText, rateColors(window)};
    }
    const double left = window.remainingPercent();
    return {left / 100.0, wholePercentText(left, locale), rateColors(window)};
}

RateWindowTileModel rateWindowTileModel(const ProviderRateWindow& window, Instant now, const Locale& locale)
{
    RateWindowTileModel model;
    model.label = plainText(window.label);
    model.ring = quotaRingModel(window, now, locale);
    if (window.hasEnded(now)) {
        model.usageLine = resetWord + QStringLiteral(" · awaiting a new reading");
        // Leaves before the countdown is set, so an ended window does not also say "Resetting
        // soon".
        return model;
    }
    // One rounding, of the share left as the ring shows it, so that the two
    // figures add up to 100.
    const auto left = wholePercent(window.remainingPercent());
    // The used share is derived from the rounded share left, so 62 left gives 38 used. If
    // wholePercent returns nothing, both figures read as missing.
    model.usageLine = (left ? wholePercentText(static_cast<double>(100 - *left), locale) : missingValueText) +
                      QStringLiteral(" used · ") +
                      (left ? wholePercentText(static_cast<double>(*left), locale) : missingValueText) +
                      QStringLiteral(" left");
    if (window.resetsAt) {
        model.countdown = resetText(*window.resetsAt, now);
    }
    return model;
}

// --- Daily chart ---

bool hasTrendData(const std::vector<ProviderDailyPoint>& trend)
{
    // One day with tokens, a cost above zero or a request is enough. An empty trend, or one whose
    // days are all zero, gives false, and providerDetailModel then leaves the chart out.
    return std::any_of(trend.begin(), trend.end(), [](const ProviderDailyPoint& p) {
        return p.totalTokens() > 0 || p.estimatedCostUSD.value_or(0) > 0 || p.requests >= 1;
    });
}

// Spend is charted for a provider that reports a balance but no tokens in the last 30 days, where
// a token chart would be flat. Once any tokens are counted, the chart switches to tokens.
bool isSpendChart(const ProviderUsageSnapshot& snapshot)
{
    return snapshot.balanceUSD.has_value() && snapshot.last30DaysTokens == 0;
}

DailyChartModel dailyChartModel(const ProviderUsageSnapshot& snapshot)
{
    DailyChartModel model;
    model.spendMode = isSpendChart(snapshot);
    model.title = model.spendMode ? QStringLiteral("Daily spend · last 30 days (UTC)")
                                  : QStringLiteral("Daily tokens · last 30 days (UTC)");
    // Days and values are filled together, one pair for each trend point, so an index into either
    // is also an index into the trend. A day without a cost is drawn as 0 in spend mode rather
    // than skipped, which keeps them aligned.
    for (const ProviderDailyPoint& point : snapshot.trend) {
        model.days.push_back(point.date);
        model.values.push_back(model.spendMode ? point.estimatedCostUSD.value_or(0)
                                               : static_cast<double>(point.totalTokens()));
    }
    return model;
}

// The dates are copied in trend order, so the index found by nearestDayIndex can be used on the
// trend directly.
std::optional<std::size_t> selectedPointIndex(const std::vector<ProviderDailyPoint>& trend,
                                              std::optional<Instant> selectedDate)
{
    std::vector<Instant> days;
    days.reserve(trend.size());
    for (const ProviderDailyPoint& point : trend) {
        days.push_back(point.date);
    }
    return nearestDayIndex(days, selectedDate);
}

// The caller should pass the same spendMode as the chart model holds, or the callout would name a
// different quantity from the one drawn. The detail stays unset on a day without requests.
ChartCalloutContent dailyChartCallout(const ProviderDailyPoint& point, bool spendMode, const MoneyFormatter& formatter,
                                      const Locale& locale)
{
    ChartCalloutContent content;
    content.title = calloutTitle(point.date, locale);
    content.value = spendMode ? money(formatter, point.estimatedCostUSD.value_or(0), locale)
                              : compactCountText(point.totalTokens(), locale) + QStringLiteral(" tokens");
    if (point.requests >= 1) {
        content.detail = integerText(point.requests, locale) + QStringLiteral(" requests");
    }
    return content;
}

QString dailyChartAxisLabel(double value, bool spendMode, const MoneyFormatter& formatter, const Locale& locale)
{
    if (spendMode) {
        return money(formatter, value, locale);
    }
    // Truncated to a whole count; a value too large for one reads as missing.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
        return missingValueText;
    }
    return compactCountText(static_cast<std::int64_t>(value), locale);
}

// --- Detail card ---

QString keepingPathsWhole(const QString& text)
{
    // Lines may break after a slash or a hyphen, so every place between two
    // characters of a path is joined.
    static constexpr QChar wordJoiner{0x2060};
    // Splitting at single spaces keeps empty parts, so joining with a space afterwards restores
    // runs of spaces. Words without a slash are left as they were and can still break at a hyphen.
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (!word.contains(QLatin1Char('/'))) {
            continue;
        }
        QString joined;
        joined.reserve(word.size() * 2);
        for (qsizetype i = 0; i < word.size(); ++i) {
            joined += word[i];
            // No joiner follows the last character, so the word can still wrap at the space after
            // it, and none goes inside a surrogate pair, which would split one character into two
            // invalid halves. "a/b" becomes five units: a, joiner, slash, joiner, b.
            if (i + 1 < word.size() && !word[i].isHighSurrogate()) {
                joined += wordJoiner;
            }
        }
        word = joined;
    }
    return words.join(QLatin1Char(' '));
}

// Gathers the whole detail card from one snapshot. Optional parts are left unset or empty when the
// snapshot has nothing for them. Rate windows are passed on as they are, so this function needs no
// current time.
ProviderDetailModel providerDetailModel(const ProviderUsageSnapshot& s, const MoneyFormatter& formatter,
                                        const Locale& locale, bool awaitsReading)
{
    ProviderDetailModel model;
    model.provider = s.provider;
    model.title = fromView(displayName(s.provider));
    model.subtitle = fromView(subtitle(s.provider));
    // No separator with nothing after it: a provider detected through no source has an empty summary.
    if (const QString sources = plainText(s.sourceSummary); !sources.trimmed().isEmpty()) {
        model.subtitle += QStringLiteral(" · ") + sources;
    }
    model.tint = tint(s.provider);
    model.badge = awaitsReading ? awaitingReadingBadgeLook() : providerStatusBadgeLook(s.status);

    // An error takes the banner ahead of a status message, and a status message is dropped while
    // the provider is active. The banner's last flag is set only when an API key is required.
    if (s.errorMessage) {
        model.banner = DetailBanner{plainText(*s.errorMessage), QStringLiteral("exclamationmark.triangle.fill"),
                                    Brand::warning, false};
    } else if (s.statusMessage && s.status != ProviderStatus::active) {
        model.banner = DetailBanner{plainText(*s.statusMessage), QStringLiteral("info.circle.fill"), model.tint,
                                    s.status == ProviderStatus::apiKeyRequired};
    }

    // The order is fixed as primary, secondary, then the additional windows in their own order.
    if (s.primaryRateWindow) {
        model.rateWindows.push_back(*s.primaryRateWindow);
    }
    if (s.secondaryRateWindow) {
        model.rateWindows.push_back(*s.secondaryRateWindow);
    }
    model.rateWindows.insert(model.rateWindows.end(), s.additionalRateWindows.begin(), s.additionalRateWindows.end());

    model.showsStatStrip = s.balanceUSD.has_value() || s.last30DaysTokens >= 1 || s.last30DaysRequests >= 1 ||
                           s.last30DaysCostUSD.has_value();
    if (s.balanceUSD) {
        model.statItems.emplace_back(QStringLiteral("Balance"), formatProviderBalance(s, formatter, locale));
    }
    if (s.balanceDetail && !s.balanceDetail->empty()) {
        // Dereferencing is sound here because providerBalanceDetail returns a value whenever
        // balanceDetail is set, which the condition has just checked.
        model.statItems.emplace_back(QStringLiteral("Breakdown"), *providerBalanceDetail(s, formatter, locale));
    }
    // The 30-day total decides for all three token figures, so "Today" can show zero beside a
    // month that has usage.
    if (s.last30DaysTokens > 0) {
        const QString tok = QStringLiteral(" tok");
        model.statItems.emplace_back(QStringLiteral("Today"), compactCountText(s.todayTokens, locale) + tok);
        model.statItems.emplace_back(QStringLiteral("Last 7 days"), compactCountText(s.last7DaysTokens, locale) + tok);
        model.statItems.emplace_back(QStringLiteral("Last 30 days"),
                                     compactCountText(s.last30DaysTokens, locale) + tok);
    }
    if (s.last30DaysRequests > 0) {
        model.statItems.emplace_back(QStringLiteral("Requests (30d)"), integerText(s.last30DaysRequests, locale));
    }
    if (s.last30DaysCostUSD && *s.last30DaysCostUSD > 0) {
        // An estimated cost is marked twice, in the label and with a leading "~"; a cost that is
        // not estimated gets neither.
        model.statItems.emplace_back(
            s.isCostEstimated ? QStringLiteral("Est. 30d cost") : QStringLiteral("30d spend"),
            (s.isCostEstimated ? QStringLiteral("~") : QString{}) + money(formatter, *s.last30DaysCostUSD, locale));
    }

    if (hasTrendData(s.trend)) {
        model.chart = dailyChartModel(s);
    }

    // The largest count is taken over all models, not just the rows shown, so no progress value
    // exceeds 1 even if the list is unsorted. With 300 and 75 tokens the rows get 1.0 and 0.25.
    // The minimum of 1 prevents a division by zero when no model has tokens.
    std::int64_t maxTokens = 0;
    for (const ProviderModelBreakdown& m : s.topModels) {
        maxTokens = std::max(maxTokens, m.totalTokens());
    }
    if (maxTokens < 1) {
        maxTokens = 1;
    }
    // At most four rows are built, in the order the snapshot lists them.
    for (std::size_t i = 0; i < s.topModels.size() && i < 4; ++i) {
        const ProviderModelBreakdown& m = s.topModels[i];
        ProviderTopModelRow row;
        row.model = plainText(m.model);
        row.tokens = compactCountText(m.totalTokens(), locale) + QStringLiteral(" tok");
        if (m.estimatedCostUSD) {
            row.cost = QStringLiteral("~") + money(formatter, *m.estimatedCostUSD, locale);
        }
        row.progress = static_cast<double>(m.totalTokens()) / static_cast<double>(maxTokens);
        model.topModels.push_back(row);
    }
    return model;
}

// --- Overview tile ---

TileRateBlock tileRateBlock(const ProviderRateWindow& p, const std::optional<ProviderRateWindow>& secondary,
                            Instant now, const Locale& locale)
{
    TileRateBlock block;
    block.ring = quotaRingModel(p, now, locale);
    const bool ended = p.hasEnded(now);
    block.headline = plainText(p.label) + QStringLiteral(" · ") +
                     (ended ? resetWord : wholePercentText(p.remainingPercent(), locale) + QStringLiteral(" left"));
    if (secondary) {
        const ProviderRateWindow& w = *secondary;
        const bool secondaryEnded = w.hasEnded(now);
        // The bar fills with the share used, while the ring and the texts give the share left: a
        // usedPercent of 80 gives a bar of 0.8. An ended window shows an empty bar but keeps its
        // colours, as the ring does.
        block.barProgress = secondaryEnded ? 0.0 : w.usedPercent / 100.0;
        block.barColors = rateColors(w);
        block.secondaryText =
            plainText(w.label) + QStringLiteral(": ") +
            (secondaryEnded ? resetWord : wholePercentText(w.remainingPercent(), locale) + QStringLiteral(" left"));
    } else if (p.resetsAt) {
        block.resetLine = ended ? awaitingReading : resetText(*p.resetsAt, now);
    }
    return block;
}

// The tile holds one block, chosen by the first match: a primary rate window, then a balance, then
// a message when the last 30 days have no tokens, and otherwise the token figures. A provider with
// both a rate window and a balance therefore shows the window.
ProviderTileModel providerTileModel(const ProviderUsageSnapshot& s, const MoneyFormatter& formatter, Instant now,
                                    bool hasDeepSeekKey, const Locale& locale, bool awaitsReading)
{
    ProviderTileModel model;
    model.provider = s.provider;
    model.name = fromView(displayName(s.provider));
    model.sourceSummary = plainText(s.sourceSummary);
    model.badge = awaitsReading ? awaitingReadingBadgeLook() : providerStatusBadgeLook(s.status);
    model.tint = tint(s.provider);

    if (s.primaryRateWindow) {
        model.block = tileRateBlock(*s.primaryRateWindow, s.secondaryRateWindow, now, locale);
    } else if (s.balanceUSD) {
        TileBalanceBlock block;
        block.amount = formatProviderBalance(s, formatter, locale);
        // Without a breakdown the line falls back to today's spend, with an unknown cost shown as
        // zero.
        block.detail = providerBalanceDetail(s, formatter, locale)
                           .value_or(QStringLiteral("Prepaid balance · ") +
                                     money(formatter, s.todayCostUSD.value_or(0), locale) + QStringLiteral(" today"));
        model.block = block;
    } else if (s.last30DaysTokens < 1) {
        // The message is picked in the order error, status, then the general note for the
        // provider; the flag is true for the error alone.
        if (s.errorMessage) {
            model.block = TileMessageBlock{plainText(*s.errorMessage), true};
        } else if (s.statusMessage) {
            model.block = TileMessageBlock{plainText(*s.statusMessage), false};
        } else {
            model.block = TileMessageBlock{providerNote(s.provider, hasDeepSeekKey), false};
        }
    } else {
        TileTokenBlock block;
        const bool today = s.todayTokens >= 1;
        block.figure = today ? compactCountText(s.todayTokens, locale) + QStringLiteral(" today")
                             : compactCountText(s.last30DaysTokens, locale) + QStringLiteral(" · 30d");
        // The cost follows the same period as the figure. If today has tokens but no cost, the
        // line stays empty instead of putting the 30-day cost beside today's count.
        if (const auto cost = today ? s.todayCostUSD : s.last30DaysCostUSD) {
            block.cost = QStringLiteral("~") + money(formatter, *cost, locale);
        }
        // Takes the last 14 trend entries, or all of them if there are fewer; the size check comes
        // first because the subtraction is unsigned and would wrap. With 30 entries it starts at
        // index 16.
        const std::size_t from = s.trend.size() > 14 ? s.trend.size() - 14 : 0;
        for (std::size_t i = from; i < s.trend.size(); ++i) {
            block.sparkline.push_back(static_cast<double>(s.trend[i].totalTokens()));
        }
        // A line of zeros, or an empty one, is not worth drawing, so the flag stays false.
        block.showsSparkline =
            std::any_of(block.sparkline.begin(), block.sparkline.end(), [](double v) { return v > 0; });
        model.block = block;
    }
    return model;
}

// --- Pages ---

QString providerNote(LLMProviderKind provider, bool hasDeepSeekKey)
{
    return fromView(dataSourceHint(provider, hasDeepSeekKey));
}

// Stands in for a provider that has no snapshot yet. Without a detection result the source reads
// "Local"; a result that lists no sources gives an empty summary, which providerDetailModel then
// leaves out of the subtitle. Two sources are joined as "A · B".
ProviderUsageSnapshot placeholderProviderSnapshot(LLMProviderKind provider,
                                                  const std::optional<ProviderDetectionResult>& detection, Instant now)
{
    std::string sources = "Local";
    if (detection) {
        sources.clear();
        for (std::size_t i = 0; i < detection->detectedSources.size(); ++i) {
            if (i > 0) {
                sources += " · ";
            }
            sources += detection->detectedSources[i];
        }
    }
    ProviderUsageSnapshot snapshot = ProviderUsageSnapshot::empty(provider, now, ProviderStatus::detectedNoUsage,
                                                                  std::move(sources), std::nullopt, std::nullopt);
    snapshot.isCostEstimated = true;
    return snapshot;
}

// A snapshot that holds no provider data has no reading time, even though capturedAt is set, so a
// placeholder's creation time is not taken for a reading.
std::optional<Instant> readingTime(const ProviderUsageSnapshot& snapshot)
{
    return MonitorStore::holdsProviderData(snapshot) ? std::optional{snapshot.capturedAt} : std::nullopt;
}

// Goes through readingTime, so snapshots without data cannot make the result look newer. An empty
// list, or one with no readings, gives no time.
std::optional<Instant> latestCapturedAt(const std::vector<ProviderUsageSnapshot>& snapshots)
{
    std::optional<Instant> latest;
    for (const ProviderUsageSnapshot& s : snapshots) {
        const auto taken = readingTime(s);
        if (taken && (!latest || *taken > *latest)) {
            latest = taken;
        }
    }
    return latest;
}

// The cards are returned in a fixed order for each provider. For codex and claude the projects
// card is added only when the insights list at least one project, so it is never requested with
// nothing to show.
std::vector<ProviderPageCard> providerPageCards(const ProviderUsageSnapshot& snapshot)
{
    switch (snapshot.provider) {
    case LLMProviderKind::codex:
    case LLMProviderKind::claude:
        if (snapshot.insights && !snapshot.insights->topProjects.empty()) {
            return {ProviderPageCard::efficiency, ProviderPageCard::projects};
        }
        return {ProviderPageCard::efficiency};
    case LLMProviderKind::gemini: return {ProviderPageCard::quotaPace, ProviderPageCard::efficiency};
    case LLMProviderKind::deepseek: return {ProviderPageCard::deepSeek};
    }
    return {};
}

}  // namespace tallyglass
