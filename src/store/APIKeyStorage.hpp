#pragma once

#include <optional>
#include <stop_token>
#include <string>

namespace tallyglass {

// Where the store keeps API keys: the system keyring in the application,
// memory in tests. Keys never go anywhere else.
//
// Every operation blocks until the secret store answered, gave up, or `stop`
// was requested (then it throws CancellationError), so the store calls them
// off the main thread. They may throw; the store turns what they throw into
// its own messages with userText(). Loading a missing key gives none and
// deleting one succeeds. Keys are stored exactly as given: the store trims
// them before it calls here.
class APIKeyStorage {
public:
    virtual ~APIKeyStorage() = default;

    virtual void saveAPIKey(const std::string& key, std::stop_token stop) = 0;
    [[nodiscard]] virtual std::optional<std::string> loadAPIKey(std::stop_token stop) = 0;
    virtual void deleteAPIKey(std::stop_token stop) = 0;

    virtual void saveDeepSeekAPIKey(const std::string& key, std::stop_token stop) = 0;
    [[nodiscard]] virtual std::optional<std::string> loadDeepSeekAPIKey(std::stop_token stop) = 0;
    virtual void deleteDeepSeekAPIKey(std::stop_token stop) = 0;

    virtual void saveLanternixClientKey(const std::string& key, std::stop_token stop) = 0;
    [[nodiscard]] virtual std::optional<std::string> loadLanternixClientKey(std::stop_token stop) = 0;
    virtual void deleteLanternixClientKey(std::stop_token stop) = 0;
};

}  // namespace tallyglass
