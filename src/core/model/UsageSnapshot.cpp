/*
 * Builds a snapshot of account usage from the provider's responses, carries credit figures over
 * when a newer reading lacks them, and converts snapshots to and from JSON. A reading starts in
 * make(), which leaves the credit fields empty when no credits response came. retainingCredits()
 * then returns a copy that can borrow both totals from an earlier snapshot and marks them stale.
 * The remaining-credit methods work on whichever totals the snapshot ends up with, so a caller has
 * to look at creditsMetadata to learn how old they are.
 */
#include "core/model/UsageSnapshot.hpp"

#include <algorithm>

#include "core/model/Json.hpp"
#include "core/model/Numbers.hpp"

namespace tallyglass {

// The key response is required and the credits response is not. Without the latter both totals and
// creditsMetadata stay empty, which is how retainingCredits() later recognises a reading that
// needs older figures.
UsageSnapshot UsageSnapshot::make(const OpenRouterKeyResponse& keyResponse,
                                  const std::optional<OpenRouterCreditsResponse>& creditsResponse, Instant capturedAt,
                                  std::optional<Instant> creditsFetchedAt)
{
    const OpenRouterKeyData& k = keyResponse.data;
    UsageSnapshot s;
    s.capturedAt = capturedAt;
    s.keyLabel = k.label;
    s.keyLimit = k.limit;
    s.keyLimitRemaining = k.limitRemaining;
    s.usageAllTime = k.usage;
    s.usageDaily = k.usageDaily;
    s.usageWeekly = k.usageWeekly;
    s.usageMonthly = k.usageMonthly;
    s.byokUsageAllTime = k.byokUsage;
    s.byokUsageDaily = k.byokUsageDaily;
    s.byokUsageWeekly = k.byokUsageWeekly;
    s.byokUsageMonthly = k.byokUsageMonthly;
    s.keyLimitReset = k.limitReset;
    s.keyExpiresAt = k.expiresAt;
    if (creditsResponse) {
        s.totalCredits = creditsResponse->data.totalCredits;
        s.accountTotalUsage = creditsResponse->data.totalUsage;
        // Credits fetched apart from the key data keep their own time; without one they count as
        // fetched at capturedAt. They start out fresh and without an error.
        s.creditsMetadata = CreditsMetadata{creditsFetchedAt.value_or(capturedAt), false, std::nullopt};
    }
    return s;
}

bool UsageSnapshot::amountsAreWithinBounds() const
{
    // The plain amounts share one loop, while the optional ones are tested below through the same
    // function name. A new amount has to be added to one of the two places or it goes unchecked.
    for (const double amount : {usageAllTime, usageDaily, usageWeekly, usageMonthly, byokUsageAllTime, byokUsageDaily,
                                byokUsageWeekly, byokUsageMonthly}) {
        if (!isAmountWithinBounds(amount)) {
            return false;
        }
    }
    return isAmountWithinBounds(keyLimit) && isAmountWithinBounds(keyLimitRemaining) &&
           isAmountWithinBounds(totalCredits) && isAmountWithinBounds(accountTotalUsage);
}

// The two totals travel as a pair, since a total from one reading and a usage from another would
// give a wrong remainder. A snapshot holding just one of them is treated as holding neither.
UsageSnapshot UsageSnapshot::retainingCredits(const std::optional<UsageSnapshot>& earlier,
                                              const std::optional<std::string>& error) const
{
    const UsageSnapshot* source = nullptr;
    if (totalCredits && accountTotalUsage) {
        // Totals without metadata count as fresh, and `error` is then ignored.
        if (!creditsMetadata || !creditsMetadata->isStale) {
            return *this;
        }
        // Already stale totals of its own win over those of `earlier`; what changes is the error,
        // while the fetch time is carried on.
        source = this;
    } else if (earlier) {
        source = &*earlier;
    }

    UsageSnapshot result = *this;
    // Both are cleared first, so that a lone total doesn't survive when there is no complete pair
    // to take over.
    result.totalCredits.reset();
    result.accountTotalUsage.reset();
    std::optional<Instant> fetchedAt;
    if (source != nullptr && source->totalCredits && source->accountTotalUsage) {
        result.totalCredits = source->totalCredits;
        result.accountTotalUsage = source->accountTotalUsage;
        // The age shown is that of the original fetch, so retaining the same figures again and
        // again doesn't make them look newer. A source without a fetch time lends its capture
        // time.
        fetchedAt = source->creditsMetadata && source->creditsMetadata->fetchedAt ? source->creditsMetadata->fetchedAt
                                                                                  : source->capturedAt;
    }
    // Written even when no source had a pair: the result then has no totals and no fetch time, but
    // still carries the error.
    result.creditsMetadata = CreditsMetadata{fetchedAt, true, error};
    return result;
}

std::optional<double> UsageSnapshot::accountRemainingCredits() const
{
    if (!totalCredits || !accountTotalUsage) {
        return std::nullopt;
    }
    // Not clamped, unlike the share below: 10 credits with 12 used give -2.
    return *totalCredits - *accountTotalUsage;
}

std::optional<double> UsageSnapshot::accountPercentRemaining() const
{
    // A total of zero or less has no meaningful share and would divide by zero or flip the sign,
    // so it yields nothing.
    if (!totalCredits || *totalCredits <= 0 || !accountTotalUsage) {
        return std::nullopt;
    }
    // 50 credits with 12.5 used give 0.75; 10 with 12 used give -0.2, which is raised to 0.
    return std::max(0.0, std::min(1.0, (*totalCredits - *accountTotalUsage) / *totalCredits));
}

void to_json(Json& j, const CreditsMetadata& v)
{
    j = Json::object();
    json::put(j, "fetchedAt", v.fetchedAt);
    json::put(j, "isStale", v.isStale);
    json::put(j, "error", v.error);
}

void from_json(const Json& j, CreditsMetadata& v)
{
    v.fetchedAt = json::optional<Instant>(j, "fetchedAt");
    v.isStale = json::required<bool>(j, "isStale");
    v.error = json::optional<std::string>(j, "error");
}

void to_json(Json& j, const UsageSnapshot& v)
{
    j = Json::object();
    json::put(j, "capturedAt", v.capturedAt);
    json::put(j, "keyLabel", v.keyLabel);
    json::put(j, "keyLimit", v.keyLimit);
    json::put(j, "keyLimitRemaining", v.keyLimitRemaining);
    json::put(j, "usageAllTime", v.usageAllTime);
    json::put(j, "usageDaily", v.usageDaily);
    json::put(j, "usageWeekly", v.usageWeekly);
    json::put(j, "usageMonthly", v.usageMonthly);
    json::put(j, "byokUsageAllTime", v.byokUsageAllTime);
    json::put(j, "byokUsageDaily", v.byokUsageDaily);
    json::put(j, "byokUsageWeekly", v.byokUsageWeekly);
    json::put(j, "byokUsageMonthly", v.byokUsageMonthly);
    json::put(j, "totalCredits", v.totalCredits);
    json::put(j, "accountTotalUsage", v.accountTotalUsage);
    json::put(j, "keyLimitReset", v.keyLimitReset);
    json::put(j, "keyExpiresAt", v.keyExpiresAt);
    json::put(j, "creditsMetadata", v.creditsMetadata);
}

void from_json(const Json& j, UsageSnapshot& v)
{
    // A reading is whole or none, however leniently the state around it is
    // read: one figure held at zero would read as spend or credit that was
    // never there, so a reading with one that does not read is left out.
    const json::StrictReading wholeOrNone;
    // The guard above has to stay alive until the last read, so new fields belong below it. Fields
    // read as required make older stored readings without them fail, so a later addition is better
    // read as optional.
    v.capturedAt = json::required<Instant>(j, "capturedAt");
    v.keyLabel = json::required<std::string>(j, "keyLabel");
    v.keyLimit = json::optional<double>(j, "keyLimit");
    v.keyLimitRemaining = json::optional<double>(j, "keyLimitRemaining");
    v.usageAllTime = json::required<double>(j, "usageAllTime");
    v.usageDaily = json::required<double>(j, "usageDaily");
    v.usageWeekly = json::required<double>(j, "usageWeekly");
    v.usageMonthly = json::required<double>(j, "usageMonthly");
    v.byokUsageAllTime = json::required<double>(j, "byokUsageAllTime");
    v.byokUsageDaily = json::required<double>(j, "byokUsageDaily");
    v.byokUsageWeekly = json::required<double>(j, "byokUsageWeekly");
    v.byokUsageMonthly = json::required<double>(j, "byokUsageMonthly");
    v.totalCredits = json::optional<double>(j, "totalCredits");
    v.accountTotalUsage = json::optional<double>(j, "accountTotalUsage");
    v.keyLimitReset = json::optional<std::string>(j, "keyLimitReset");
    v.keyExpiresAt = json::optional<std::string>(j, "keyExpiresAt");
    v.creditsMetadata = json::optional<CreditsMetadata>(j, "creditsMetadata");
}

}  // namespace tallyglass
