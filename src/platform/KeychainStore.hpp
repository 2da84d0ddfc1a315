#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/Errors.hpp"
#include "store/APIKeyStorage.hpp"

namespace tallyglass {

// A failure of the system keyring (Secret Service). `status` is the keyring
// library's error code; the text says what the user can do about it.
class KeychainStoreError : public UserFacingError {
public:
    enum class Case { unhandled };

    KeychainStoreError(int status, std::string detail) : m_status(status), m_detail(std::move(detail)) {}
    [[nodiscard]] Case kind() const { return Case::unhandled; }
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] std::string errorDescription() const override;

private:
    int m_status;
    std::string m_detail;
};

// The bytes of a stored secret as text: only valid UTF-8 counts as a key.
[[nodiscard]] std::optional<std::string> keychainTextFromBytes(std::string_view bytes);

// Keys as generic secrets in the system keyring, one item per account under the
// application's service name. No insecure fallback: without a working secret
// service every operation fails and says so.
class KeychainStore final : public APIKeyStorage {
public:
    explicit KeychainStore(std::string service, std::string account = "openrouter-api-key",
                           std::string deepSeekAccount = "deepseek-api-key",
                           std::string lanternixAccount = "lanternix-client-key");

    [[nodiscard]] const std::string& service() const { return m_service; }
    [[nodiscard]] const std::string& account() const { return m_account; }
    [[nodiscard]] const std::string& deepSeekAccount() const { return m_deepSeekAccount; }
    [[nodiscard]] const std::string& lanternixAccount() const { return m_lanternixAccount; }

    void saveAPIKey(const std::string& key) override { save(key, m_account); }
    [[nodiscard]] std::optional<std::string> loadAPIKey() override { return load(m_account); }
    void deleteAPIKey() override { remove(m_account); }

    void saveDeepSeekAPIKey(const std::string& key) override { save(key, m_deepSeekAccount); }
    [[nodiscard]] std::optional<std::string> loadDeepSeekAPIKey() override { return load(m_deepSeekAccount); }
    void deleteDeepSeekAPIKey() override { remove(m_deepSeekAccount); }

    void saveLanternixClientKey(const std::string& key) override { save(key, m_lanternixAccount); }
    [[nodiscard]] std::optional<std::string> loadLanternixClientKey() override { return load(m_lanternixAccount); }
    void deleteLanternixClientKey() override { remove(m_lanternixAccount); }

private:
    void save(const std::string& value, const std::string& account) const;
    [[nodiscard]] std::optional<std::string> load(const std::string& account) const;
    void remove(const std::string& account) const;

    std::string m_service;
    std::string m_account;
    std::string m_deepSeekAccount;
    std::string m_lanternixAccount;
};

}  // namespace tallyglass
