#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/ActivityRowsKept.hpp"
#include "core/model/Dates.hpp"
#include "core/model/OpenRouterRecords.hpp"

namespace tallyglass {

// One UTC day of the activity trend.
struct ActivityDaySummary {
    Instant date{};  // 00:00:00 UTC
    double openRouterUsage = 0;
    double byokUsage = 0;
    std::int64_t requests = 0;
    std::int64_t totalTokens = 0;

    // "yyyy-MM-dd"
    [[nodiscard]] std::string id() const { return formatDay(date); }
    [[nodiscard]] double totalUsage() const { return openRouterUsage + byokUsage; }

    friend bool operator==(const ActivityDaySummary&, const ActivityDaySummary&) = default;
};

// The 30 UTC days of activity up to a reference day, with window totals.
struct ActivityUsageSummary {
    std::vector<ActivityDaySummary> trend;  // 30 days, oldest first
    std::optional<Instant> latestDate;
    std::optional<Instant> referenceDate;
    double latestDayUsage = 0;
    double latestDayByokUsage = 0;
    double last7DaysUsage = 0;
    double last7DaysByokUsage = 0;
    std::int64_t last7WindowDays = 7;
    double last30DaysUsage = 0;
    double last30DaysByokUsage = 0;
    std::int64_t last30WindowDays = 30;
    std::int64_t last30DaysRequests = 0;
    std::int64_t last30DaysTokens = 0;

    // Absent when no row falls on or before the UTC day of referenceDate.
    [[nodiscard]] static std::optional<ActivityUsageSummary>
    aggregate(const std::vector<OpenRouterActivityItem>& activityItems, Instant referenceDate);

    // OpenRouter's activity holds completed UTC days only, so the rows of a
    // fetch at `fetchedAt` end at the day before the fetch's UTC day, and so
    // does their summary; without that, every window would end on a day that
    // has no rows yet. Rows dated on the fetch's day are left to the per-model
    // and per-provider totals until their day completes.
    [[nodiscard]] static std::optional<ActivityUsageSummary>
    aggregateCompletedDays(const std::vector<OpenRouterActivityItem>& activityItems, Instant fetchedAt);
    // 00:00 UTC of the day before the UTC day of `at`.
    [[nodiscard]] static Instant latestCompletedDay(Instant at);

    // Whether the windows end on the latest completed day at `now`, yesterday
    // (UTC): only then are they the last 7 and 30 days, and only then do they
    // speak for the current pace. Rows from an earlier fetch end earlier, even
    // by a single day just after midnight. A summary without a reference day
    // is taken to.
    [[nodiscard]] bool endsYesterday(Instant now) const;

    [[nodiscard]] double latestDayOpenRouterUsage() const { return latestDayUsage - latestDayByokUsage; }
    [[nodiscard]] double last7DaysOpenRouterUsage() const { return last7DaysUsage - last7DaysByokUsage; }
    [[nodiscard]] double last30DaysOpenRouterUsage() const { return last30DaysUsage - last30DaysByokUsage; }

    friend bool operator==(const ActivityUsageSummary&, const ActivityUsageSummary&) = default;
};

// Spend and tokens of one model over the rows given.
struct ModelUsageSummary {
    std::string model;
    std::string providerName;  // of the model's first row
    std::int64_t requests = 0;
    double usage = 0;  // OpenRouter and BYOK together
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    std::int64_t reasoningTokens = 0;

    // One per distinct model, by usage then requests, both descending.
    [[nodiscard]] static std::vector<ModelUsageSummary>
    aggregate(const std::vector<OpenRouterActivityItem>& activityItems);

    [[nodiscard]] const std::string& id() const { return model; }
    // The rows the bounded state folded together (activityWorthKeeping): they
    // add to every total but stand for no one model.
    [[nodiscard]] bool isFolded() const { return model == otherModelsName; }
    [[nodiscard]] std::int64_t totalTokens() const;
    [[nodiscard]] double costPerThousandRequests() const;
    [[nodiscard]] std::optional<double> reasoningTokenShare() const;

    friend bool operator==(const ModelUsageSummary&, const ModelUsageSummary&) = default;
};

// Spend and tokens of one upstream inference provider over the rows given.
struct InferenceProviderSummary {
    std::string providerName;  // trimmed, "Unknown" when empty
    double usage = 0;          // OpenRouter and BYOK together
    double byokUsage = 0;
    std::int64_t requests = 0;
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    std::int64_t reasoningTokens = 0;
    std::int64_t modelsCount = 0;  // by name: what was folded is in none
    // Some of its rows were folded into otherModelsName: it served more
    // models than it names, how many more the rows no longer tell.
    bool servedFoldedModels = false;

    // One per provider, by usage then requests, both descending.
    [[nodiscard]] static std::vector<InferenceProviderSummary>
    aggregate(const std::vector<OpenRouterActivityItem>& activityItems);

    [[nodiscard]] const std::string& id() const { return providerName; }
    // As ModelUsageSummary::isFolded: no one provider.
    [[nodiscard]] bool isFolded() const { return providerName == otherProvidersName; }
    [[nodiscard]] std::int64_t totalTokens() const;
    [[nodiscard]] double costPerThousandRequests() const;

    friend bool operator==(const InferenceProviderSummary&, const InferenceProviderSummary&) = default;
};

// How many models the rows name, each counted once.
[[nodiscard]] std::int64_t namedModelCount(const std::vector<OpenRouterActivityItem>& rows);

void to_json(nlohmann::json& j, const ActivityDaySummary& v);
void from_json(const nlohmann::json& j, ActivityDaySummary& v);
void to_json(nlohmann::json& j, const ActivityUsageSummary& v);
void from_json(const nlohmann::json& j, ActivityUsageSummary& v);
void to_json(nlohmann::json& j, const ModelUsageSummary& v);
void from_json(const nlohmann::json& j, ModelUsageSummary& v);
void to_json(nlohmann::json& j, const InferenceProviderSummary& v);
void from_json(const nlohmann::json& j, InferenceProviderSummary& v);

}  // namespace tallyglass
