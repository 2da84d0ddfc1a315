#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "core/model/Dates.hpp"
#include "core/model/KeyListTotals.hpp"
#include "core/model/OpenRouterRecords.hpp"
#include "core/model/UsageSnapshot.hpp"
#include "core/services/OpenRouterFetching.hpp"

namespace tallyglass {

// How one account endpoint fared in a refresh.
class EndpointRefreshStatus {
public:
    [[nodiscard]] static EndpointRefreshStatus success(Instant fetchedAt) { return EndpointRefreshStatus{fetchedAt}; }
    [[nodiscard]] static EndpointRefreshStatus failure(std::string message)
    {
        return EndpointRefreshStatus{Failure{std::move(message)}};
    }
    [[nodiscard]] static EndpointRefreshStatus notRequested() { return EndpointRefreshStatus{NotRequested{}}; }

    [[nodiscard]] bool isSuccess() const { return std::holds_alternative<Instant>(m_value); }
    [[nodiscard]] std::optional<Instant> fetchedAt() const;
    [[nodiscard]] std::optional<std::string> failureMessage() const;

    friend bool operator==(const EndpointRefreshStatus&, const EndpointRefreshStatus&) = default;

private:
    struct Failure {
        std::string message;
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    struct NotRequested {
        friend bool operator==(const NotRequested&, const NotRequested&) = default;
    };
    template <typename T> explicit EndpointRefreshStatus(T value) : m_value(std::move(value)) {}

    std::variant<Instant, Failure, NotRequested> m_value;
};

// The result of one complete refresh. Never written to a file.
struct RefreshOutcome {
    UsageSnapshot snapshot;
    std::vector<OpenRouterActivityItem> activityItems;
    std::vector<OpenRouterAPIKey> apiKeys;
    // Over every key of apiKeys as returned, whatever part of them is kept.
    KeyListTotals apiKeyTotals;
    // One line per failed account endpoint, joined by a space.
    std::optional<std::string> optionalDataWarning;
    EndpointRefreshStatus creditsStatus = EndpointRefreshStatus::notRequested();
    EndpointRefreshStatus activityStatus = EndpointRefreshStatus::notRequested();
    EndpointRefreshStatus keysStatus = EndpointRefreshStatus::notRequested();
    // How many models activityItems name, however many of them the store
    // keeps by name.
    std::int64_t activityModelCount = 0;

    friend bool operator==(const RefreshOutcome&, const RefreshOutcome&) = default;
};

// One complete refresh of the OpenRouter account: the current key first (its
// failure ends the refresh), then credits, activity and the key list at the same
// time, each of which may fail alone. It judges no alerts: the store does, once,
// on what it keeps of this refresh beside what it kept before.
class RefreshService {
public:
    // `now` is called from several threads at once.
    RefreshService(std::shared_ptr<const OpenRouterFetching> fetcher, std::function<Instant()> now);

    // Blocks until done. Raises the key request's error unchanged, or
    // CancellationError once `stop` is requested; never a partial outcome.
    [[nodiscard]] RefreshOutcome refresh(const std::string& apiKey, bool includeCredits, std::stop_token stop) const;

private:
    std::shared_ptr<const OpenRouterFetching> m_fetcher;
    std::function<Instant()> m_now;
};

}  // namespace tallyglass
