/*
 * Turns the store's state into the texts, colours and fractions that the API keys page shows.
 * ApiKeysPageInput::from reads the store once; the functions after it work from that input and the
 * moment held in it, without going back to the store. One path leads through apiKeyListInput to
 * the filtered keys, their row looks and the notes about them, the other through keyHealthLook to
 * the health summary, its tiles and issue rows. Both keep apart what is known from what is not:
 * counts from a partial list are worded as lower bounds, and figures that have run out show as
 * missing.
 */
#include "ui/openrouter/ApiKeysModel.hpp"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "core/model/KeyHealth.hpp"
#include "core/model/SpendWindows.hpp"
#include "store/MonitorStore.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/Gauges.hpp"

namespace tallyglass {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

AdaptiveColor faded(AdaptiveColor color, qreal opacity)
{
    // AdaptiveColor takes the dark value first, then the light one; swapping them would exchange
    // the two appearances.
    return AdaptiveColor{withOpacity(QColor::fromRgba(color.dark), opacity).rgba(),
                         withOpacity(QColor::fromRgba(color.light), opacity).rgba()};
}

bool contains(const std::optional<std::string>& text, const char* phrase)
{
    // Case matters here, and an absent text contains nothing. A true result therefore also tells
    // the caller that the text may be read.
    return text && text->find(phrase) != std::string::npos;
}

// Limit present and above 0 with a remaining amount: the key has a spending cap.
bool isLimited(const OpenRouterAPIKey& key)
{
    // The callers divide by the limit and read the remainder on the strength of this test. A limit
    // of 0 or one that is not finite fails it, and the key is then drawn by its spend.
    return key.limit && std::isfinite(*key.limit) && *key.limit > 0 && key.limitRemaining;
}

// What was left of the key's limit when its list was read no longer holds once
// the limit has restarted: until a newer list, how much is left is not known.
bool remainingIsKnown(const OpenRouterAPIKey& key, std::optional<Instant> listFetchedAt, Instant now)
{
    return !limitHasResetSince(key.limitReset, listFetchedAt, now);
}

// The list holds fewer keys than the account, or the account's list was cut short.
bool holdsPartOfTheAccount(const ApiKeyListInput& input)
{
    // With 1,000 keys here and 1,500 in the account this is true; an account count of 0 or below
    // the list's size does not make it so. The partial flag decides alone, whatever the counts
    // say.
    return input.keyListIsPartial || static_cast<std::int64_t>(input.keys.size()) < input.accountKeyCount;
}

// The filter or the search leaves keys out.
bool isNarrowed(const ApiKeyListInput& input, APIKeyFilter filter)
{
    // Trimmed as in filteredKeys, so a search of spaces alone counts as none in both.
    return filter != APIKeyFilter::all || !input.query.trimmed().isEmpty();
}

// A management key's list is being read for the first time since it was
// stored or the cache was cleared.
bool keyListIsLoading(const ApiKeyListInput& input)
{
    // Once the list is reported unavailable it is no longer loading, which lets
    // keyListEmptyMessage get to the warning itself.
    return input.firstReading != FirstReading::none && input.usesManagementKey &&
           !contains(input.warning, "API key list unavailable");
}

}  // namespace

ApiKeysPageInput ApiKeysPageInput::from(const MonitorStore& store)
{
    const PersistedMonitorState& state = store.state();
    ApiKeysPageInput input;
    input.apiKeysLastUpdatedAt = state.apiKeysLastUpdatedAt;
    input.hasAPIKeysError = state.apiKeysError.has_value();
    if (const auto& snapshot = store.latestSnapshot()) {
        input.snapshotCapturedAt = snapshot->capturedAt;
    }
    // Has to be set before firstReading is worked out below, which reads it back from the input.
    input.connectionState = store.connectionState();
    input.lastRefreshFailed = store.lastRefreshFailed();
    input.lastRefreshError = state.configuration.lastRefreshError;
    input.expiryWarningDays = state.configuration.keyExpiryWarningDays();
    input.isManagementKey = state.profile.isManagementKey;
    input.keyHealth = store.keyHealthSummary();
    input.keys = store.sortedAPIKeys();
    // The account's count comes from the totals and not from the size of keys, as the list may
    // hold fewer than the account.
    const KeyListTotals totals = store.apiKeyTotals();
    input.accountKeyCount = totals.keyCount;
    input.keyListIsPartial = totals.isPartial;
    // The namespace is spelled out because the plain name would find this struct's own member. The
    // first argument is true while a key is stored but no snapshot has been taken.
    input.firstReading = tallyglass::firstReading(state.profile.hasStoredKey && !store.latestSnapshot(), input.connectionState);
    input.formatter = store.moneyFormatter();
    // One moment for the whole page, so that every row judges expiry and limit resets against the
    // same time.
    input.now = store.now();
    return input;
}

