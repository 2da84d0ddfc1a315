#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Errors.hpp"

namespace tallyglass {

// One currency of the DeepSeek balance; amounts in that currency.
struct DeepSeekBalanceInfo {
    // Upper-cased.
    std::string currency;
    double totalBalance = 0;
    double grantedBalance = 0;
    double toppedUpBalance = 0;

    friend bool operator==(const DeepSeekBalanceInfo&, const DeepSeekBalanceInfo&) = default;
};

struct DeepSeekBalanceResponse {
    bool isAvailable = false;
    // In the order received.
    std::vector<DeepSeekBalanceInfo> balanceInfos;

    friend bool operator==(const DeepSeekBalanceResponse&, const DeepSeekBalanceResponse&) = default;
};

// Our own stored form (field names as keys), not the API's.
void to_json(nlohmann::json& j, const DeepSeekBalanceInfo& v);
void from_json(const nlohmann::json& j, DeepSeekBalanceInfo& v);
void to_json(nlohmann::json& j, const DeepSeekBalanceResponse& v);
void from_json(const nlohmann::json& j, DeepSeekBalanceResponse& v);

class DeepSeekAPIError : public UserFacingError {
public:
    enum class Case { httpError, networkError, invalidAPIKey, unauthorized, decodingError };

    [[nodiscard]] static DeepSeekAPIError httpError(std::int64_t status, std::optional<std::string> body)
    {
        return {Case::httpError, status, std::move(body)};
    }
    [[nodiscard]] static DeepSeekAPIError networkError(std::string message)
    {
        return {Case::networkError, 0, std::move(message)};
    }
    [[nodiscard]] static DeepSeekAPIError invalidAPIKey() { return {Case::invalidAPIKey, 0, std::nullopt}; }
    [[nodiscard]] static DeepSeekAPIError unauthorized() { return {Case::unauthorized, 0, std::nullopt}; }
    [[nodiscard]] static DeepSeekAPIError decodingError() { return {Case::decodingError, 0, std::nullopt}; }

    [[nodiscard]] Case errorCase() const { return m_case; }
    [[nodiscard]] std::int64_t status() const { return m_status; }
    // The response body of httpError, the message of networkError.
    [[nodiscard]] const std::optional<std::string>& text() const { return m_text; }
    [[nodiscard]] std::string errorDescription() const override;

    friend bool operator==(const DeepSeekAPIError& a, const DeepSeekAPIError& b)
    {
        return a.m_case == b.m_case && a.m_status == b.m_status && a.m_text == b.m_text;
    }

private:
    DeepSeekAPIError(Case c, std::int64_t status, std::optional<std::string> text)
        : m_case(c), m_status(status), m_text(std::move(text))
    {
    }

    Case m_case;
    std::int64_t m_status;
    std::optional<std::string> m_text;
};

// The DeepSeek account as the store sees it. Calls block, may run at the same
// time from any thread, and raise CancellationError once `stop` is requested.
class DeepSeekFetching {
public:
    virtual ~DeepSeekFetching() = default;

    [[nodiscard]] virtual DeepSeekBalanceResponse fetchBalance(const std::string& apiKey,
                                                               std::stop_token stop) const = 0;
    // Model identifiers; a source without a model list has none.
    [[nodiscard]] virtual std::vector<std::string> fetchModels(const std::string& apiKey, std::stop_token stop) const
    {
        (void)apiKey;
        (void)stop;
        return {};
    }
};

}  // namespace tallyglass
