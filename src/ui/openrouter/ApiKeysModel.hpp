#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/KeyHealth.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/model/OpenRouterRecords.hpp"
#include "store/MonitorConnectionState.hpp"
#include "ui/design/Brand.hpp"
#include "ui/dashboard/DashboardViewModels.hpp"

namespace tallyglass {

class MonitorStore;

// The desktop's neutral grey, for a verdict nothing was checked for.
inline constexpr AdaptiveColor systemGrey = adaptiveColor(0x98989D, 0x8E8E93);

// What the API keys page reads of the store. `now` is read once per render.
struct ApiKeysPageInput {
    std::optional<Instant> apiKeysLastUpdatedAt;
    bool hasAPIKeysError = false;  // the empty text counts as an error
    std::optional<Instant> snapshotCapturedAt;
    MonitorConnectionState connectionState = MonitorConnectionState::setupNeeded;
    // The last account refresh failed (MonitorStore::lastRefreshFailed).
    bool lastRefreshFailed = false;
    std::optional<std::string> lastRefreshError;
    std::int64_t expiryWarningDays = 14;
    bool isManagementKey = false;
    KeyHealthSummary keyHealth;
    std::vector<OpenRouterAPIKey> keys;  // by monthly spend
    // The account's keys, of which `keys` may be a part; a list cut short
    // holds at least that many.
    std::int64_t accountKeyCount = 0;
    bool keyListIsPartial = false;
    // A key is stored but nothing has been read with it yet: the account is
    // being read (or its reading failed), and the page waits for it.
    FirstReading firstReading = FirstReading::none;
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    Instant now{};

    [[nodiscard]] static ApiKeysPageInput from(const MonitorStore& store);
    // The key list's fetch time, else the latest reading's.
    [[nodiscard]] std::optional<Instant> pageLastUpdatedAt() const;
};

enum class APIKeyFilter { all, active, issues };
inline constexpr std::array<APIKeyFilter, 3> allAPIKeyFilters{APIKeyFilter::all, APIKeyFilter::active,
                                                              APIKeyFilter::issues};
[[nodiscard]] QString segmentTitle(APIKeyFilter filter);

// Whole UTC calendar days from `now` to the expiry, truncated toward zero.
[[nodiscard]] std::int64_t daysToExpiry(Instant expiry, Instant now);

// Everything the key list reads.
struct ApiKeyListInput {
    std::vector<OpenRouterAPIKey> keys;
    bool usesManagementKey = false;
    std::optional<Instant> lastUpdatedAt;
    std::int64_t expiryWarningDays = 14;
    QString query;  // untrimmed
    std::optional<std::string> warning;
    MoneyFormatter formatter{DisplayCurrency::usd, MoneyFormatter::kFallbackUSDToGBP};
    Instant now{};
    std::int64_t accountKeyCount = 0;
    bool keyListIsPartial = false;
    FirstReading firstReading = FirstReading::none;  // as the page's
};
[[nodiscard]] ApiKeyListInput apiKeyListInput(const ApiKeysPageInput& page, const QString& query);

// Disabled, expiring within the warning days, or with at most a tenth of its
// limit left when its list (fetched at `listFetchedAt`) was read and the limit
// has not restarted since.
[[nodiscard]] bool keyNeedsAttention(const OpenRouterAPIKey& key, std::int64_t expiryWarningDays,
                                     std::optional<Instant> listFetchedAt, Instant now);
[[nodiscard]] std::vector<OpenRouterAPIKey> filteredKeys(const ApiKeyListInput& input, APIKeyFilter filter);
// "<n> keys" when the list shows every key of the account, else "<n> of <m>",
// <m> being the account's keys ("at least <m>" of a list cut short), not
// only those the state keeps. Narrowed by the filter or the search, a list
// that holds part of the account's keys counts what was searched: "<n> of
// <k> kept".
[[nodiscard]] QString keyCountLabel(std::size_t shown, const ApiKeyListInput& input, APIKeyFilter filter,
                                    const Locale& locale = Locale::current());
// Largest monthly spend of all keys, at least 0.0001: the unlimited keys' bar scale.
[[nodiscard]] double maxMonthlySpend(const std::vector<OpenRouterAPIKey>& keys);
[[nodiscard]] QString keyListEmptyTitle(const ApiKeyListInput& input);
[[nodiscard]] QString keyListEmptyMessage(const ApiKeyListInput& input);
[[nodiscard]] QString keyListNoMatchesMessage(const QString& query);
// The same, of a list that holds part of the account's keys: among how many
// kept keys nothing matched.
[[nodiscard]] QString keyListNoMatchesMessage(const ApiKeyListInput& input, const Locale& locale = Locale::current());
// Above the rows when the list holds fewer keys than the account, or the
// account's list was cut short: how many it shows of how many, and which;
// narrowed, which keys the filter and the search look through.
[[nodiscard]] std::optional<QString> keyListShownNote(const ApiKeyListInput& input, APIKeyFilter filter,
                                                      const Locale& locale = Locale::current());

// Everything one key row draws.
struct ApiKeyRowLook {
    QString name;
    QString iconSymbol;
    std::optional<QString> statusText;
    AdaptiveColor statusColor;
    double barProgress = 0;
    std::vector<AdaptiveColor> barColors;
    QString metadataLine;
    QString remaining;
    QString remainingCaption;

    friend bool operator==(const ApiKeyRowLook&, const ApiKeyRowLook&) = default;
};
// The key as its list, fetched at `listFetchedAt`, tells of it at `now`: the
// spend of the day and month the list was read in only while they last, and
// what was left of its limit only until the limit restarts ("—" after).
[[nodiscard]] ApiKeyRowLook apiKeyRowLook(const OpenRouterAPIKey& key, double maxMonthly,
                                          std::int64_t expiryWarningDays, const MoneyFormatter& formatter,
                                          std::optional<Instant> listFetchedAt, Instant now,
                                          const Locale& locale = Locale::current());

// ---- Key health

struct HealthTile {
    QString title;
    QString value;
    QString symbol;
    AdaptiveColor tint;

    friend bool operator==(const HealthTile&, const HealthTile&) = default;
};

struct HealthIssueRow {
    QString id;
    QString keyName;
    QString detail;
    QString symbol;
    AdaptiveColor color;
    QString pill;

    friend bool operator==(const HealthIssueRow&, const HealthIssueRow&) = default;
};

struct KeyHealthLook {
    QString symbol;
    AdaptiveColor color;
    QString title;
    QString message;
    std::array<HealthTile, 4> tiles;
    std::vector<HealthIssueRow> rows;  // the first six issues

    friend bool operator==(const KeyHealthLook&, const KeyHealthLook&) = default;
};
// With no key counted, nothing of the account has been read: "Not checked
// yet", and the four tiles read "—" rather than counts no reading gave.
[[nodiscard]] KeyHealthLook keyHealthLook(const KeyHealthSummary& summary, const std::optional<std::string>& warning,
                                          const MoneyFormatter& formatter, const Locale& locale = Locale::current());
// The card for the page: with a key list cut short, it monitored at least
// the keys it counts.
[[nodiscard]] KeyHealthLook keyHealthLook(const ApiKeysPageInput& page, const Locale& locale = Locale::current());
[[nodiscard]] HealthIssueRow healthIssueRow(const KeyHealthIssue& issue, const MoneyFormatter& formatter,
                                            const Locale& locale = Locale::current());

}  // namespace tallyglass