std::optional<Instant> ApiKeysPageInput::pageLastUpdatedAt() const
{
    // The key list's own time comes first, the snapshot's stands in for it, and with neither there
    // is none. This is for the page as a whole: the rows are judged by the key list's time alone.
    return apiKeysLastUpdatedAt ? apiKeysLastUpdatedAt : snapshotCapturedAt;
}

QString segmentTitle(APIKeyFilter filter)
{
    switch (filter) {
    case APIKeyFilter::all:
        return QStringLiteral("All");
    case APIKeyFilter::active:
        return QStringLiteral("Active");
    case APIKeyFilter::issues:
        return QStringLiteral("Issues");
    }
    // Reached only by a value outside the enum, as each case above returns.
    return {};
}

std::int64_t daysToExpiry(Instant expiry, Instant now)
{
    // From now to the expiry, in that order: apiKeyRowLook takes a negative number to mean
    // expired.
    return utc::wholeDaysBetween(now, expiry);
}

ApiKeyListInput apiKeyListInput(const ApiKeysPageInput& page, const QString& query)
{
    ApiKeyListInput input;
    input.keys = page.keys;
    input.usesManagementKey = page.isManagementKey;
    // The list's own time without the snapshot's as a fallback, since it decides whether the keys'
    // spend and remainders still hold.
    input.lastUpdatedAt = page.apiKeysLastUpdatedAt;
    input.expiryWarningDays = page.expiryWarningDays;
    input.query = query;
    // The last refresh error of any kind goes in here; the texts pick out the one about the key
    // list by its wording.
    input.warning = page.lastRefreshError;
    input.formatter = page.formatter;
    input.now = page.now;
    input.accountKeyCount = page.accountKeyCount;
    input.keyListIsPartial = page.keyListIsPartial;
    input.firstReading = page.firstReading;
    return input;
}

bool keyNeedsAttention(const OpenRouterAPIKey& key, std::int64_t expiryWarningDays,
                       std::optional<Instant> listFetchedAt, Instant now)
{
    // What key health reports of it, and disabled keys besides.
    return key.disabled || hasKeyHealthIssue(key, expiryWarningDays, keyNearLimitRatio, listFetchedAt, now);
}

std::vector<OpenRouterAPIKey> filteredKeys(const ApiKeyListInput& input, APIKeyFilter filter)
{
    const QString needle = input.query.trimmed().toLower();
    std::vector<OpenRouterAPIKey> kept;
    for (const OpenRouterAPIKey& key : input.keys) {
        // A key stays when either its display name or its label holds the search, upper or lower
        // case alike. An empty search lets every key through.
        if (!needle.isEmpty() && !qs(key.displayName()).toLower().contains(needle) &&
            !qs(key.label).toLower().contains(needle)) {
            continue;
        }
        switch (filter) {
        case APIKeyFilter::all:
            break;
        case APIKeyFilter::active:
            // In this switch, continue goes on to the next key and so drops this one, while break
            // only leaves the switch and leads to push_back. An expired key that is not disabled
            // still counts as active.
            if (key.disabled) {
                continue;
            }
            break;
        case APIKeyFilter::issues:
            if (!keyNeedsAttention(key, input.expiryWarningDays, input.lastUpdatedAt, input.now)) {
                continue;
            }
            break;
        }
        kept.push_back(key);
    }
    // The keys keep the order they came in; nothing is sorted here.
    return kept;
}

