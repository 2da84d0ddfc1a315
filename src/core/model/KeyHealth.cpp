/*
 * Turns key data into a list of health issues: expired, about to expire, or nearly out of spending
 * limit. The summary builder and the per-key check both go through expiryKind and isNearLimit, so
 * they agree on what counts as an issue. The builder takes the current key from the snapshot
 * first, then walks the listed keys, and sorts the result by kind at the end. The caller passes in
 * the current time. The JSON functions at the end store and restore issues and summaries.
 */
#include "core/model/KeyHealth.hpp"

#include <algorithm>
#include <cmath>

#include "core/model/Json.hpp"
#include "core/model/SpendWindows.hpp"

namespace tallyglass {

namespace {

// Complete 24-hour days, truncated toward zero: 12 hours past is still day 0.
std::optional<KeyHealthIssueKind> expiryKind(std::int64_t days, std::int64_t warningDays)
{
    if (days < 0) {
        return KeyHealthIssueKind::expired;
    }
    // The bound is inclusive: with 7 warning days, 0 through 7 give expiringSoon, 8 gives nothing
    // and -1 gives expired. A negative warningDays leaves only expired.
    if (days <= warningDays) {
        return KeyHealthIssueKind::expiringSoon;
    }
    return std::nullopt;
}

// A remaining limit read before the limit last restarted tells nothing of
// what is left now, so it is near nothing.
bool isNearLimit(const std::optional<double>& limit, const std::optional<double>& remaining,
                 const std::optional<std::string>& resetCadence, std::optional<Instant> readAt, double ratio,
                 Instant now)
{
    // The limit must be finite and above zero before it divides. With a limit of 50 and a ratio of
    // 0.1, 5 left is near and 6 is not. An overspent key, with zero or less left, counts whatever
    // the ratio is.
    return limit && std::isfinite(*limit) && *limit > 0 && remaining &&
           (*remaining <= 0 || *remaining / *limit <= ratio) &&
           !limitHasResetSince(resetCadence, readAt, now);
}

void addExpiryIssue(std::vector<KeyHealthIssue>& issues, const std::string& prefix, const std::string& name,
                    const std::optional<Instant>& expiry, std::int64_t warningDays, Instant now)
{
    if (!expiry) {
        return;
    }
    const std::int64_t days = utc::wholeDaysBetween(now, *expiry);
    if (const auto kind = expiryKind(days, warningDays)) {
        // The id changes when the kind does: "current-expiring" becomes "current-expired", so code
        // that remembers seen ids meets a new issue.
        const char* suffix = *kind == KeyHealthIssueKind::expired ? "-expired" : "-expiring";
        // The values follow the field order of KeyHealthIssue; the three empty ones are the
        // near-limit fields. Reordering the struct means changing both push_back calls.
        issues.push_back({prefix + suffix, name, *kind, days, {}, {}, {}});
    }
}

void addNearLimitIssue(std::vector<KeyHealthIssue>& issues, const std::string& prefix, const std::string& name,
                       const std::optional<double>& limit, const std::optional<double>& remaining,
                       const std::optional<std::string>& resetCadence, std::optional<Instant> readAt, double ratio,
                       Instant now)
{
    // True only when both limit and remaining hold a value, which the dereferences below rely on.
    if (isNearLimit(limit, remaining, resetCadence, readAt, ratio, now)) {
        issues.push_back(
            {prefix + "-near-limit", name, KeyHealthIssueKind::nearLimit, {}, *remaining, *limit, resetCadence});
    }
}

}  // namespace

std::optional<KeyHealthIssueKind> EnumRaw<KeyHealthIssueKind>::fromRaw(std::string_view raw)
{
    // Compares with toRaw's own text, so the two directions cannot drift apart. The match is
    // exact, case included, and a new kind must be added to this list to be readable.
    for (const auto kind :
         {KeyHealthIssueKind::expired, KeyHealthIssueKind::expiringSoon, KeyHealthIssueKind::nearLimit}) {
        if (toRaw(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view EnumRaw<KeyHealthIssueKind>::toRaw(KeyHealthIssueKind kind)
{
    switch (kind) {
    case KeyHealthIssueKind::expired:
        return "expired";
    case KeyHealthIssueKind::expiringSoon:
        return "expiringSoon";
    case KeyHealthIssueKind::nearLimit:
        return "nearLimit";
    }
    return "expired";
}

KeyHealthSummary KeyHealthSummary::make(const std::optional<UsageSnapshot>& snapshot,
                                        const std::vector<OpenRouterAPIKey>& apiKeys,
                                        std::optional<Instant> apiKeysFetchedAt, std::int64_t expiryWarningDays,
                                        double nearLimitRatio, Instant now)
{
    KeyHealthSummary summary;
    if (snapshot) {
        // Stands where a listed key has its hash, so the current key's issues keep their own ids
        // even if the same key is also in the list.
        const std::string prefix = "current";
        addExpiryIssue(summary.issues, prefix, snapshot->keyLabel, snapshot->keyExpirationDate(), expiryWarningDays,
                       now);
        addNearLimitIssue(summary.issues, prefix, snapshot->keyLabel, snapshot->keyLimit, snapshot->keyLimitRemaining,
                          snapshot->keyLimitReset, snapshot->capturedAt, nearLimitRatio, now);
        // Set even when the current key has no issue.
        summary.currentResetCadence = snapshot->keyLimitReset;
    }
    for (const auto& key : apiKeys) {
        // A disabled key adds no issues but still counts in totalKeys.
        if (key.disabled) {
            ++summary.disabledKeys;
            continue;
        }
        addExpiryIssue(summary.issues, key.hash, key.displayName(), key.expirationDate(), expiryWarningDays, now);
        addNearLimitIssue(summary.issues, key.hash, key.displayName(), key.limit, key.limitRemaining, key.limitReset,
                          apiKeysFetchedAt, nearLimitRatio, now);
    }
    // Sorts by enum declaration order. Being stable, it keeps the current key ahead of listed ones
    // within a kind, and listed ones in list order.
    std::stable_sort(summary.issues.begin(), summary.issues.end(),
                     [](const KeyHealthIssue& a, const KeyHealthIssue& b) { return a.kind < b.kind; });
    // The current key is not added on top of a list: a snapshot with three listed keys gives 3, a
    // snapshot alone gives 1, neither gives 0.
    summary.totalKeys = apiKeys.empty() ? (snapshot ? 1 : 0) : static_cast<std::int64_t>(apiKeys.size());
    return summary;
}

ListedKeyIssues listedKeyIssues(const OpenRouterAPIKey& key, std::int64_t expiryWarningDays, double nearLimitRatio,
                                std::optional<Instant> listFetchedAt, Instant now)
{
    ListedKeyIssues found;
    if (key.disabled) {
        return found;
    }
    // Expiry and limit are judged separately, so one key can have both issues.
    if (const auto expiry = key.expirationDate()) {
        found.expiry = expiryKind(utc::wholeDaysBetween(now, *expiry), expiryWarningDays);
    }
    found.nearLimit = isNearLimit(key.limit, key.limitRemaining, key.limitReset, listFetchedAt, nearLimitRatio, now);
    return found;
}

bool hasKeyHealthIssue(const OpenRouterAPIKey& key, std::int64_t expiryWarningDays, double nearLimitRatio,
                       std::optional<Instant> listFetchedAt, Instant now)
{
    const ListedKeyIssues found = listedKeyIssues(key, expiryWarningDays, nearLimitRatio, listFetchedAt, now);
    // Tests whether expiry holds a value, not which kind it is, so expired counts although it is
    // the first enumerator.
    return found.expiry || found.nearLimit;
}

void to_json(Json& j, const KeyHealthIssue& v)
{
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "keyName", v.keyName);
    json::put(j, "kind", v.kind);
    json::put(j, "daysRemaining", v.daysRemaining);
    json::put(j, "limitRemaining", v.limitRemaining);
    json::put(j, "limit", v.limit);
    json::put(j, "resetCadence", v.resetCadence);
}

void from_json(const Json& j, KeyHealthIssue& v)
{
    v.id = json::required<std::string>(j, "id");
    v.keyName = json::required<std::string>(j, "keyName");
    v.kind = json::required<KeyHealthIssueKind>(j, "kind");
    // Which of these are filled depends on the kind, so each may be absent.
    v.daysRemaining = json::optional<std::int64_t>(j, "daysRemaining");
    v.limitRemaining = json::optional<double>(j, "limitRemaining");
    v.limit = json::optional<double>(j, "limit");
    v.resetCadence = json::optional<std::string>(j, "resetCadence");
}

void to_json(Json& j, const KeyHealthSummary& v)
{
    j = Json::object();
    json::put(j, "issues", v.issues);
    json::put(j, "totalKeys", v.totalKeys);
    json::put(j, "disabledKeys", v.disabledKeys);
    json::put(j, "currentResetCadence", v.currentResetCadence);
    json::put(j, "unlistedIssueCount", v.unlistedIssueCount);
    json::put(j, "countsAreLowerBounds", v.countsAreLowerBounds);
    json::put(j, "unlistedIssuesAreUnknown", v.unlistedIssuesAreUnknown);
}

void from_json(const Json& j, KeyHealthSummary& v)
{
    v.issues = json::required<std::vector<KeyHealthIssue>>(j, "issues");
    v.totalKeys = json::required<std::int64_t>(j, "totalKeys");
    v.disabledKeys = json::required<std::int64_t>(j, "disabledKeys");
    v.currentResetCadence = json::optional<std::string>(j, "currentResetCadence");
    // The last three fall back to the struct's defaults when absent, so a summary stored without
    // them still reads.
    v.unlistedIssueCount = json::optional<std::int64_t>(j, "unlistedIssueCount").value_or(0);
    v.countsAreLowerBounds = json::optional<bool>(j, "countsAreLowerBounds").value_or(false);
    v.unlistedIssuesAreUnknown = json::optional<bool>(j, "unlistedIssuesAreUnknown").value_or(false);
}

}  // namespace tallyglass
