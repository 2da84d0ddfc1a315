#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Dates.hpp"
#include "core/model/OpenRouterRecords.hpp"

namespace tallyglass {

// Key-health issues of the keys a shortened list leaves out, as they stood
// when it was read, so that the account's issues can still be counted. An
// expiry in the warning days stays an issue (expiring, then expired) until a
// newer list tells otherwise; a limit nearly spent ends with its period, so
// those are counted by the limit's reset cadence.
struct LeftOutKeyIssues {
    std::int64_t expiry = 0;
    std::int64_t nearDailyLimit = 0;
    std::int64_t nearWeeklyLimit = 0;
    std::int64_t nearMonthlyLimit = 0;
    std::int64_t nearLimitThatNeverRestarts = 0;

    // How many still stand at `now`, of a list read at `listFetchedAt`.
    [[nodiscard]] std::int64_t countAt(std::optional<Instant> listFetchedAt, Instant now) const;

    friend bool operator==(const LeftOutKeyIssues&, const LeftOutKeyIssues&) = default;
};

// Counts and spend over the whole key list one fetch returned. The state keeps
// only part of a long list, and these beside it, so that what is summed or
// counted over every key stays exact.
struct KeyListTotals {
    std::int64_t keyCount = 0;
    std::int64_t disabledKeyCount = 0;
    double usage = 0;
    double usageDaily = 0;
    double usageWeekly = 0;
    double usageMonthly = 0;
    double byokUsage = 0;
    double byokUsageDaily = 0;
    double byokUsageWeekly = 0;
    double byokUsageMonthly = 0;
    // The list was cut short at the client's bound: the account holds more
    // keys, and spends at least these sums.
    bool isPartial = false;
    // The issues of the keys the state does not keep (keysWorthKeeping).
    // Absent where they were not counted, as in a file from before they
    // were: of a list longer than the keys kept, how many is not known.
    std::optional<LeftOutKeyIssues> leftOutIssues;

    [[nodiscard]] static KeyListTotals over(const std::vector<OpenRouterAPIKey>& keys, bool isPartial);

    // Bring-your-own-key spend included, as OpenRouterAPIKey's totals.
    [[nodiscard]] double totalUsage() const { return usage + byokUsage; }
    [[nodiscard]] double totalUsageDaily() const { return usageDaily + byokUsageDaily; }
    [[nodiscard]] double totalUsageWeekly() const { return usageWeekly + byokUsageWeekly; }
    [[nodiscard]] double totalUsageMonthly() const { return usageMonthly + byokUsageMonthly; }

    friend bool operator==(const KeyListTotals&, const KeyListTotals&) = default;
};

struct KeptKeys {
    std::vector<OpenRouterAPIKey> keys;
    LeftOutKeyIssues leftOutIssues;
};

// At most `most` of `keys`, a list fetched at `at`, in their order: the ones
// key health reports then, the most severe first (expired; expiring within
// expiryWarningDays, the soonest first; near their limit), then the others,
// each kind by monthly and then daily spend, as the key list sorts them, so
// that a shortened list still shows the worst of the account and what
// spends; and the issues of the keys left out.
[[nodiscard]] KeptKeys keysWorthKeeping(std::vector<OpenRouterAPIKey> keys, std::size_t most,
                                        std::int64_t expiryWarningDays, Instant at);

void to_json(nlohmann::json& j, const LeftOutKeyIssues& v);
void from_json(const nlohmann::json& j, LeftOutKeyIssues& v);
void to_json(nlohmann::json& j, const KeyListTotals& v);
void from_json(const nlohmann::json& j, KeyListTotals& v);

}  // namespace tallyglass
