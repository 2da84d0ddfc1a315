#include "ui/settings/KeyEntry.hpp"

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

KeyEntryInput openRouter(bool stored, bool management, bool limited)
{
    KeyEntryInput input;
    input.hasStoredKey = stored;
    input.isManagementKey = management;
    input.managementCreditsUnavailable = limited;
    return input;
}

TEST(KeyEntry, AccessTextsFollowTheStoredProfile)
{
    struct Case {
        KeyEntryInput input;
        QString settings;
        QString setup;
        AccessPillLook pill;
    };
    const AccessPillLook green{Brand::positive, "checkmark.circle.fill"};
    const AccessPillLook grey{SystemColors::secondaryLabel, "info.circle.fill"};
    const std::vector<Case> cases{
        {openRouter(false, false, false), "No key connected", "Key usage connected", grey},
        {openRouter(false, true, true), "No key connected", "Account analytics connected", green},
        {openRouter(true, false, false), "Key-level usage", "Key usage connected", grey},
        {openRouter(true, true, false), "Account + activity", "Account analytics connected", green},
        {openRouter(true, false, true), "Limited Management key", "Limited Management key", grey},
        // The two screens test the flags in opposite orders.
        {openRouter(true, true, true), "Limited Management key", "Account analytics connected", green},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(analyticsAccessLabel(c.input), c.settings);
        EXPECT_EQ(openRouterAccessLabel(c.input), c.setup);
        EXPECT_EQ(analyticsAccessPill(c.input), c.pill);
    }
    EXPECT_TRUE(openRouterSectionFooter(openRouter(true, false, true)).startsWith("This key can\u2019t read"));
    EXPECT_TRUE(openRouterSectionFooter(openRouter(true, true, false)).startsWith("Keys are validated"));
}

TEST(KeyEntry, PromptsNeverShowAStoredKey)
{
    KeyEntryInput deepSeek;
    deepSeek.account = KeyAccount::deepSeek;
    EXPECT_EQ(settingsKeyPrompt(openRouter(false, false, false)), "Paste OpenRouter API key");
    EXPECT_EQ(settingsKeyPrompt(openRouter(true, false, false)), "Stored in system keyring");
    EXPECT_EQ(settingsKeyPrompt(deepSeek), "Paste DeepSeek API Key (sk-...)");
    EXPECT_EQ(setupKeyPrompt(openRouter(false, false, false)), "Paste either type of OpenRouter key");
    EXPECT_EQ(setupKeyPrompt(deepSeek), "Paste DeepSeek API key (sk-...)");
    deepSeek.hasStoredKey = true;
    EXPECT_EQ(settingsKeyPrompt(deepSeek), "Stored in system keyring");
    EXPECT_EQ(setupKeyPrompt(deepSeek), "Stored in system keyring (paste to replace)");
}

TEST(KeyEntry, StatusLineAndButtons)
{
    KeyEntryInput input;
    EXPECT_EQ(keyStatusLine(input), std::nullopt);
    input.message = "Key removed from system keyring.";
    EXPECT_EQ(keyStatusLine(input),
              (KeyStatusLine{"Key removed from system keyring.", "exclamationmark.triangle.fill", Brand::warning}));
    input.succeeded = true;
    input.message = "Key validated with key-level usage access.";
    EXPECT_EQ(keyStatusLine(input)->systemImage, "checkmark.circle.fill");
    EXPECT_EQ(keyStatusLine(input)->color, Brand::positive);

    EXPECT_FALSE(canSubmitKey(input, ""));
    EXPECT_FALSE(canSubmitKey(input, " \n\t "));
    EXPECT_TRUE(canSubmitKey(input, "sk-or-v1-x\n"));
    EXPECT_EQ(validateButtonTitle(input), "Validate & Save");
    input.isValidating = true;
    EXPECT_FALSE(canSubmitKey(input, "sk-or-v1-x"));
    EXPECT_EQ(validateButtonTitle(input), "Validating");
    EXPECT_FALSE(canRemoveKey(input));
    input.hasStoredKey = true;
    EXPECT_TRUE(canRemoveKey(input));
}

TEST(KeyEntry, DeepSeekBalanceAddress)
{
    EXPECT_EQ(deepSeekBalanceURL("https://api.deepseek.com"), "https://api.deepseek.com/user/balance");
    EXPECT_EQ(deepSeekBalanceURL("http://127.0.0.1:8080/"), "http://127.0.0.1:8080/user/balance");
}

}  // namespace
}  // namespace tallyglass
