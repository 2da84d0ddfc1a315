/*
 * Saves, reads and deletes keys through KeychainStore on a live keyring, then checks the parts
 * that need no keyring: account names, the UTF-8 test on stored bytes and the error texts. The
 * fixture gives each of its tests a store under a random service name, so an entry left by a
 * failed run cannot turn up in a later one. Those tests also delete what they saved, as the
 * keyring outlives the test.
 */
#include "platform/KeychainStore.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QUuid>

// These tests talk to a real Secret Service; run them through
// scripts/test-session, which starts an unlocked gnome-keyring on a private bus.

namespace tallyglass {
namespace {

// A fresh UUID on each call, so two calls in one test also give two separate services.
std::string uniqueService()
{
    return "io.github.tallyglass.Tallyglass.test-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

class KeychainStoreTest : public ::testing::Test {
protected:
    KeychainStore store{uniqueService()};
};

TEST_F(KeychainStoreTest, SaveLoadReplaceAndDelete)
{
    // The empty braces pass a default stop token, on which no stop can be requested, so these
    // calls run to their end.
    EXPECT_EQ(store.loadAPIKey({}), std::nullopt);
    store.saveAPIKey("sk-or-first", {});
    EXPECT_EQ(store.loadAPIKey({}), "sk-or-first");
    store.saveAPIKey(" sk-or-second\n", {});
    EXPECT_EQ(store.loadAPIKey({}), " sk-or-second\n") << "stored and read back exactly, untrimmed";
    store.deleteAPIKey({});
    EXPECT_EQ(store.loadAPIKey({}), std::nullopt);
    EXPECT_NO_THROW(store.deleteAPIKey({})) << "deleting a missing key succeeds";
}

TEST_F(KeychainStoreTest, AccountsAreIndependent)
{
    store.saveAPIKey("or-key", {});
    store.saveDeepSeekAPIKey("ds-key", {});
    store.saveLanternixClientKey("lx-key", {});
    EXPECT_EQ(store.loadAPIKey({}), "or-key");
    EXPECT_EQ(store.loadDeepSeekAPIKey({}), "ds-key");
    EXPECT_EQ(store.loadLanternixClientKey({}), "lx-key");

    // Deletes one account at a time and reads the others after it, so a delete that matched on the
    // service alone would show.
    store.deleteAPIKey({});
    EXPECT_EQ(store.loadAPIKey({}), std::nullopt);
    EXPECT_EQ(store.loadDeepSeekAPIKey({}), "ds-key");
    store.deleteDeepSeekAPIKey({});
    EXPECT_EQ(store.loadDeepSeekAPIKey({}), std::nullopt);
    EXPECT_EQ(store.loadLanternixClientKey({}), "lx-key");
    store.deleteLanternixClientKey({});
    EXPECT_EQ(store.loadLanternixClientKey({}), std::nullopt);
}

TEST_F(KeychainStoreTest, ServicesDoNotSeeEachOther)
{
    KeychainStore other{uniqueService()};
    store.saveAPIKey("mine", {});
    EXPECT_EQ(other.loadAPIKey({}), std::nullopt);
    // Both stores use the same account name, so only the service tells the entries apart. This
    // delete finds nothing of its own and must leave "mine" in place.
    other.deleteAPIKey({});
    EXPECT_EQ(store.loadAPIKey({}), "mine");
    store.deleteAPIKey({});
}

TEST_F(KeychainStoreTest, UnicodeAndEmptyKeysRoundTrip)
{
    store.saveDeepSeekAPIKey("clé-ключ-🔑", {});
    EXPECT_EQ(store.loadDeepSeekAPIKey({}), "clé-ключ-🔑");
    // An empty key that was saved reads back as an empty string, which differs from the nullopt of
    // a key that was never saved.
    store.saveDeepSeekAPIKey("", {});
    EXPECT_EQ(store.loadDeepSeekAPIKey({}), std::optional<std::string>{""}) << "the store treats empty as no key";
    store.deleteDeepSeekAPIKey({});
}

TEST(KeychainStoreDefaults, AccountNames)
{
    const KeychainStore store{"svc"};
    EXPECT_EQ(store.service(), "svc");
    EXPECT_EQ(store.account(), "openrouter-api-key");
    EXPECT_EQ(store.deepSeekAccount(), "deepseek-api-key");
    EXPECT_EQ(store.lanternixAccount(), "lanternix-client-key");
}

TEST(KeychainTextFromBytes, OnlyValidUtf8IsAKey)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"sk-or-v1-abc", true},
        {"caf\xC3\xA9", true},
        {"\xF0\x9F\x94\x91", true},
        {"\xEF\xBB\xBFkey", true},
        {"\xFF", false},
        {"\xC3", false},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"ok\x80", false},
    };
    for (const auto& c : cases) {
        // A valid text must come back byte for byte, with nothing stripped or normalised. One bad
        // byte refuses the whole text: the row that begins with "ok" gives no value, not a
        // shortened "ok".
        const auto text = keychainTextFromBytes(c.bytes);
        EXPECT_EQ(text.has_value(), c.valid) << ::testing::PrintToString(c.bytes);
        if (c.valid) {
            EXPECT_EQ(*text, c.bytes);
        }
    }
}

TEST(KeychainStoreErrorText, NamesTheKeyringProblem)
{
    // Statuses 5 and 4 have wordings of their own. Another status, such as 7 below, falls back to
    // a general sentence with the number and the keyring's own message.
    EXPECT_NE(KeychainStoreError(5, "").errorDescription().find("not available"), std::string::npos);
    EXPECT_NE(KeychainStoreError(4, "").errorDescription().find("refused access"), std::string::npos);
    const KeychainStoreError other{7, "Unknown error"};
    EXPECT_EQ(other.status(), 7);
    EXPECT_EQ(other.errorDescription(), "The system keyring reported an error (7). Unknown error");
}

}  // namespace
}  // namespace tallyglass
