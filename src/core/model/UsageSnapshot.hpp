#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Dates.hpp"
#include "core/model/OpenRouterRecords.hpp"

namespace tallyglass {

// Where the credit values inside a snapshot stand.
struct CreditsMetadata {
    std::optional<Instant> fetchedAt;
    bool isStale = false;
    std::optional<std::string> error;

    friend bool operator==(const CreditsMetadata&, const CreditsMetadata&) = default;
};

// One reading of the OpenRouter account.
struct UsageSnapshot {
    Instant capturedAt{};
    std::string keyLabel;
    std::optional<double> keyLimit;
    std::optional<double> keyLimitRemaining;
    double usageAllTime = 0;
    double usageDaily = 0;
    double usageWeekly = 0;
    double usageMonthly = 0;
    double byokUsageAllTime = 0;
    double byokUsageDaily = 0;
    double byokUsageWeekly = 0;
    double byokUsageMonthly = 0;
    std::optional<double> totalCredits;
    std::optional<double> accountTotalUsage;
    std::optional<std::string> keyLimitReset;
    std::optional<std::string> keyExpiresAt;
    std::optional<CreditsMetadata> creditsMetadata;

    [[nodiscard]] static UsageSnapshot make(const OpenRouterKeyResponse& keyResponse,
                                            const std::optional<OpenRouterCreditsResponse>& creditsResponse,
                                            Instant capturedAt,
                                            std::optional<Instant> creditsFetchedAt = std::nullopt);

    // This snapshot with its missing credits taken from `earlier`, marked stale
    // with `error`; unchanged when it holds fresh credits of its own.
    [[nodiscard]] UsageSnapshot retainingCredits(const std::optional<UsageSnapshot>& earlier,
                                                 const std::optional<std::string>& error) const;

    [[nodiscard]] std::optional<double> accountRemainingCredits() const;
    // Share of credits left, 0 to 1.
    [[nodiscard]] std::optional<double> accountPercentRemaining() const;
    [[nodiscard]] double usageAllTimeIncludingBYOK() const { return usageAllTime + byokUsageAllTime; }
    [[nodiscard]] double usageDailyIncludingBYOK() const { return usageDaily + byokUsageDaily; }
    [[nodiscard]] double usageWeeklyIncludingBYOK() const { return usageWeekly + byokUsageWeekly; }
    [[nodiscard]] double usageMonthlyIncludingBYOK() const { return usageMonthly + byokUsageMonthly; }
    [[nodiscard]] std::optional<Instant> keyExpirationDate() const { return openRouterDateTimeOrDay(keyExpiresAt); }
    // Every amount within largestAmount, as the responses it is made of must hold them.
    [[nodiscard]] bool amountsAreWithinBounds() const;

    friend bool operator==(const UsageSnapshot&, const UsageSnapshot&) = default;
};

void to_json(nlohmann::json& j, const CreditsMetadata& v);
void from_json(const nlohmann::json& j, CreditsMetadata& v);
void to_json(nlohmann::json& j, const UsageSnapshot& v);
void from_json(const nlohmann::json& j, UsageSnapshot& v);

}  // namespace tallyglass
