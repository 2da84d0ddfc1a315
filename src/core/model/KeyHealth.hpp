#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Dates.hpp"
#include "core/model/OpenRouterRecords.hpp"
#include "core/model/UsageSnapshot.hpp"

namespace tallyglass {

template <typename E> struct EnumRaw;

// Declaration order is also the order issues are listed in.
enum class KeyHealthIssueKind {
    expired,
    expiringSoon,
    nearLimit,
};

template <> struct EnumRaw<KeyHealthIssueKind> {
    [[nodiscard]] static std::optional<KeyHealthIssueKind> fromRaw(std::string_view raw);
    [[nodiscard]] static std::string_view toRaw(KeyHealthIssueKind kind);
};

// One problem of one key. The id is stable for the same condition on the same
// key, so seen issues can be recognised.
struct KeyHealthIssue {
    std::string id;  // "current" or the key's hash, then "-expired", "-expiring" or "-near-limit"
    std::string keyName;
    KeyHealthIssueKind kind = KeyHealthIssueKind::expired;
    std::optional<std::int64_t> daysRemaining;  // expiry issues
    std::optional<double> limitRemaining;       // near-limit issues
    std::optional<double> limit;                // near-limit issues
    std::optional<std::string> resetCadence;    // near-limit issues

    friend bool operator==(const KeyHealthIssue&, const KeyHealthIssue&) = default;
};

// A key is near its limit with at most this share of it left.
inline constexpr double keyNearLimitRatio = 0.1;

struct KeyHealthSummary {
    std::vector<KeyHealthIssue> issues;
    std::int64_t totalKeys = 0;
    std::int64_t disabledKeys = 0;
    std::optional<std::string> currentResetCadence;
    // Issues of keys the state does not keep, counted but not listed.
    std::int64_t unlistedIssueCount = 0;
    // The account listed more keys than were read: every count is a lower bound.
    bool countsAreLowerBounds = false;
    // The state keeps part of the key list and did not count the issues of
    // the rest (a file from before it did): the issue count is a lower bound.
    bool unlistedIssuesAreUnknown = false;

    // The listed issues and the unlisted ones.
    [[nodiscard]] std::int64_t issueCount() const
    {
        return static_cast<std::int64_t>(issues.size()) + unlistedIssueCount;
    }
    // The account has at least issueCount() issues, maybe more.
    [[nodiscard]] bool issueCountIsLowerBound() const { return countsAreLowerBounds || unlistedIssuesAreUnknown; }

    // Expired, expiring (within expiryWarningDays whole UTC days) and near-limit
    // (remaining at or below nearLimitRatio of the limit) issues of the current
    // key and of every enabled listed key. A remaining limit counts only until
    // the limit restarts (limitHasResetSince): the current key's since the
    // snapshot's capture, a listed key's since `apiKeysFetchedAt`.
    [[nodiscard]] static KeyHealthSummary make(const std::optional<UsageSnapshot>& snapshot,
                                               const std::vector<OpenRouterAPIKey>& apiKeys,
                                               std::optional<Instant> apiKeysFetchedAt, std::int64_t expiryWarningDays,
                                               double nearLimitRatio, Instant now);

    friend bool operator==(const KeyHealthSummary&, const KeyHealthSummary&) = default;
};

// The issues make would list of this listed key, read in a list fetched at
// `listFetchedAt`: one of its expiry, and whether it is near its limit.
struct ListedKeyIssues {
    std::optional<KeyHealthIssueKind> expiry;
    bool nearLimit = false;
};
[[nodiscard]] ListedKeyIssues listedKeyIssues(const OpenRouterAPIKey& key, std::int64_t expiryWarningDays,
                                              double nearLimitRatio, std::optional<Instant> listFetchedAt,
                                              Instant now);

// Whether make would list an issue of this listed key, read in a list fetched at `listFetchedAt`.
[[nodiscard]] bool hasKeyHealthIssue(const OpenRouterAPIKey& key, std::int64_t expiryWarningDays, double nearLimitRatio,
                                     std::optional<Instant> listFetchedAt, Instant now);

void to_json(nlohmann::json& j, const KeyHealthIssue& v);
void from_json(const nlohmann::json& j, KeyHealthIssue& v);
void to_json(nlohmann::json& j, const KeyHealthSummary& v);
void from_json(const nlohmann::json& j, KeyHealthSummary& v);

}  // namespace tallyglass
