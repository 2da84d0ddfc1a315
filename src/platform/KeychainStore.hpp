#pragma once

#include <memory>
#include <optional>
#include <string>
#include <stop_token>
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
// service every operation fails and says so. Operations block the calling
// thread (never the main one) until the secret service answers, a minute
// passes without an answer, or the caller stops them.
class KeychainStore final : public APIKeyStorage {
public:
    explicit KeychainStore(std::string service, std::string account = "openrouter-api-key",
                           std::string deepSeekAccount = "deepseek-api-key",
                           std::string lanternixAccount = "lanternix-client-key");

    [[nodiscard]] const std::string& service() const { return m_service; }
    [[nodiscard]] const std::string& account() const { return m_account; }
    [[nodiscard]] const std::string& deepSeekAccount() const { return m_deepSeekAccount; }
    [[nodiscard]] const std::string& lanternixAccount() const { return m_lanternixAccount; }

    void saveAPIKey(const std::string& key, std::stop_token stop) override { save(key, m_account, stop); }
    [[nodiscard]] std::optional<std::string> loadAPIKey(std::stop_token stop) override { return load(m_account, stop); }
    void deleteAPIKey(std::stop_token stop) override { remove(m_account, stop); }

    void saveDeepSeekAPIKey(const std::string& key, std::stop_token stop) override
    {
        save(key, m_deepSeekAccount, stop);
    }
    [[nodiscard]] std::optional<std::string> loadDeepSeekAPIKey(std::stop_token stop) override
    {
        return load(m_deepSeekAccount, stop);
    }
    void deleteDeepSeekAPIKey(std::stop_token stop) override { remove(m_deepSeekAccount, stop); }

    void saveLanternixClientKey(const std::string& key, std::stop_token stop) override
    {
        save(key, m_lanternixAccount, stop);
    }
    [[nodiscard]] std::optional<std::string> loadLanternixClientKey(std::stop_token stop) override
    {
        return load(m_lanternixAccount, stop);
    }
    void deleteLanternixClientKey(std::stop_token stop) override { remove(m_lanternixAccount, stop); }

private:
    void save(const std::string& value, const std::string& account, std::stop_token stop) const;
    [[nodiscard]] std::optional<std::string> load(const std::string& account, std::stop_token stop) const;
    void remove(const std::string& account, std::stop_token stop) const;

    std::string m_service;
    std::string m_account;
    std::string m_deepSeekAccount;
    std::string m_lanternixAccount;
};

}  // namespace tallyglass
