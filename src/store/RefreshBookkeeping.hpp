/*
 * Turns the string lists held in AppConfiguration into sets that can be compared and searched, and
 * turns such sets back into lists. Reading goes through textSet, alertSet or providerSet, and
 * writing through sortedList or a rawList overload. The functions taking a configuration only read
 * it, so a caller stores a changed list itself.
 */
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/model/AlertEvaluator.hpp"
#include "core/providers/ProviderModels.hpp"
#include "store/PersistedMonitorState.hpp"

// Reading and writing the notification and provider bookkeeping of the
// configuration: sets stored as sorted lists of raw values, where an absent
// "delivered" list stands for the matching "active" one.
namespace tallyglass::bookkeeping {

using TextSet = std::set<std::string>;

[[nodiscard]] inline std::vector<std::string> sortedList(const TextSet& values)
{
    return {values.begin(), values.end()};
}

[[nodiscard]] inline TextSet textSet(const std::vector<std::string>& values)
{
    return {values.begin(), values.end()};
}

// A raw value that names no known kind is skipped, so reading a list and writing it back through
// rawList drops it; duplicates collapse.
[[nodiscard]] inline AlertKindSet alertSet(const std::vector<std::string>& raws)
{
    AlertKindSet kinds;
    for (const auto& raw : raws) {
        if (const auto kind = EnumRaw<AlertKind>::fromRaw(raw)) {
            kinds.insert(*kind);
        }
    }
    return kinds;
}

// Passing through TextSet orders the result by raw text, not by enumerator order, so equal sets
// give identical lists.
[[nodiscard]] inline std::vector<std::string> rawList(const AlertKindSet& kinds)
{
    TextSet raws;
    for (const AlertKind kind : kinds) {
        raws.insert(std::string{EnumRaw<AlertKind>::toRaw(kind)});
    }
    return sortedList(raws);
}

[[nodiscard]] inline AlertKindSet activeAlerts(const AppConfiguration& c)
{
    return alertSet(c.activeAlertRawValues);
}

// Only an absent override falls back: one that is present but empty means nothing was delivered,
// even while alerts are active.
[[nodiscard]] inline AlertKindSet deliveredAlerts(const AppConfiguration& c)
{
    return alertSet(c.deliveredAlertRawValuesOverride.value_or(c.activeAlertRawValues));
}

[[nodiscard]] inline bool isAlertEnabled(const AppConfiguration& c, AlertKind kind)
{
    switch (kind) {
    case AlertKind::lowBalance:
        return c.lowBalanceAlertEnabled();
    case AlertKind::criticalBalance:
        return c.criticalBalanceAlertEnabled();
    case AlertKind::dailyBudget:
        return c.dailyBudgetAlertEnabled();
    case AlertKind::monthlyBudget:
        return c.monthlyBudgetAlertEnabled();
    }
    // Reached only by a value outside the cases above, which counts as enabled.
    return true;
}

// Key-health issues already notified: the delivered list, else the active one.
[[nodiscard]] inline TextSet deliveredKeyIssues(const AppConfiguration& c)
{
    // Tests presence, not content: an empty delivered list still wins over the active one.
    if (c.deliveredKeyIssueIDsOverride) {
        return textSet(*c.deliveredKeyIssueIDsOverride);
    }
    return textSet(c.activeKeyHealthIssueIDsOverride.value_or(std::vector<std::string>{}));
}

[[nodiscard]] inline bool spendPaceDelivered(const AppConfiguration& c)
{
    // A stored false wins over an active true; with both absent the answer is false.
    return c.spendPaceNotificationDeliveredOverride.value_or(c.spendPaceAlertActiveOverride.value_or(false));
}

using ProviderSet = std::set<LLMProviderKind>;

// Absent and empty lists both give an empty set, so a caller that must tell them apart has to
// check the optional itself. Unknown raw values are skipped.
[[nodiscard]] inline ProviderSet providerSet(const std::optional<std::vector<std::string>>& raws)
{
    ProviderSet kinds;
    for (const auto& raw : raws.value_or(std::vector<std::string>{})) {
        if (const auto kind = providerKindFromRaw(raw)) {
            kinds.insert(*kind);
        }
    }
    return kinds;
}

[[nodiscard]] inline std::vector<std::string> rawList(const ProviderSet& kinds)
{
    TextSet raws;
    for (const LLMProviderKind kind : kinds) {
        raws.insert(std::string{rawValue(kind)});
    }
    return sortedList(raws);
}

[[nodiscard]] inline ProviderSet enabledProviders(const AppConfiguration& c)
{
    return providerSet(c.enabledProviderRawValuesOverride);
}

[[nodiscard]] inline ProviderSet disabledProviders(const AppConfiguration& c)
{
    return providerSet(c.disabledProviderRawValuesOverride);
}

}  // namespace tallyglass::bookkeeping