QString keyCountLabel(std::size_t shown, const ApiKeyListInput& input, APIKeyFilter filter, const Locale& locale)
{
    const auto count = static_cast<std::int64_t>(shown);
    const auto kept = static_cast<std::int64_t>(input.keys.size());
    // Only the kept keys were looked through: of the others nothing is known.
    if (holdsPartOfTheAccount(input) && isNarrowed(input, filter)) {
        return integerText(count, locale) + QStringLiteral(" of ") + integerText(kept, locale) +
               QStringLiteral(" kept");
    }
    // The larger of the two, so that an account count which is 0 or lags behind the list cannot
    // give a total below the keys at hand.
    const std::int64_t total = std::max(kept, input.accountKeyCount);
    // A whole list of 8 reads "8 keys", and "3 of 8" when a filter leaves 3. A partial list does
    // not take this short form, since its total is only a lower bound: "1,000 of at least 1,500".
    if (count == total && !input.keyListIsPartial) {
        return integerText(total, locale) + QStringLiteral(" keys");
    }
    return integerText(count, locale) + QStringLiteral(" of ") +
           (input.keyListIsPartial ? QStringLiteral("at least ") : QString{}) + integerText(total, locale);
}

double maxMonthlySpend(const std::vector<OpenRouterAPIKey>& keys)
{
    // Starts just above 0 because apiKeyRowLook divides by the result; with no keys, or none that
    // spent anything, this value is returned and the bars stay empty.
    double largest = 0.0001;
    for (const OpenRouterAPIKey& key : keys) {
        // The running value comes first on purpose: std::max keeps its first argument when the
        // second is not a number, so such a figure cannot spoil the scale.
        largest = std::max(largest, key.totalUsageMonthly());
    }
    return largest;
}

QString keyListEmptyTitle(const ApiKeyListInput& input)
{
    return keyListIsLoading(input) ? firstReadingWord(input.firstReading) : QStringLiteral("No key list");
}

QString keyListEmptyMessage(const ApiKeyListInput& input)
{
    // The order of these tests decides which reason is given. Loading comes first, then the
    // reported failure, then a key that cannot list the others, then a list that was never read;
    // what remains is a list that was read and came back empty.
    if (keyListIsLoading(input)) {
        return QStringLiteral("The key list appears once the account has been read.");
    }
    if (contains(input.warning, "API key list unavailable")) {
        return qs(*input.warning);
    }
    if (!input.usesManagementKey) {
        return QStringLiteral("A management-capable key is required to list all of your API keys.");
    }
    if (!input.lastUpdatedAt) {
        return QStringLiteral("Refresh to load the API key list.");
    }
    return QStringLiteral("No API keys were returned by the latest update.");
}

QString keyListNoMatchesMessage(const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("No keys match the selected filter.");
    }
    return QStringLiteral("No keys match \u201C%1\u201D.").arg(trimmed);
}

QString keyListNoMatchesMessage(const ApiKeyListInput& input, const Locale& locale)
{
    // Only the closing full stop is cut off, and the count is filled into the added text before
    // the two are joined. A "%1" typed into the search is therefore left as it is.
    const QString whole = keyListNoMatchesMessage(input.query);
    if (!holdsPartOfTheAccount(input)) {
        return whole;
    }
    // "No keys match “x”." becomes "No keys match “x” among the 1,000 kept."
    return whole.chopped(1) +
           QStringLiteral(" among the %1 kept.").arg(integerText(static_cast<std::int64_t>(input.keys.size()), locale));
}

std::optional<QString> keyListShownNote(const ApiKeyListInput& input, APIKeyFilter filter, const Locale& locale)
{
    const auto shown = static_cast<std::int64_t>(input.keys.size());
    // An empty list gets no note, as the empty state explains it, and neither does a list that
    // holds the whole account.
    if (input.keys.empty() || !holdsPartOfTheAccount(input)) {
        return std::nullopt;
    }
    // With 1,000 of 1,500 keys this begins "Showing 1,000 of 1,500 keys", and with a filter or
    // search "Filtering the 1,000 of 1,500 keys Tallyglass keeps". The counts are those of the
    // list, not of what the filter left.
    const QString of =
        (isNarrowed(input, filter) ? QStringLiteral("Filtering the %1 of %2%3 keys Tallyglass keeps")
                                   : QStringLiteral("Showing %1 of %2%3 keys"))
            .arg(integerText(shown, locale), input.keyListIsPartial ? QStringLiteral("at least ") : QString{},
                 integerText(std::max(shown, input.accountKeyCount), locale));
    // The partial sums matter more than the order of the rows, so this ending takes the place of
    // the one below.
    if (input.keyListIsPartial) {
        return of +
               QStringLiteral(": OpenRouter listed more than Tallyglass reads, so sums over all keys are partial.");
    }
    return of + QStringLiteral(": those that need attention first, then by monthly spend.");
}

