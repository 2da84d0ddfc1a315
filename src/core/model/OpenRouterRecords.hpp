#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Dates.hpp"

namespace tallyglass {

// The key the request was made with ("key").
struct OpenRouterKeyData {
    std::string label;
    std::optional<double> limit;
    std::optional<std::string> limitReset;
    std::optional<double> limitRemaining;
    bool includeBYOKInLimit = false;
    double usage = 0;
    double usageDaily = 0;
    double usageWeekly = 0;
    double usageMonthly = 0;
    double byokUsage = 0;
    double byokUsageDaily = 0;
    double byokUsageWeekly = 0;
    double byokUsageMonthly = 0;
    bool isFreeTier = false;
    std::optional<bool> isManagementKey;
    std::optional<std::string> expiresAt;

    friend bool operator==(const OpenRouterKeyData&, const OpenRouterKeyData&) = default;
};

// The account's credits ("credits").
struct OpenRouterCreditsData {
    double totalCredits = 0;
    double totalUsage = 0;

    friend bool operator==(const OpenRouterCreditsData&, const OpenRouterCreditsData&) = default;
};

// One entry of the account's key list ("keys").
struct OpenRouterAPIKey {
    std::string hash;
    std::optional<std::string> name;
    std::string label;
    bool disabled = false;
    std::optional<double> limit;
    std::optional<double> limitRemaining;
    std::optional<std::string> limitReset;
    double usage = 0;
    double usageDaily = 0;
    double usageWeekly = 0;
    double usageMonthly = 0;
    double byokUsage = 0;
    double byokUsageDaily = 0;
    double byokUsageWeekly = 0;
    double byokUsageMonthly = 0;
    std::optional<bool> includeBYOKInLimit;
    std::optional<std::string> expiresAt;

    [[nodiscard]] const std::string& id() const { return hash; }
    // The name when present and not empty (a name of blanks is used as it is), else the label.
    [[nodiscard]] const std::string& displayName() const;
    [[nodiscard]] double totalUsage() const { return usage + byokUsage; }
    [[nodiscard]] double totalUsageDaily() const { return usageDaily + byokUsageDaily; }
    [[nodiscard]] double totalUsageWeekly() const { return usageWeekly + byokUsageWeekly; }
    [[nodiscard]] double totalUsageMonthly() const { return usageMonthly + byokUsageMonthly; }
    // ISO 8601 date-time only; no day-only fallback.
    [[nodiscard]] std::optional<Instant> expirationDate() const;

    friend bool operator==(const OpenRouterAPIKey&, const OpenRouterAPIKey&) = default;
};

// Prices as the API's decimal texts, never converted on storage.
struct OpenRouterModelPricing {
    std::optional<std::string> prompt;
    std::optional<std::string> completion;
    std::optional<std::string> request;
    std::optional<std::string> image;
    std::optional<std::string> inputCacheRead;

    // USD per million tokens; absent when the text is absent, not a finite
    // number, or too large to stay finite once scaled.
    [[nodiscard]] std::optional<double> promptPricePerMillion() const;
    [[nodiscard]] std::optional<double> completionPricePerMillion() const;
    [[nodiscard]] std::optional<double> cacheReadPricePerMillion() const;

    friend bool operator==(const OpenRouterModelPricing&, const OpenRouterModelPricing&) = default;
};

// One model of the public catalog ("models").
struct OpenRouterModel {
    std::string id;
    std::optional<std::string> canonicalSlug;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::int64_t> contextLength;
    OpenRouterModelPricing pricing;
    std::optional<std::int64_t> created;
    std::optional<std::string> expirationDate;

    // Date-time reading, else the first ten characters as a UTC day.
    [[nodiscard]] std::optional<Instant> expirationDateValue() const;

    friend bool operator==(const OpenRouterModel&, const OpenRouterModel&) = default;
};

// One activity row: one model through one provider endpoint on one day.
struct OpenRouterActivityItem {
    double byokUsageInference = 0;
    std::int64_t completionTokens = 0;
    std::string date;
    std::string endpointID;
    std::string model;
    std::optional<std::string> modelPermaslug;
    std::int64_t promptTokens = 0;
    std::string providerName;
    std::int64_t reasoningTokens = 0;
    std::int64_t requests = 0;
    double usage = 0;

