/*
 * Declares a blocking client for the OpenRouter API, the error type it raises and the bounds on
 * its key list. The client implements OpenRouterFetching, so RefreshService can use it through
 * that interface. Its settings are fixed at construction and the fetch methods are const, so calls
 * share just the transport and the clock. Callers tell failures apart by errorCase and take the
 * text for the user from errorDescription.
 */
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Dates.hpp"
#include "core/model/Errors.hpp"
#include "core/services/HttpTransport.hpp"
#include "core/services/OpenRouterFetching.hpp"

namespace tallyglass {

// Built through the named factories, as the constructor is private. That keeps each case paired
// with the data it carries: a status for serverError, a text for transport and decoding, and
// neither for the rest.
class OpenRouterClientError : public UserFacingError {
public:
    enum class Case {
        serverError,
        transport,
        decoding,
        missingAPIKey,
        unauthorized,
        forbidden,
        rateLimited,
        paymentRequired,
        invalidResponse,
    };

    [[nodiscard]] static OpenRouterClientError serverError(std::int64_t status);
    [[nodiscard]] static OpenRouterClientError transport(std::string description);
    // `description` is only the detail; errorDescription puts "Could not read OpenRouter response:
    // " before it.
    [[nodiscard]] static OpenRouterClientError decoding(std::string description);
    [[nodiscard]] static OpenRouterClientError missingAPIKey() { return OpenRouterClientError{Case::missingAPIKey}; }
    [[nodiscard]] static OpenRouterClientError unauthorized() { return OpenRouterClientError{Case::unauthorized}; }
    [[nodiscard]] static OpenRouterClientError forbidden() { return OpenRouterClientError{Case::forbidden}; }
    [[nodiscard]] static OpenRouterClientError rateLimited() { return OpenRouterClientError{Case::rateLimited}; }
    [[nodiscard]] static OpenRouterClientError paymentRequired()
    {
        return OpenRouterClientError{Case::paymentRequired};
    }
    [[nodiscard]] static OpenRouterClientError invalidResponse()
    {
        return OpenRouterClientError{Case::invalidResponse};
    }

    [[nodiscard]] Case errorCase() const { return m_case; }
    // The HTTP status of serverError, else 0.
    [[nodiscard]] std::int64_t status() const { return m_status; }
    // The description carried by transport and decoding, else empty.
    [[nodiscard]] const std::string& description() const { return m_description; }
    [[nodiscard]] std::string errorDescription() const override;

    // Compares the carried data too, so serverError(500) and serverError(503) differ although
    // their case is the same.
    friend bool operator==(const OpenRouterClientError& a, const OpenRouterClientError& b)
    {
        return a.m_case == b.m_case && a.m_status == b.m_status && a.m_description == b.m_description;
    }

private:
    explicit OpenRouterClientError(Case c, std::int64_t status = 0, std::string description = {})
        : m_case(c), m_status(status), m_description(std::move(description))
    {
    }

    Case m_case;
    std::int64_t m_status;
    std::string m_description;
};

// fetchKeys reads the key list a page at a time until the server ends it.
// These bounds, far above any real account, only stop a server that never
// does; a list they cut is marked partial.
struct OpenRouterKeyListBounds {
    // Counts requests, including those that bring only part of a page's worth of new keys.
    int pages = 1000;
    // Counts distinct keys kept, so repeats across pages do not use it up.
    std::size_t keys = 100'000;
};

// The only code that talks to the OpenRouter HTTP API: one GET per call (per
// page of the key list), no state, no retries, no cache, no log.
class OpenRouterClient final : public OpenRouterFetching {
public:
    static constexpr std::string_view defaultBaseURL = "https://openrouter.ai/api/v1";
    // Applies to each request, not to a whole call: fetchKeys and fetchUsageSnapshot may take
    // several times as long.
    static constexpr std::chrono::milliseconds defaultRequestTimeout{std::chrono::seconds{20}};
    // `now` stamps fetchUsageSnapshot's capture time.
    OpenRouterClient(std::string baseURL, std::shared_ptr<const HttpTransport> transport,
                     std::chrono::milliseconds requestTimeout = defaultRequestTimeout,
                     std::function<Instant()> now = systemNow, OpenRouterKeyListBounds keyListBounds = {});

    [[nodiscard]] OpenRouterKeyResponse fetchKey(const std::string& apiKey, std::stop_token stop) const override;
    [[nodiscard]] OpenRouterCreditsResponse fetchCredits(const std::string& apiKey,
                                                         std::stop_token stop) const override;
    // Without includeCredits only the key is requested. With it, an error from the credits request
    // is raised and the key already read is dropped.
    [[nodiscard]] UsageSnapshot fetchUsageSnapshot(const std::string& apiKey, bool includeCredits,
                                                   std::stop_token stop) const override;
    [[nodiscard]] std::vector<OpenRouterActivityItem> fetchActivity(const std::string& apiKey,
                                                                    std::stop_token stop) const override;
    // Returns distinct keys in the order first received. Check isPartial before treating a sum
    // over them as the account's total.
    [[nodiscard]] OpenRouterAPIKeyList fetchKeys(const std::string& apiKey, std::stop_token stop) const override;
    [[nodiscard]] std::vector<OpenRouterModel> fetchModels(std::stop_token stop) const override;

    [[nodiscard]] const std::string& baseURL() const { return m_baseURL; }
    [[nodiscard]] std::chrono::milliseconds requestTimeout() const { return m_requestTimeout; }

    // The wall clock cut to whole milliseconds. The cast is explicit because chrono does not drop
    // precision implicitly.
    [[nodiscard]] static Instant systemNow();

private:
    // Defined in the .cpp file, which is enough because only this class's own methods there
    // instantiate it.
    template <typename Record>
    [[nodiscard]] Record get(std::string_view path, const std::optional<std::string>& apiKey,
                             const std::vector<HttpField>& query, std::stop_token stop) const;

    std::string m_baseURL;
    // Must not be null, as get dereferences it without a check. Shared ownership keeps it alive as
    // long as the client.
    std::shared_ptr<const HttpTransport> m_transport;
    std::chrono::milliseconds m_requestTimeout;
    // Must hold a callable that tolerates concurrent calls, because fetchUsageSnapshot may run on
    // several threads at once.
    std::function<Instant()> m_now;
    OpenRouterKeyListBounds m_keyListBounds;
};

}  // namespace tallyglass
