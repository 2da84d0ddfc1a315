#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Errors.hpp"
#include "core/services/HttpTransport.hpp"

namespace tallyglass {

// A gateway hub's client-key usage report for the last 30 days.
struct LanternixUsage {
    // One usage row: the whole summary, one model or one provider.
    struct Metrics {
        std::optional<std::string> model;
        std::optional<std::string> provider;
        std::int64_t requests = 0;
        std::int64_t totalTokens = 0;
        std::optional<double> estimatedCostUsd;
        std::optional<std::int64_t> unpricedRequests;

        friend bool operator==(const Metrics&, const Metrics&) = default;
    };

    std::int64_t schemaVersion = 0;
    std::string source;
    std::string scope;
    Metrics summary;
    std::vector<Metrics> models;
    std::vector<Metrics> providers;
    std::optional<bool> usageIncomplete;
    std::optional<bool> historyTruncated;
    std::optional<bool> entriesTruncated;

    [[nodiscard]] bool isIncomplete() const
    {
        return usageIncomplete.value_or(false) || historyTruncated.value_or(false) || entriesTruncated.value_or(false);
    }

    friend bool operator==(const LanternixUsage&, const LanternixUsage&) = default;
};

void from_json(const nlohmann::json& j, LanternixUsage::Metrics& v);
void from_json(const nlohmann::json& j, LanternixUsage& v);

class LanternixError : public UserFacingError {
public:
    enum class Case { unavailable, invalidOrigin, missingKey, hubRequired, rejectedKey, invalidReport };

    [[nodiscard]] static LanternixError unavailable(std::int64_t status) { return {Case::unavailable, status}; }
    [[nodiscard]] static LanternixError invalidOrigin() { return {Case::invalidOrigin, 0}; }
    [[nodiscard]] static LanternixError missingKey() { return {Case::missingKey, 0}; }
    [[nodiscard]] static LanternixError hubRequired() { return {Case::hubRequired, 0}; }
    [[nodiscard]] static LanternixError rejectedKey() { return {Case::rejectedKey, 0}; }
    [[nodiscard]] static LanternixError invalidReport() { return {Case::invalidReport, 0}; }

    [[nodiscard]] Case errorCase() const { return m_case; }
    // The HTTP status of unavailable, else 0.
    [[nodiscard]] std::int64_t status() const { return m_status; }
    [[nodiscard]] std::string errorDescription() const override;

    friend bool operator==(const LanternixError& a, const LanternixError& b)
    {
        return a.m_case == b.m_case && a.m_status == b.m_status;
    }

private:
    LanternixError(Case c, std::int64_t status) : m_case(c), m_status(status) {}

    Case m_case;
    std::int64_t m_status;
};

// Reads the client-key usage report of a local gateway hub. Requests never
// follow a redirect, so they never leave the origin the user gave.
class LanternixClient {
public:
    static constexpr std::string_view defaultOrigin = "http://127.0.0.1:10100";
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds{20}};

    explicit LanternixClient(std::shared_ptr<const HttpTransport> transport);

    // The origin typed by the user, checked and normalised: https with any
    // host, or http to a loopback host; no user, path, query or fragment.
    // Raises LanternixError::invalidOrigin.
    [[nodiscard]] static std::string origin(std::string_view text);

    // Raises LanternixError, passes transport failures (HttpTransportError)
    // and cancellation on unchanged.
    [[nodiscard]] LanternixUsage fetchUsage(std::string_view origin, std::string_view clientKey,
                                            std::stop_token stop) const;

private:
    std::shared_ptr<const HttpTransport> m_transport;
};

}  // namespace tallyglass
