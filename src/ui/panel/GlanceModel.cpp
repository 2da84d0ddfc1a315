/*
 * Turns a GlanceInput into the texts, colours and flags that the panel draws, without going back
 * to the store. glanceModel is the entry point: it builds the tiles first, since the column count
 * follows from them, then the notice, header state and reading times. Each tile item is later
 * turned into its drawn look by glanceTileLook. The finished model keeps the latest reading time
 * and the next window to end, so statusLine and hasRateWindowEnded can be asked again with a newer
 * time without rebuilding it.
 */
#include "ui/panel/GlanceModel.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "core/model/CompactNumberFormat.hpp"
#include "core/model/SpendWindows.hpp"
#include "core/services/DeepSeekClient.hpp"
#include "ui/dashboard/DashboardViewModels.hpp"
#include "ui/design/BrandBadges.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/RelativeTime.hpp"

namespace tallyglass {

namespace {

// Built on the first call, so it does not depend on the Brand colours being initialised before
// this file's own statics.
const std::vector<AdaptiveColor>& calmPair()
{
    static const std::vector<AdaptiveColor> colors{Brand::instrument, Brand::sky};
    return colors;
}

const std::vector<AdaptiveColor>& dangerPair()
{
    static const std::vector<AdaptiveColor> colors{Brand::rose, Brand::danger};
    return colors;
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QString tileTitle(LLMProviderKind kind)
{
    switch (kind) {
    case LLMProviderKind::codex:
        return QStringLiteral("GPT/Codex");
    case LLMProviderKind::claude:
        return QStringLiteral("Claude");
    case LLMProviderKind::gemini:
        return QStringLiteral("Gemini");
    case LLMProviderKind::deepseek:
        return QStringLiteral("DeepSeek");
    }
    // Reached only by a value outside the kinds named above; the title is then a null string.
    return {};
}

// What is left of a rate-limit window, unrounded: below 0 or above 100 when
// the tool reported an out-of-range share.
double percentLeft(const ProviderRateWindow& window)
{
    return 100.0 - window.usedPercent;
}

// Takes the unrounded share: exactly 15 is not below the line, and NaN compares false, so an
// unreadable share never counts as danger.
bool isBelowDangerLine(double left)
{
    return left < 15;
}

}  // namespace

GlanceTileItem openRouterTileItem(const GlanceInput& input, const Locale& locale)
{
    GlanceTileItem item;
    item.id = QStringLiteral("openrouter");
    item.brand = ModelBrand::openrouter;
    item.title = QStringLiteral("OpenRouter");
    item.tint = Brand::instrument;
    item.targetSection = QString::fromLatin1(glance_routes::overview);

    const std::optional<UsageSnapshot>& snapshot = input.latestSnapshot;
    std::optional<double> remaining;
    std::optional<double> reference;
    // What a key limit had left before it restarted is not what it has now.
    bool remainderUnknown = false;
    if (snapshot) {
        remaining = remainingBalance(*snapshot, input.keyLimitHasReset);
        // True only when no balance could be given, the limit has restarted and the snapshot did
        // hold a remainder. The tile then shows a dash instead of the outdated amount.
        remainderUnknown = !remaining && input.keyLimitHasReset && snapshot->keyLimitRemaining.has_value();
        // Total credits are preferred as the full length of the bar; the key limit stands in when
        // they are absent.
        reference = snapshot->totalCredits ? snapshot->totalCredits : snapshot->keyLimit;
    }
    // With 12.5 left of 50 the bar is at 0.25. More left than the reference is capped at 1, and an
    // overdrawn or NaN quotient gives 0. Without a positive reference progress stays unset, which
    // also avoids dividing by zero.
    if (remaining && reference && *reference > 0) {
        const double quotient = *remaining / *reference;
        item.progress = std::isnan(quotient) || quotient < 0 ? 0.0 : std::min(quotient, 1.0);
    }

    // Stays none unless the last branch below runs, so the dot takes the syncing colour only when
    // the metric itself is a first-reading word. A balance that is not finite is treated as no
    // amount and falls through to the later branches.
    FirstReading reading = FirstReading::none;
    if (remaining && std::isfinite(*remaining)) {
        item.metric = fromUtf8(input.moneyFormatter.string(*remaining, locale));
    } else if (remainderUnknown) {
        item.metric = QStringLiteral("—");
    } else if (!input.hasStoredKey) {
        item.metric = QStringLiteral("Add key");
    } else {
        // "Offline" once the reading failed and none is under way, as the
        // tray, the sidebar and the pages say; else "Syncing".
        reading = firstReading(true, input.connectionState);
        item.metric = firstReadingWord(reading);
    }
    item.holdsReading = snapshot.has_value();

    // The first match wins: a missing key outranks active alerts, and those outrank both syncing
    // and offline. The dot is chosen apart from the metric, so an account with a readable balance
    // can still have a red dot.
    if (!input.hasStoredKey) {
        item.statusColor = Brand::amber;
    } else if (input.hasActiveAlerts) {
        item.statusColor = Brand::danger;
    } else if (reading == FirstReading::syncing) {
        // Nothing read yet: the dot is as quiet as a syncing provider's, not
        // the colour of an account read and well.
        item.statusColor = SystemColors::secondaryLabel;
    } else if (input.connectionState == GlanceConnectionState::offline) {
        item.statusColor = Brand::warning;
    } else {
        item.statusColor = Brand::positive;
    }
    item.progressColors = input.hasActiveAlerts ? dangerPair() : calmPair();
    return item;
}

GlanceTileItem providerTileItem(const ProviderUsageSnapshot& snapshot, const MoneyFormatter& formatter, Instant now,
                                const Locale& locale, bool awaitsReading)
{
    const LLMProviderKind kind = snapshot.provider;
    const AdaptiveColor kindColor = tint(kind);
    GlanceTileItem item;
    item.id = QString::fromLatin1(rawValue(kind));
    item.brand = brand(kind);
    item.title = tileTitle(kind);
    item.tint = kindColor;
    item.targetSection = QStringLiteral("provider:") + item.id;

    // Returns before any figure of the snapshot is looked at. Progress is left unset, so no bar is
    // drawn, and holdsReading goes false so the status line does not count this tile as read.
    if (awaitsReading) {
        // Nothing is known of the provider yet: not idle, not its placeholder's status.
        item.metric = QStringLiteral("Syncing");
        item.progressColors = {SystemColors::secondaryLabel};
        item.statusColor = SystemColors::secondaryLabel;
        item.holdsReading = false;
        return item;
    }
    // The metric comes from the first source available: rate window, balance, tokens, and only
    // then the status. A provider in error that still has a rate window therefore shows its share
    // or "Reset", while the dot below tells of the error.
    const bool windowEnded = snapshot.primaryRateWindow && snapshot.primaryRateWindow->hasEnded(now);
    if (windowEnded) {
        item.metric = QStringLiteral("Reset");
        item.progressColors = calmPair();
    } else if (snapshot.primaryRateWindow) {
        const double left = percentLeft(*snapshot.primaryRateWindow);
        // The text is clamped and rounded, while colours use the raw share. With 85.4 used, 14.6
        // is left: the text value is 15, yet the danger colours apply. With 112 used, -12 is left
        // and both text and bar are 0. NaN reads as 100 with a full bar.
        const double shown = std::isnan(left) ? 100.0 : std::round(std::clamp(left, 0.0, 100.0));
        item.metric = wholePercentText(shown, locale);
        if (std::isnan(left) || left >= 100) {
            item.progress = 1.0;
        } else {
            item.progress = left < 0 ? 0.0 : left / 100.0;
        }
        if (isBelowDangerLine(left)) {
            item.progressColors = dangerPair();
        } else if (left < 35) {
            // Covers 15 up to but not including 35. From 35 on the pair is calm, and NaN ends
            // there too because both comparisons fail.
            item.progressColors = {Brand::amber, Brand::warning};
        } else {
            item.progressColors = calmPair();
        }
    } else if (snapshot.balanceUSD) {
        // A balance without a currency code is taken to be in USD.
        item.metric = fromUtf8(DeepSeekClient::formatBalanceAmount(
            *snapshot.balanceUSD, snapshot.balanceCurrencyCode.value_or("USD"), formatter, locale));
        item.progressColors = {kindColor, Brand::sky};
    } else if (snapshot.last30DaysTokens >= 1) {
        // Today's count is shown once there is one, else the 30-day total: 0 today and 1200 in 30
        // days shows 1200. The branch is entered on the 30-day total alone.
        const std::int64_t tokens = snapshot.todayTokens >= 1 ? snapshot.todayTokens : snapshot.last30DaysTokens;
        item.metric = fromUtf8(formatCompactInteger(tokens, locale));
        item.progressColors = {kindColor, Brand::sky};
    } else if (snapshot.status == ProviderStatus::error) {
        item.metric = QStringLiteral("Error");
        item.progressColors = {Brand::danger};
    } else if (snapshot.status == ProviderStatus::apiKeyRequired) {
        item.metric = QStringLiteral("Add key");
        item.progressColors = {Brand::amber};
    } else {
        item.metric = QStringLiteral("Idle");
        item.progressColors = {SystemColors::secondaryLabel};
    }

    // The dot follows the status, not the metric. Only an active provider also looks at its
    // window, and an ended window is left out because its low share belongs to a finished period.
    switch (snapshot.status) {
    case ProviderStatus::active:
        item.statusColor =
            snapshot.primaryRateWindow && !windowEnded && isBelowDangerLine(percentLeft(*snapshot.primaryRateWindow))
                ? Brand::danger
                : Brand::positive;
        break;
    case ProviderStatus::apiKeyRequired:
        item.statusColor = Brand::amber;
        break;
    case ProviderStatus::error:
        item.statusColor = Brand::danger;
        break;
    case ProviderStatus::detectedNoUsage:
    case ProviderStatus::notDetected:
        item.statusColor = SystemColors::secondaryLabel;
        break;
    }
    return item;
}

std::vector<GlanceTileItem> glanceTileItems(const GlanceInput& input, const Locale& locale)
{
    std::vector<GlanceTileItem> items;
    items.reserve(input.providerSnapshots.size() + 1);
    if (input.openRouterOn) {
        items.push_back(openRouterTileItem(input, locale));
    }
    // Every provider is measured against the same input.now, so two tiles cannot disagree about
    // whether a given moment has passed.
    for (const ProviderUsageSnapshot& snapshot : input.providerSnapshots) {
        items.push_back(providerTileItem(snapshot, input.moneyFormatter, input.now, locale,
                                         input.providersAwaitingReading.contains(snapshot.provider)));
    }
    return items;
}

std::optional<ProviderRateWindow> glanceNextEndingWindow(const GlanceInput& input)
{
    std::optional<ProviderRateWindow> next;
    for (const ProviderUsageSnapshot& snapshot : input.providerSnapshots) {
        const std::optional<ProviderRateWindow>& window = snapshot.primaryRateWindow;
        // Windows without a reset time are skipped, which also makes it valid to dereference
        // next->resetsAt. The comparison is strict, so of two windows resetting together the
        // earlier in display order is kept.
        if (window && window->resetsAt && !window->hasEnded(input.now) &&
            (!next || *window->resetsAt < *next->resetsAt)) {
            next = window;
        }
    }
    return next;
}

int glanceGridColumns(std::size_t recordCount)
{
    // With the keep-awake tile added, one record fills a row of two and two records fill a row of
    // three.
    return recordCount > 1 ? 3 : 2;
}

bool glanceShowsCachedAccount(const GlanceInput& input)
{
    const GlanceConnectionState state = input.connectionState;
    // Credits can be stale while the connection state is fine, so they are checked on their own.
    // Missing snapshot or metadata counts as not stale.
    const bool creditsStale =
        input.latestSnapshot && input.latestSnapshot->creditsMetadata && input.latestSnapshot->creditsMetadata->isStale;
    return input.openRouterOn &&
           (creditsStale || state == GlanceConnectionState::stale || state == GlanceConnectionState::offline);
}

std::optional<Instant> glanceLatestUpdatedAt(const GlanceInput& input)
{
    // While cached data is shown, provider times are ignored, even when there is no snapshot to
    // date and the result is empty.
    if (glanceShowsCachedAccount(input)) {
        if (!input.latestSnapshot) {
            return std::nullopt;
        }
        Instant shown = input.latestSnapshot->capturedAt;
        const auto& credits = input.latestSnapshot->creditsMetadata;
        if (credits && credits->isStale && credits->fetchedAt) {
            // A snapshot captured at 10:00 with stale credits fetched at 9:40 is dated 9:40.
            shown = std::min(shown, *credits->fetchedAt);
        }
        return shown;
    }
    std::optional<Instant> latest = input.providersUpdatedAt;
    if (input.openRouterOn && input.latestSnapshot) {
        // The later time wins: providers read at 10:05 and the account at 10:02 give 10:05. An
        // account that is switched off adds nothing.
        if (!latest || input.latestSnapshot->capturedAt > *latest) {
            latest = input.latestSnapshot->capturedAt;
        }
    }
    return latest;
}

QString glanceStatusLine(std::size_t recordCount, std::size_t readCount, bool isSampleData,
                         std::optional<Instant> updatedAt, bool isCached, GlanceConnectionState state, Instant now,
                         const Locale& locale)
{
    // Everything below uses this checked date, not updatedAt, so a rejected date also turns off
    // the "4 of 5" wording.
    const std::optional<Instant> latestUpdatedAt = knownReadingDate(updatedAt, now);
    const QString number = QString::number(recordCount);
    QString countText;
    if (isSampleData) {
        countText = number + QStringLiteral(" providers · sample data");
    } else if (latestUpdatedAt && readCount < recordCount) {
        // The date is of those read only: the others have nothing to date yet.
        countText = QString::number(readCount) + QStringLiteral(" of ") + number + QStringLiteral(" providers");
    } else {
        countText = recordCount == 1 ? QStringLiteral("1 provider") : number + QStringLiteral(" providers");
    }
    // Without a date the count stands alone, and with no records either the connection word is
    // used, so the line still says something.
    if (!latestUpdatedAt) {
        return recordCount > 0 ? countText : connectionStateWord(state);
    }
    const QString age = readsJustNow(*latestUpdatedAt, now, isCached)
                            ? QStringLiteral("just now")
                            : fromUtf8(formatRelativeNamed(*latestUpdatedAt, now, RelativeUnits::abbreviated, locale));
    return countText + QStringLiteral(" · ") + age;
}

GlanceConnectionState glanceHeaderState(const GlanceInput& input)
{
    // Any state other than connected passes through unchanged, so refreshing or offline is not
    // hidden by a failed provider.
    if (input.connectionState != GlanceConnectionState::connected) {
        return input.connectionState;
    }
    const bool anyFailed =
        std::ranges::any_of(input.providerSnapshots, [&input](const ProviderUsageSnapshot& snapshot) {
            return snapshot.status == ProviderStatus::error &&
                   !input.providersAwaitingReading.contains(snapshot.provider);
        });
    return anyFailed ? GlanceConnectionState::partialData : GlanceConnectionState::connected;
}

std::optional<GlanceNotice> glanceStatusNotice(const GlanceInput& input)
{
    // Cached data is a reading kept from before; with none, nothing is shown as cached.
    // The account's own state names why.
    if (glanceShowsCachedAccount(input) && input.latestSnapshot) {
        return GlanceNotice{QStringLiteral("OpenRouter showing cached data · ") +
                                connectionStateWord(input.connectionState).toLower(),
                            QStringLiteral("clock.arrow.circlepath"), Brand::warning};
    }
    // Also true when the store itself reports partial data, since glanceHeaderState passes that
    // state on. The cached notice above comes first when both apply.
    if (glanceHeaderState(input) == GlanceConnectionState::partialData) {
        return GlanceNotice{QStringLiteral("Some provider data is unavailable"),
                            QStringLiteral("exclamationmark.triangle.fill"), Brand::warning};
    }
    return std::nullopt;
}

GlanceTileLook glanceTileLook(const GlanceTileItem& item)
{
    GlanceTileLook look;
    look.statusColor = item.statusColor;
    look.title = item.title;
    look.metric = item.metric;
    // Matched by text, so these words must stay the same as those set by the tile builders; a
    // changed wording there would be drawn in the primary colour. "Error", "Reset" and "Syncing"
    // are not quiet.
    const bool quiet = item.metric == QLatin1String("Add key") || item.metric == QLatin1String("Idle");
    look.metricColor = quiet ? SystemColors::secondaryLabel : SystemColors::primaryLabel;
    look.progress = item.progress;
    look.progressColors = item.progressColors;
    look.isHighlighted = false;
    look.highlightTint = item.tint;
    look.toolTip = QStringLiteral("Open ") + item.title + QStringLiteral(" in Dashboard");
    look.accessibleName = item.title;
    look.accessibleValue = item.metric;
    return look;
}

KeepAwakeTileModel keepAwakeTileModel(bool isActive, const QString& countdownText)
{
    KeepAwakeTileModel model;
    GlanceTileLook& look = model.look;
    look.title = QStringLiteral("Keep Awake");
    look.progressColors = {Brand::amber};
    look.highlightTint = Brand::amber;
    look.toolTip = QStringLiteral("Configure Keep Awake options");
    look.accessibleName = QStringLiteral("Keep Awake");
    if (isActive) {
        look.statusColor = Brand::amber;
        // Tests for null, not empty: an empty but non-null text would be shown as it is. While
        // inactive the countdown is ignored.
        look.metric = countdownText.isNull() ? QStringLiteral("On") : countdownText;
        look.metricColor = Brand::amber;
        look.isHighlighted = true;
        model.iconSymbol = QStringLiteral("cup.and.saucer.fill");
        model.iconFilled = true;
    } else {
        look.statusColor = fadedColor(SystemColors::secondaryLabel, 0.45);
        look.metric = QStringLiteral("Off");
        look.metricColor = SystemColors::secondaryLabel;
        model.iconSymbol = QStringLiteral("cup.and.saucer");
        model.iconFilled = false;
    }
    // Set after both branches, because each of them chooses the metric.
    look.accessibleValue = look.metric;
    return model;
}

bool GlanceModel::hasRateWindowEnded(Instant now) const
{
    return nextEndingWindow && nextEndingWindow->hasEnded(now);
}

QString GlanceModel::statusLine(Instant now, const Locale& locale) const
{
    // Counted from the tiles of this model, so both numbers in "4 of 5 providers" come from the
    // same list. The age is worked out from the caller's now, not from the time the model was
    // made.
    const auto read = static_cast<std::size_t>(std::ranges::count_if(tiles, &GlanceTileItem::holdsReading));
    return glanceStatusLine(tiles.size(), read, isSampleData, latestUpdatedAt, showsCachedAccount, connectionState,
                            now, locale);
}

GlanceModel glanceModel(const GlanceInput& input, const Locale& locale)
{
    GlanceModel model;
    model.tiles = glanceTileItems(input, locale);
    model.columns = glanceGridColumns(model.tiles.size());
    model.showsSetupPrompt = !input.openRouterOn && !input.hasActiveProviders;
    // The prompt replaces the grid, so a notice about its data is dropped.
    model.notice = model.showsSetupPrompt ? std::nullopt : glanceStatusNotice(input);
    // Worked out once and used for the dot's colour, its pulse and the stored state, so the three
    // agree.
    const GlanceConnectionState headerState = glanceHeaderState(input);
    model.dotColor = connectionStateColor(headerState);
    model.dotPulses = headerState == GlanceConnectionState::refreshing;
    model.isRefreshBusy = input.isRefreshing || input.isRefreshingProviders;
    model.showsOpenRouterActivity = input.openRouterOn;
    // Sample data is recognised by an exact match on the key label.
    model.isSampleData = input.latestSnapshot && input.latestSnapshot->keyLabel == "Demo data";
    model.latestUpdatedAt = glanceLatestUpdatedAt(input);
    model.showsCachedAccount = glanceShowsCachedAccount(input);
    model.connectionState = headerState;
    model.nextEndingWindow = glanceNextEndingWindow(input);
    return model;
}

QUrl openRouterWebPage(const QString& path)
{
    // The path is appended as text and must begin with a slash, or it would run into the host
    // name. Strict mode rejects malformed input instead of repairing it.
    QUrl url(QStringLiteral("https://openrouter.ai") + path, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

}  // namespace tallyglass
