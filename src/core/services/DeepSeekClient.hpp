#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Dates.hpp"
#include "core/model/DisplayModels.hpp"
#include "core/model/LocaleFormat.hpp"
#include "core/providers/ProviderHistoryAnalytics.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"
#include "core/services/DeepSeekFetching.hpp"
#include "core/services/HttpTransport.hpp"

namespace tallyglass {

// The DeepSeek balance and model list over the DeepSeek HTTP API.
class DeepSeekClient final : public DeepSeekFetching {
public:
    static constexpr std::string_view defaultBaseURL = "https://api.deepseek.com";
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds{15}};

    DeepSeekClient(std::shared_ptr<const HttpTransport> transport, std::string baseURL);

    [[nodiscard]] DeepSeekBalanceResponse fetchBalance(const std::string& apiKey, std::stop_token stop) const override;
    [[nodiscard]] std::vector<std::string> fetchModels(const std::string& apiKey, std::stop_token stop) const override;

    // The API's balance document; raises DeepSeekAPIError::decodingError.
    [[nodiscard]] static DeepSeekBalanceResponse parseBalance(std::string_view body);
    // Sorted model identifiers; anything unreadable gives an empty list.
    [[nodiscard]] static std::vector<std::string> parseModelIDs(std::string_view body);
    // The DeepSeek provider reading: the USD entry's balance (else the first
    // entry's, in its own currency), the model list and the spend and runway
    // from the balance history.
    [[nodiscard]] static ProviderUsageSnapshot makeSnapshot(const DeepSeekBalanceResponse& response,
                                                            const std::vector<std::string>& models,
                                                            const std::vector<DeepSeekBalanceSample>& history,
                                                            Instant now);
    // "$3.50", "¥-2.00", "EUR 3.50": two decimals whatever the locale.
    [[nodiscard]] static std::string formatAmount(double amount, std::string_view currency);
    // An amount of a balance as the user reads it beside the rest of the
    // program's money: US dollars in the display currency, any other currency
    // in its own form, as no rate to it is known.
    [[nodiscard]] static std::string formatBalanceAmount(double amount, std::string_view currency,
                                                         const MoneyFormatter& display,
                                                         const Locale& locale = Locale::current());
    // "Topped up $15.00 · Granted $3.42", led by "Unavailable" when the API
    // says the balance cannot be used; `amount` writes each figure.
    [[nodiscard]] static std::string balanceBreakdown(double toppedUp, double granted, bool isAvailable,
                                                      const std::function<std::string(double)>& amount);

    [[nodiscard]] const std::string& baseURL() const { return m_baseURL; }

private:
    [[nodiscard]] HttpResponse get(std::string_view path, const std::string& apiKey, std::stop_token stop) const;

    std::shared_ptr<const HttpTransport> m_transport;
    std::string m_baseURL;
};

}  // namespace tallyglass
