#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/AlertEvaluator.hpp"
#include "core/model/CreditForecast.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/KeyHealth.hpp"
#include "core/model/ModelCatalogChanges.hpp"
#include "core/model/Uuid.hpp"

// The words of every notification the store posts, apart from the posting.
namespace tallyglass::notificationText {

inline constexpr std::string_view appTitle = "Tallyglass";
inline constexpr std::string_view refreshFailedTitle = "OpenRouter refresh failed";
inline constexpr std::string_view keyHealthTitle = "OpenRouter key needs attention";
inline constexpr std::string_view spendPaceTitle = "OpenRouter account spend increased";
inline constexpr std::string_view modelChangeTitle = "Tracked model changed";
inline constexpr std::string_view deepSeekLowBalanceTitle = "DeepSeek balance low";
inline constexpr std::string_view geminiLowQuotaTitle = "Gemini / Antigravity quota low";
inline constexpr std::string_view testBody = "Notifications are ready.";

inline constexpr std::string_view refreshFailedKind = "refresh-failed";
inline constexpr std::string_view keyHealthKind = "key-health";
inline constexpr std::string_view spendPaceKind = "spend-pace";
inline constexpr std::string_view modelChangeKind = "model-change";
inline constexpr std::string_view deepSeekLowBalanceKind = "deepseek-low-balance";
inline constexpr std::string_view geminiLowQuotaKind = "gemini-low-quota";
inline constexpr std::string_view testKind = "test";

// "tallyglass-<kind>-<UUID>".
[[nodiscard]] std::string identifier(std::string_view kind, const Uuid& uuid);

[[nodiscard]] std::string alertBody(AlertKind kind);
// The first issue, then how many more there are. Needs at least one issue.
[[nodiscard]] std::string keyHealthBody(const std::vector<KeyHealthIssue>& issues, const MoneyFormatter& money);
[[nodiscard]] std::string spendPaceBody(const SpendForecastSummary& forecast, const MoneyFormatter& money);
// The first change, then how many more there are. Needs at least one change.
[[nodiscard]] std::string modelChangeBody(const std::vector<ModelCatalogChange>& changes);
// `amount` in `currency` ("USD" when absent), as the DeepSeek card writes it:
// US dollars in the display currency of `money`, any other in its own.
[[nodiscard]] std::string deepSeekLowBalanceBody(double amount, std::string_view currency, const MoneyFormatter& money);
[[nodiscard]] std::string geminiLowQuotaBody(std::string_view windowLabel, double remainingPercent);

}  // namespace tallyglass::notificationText