ApiKeyRowLook apiKeyRowLook(const OpenRouterAPIKey& key, double maxMonthly, std::int64_t expiryWarningDays,
                            const MoneyFormatter& formatter, std::optional<Instant> listFetchedAt, Instant now,
                            const Locale& locale)
{
    ApiKeyRowLook look;
    // The list's figures of a day or month that has ended say nothing of the
    // current one, nor does a limit's remainder once the limit has restarted.
    const SpendWindows spend = listFetchedAt ? SpendWindows::ofKey(key, *listFetchedAt, now) : SpendWindows{};
    const bool remainingKnown = remainingIsKnown(key, listFetchedAt, now);
    look.name = qs(key.displayName());
    look.iconSymbol = key.disabled ? QStringLiteral("nosign") : QStringLiteral("key.fill");

    const auto expiry = key.expirationDate();
    // Disabled outranks expiry, so a disabled key that has also expired reads "Disabled". With a
    // warning time of 7 days, 7 gives "7d left", 8 gives no status, and 0 still gives "0d left",
    // not "Expired".
    if (key.disabled) {
        look.statusText = QStringLiteral("Disabled");
    } else if (expiry) {
        const std::int64_t days = daysToExpiry(*expiry, now);
        if (days < 0) {
            look.statusText = QStringLiteral("Expired");
        } else if (days <= expiryWarningDays) {
            look.statusText = QStringLiteral("%1d left").arg(days);
        }
    }

    // This colour goes to the chip, the pill and, for a key with a limit, the bar. An absent
    // status compares unequal to "Expired", so it needs no test of its own.
    if (key.disabled || look.statusText == QStringLiteral("Expired")) {
        look.statusColor = Brand::danger;
    } else if (look.statusText) {
        look.statusColor = Brand::warning;
    } else if (!isLimited(key) || !remainingKnown) {
        look.statusColor = Brand::teal;
    } else {
        // The share used: with 1.50 left of 10 it is 0.85 and still teal, with 1 left it is 0.9
        // and a warning.
        const double used = (*key.limit - *key.limitRemaining) / *key.limit;
        // More left than the limit gives a negative share, such as -0.2 for 12 left of 10. That is
        // no reason to warn, and neither is a remainder that is not a number.
        if (std::isnan(used) || used < 0) {
            look.statusColor = Brand::teal;
        } else if (used >= 1 || used > 0.85) {
            look.statusColor = Brand::warning;
        } else {
            look.statusColor = Brand::teal;
        }
    }

    if (isLimited(key)) {
        // For a key with a limit the bar shows the share of the limit used. After a limit has
        // restarted the share is unknown, and the bar is empty instead of showing the old one.
        look.barProgress = remainingKnown ? clampFraction((*key.limit - *key.limitRemaining) / *key.limit) : 0;
        look.barColors = {faded(look.statusColor, 0.6), look.statusColor};
    } else {
        // For the others it shows this key's month against the largest one: 5 against 20 fills a
        // quarter. The caller has to pass a maximum above 0, and the result is held to 1 should
        // the month exceed it.
        look.barProgress = spend.monthly ? std::min(*spend.monthly / maxMonthly, 1.0) : 0;
        look.barColors = {faded(Brand::teal, 0.6), Brand::teal};
    }

    const auto amount = [&](const std::optional<double>& usd) {
        // An amount that is not known shows the missing mark, so it is not mistaken for a spend of
        // 0.
        return usd ? qs(formatter.string(*usd, locale)) : missingValueText;
    };
    QStringList parts;
    parts << QStringLiteral("Today ") + amount(spend.daily);
    parts << QStringLiteral("Month ") + amount(spend.monthly);
    // An empty cadence counts as none; otherwise the line would hold a bare " reset".
    if (key.limitReset && !key.limitReset->empty()) {
        parts << capitalizedWords(qs(*key.limitReset)) + QStringLiteral(" reset");
    }
    if (expiry) {
        parts << QStringLiteral("Exp ") + qs(UTCDateFormat::abbreviatedDate(*expiry, locale));
    }
    look.metadataLine = parts.join(QStringLiteral(" \u00B7 "));

    // Asks for the remainder alone and not for isLimited, so a key with a limit of 0 still shows
    // its amount here while its bar goes by spend.
    if (key.limitRemaining) {
        // After a restart only the amount goes missing; the caption stays, so the key does not
        // look like one without a limit.
        look.remaining = remainingKnown ? qs(formatter.string(*key.limitRemaining, locale)) : missingValueText;
        look.remainingCaption = QStringLiteral("remaining");
    } else {
        look.remaining = QStringLiteral("\u221E");
        look.remainingCaption = QStringLiteral("no limit");
    }
    return look;
}

