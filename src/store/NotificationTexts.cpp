/*
 * Builds the body text and identifiers of notifications from values the caller has already
 * evaluated; nothing here decides whether to notify. Bodies for a list spell out its first element
 * and sum up the rest in one closing sentence, so the caller's order decides what is named.
 * Amounts go through the caller's money formatter, so they follow its display settings.
 */
#include "store/NotificationTexts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/model/LocaleFormat.hpp"
#include "core/services/DeepSeekClient.hpp"

namespace tallyglass::notificationText {
namespace {

// " Plus 2 more key issues." after the first of three.
std::string moreSentence(std::size_t count, std::string_view noun)
{
    // The count is the whole list, including the element already described. Returning early for 0
    // also keeps the unsigned subtraction below from wrapping; a count of 2 gives "1 more key
    // issue" without the plural s.
    if (count <= 1) {
        return {};
    }
    const std::size_t more = count - 1;
    return " Plus " + std::to_string(more) + " more " + std::string{noun} + (more == 1 ? "" : "s") + ".";
}

std::string issueBody(const KeyHealthIssue& issue, const MoneyFormatter& money)
{
    switch (issue.kind) {
    case KeyHealthIssueKind::expired:
        return issue.keyName + " has expired.";
    case KeyHealthIssueKind::expiringSoon: {
        // A missing or negative number of days is written as 0, so the text never shows a negative
        // count.
        const std::int64_t days = std::max<std::int64_t>(issue.daysRemaining.value_or(0), 0);
        return issue.keyName + " expires in " + std::to_string(days) + " days.";
    }
    case KeyHealthIssueKind::nearLimit:
        return issue.keyName + " has " + money.string(issue.limitRemaining.value_or(0)) + " remaining.";
    }
    // Reached only by a value outside the cases above; the bare name is still a usable text.
    return issue.keyName;
}

std::string changeBody(const ModelCatalogChange& change)
{
    switch (change.kind) {
    case ModelCatalogChangeKind::priceIncreased:
        return change.modelName + " pricing increased.";
    case ModelCatalogChangeKind::priceDecreased:
        return change.modelName + " pricing decreased.";
    case ModelCatalogChangeKind::pricingChanged:
        return change.modelName + " pricing changed.";
    case ModelCatalogChangeKind::contextChanged:
        return change.modelName + " context changed to "
            + formatDecimal(static_cast<double>(change.currentContextLength.value_or(0)), 0) + ".";
    case ModelCatalogChangeKind::expirationScheduled:
        // The date is formatted in UTC, so the day named does not shift with the user's time zone.
        return change.modelName + " is scheduled to expire "
            + (change.expirationDate ? formatUTCSkeleton(*change.expirationDate, "yMMMd") : std::string{"soon"}) + ".";
    case ModelCatalogChangeKind::unavailable:
        return change.modelName + " is no longer in the current model catalog.";
    }
    return change.modelName;
}

}  // namespace

std::string identifier(std::string_view kind, const Uuid& uuid)
{
    // Kinds such as "key-health" contain hyphens themselves, as does a UUID, so the parts cannot
    // be recovered by splitting at hyphens.
    return "tallyglass-" + std::string{kind} + "-" + uuid.uuidString();
}

std::string alertBody(AlertKind kind)
{
    switch (kind) {
    case AlertKind::lowBalance:
        return "OpenRouter balance is below the low balance threshold.";
    case AlertKind::criticalBalance:
        return "OpenRouter balance is critically low.";
    case AlertKind::dailyBudget:
        return "Daily OpenRouter budget has been exceeded.";
    case AlertKind::monthlyBudget:
        return "Monthly OpenRouter budget has been exceeded.";
    }
    return {};
}

std::string keyHealthBody(const std::vector<KeyHealthIssue>& issues, const MoneyFormatter& money)
{
    if (issues.empty()) {
        return {};
    }
    // For three issues this gives the first one's sentence followed by " Plus 2 more key issues.";
    // for one, the second part is empty.
    return issueBody(issues.front(), money) + moreSentence(issues.size(), "key issue");
}

std::string spendPaceBody(const SpendForecastSummary& forecast, const MoneyFormatter& money)
{
    const double ratio = forecast.paceChangeRatio.value_or(0);
    // The ratio is a fraction: 0.254 becomes 25.4 and rounds to 25. A NaN or infinite ratio has no
    // meaningful integer result from llround, so it is shown as 0.
    const long long percent = std::isfinite(ratio) ? std::llround(ratio * 100) : 0;
    return "Recent spend is " + formatPercent(static_cast<double>(percent), 0) +
           " above the previous week. Projected month-end spend is " + (forecast.isPartial ? "at least " : "") +
           money.string(forecast.projectedMonthEndSpend) + ".";
}

std::string modelChangeBody(const std::vector<ModelCatalogChange>& changes)
{
    if (changes.empty()) {
        return {};
    }
    return changeBody(changes.front()) + moreSentence(changes.size(), "change");
}

std::string deepSeekLowBalanceBody(double amount, std::string_view currency, const MoneyFormatter& money)
{
    return "Remaining balance is " + DeepSeekClient::formatBalanceAmount(amount, currency, money) + ".";
}

std::string geminiLowQuotaBody(std::string_view windowLabel, double remainingPercent)
{
    // This value is already on the percent scale, so unlike the pace ratio it is not multiplied by
    // 100. Halves round away from zero: 12.5 is shown as 13.
    return std::string{windowLabel} + " has " + formatPercent(std::round(remainingPercent), 0) + " remaining.";
}


}  // namespace tallyglass::notificationText