    // date-endpointID-model-providerName
    [[nodiscard]] std::string id() const;
    [[nodiscard]] double totalUsage() const { return usage + byokUsageInference; }
    // Saturating: the counts come from outside.
    [[nodiscard]] std::int64_t totalTokens() const;
    // The first ten characters of `date` as a UTC day.
    [[nodiscard]] std::optional<Instant> activityDate() const;

    friend bool operator==(const OpenRouterActivityItem&, const OpenRouterActivityItem&) = default;
};

struct OpenRouterKeyResponse {
    OpenRouterKeyData data;
    friend bool operator==(const OpenRouterKeyResponse&, const OpenRouterKeyResponse&) = default;
};
struct OpenRouterCreditsResponse {
    OpenRouterCreditsData data;
    friend bool operator==(const OpenRouterCreditsResponse&, const OpenRouterCreditsResponse&) = default;
};
struct OpenRouterAPIKeysResponse {
    std::vector<OpenRouterAPIKey> data;
    friend bool operator==(const OpenRouterAPIKeysResponse&, const OpenRouterAPIKeysResponse&) = default;
};
struct OpenRouterModelsResponse {
    std::vector<OpenRouterModel> data;
    friend bool operator==(const OpenRouterModelsResponse&, const OpenRouterModelsResponse&) = default;
};
struct OpenRouterActivityResponse {
    std::vector<OpenRouterActivityItem> data;
    friend bool operator==(const OpenRouterActivityResponse&, const OpenRouterActivityResponse&) = default;
};

// An expiry text read as an ISO 8601 date-time, else its first ten characters as
// a UTC day (midnight); absent when both fail.
[[nodiscard]] std::optional<Instant> openRouterDateTimeOrDay(const std::optional<std::string>& text);

// What the store adds up must stay finite: each raises a DecodingError naming
// the first amount of the response beyond largestAmount. Checked on what the
// server sends; the state file holds its records to the same bound.
void requireAmountsWithinBounds(const OpenRouterKeyResponse& response);
void requireAmountsWithinBounds(const OpenRouterCreditsResponse& response);
void requireAmountsWithinBounds(const OpenRouterAPIKeysResponse& response);
void requireAmountsWithinBounds(const OpenRouterActivityResponse& response);
// The catalog's prices are texts, read as finite numbers or none, and not summed.
inline void requireAmountsWithinBounds(const OpenRouterModelsResponse&) {}
// Whether every amount of the record lies within largestAmount, as a response
// must hold it.
[[nodiscard]] bool amountsAreWithinBounds(const OpenRouterAPIKey& key);
[[nodiscard]] bool amountsAreWithinBounds(const OpenRouterActivityItem& row);

void to_json(nlohmann::json& j, const OpenRouterKeyData& v);
void from_json(const nlohmann::json& j, OpenRouterKeyData& v);
void to_json(nlohmann::json& j, const OpenRouterCreditsData& v);
void from_json(const nlohmann::json& j, OpenRouterCreditsData& v);
void to_json(nlohmann::json& j, const OpenRouterAPIKey& v);
void from_json(const nlohmann::json& j, OpenRouterAPIKey& v);
void to_json(nlohmann::json& j, const OpenRouterModelPricing& v);
void from_json(const nlohmann::json& j, OpenRouterModelPricing& v);
void to_json(nlohmann::json& j, const OpenRouterModel& v);
void from_json(const nlohmann::json& j, OpenRouterModel& v);
void to_json(nlohmann::json& j, const OpenRouterActivityItem& v);
void from_json(const nlohmann::json& j, OpenRouterActivityItem& v);
void to_json(nlohmann::json& j, const OpenRouterKeyResponse& v);
void from_json(const nlohmann::json& j, OpenRouterKeyResponse& v);
void to_json(nlohmann::json& j, const OpenRouterCreditsResponse& v);
void from_json(const nlohmann::json& j, OpenRouterCreditsResponse& v);
void to_json(nlohmann::json& j, const OpenRouterAPIKeysResponse& v);
void from_json(const nlohmann::json& j, OpenRouterAPIKeysResponse& v);
void to_json(nlohmann::json& j, const OpenRouterModelsResponse& v);
void from_json(const nlohmann::json& j, OpenRouterModelsResponse& v);
void to_json(nlohmann::json& j, const OpenRouterActivityResponse& v);
void from_json(const nlohmann::json& j, OpenRouterActivityResponse& v);

}  // namespace tallyglass