KeyHealthLook keyHealthLook(const ApiKeysPageInput& page, const Locale& locale)
{
    // The summary's look is built in full first. During a first reading only its title and message
    // are replaced, while symbol, colour and tiles stay those of an unchecked account.
    KeyHealthLook look = keyHealthLook(page.keyHealth, page.lastRefreshError, page.formatter, locale);
    if (page.firstReading != FirstReading::none && page.keyHealth.totalKeys == 0) {
        look.title = firstReadingWord(page.firstReading);
        look.message = QStringLiteral("Key health appears once the account has been read.");
    }
    return look;
}

HealthIssueRow healthIssueRow(const KeyHealthIssue& issue, const MoneyFormatter& formatter, const Locale& locale)
{
    HealthIssueRow row;
    row.id = qs(issue.id);
    row.keyName = qs(issue.keyName);
    switch (issue.kind) {
    case KeyHealthIssueKind::expired:
        row.symbol = QStringLiteral("xmark.circle.fill");
        row.color = Brand::danger;
        row.pill = QStringLiteral("Expired");
        row.detail = QStringLiteral("This key no longer works");
        break;
    case KeyHealthIssueKind::expiringSoon: {
        row.symbol = QStringLiteral("calendar.badge.exclamationmark");
        row.color = Brand::warning;
        row.pill = QStringLiteral("Expiring");
        // A missing, zero or negative number of days reads as 0, so the sentence never counts
        // below nothing.
        const std::int64_t days = issue.daysRemaining && *issue.daysRemaining >= 1 ? *issue.daysRemaining : 0;
        row.detail = QStringLiteral("Expires in %1 days").arg(days);
        break;
    }
    case KeyHealthIssueKind::nearLimit:
        row.symbol = QStringLiteral("gauge.with.dots.needle.100percent");
        row.color = Brand::warning;
        row.pill = QStringLiteral("Near limit");
        // A missing remainder is shown as an amount of 0 here, unlike in the key list, where a key
        // without one reads "no limit".
        row.detail = qs(formatter.string(issue.limitRemaining.value_or(0), locale)) + QStringLiteral(" remaining");
        if (issue.resetCadence) {
            row.detail +=
                QStringLiteral(" \u00B7 ") + capitalizedWords(qs(*issue.resetCadence)) + QStringLiteral(" reset");
        }
        break;
    }
    return row;
}

