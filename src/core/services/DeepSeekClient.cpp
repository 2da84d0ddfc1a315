/*
 * Fetches a DeepSeek account's balance and model list and shapes them into a provider snapshot.
 * Both fetches go through get(), which checks the key and sends the request, then hand the body to
 * a parser that touches no network. A balance that can't be had is an error, while a model list
 * the service refuses or garbles is merely empty. makeSnapshot() combines both results with stored
 * balance samples and settles on one currency, in which the amount formatters then write the
 * figures.
 */
#include "core/services/DeepSeekClient.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "core/model/Json.hpp"
#include "core/model/Numbers.hpp"
#include "core/model/TextNormalization.hpp"
#include "core/services/ApiKey.hpp"
#include "core/services/ResponseText.hpp"

namespace tallyglass {

// Writes camelCase keys, unlike the service's snake_case ones that parseBalance() reads, so the
// two forms can't be exchanged.
void to_json(Json& j, const DeepSeekBalanceInfo& v)
{
    j = Json::object();
    json::put(j, "currency", v.currency);
    json::put(j, "totalBalance", v.totalBalance);
    json::put(j, "grantedBalance", v.grantedBalance);
    json::put(j, "toppedUpBalance", v.toppedUpBalance);
}

// Each field is required, and the amounts are read as numbers here, whereas amount() also takes
// the service's text form.
void from_json(const Json& j, DeepSeekBalanceInfo& v)
{
    v.currency = json::required<std::string>(j, "currency");
    v.totalBalance = json::required<double>(j, "totalBalance");
    v.grantedBalance = json::required<double>(j, "grantedBalance");
    v.toppedUpBalance = json::required<double>(j, "toppedUpBalance");
}

void to_json(Json& j, const DeepSeekBalanceResponse& v)
{
    j = Json::object();
    json::put(j, "isAvailable", v.isAvailable);
    json::put(j, "balanceInfos", v.balanceInfos);
}

void from_json(const Json& j, DeepSeekBalanceResponse& v)
{
    v.isAvailable = json::required<bool>(j, "isAvailable");
    v.balanceInfos = json::required<std::vector<DeepSeekBalanceInfo>>(j, "balanceInfos");
}

std::string DeepSeekAPIError::errorDescription() const
{
    switch (m_case) {
    case Case::httpError:
        // The body's text is added only when there is some; otherwise the sentence ends after the
        // status.
        if (m_text && !m_text->empty()) {
            return "DeepSeek API returned HTTP " + std::to_string(m_status) + ": " + *m_text;
        }
        return "DeepSeek API returned HTTP " + std::to_string(m_status) + ".";
    case Case::networkError:
        return m_text.value_or("");
    case Case::invalidAPIKey:
        return "Enter a DeepSeek API key.";
    case Case::unauthorized:
        return "DeepSeek API key was rejected (401 Unauthorized).";
    case Case::decodingError:
        return "Unexpected response format from DeepSeek balance endpoint.";
    }
    return "Unexpected response format from DeepSeek balance endpoint.";
}

namespace {

std::string upperCased(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Reads an amount given either as a number or as decimal text: "110.00" becomes 110.0. A missing
// key, another type, unreadable text or a size beyond largestAmount throws DecodingError. NaN
// would fail too, since it compares false with any limit.
double amount(const Json& entry, std::string_view key)
{
    const auto it = entry.find(key);
    if (it == entry.end()) {
        throw DecodingError(std::string{key}, "is missing");
    }
    std::optional<double> value;
    if (it->is_number()) {
        value = it->get<double>();
    } else if (it->is_string()) {
        // Only finite decimals: "inf" and "nan" are texts strtod would take.
        value = parseDecimal(trimmingWhitespaceAndNewlines(it->get_ref<const std::string&>()));
    }
    // The balance history adds up the drops between balances.
    if (value && std::fabs(*value) <= largestAmount) {
        return *value;
    }
    throw DecodingError(std::string{key}, "isn't an amount");
}

// What an amount of the currency `code` (upper-cased) is written after: its
// sign, or its code.
std::string amountPrefix(const std::string& code)
{
    if (code == "USD") {
        return "$";
    }
    if (code == "CNY") {
        return "\u00A5";
    }
    // The space belongs to the prefix, so EUR gives "EUR 12.50" while the signs above stand
    // directly before the number.
    return code + " ";
}

}  // namespace

DeepSeekClient::DeepSeekClient(std::shared_ptr<const HttpTransport> transport, std::string baseURL)
    : m_transport(std::move(transport)), m_baseURL(std::move(baseURL))
{
}

// Sends one authorised GET. An unusable key throws invalidAPIKey before a request is built, so
// nothing goes out.
HttpResponse DeepSeekClient::get(std::string_view path, const std::string& apiKey, std::stop_token stop) const
{
    const auto key = usableAPIKey(apiKey);
    if (!key) {
        throw DeepSeekAPIError::invalidAPIKey();
    }
    HttpRequest request;
    request.url = m_baseURL;
    // `path` comes without a leading slash, so exactly one is put between it and a base URL that
    // may or may not end in one.
    if (!request.url.ends_with('/')) {
        request.url += '/';
    }
    request.url += path;
    request.timeout = requestTimeout;
    request.headers = {{"Authorization", "Bearer " + *key}, {"Accept", "application/json"}};
    // Transport failures are rethrown as this client's own error type, keeping their user-facing
    // text.
    return getOrFail(*m_transport, request, stop, [](const HttpTransportError& error) {
        throw DeepSeekAPIError::networkError(error.errorDescription());
    });
}

DeepSeekBalanceResponse DeepSeekClient::fetchBalance(const std::string& apiKey, std::stop_token stop) const
{
    const HttpResponse response = get("user/balance", apiKey, std::move(stop));
    // Taken out before the general range test below, which would otherwise report a rejected key
    // as a plain HTTP error.
    if (response.status == 401 || response.status == 403) {
        throw DeepSeekAPIError::unauthorized();
    }
    if (response.status < 200 || response.status > 299) {
        throw DeepSeekAPIError::httpError(response.status, responseTextForError(response.body));
    }
    return parseBalance(response.body);
}

std::vector<std::string> DeepSeekClient::fetchModels(const std::string& apiKey, std::stop_token stop) const
{
    const HttpResponse response = get("models", apiKey, std::move(stop));
    // Any status outside 2xx, a rejected key included, gives no models instead of an error. An
    // unusable key or a network failure still throws, from get().
    if (response.status < 200 || response.status > 299) {
        return {};
    }
    return parseModelIDs(response.body);
}

// Reads the service's answer strictly: one malformed entry fails the whole balance rather than
// yielding a partial one. An empty list of balances is accepted, and makeSnapshot() handles it.
DeepSeekBalanceResponse DeepSeekClient::parseBalance(std::string_view body)
{
    try {
        const Json document = json::parse(body);
        if (!document.is_object()) {
            throw DecodingError({}, "isn't an object");
        }
        DeepSeekBalanceResponse response;
        response.isAvailable = json::required<bool>(document, "is_available");
        const auto infos = document.find("balance_infos");
        if (infos == document.end() || !infos->is_array()) {
            throw DecodingError("balance_infos", "isn't a list");
        }
        for (const Json& entry : *infos) {
            if (!entry.is_object()) {
                throw DecodingError("balance_infos", "isn't an object");
            }
            DeepSeekBalanceInfo info;
            // Upper-cased once here, because makeSnapshot() looks for exactly "USD".
            info.currency = upperCased(json::required<std::string>(entry, "currency"));
            info.totalBalance = amount(entry, "total_balance");
            info.grantedBalance = amount(entry, "granted_balance");
            info.toppedUpBalance = amount(entry, "topped_up_balance");
            response.balanceInfos.push_back(std::move(info));
        }
        return response;
    } catch (const DecodingError&) {
        // Whichever field was at fault, callers see a single error; the details of the
        // DecodingError end here.
        throw DeepSeekAPIError::decodingError();
    }
}

// Lenient where parseBalance() is strict: a body of the wrong shape gives an empty list.
std::vector<std::string> DeepSeekClient::parseModelIDs(std::string_view body)
{
    std::vector<std::string> ids;
    try {
        const Json document = json::parse(body);
        if (!document.is_object()) {
            return {};
        }
        const auto data = document.find("data");
        if (data == document.end() || !data->is_array()) {
            return {};
        }
        for (const Json& entry : *data) {
            if (!entry.is_object()) {
                // An entry that isn't an object discards even the names already collected, whereas
                // an object without a text "id" is just skipped below.
                return {};
            }
            const auto id = entry.find("id");
            if (id != entry.end() && id->is_string()) {
                ids.push_back(id->get<std::string>());
            }
        }
    } catch (const DecodingError&) {
        return {};
    }
    // Gives an order that doesn't depend on the server's. Repeated names are kept.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Builds the snapshot from its arguments alone, with `now` handed in. It shows one balance and
// never adds up currencies.
ProviderUsageSnapshot DeepSeekClient::makeSnapshot(const DeepSeekBalanceResponse& response,
                                                   const std::vector<std::string>& models,
                                                   const std::vector<DeepSeekBalanceSample>& history, Instant now)
{
    const auto& infos = response.balanceInfos;
    const auto usd = std::find_if(infos.begin(), infos.end(), [](const auto& info) { return info.currency == "USD"; });
    // The USD entry wins wherever it stands, then the first one, then none: CNY and USD give USD,
    // CNY alone gives CNY. The pointer refers into `response`, which outlives its use here.
    const DeepSeekBalanceInfo* entry = usd != infos.end() ? &*usd : (infos.empty() ? nullptr : &infos.front());

    std::string detail;
    if (entry != nullptr) {
        detail = balanceBreakdown(entry->toppedUpBalance, entry->grantedBalance, response.isAvailable,
                                  [&entry](double amount) { return formatAmount(amount, entry->currency); });
    } else {
        detail = response.isAvailable ? "Available" : "Balance unavailable";
    }

    // The history is summarised for the same currency that labels the balance. Without any entry
    // that is USD.
    const std::string currency = entry != nullptr ? entry->currency : "USD";
    const DeepSeekHistorySummary summary = ProviderHistoryAnalytics::summarizeDeepSeekHistory(history, currency, now);

    ProviderInsightMetrics insights;
    insights.availableModels = models;
    // With no entry these two stay unset, so an unknown amount isn't shown as zero; the total
    // balance below does become 0.
    if (entry != nullptr) {
        insights.toppedUpBalance = entry->toppedUpBalance;
        insights.grantedBalance = entry->grantedBalance;
    }
    insights.dailySpendFromHistoryUSD = summary.todaySpend;
    insights.last7DaysSpendFromHistoryUSD = summary.last7DaysSpend;
    insights.estimatedRunwayDays = summary.estimatedRunwayDays;

    ProviderUsageSnapshot snapshot;
    snapshot.provider = LLMProviderKind::deepseek;
    snapshot.capturedAt = now;
    // Active even when the service reports the balance as unavailable; that is told by
    // isBalanceAvailable and by the detail text.
    snapshot.status = ProviderStatus::active;
    snapshot.sourceSummary = "DeepSeek API";
    snapshot.balanceUSD = entry != nullptr ? entry->totalBalance : 0.0;
    snapshot.balanceCurrencyCode = currency;
    snapshot.balanceDetail = detail;
    snapshot.isBalanceAvailable = response.isAvailable;
    // The balance is the service's own figure, not one worked out from token prices.
    snapshot.isCostEstimated = false;
    snapshot.insights = std::move(insights);
    return snapshot;
}

// Leaves the writing of amounts to the caller's function, so the same sentence serves different
// formats. With 10 and 2 in dollars, unavailable, it reads "Unavailable · Topped up $10.00 ·
// Granted $2.00".
std::string DeepSeekClient::balanceBreakdown(double toppedUp, double granted, bool isAvailable,
                                             const std::function<std::string(double)>& amount)
{
    return std::string{isAvailable ? "" : "Unavailable \u00B7 "} + "Topped up " + amount(toppedUp) +
           " \u00B7 Granted " + amount(granted);
}

std::string DeepSeekClient::formatBalanceAmount(double amount, std::string_view currency, const MoneyFormatter& display,
                                                const Locale& locale)
{
    // Upper-cased again because the code may come from any caller, so "usd" takes the dollar path
    // too.
    const std::string code = upperCased(std::string{currency});
    if (code == "USD") {
        // Only dollars go through the user's money display; other currencies keep their own sign
        // or code.
        return display.string(amount, locale);
    }
    // The currency's own sign or code as formatAmount writes it, with the
    // number in the region's form as every other amount on screen.
    return amountPrefix(code) + formatDecimal(amount, 2, locale);
}

// The form without a Locale, used for the snapshot's detail text: 12.5 with "cny" gives "¥12.50".
std::string DeepSeekClient::formatAmount(double value, std::string_view currency)
{
    return amountPrefix(upperCased(std::string{currency})) + formatFixedC(value, 2);
}

}  // namespace tallyglass
