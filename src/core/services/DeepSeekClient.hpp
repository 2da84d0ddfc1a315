#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Dates.hpp"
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

    [[nodiscard]] const std::string& baseURL() const { return m_baseURL; }

private:
    [[nodiscard]] HttpResponse get(std::string_view path, const std::string& apiKey, std::stop_token stop) const;

    std::shared_ptr<const HttpTransport> m_transport;
    std::string m_baseURL;
};

}  // namespace tallyglass