KeyHealthLook keyHealthLook(const KeyHealthSummary& summary, const std::optional<std::string>& warning,
                            const MoneyFormatter& formatter, const Locale& locale)
{
    KeyHealthLook look;
    const std::int64_t issueCount = summary.issueCount();
    const bool issuesAtLeast = summary.issueCountIsLowerBound();
    // A list kept in part keeps the account's worst keys first
    // (keysWorthKeeping): an expired key of the account is among them.
    const bool anyExpired = std::any_of(summary.issues.begin(), summary.issues.end(),
                                        [](const KeyHealthIssue& i) { return i.kind == KeyHealthIssueKind::expired; });
    // Tested before the issue count, since an account with nothing read has no issues either and
    // would otherwise pass for healthy.
    if (summary.totalKeys == 0) {
        look.symbol = QStringLiteral("key.slash");
        look.color = systemGrey;
        look.title = QStringLiteral("Not checked yet");
        look.message = QStringLiteral("Add an API key in Settings, then refresh to check key health.");
    } else if (issueCount == 0 && issuesAtLeast) {
        // Keys that were not checked may have issues: none found is all that is known.
        look.symbol = QStringLiteral("checkmark.shield.fill");
        look.color = Brand::positive;
        look.title = QStringLiteral("No issues found");
        look.message = summary.countsAreLowerBounds
                           ? QStringLiteral("No expiring, expired or near-limit keys among those read. OpenRouter "
                                            "listed more keys than Tallyglass reads.")
                           : QStringLiteral("No expiring, expired or near-limit keys among those kept. Refresh to "
                                            "check the others.");
    } else if (issueCount == 0) {
        look.symbol = QStringLiteral("checkmark.shield.fill");
        look.color = Brand::positive;
        look.title = QStringLiteral("All keys healthy");
        look.message =
            contains(warning, "API key list unavailable")
                ? QStringLiteral("Only the current key could be checked because the key list was unavailable.")
                : QStringLiteral("No expiring, expired or near-limit keys detected.");
    } else {
        look.symbol = QStringLiteral("exclamationmark.shield.fill");
        look.color = anyExpired ? Brand::danger : Brand::warning;
        // Gives "1 key needs attention", "3 keys need attention" or, when some keys were not
        // checked, "At least 3 keys need attention".
        look.title = (issuesAtLeast ? QStringLiteral("At least ") : QString{}) + integerText(issueCount, locale) +
                     QStringLiteral(" key") + (issueCount == 1 ? QStringLiteral(" needs") : QStringLiteral("s need")) +
                     QStringLiteral(" attention");
        look.message = QStringLiteral("Review the keys below before they interrupt your requests.");
    }

    // A lower bound in a tile's few characters: "1,500+"; one of nothing
    // says what it is, none found among the keys read, not "0+".
    // Before anything of the account was read there are no counts to show,
    // not counts of nothing: the tiles read as every unread value does.
    const bool nothingRead = summary.totalKeys == 0;
    const auto count = [&](std::int64_t value, bool atLeast) {
        // Comes before the lower bound, or an unread account could read "None found", as if
        // somebody had looked.
        if (nothingRead) {
            return missingValueText;
        }
        if (!atLeast) {
            return integerText(value, locale);
        }
        return value > 0 ? integerText(value, locale) + QStringLiteral("+") : QStringLiteral("None found");
    };
    // Three cases lead to the last tile: nothing read shows the missing mark, a cadence that is
    // absent or empty shows "None", and any other is shown with capitals.
    const bool hasCadence = summary.currentResetCadence && !summary.currentResetCadence->empty();
    look.tiles = {
        HealthTile{QStringLiteral("Monitored"), count(summary.totalKeys, summary.countsAreLowerBounds),
                   QStringLiteral("key.fill"), Brand::teal},
        HealthTile{QStringLiteral("Disabled"), count(summary.disabledKeys, summary.countsAreLowerBounds),
                   QStringLiteral("nosign"), summary.disabledKeys >= 1 ? Brand::danger : SystemColors::secondaryLabel},
        HealthTile{QStringLiteral("Issues"), count(issueCount, issuesAtLeast),
                   QStringLiteral("exclamationmark.triangle.fill"),
                   issueCount >= 1 ? Brand::warning : SystemColors::secondaryLabel},
        HealthTile{QStringLiteral("Current reset"),
                   nothingRead  ? missingValueText
                   : hasCadence ? capitalizedWords(qs(*summary.currentResetCadence))
                                : QStringLiteral("None"),
                   QStringLiteral("arrow.counterclockwise"), Brand::sky},
    };
    // At most six issues get a row, in the summary's order. The title and the Issues tile still
    // count all of them, so with 9 issues both say 9 above six rows.
    for (std::size_t i = 0; i < summary.issues.size() && i < 6; ++i) {
        look.rows.push_back(healthIssueRow(summary.issues[i], formatter, locale));
    }
    return look;
}

}  // namespace tallyglass
