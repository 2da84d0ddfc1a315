#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "core/model/OpenRouterRecords.hpp"
#include "core/model/UsageSnapshot.hpp"

namespace tallyglass {

// The account's key list as fetchKeys read it, disabled keys included.
struct OpenRouterAPIKeyList {
    std::vector<OpenRouterAPIKey> keys;
    // Reading stopped at a bound before the server ended the list, so the
    // keys, and any sum over them, are only part of the account's.
    bool isPartial = false;

    friend bool operator==(const OpenRouterAPIKeyList&, const OpenRouterAPIKeyList&) = default;
};

// Everything the store and the refresh service ask of OpenRouter. Calls block
// until done, may run concurrently from any thread, and raise CancellationError
// once `stop` is requested.
class OpenRouterFetching {
public:
    virtual ~OpenRouterFetching() = default;

    [[nodiscard]] virtual OpenRouterKeyResponse fetchKey(const std::string& apiKey, std::stop_token stop) const = 0;
    [[nodiscard]] virtual OpenRouterCreditsResponse fetchCredits(const std::string& apiKey,
                                                                 std::stop_token stop) const = 0;
    [[nodiscard]] virtual UsageSnapshot fetchUsageSnapshot(const std::string& apiKey, bool includeCredits,
                                                           std::stop_token stop) const = 0;
    [[nodiscard]] virtual std::vector<OpenRouterActivityItem> fetchActivity(const std::string& apiKey,
                                                                            std::stop_token stop) const = 0;
    [[nodiscard]] virtual OpenRouterAPIKeyList fetchKeys(const std::string& apiKey, std::stop_token stop) const = 0;
    // The public catalog; never sends a key.
    [[nodiscard]] virtual std::vector<OpenRouterModel> fetchModels(std::stop_token stop) const = 0;
};

}  // namespace tallyglass
