#pragma once

#include <optional>
#include <string>

namespace tallyglass {

// Where the store keeps API keys: the system keyring in the application,
// memory in tests. Keys never go anywhere else.
//
// Every operation blocks until the secret store answered and may throw; the
// store turns what it throws into its own messages with userText(). Loading a
// missing key gives none and deleting one succeeds. Keys are stored exactly as
// given: the store trims them before it calls here.
class APIKeyStorage {
public:
    virtual ~APIKeyStorage() = default;

    virtual void saveAPIKey(const std::string& key) = 0;
    [[nodiscard]] virtual std::optional<std::string> loadAPIKey() = 0;
    virtual void deleteAPIKey() = 0;

    virtual void saveDeepSeekAPIKey(const std::string& key) = 0;
    [[nodiscard]] virtual std::optional<std::string> loadDeepSeekAPIKey() = 0;
    virtual void deleteDeepSeekAPIKey() = 0;

    virtual void saveLanternixClientKey(const std::string& key) = 0;
    [[nodiscard]] virtual std::optional<std::string> loadLanternixClientKey() = 0;
    virtual void deleteLanternixClientKey() = 0;
};

}  // namespace tallyglass
