/*
 * Pins the texts, pills, colours, prompts, status lines and button states that plain functions
 * derive from a KeyEntryInput, with no widget, store or server involved. The tests fill that value
 * by hand and compare what the functions return, so a change of wording or of the order in which
 * flags are tested shows up here. Where a test runs over a table, SCOPED_TRACE names the row that
 * failed.
 */
#include "ui/settings/KeyEntry.hpp"

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

// Leaves account at its default, which the prompt test below needs to mean OpenRouter.
KeyEntryInput openRouter(bool stored, bool management, bool limited)
{
    KeyEntryInput input;
    input.hasStoredKey = stored;
    input.isManagementKey = management;
    input.managementCreditsUnavailable = limited;
    return input;
}

// Settings asks first whether a key is stored, then whether it is limited, then whether it is a
// management key. Setup looks at the management flag before the limited one, and its text is the
// same with or without a stored key in the rows that differ only in that.
TEST(KeyEntry, AccessTextsFollowTheStoredProfile)
{
    struct Case {
        KeyEntryInput input;
        QString settings;
        QString setup;
        AccessPillLook pill;
        AdaptiveColor setupColor;
    };
    // Each pill's mark comes from what its own text says.
    const AccessPillLook green{Brand::positive, "checkmark.circle.fill"};
    // Serves three settings texts (no key, key-level, limited), so there the text alone tells the
    // cases apart.
    const AccessPillLook grey{SystemColors::secondaryLabel, "info.circle.fill"};
    const AdaptiveColor connected = Brand::positive;
    const AdaptiveColor limited = SystemColors::secondaryLabel;
    const std::vector<Case> cases{
        {openRouter(false, false, false), "No key connected", "Key usage connected", grey, connected},
        // The key left the keyring; the profile of the key before stays behind.
        {openRouter(false, true, false), "No key connected", "Account analytics connected", grey, connected},
        {openRouter(false, true, true), "No key connected", "Account analytics connected", grey, connected},
        {openRouter(true, false, false), "Key-level usage", "Key usage connected", grey, connected},
        {openRouter(true, true, false), "Account + activity", "Account analytics connected", green, connected},
        {openRouter(true, false, true), "Limited Management key", "Limited Management key", grey, limited},
        // The two screens test the flags in opposite orders.
        {openRouter(true, true, true), "Limited Management key", "Account analytics connected", grey, connected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.toStdString() + " / " + c.setup.toStdString());
        EXPECT_EQ(analyticsAccessLabel(c.input), c.settings);
        EXPECT_EQ(openRouterAccessLabel(c.input), c.setup);
        EXPECT_EQ(analyticsAccessPill(c.input), c.pill);
        EXPECT_EQ(openRouterAccessColor(c.input), c.setupColor);
    }
    // Comparing the start is enough to tell which footer was chosen, and leaves the rest of the
    // wording free to change.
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
    // With a key stored, settings only says where it is, while setup adds that pasting replaces
    // it.
    deepSeek.hasStoredKey = true;
    EXPECT_EQ(settingsKeyPrompt(deepSeek), "Stored in system keyring");
    EXPECT_EQ(setupKeyPrompt(deepSeek), "Stored in system keyring (paste to replace)");
}

TEST(KeyEntry, StatusLineAndButtons)
{
    KeyEntryInput input;
    // Without a message there is no line at all rather than an empty one, so a caller has to test
    // the optional before using it.
    EXPECT_EQ(keyStatusLine(input), std::nullopt);
    input.succeeded = true;
    input.message = "Key validated with key-level usage access.";
    EXPECT_EQ(keyStatusLine(input)->systemImage, "checkmark.circle.fill");
    EXPECT_EQ(keyStatusLine(input)->color, Brand::positive);
    input.succeeded = false;

    EXPECT_FALSE(canSubmitKey(input, ""));
    // Spaces, newlines and tabs alone count as no key, but the newline that trails a pasted key in
    // the next check does not block it.
    EXPECT_FALSE(canSubmitKey(input, " \n\t "));
    EXPECT_TRUE(canSubmitKey(input, "sk-or-v1-x\n"));
    EXPECT_EQ(validateButtonTitle(input), "Validate & Save");
    input.isValidating = true;
    // The text is usable, so it is isValidating that refuses it, which keeps a second submission
    // from starting during the first.
    EXPECT_FALSE(canSubmitKey(input, "sk-or-v1-x"));
    EXPECT_EQ(validateButtonTitle(input), "Validating");
    // Removal depends on a stored key: it is off here for want of one and comes on below although
    // isValidating is still set.
    EXPECT_FALSE(canRemoveKey(input));
    input.hasStoredKey = true;
    EXPECT_TRUE(canRemoveKey(input));
}

// A message that tells of something done carries the check in the positive
// colour, one that tells of a failure the warning: a removal that went
// through is done, though the store's flag speaks of validations only.
TEST(KeyEntry, StatusLineMarkFollowsWhatTheMessageSays)
{
    // succeeded is what goes into the input, done is what the line must show. They differ in the
    // two rows where an account's own removal message has to be recognised by its text.
    const struct {
        KeyAccount account;
        const char* message;
        bool succeeded;
        bool done;
    } cases[] = {
        {KeyAccount::openRouter, "Key validated with account analytics access.", true, true},
        {KeyAccount::openRouter, "Key removed from system keyring.", false, true},
        {KeyAccount::deepSeek, "DeepSeek API key removed from system keyring.", false, true},
        {KeyAccount::deepSeek, "DeepSeek API key validated and saved to system keyring.", true, true},
        {KeyAccount::openRouter, "Could not remove the key: The system keyring is locked.", false, false},
        {KeyAccount::openRouter, "Could not validate this key: Unauthorized. Your stored key is unchanged.", false,
         false},
        {KeyAccount::openRouter, "Enter a key before validating.", false, false},
        // Each account's removal is its own: the other's word is not taken for it.
        {KeyAccount::openRouter, "DeepSeek API key removed from system keyring.", false, false},
        {KeyAccount::deepSeek, "Key removed from system keyring.", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        KeyEntryInput input;
        input.account = c.account;
        input.message = c.message;
        input.succeeded = c.succeeded;
        const auto line = keyStatusLine(input);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text, c.message);
        EXPECT_EQ(line->systemImage,
                  c.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"));
        EXPECT_EQ(line->color, c.done ? Brand::positive : Brand::warning);
    }
}

TEST(KeyEntry, DeepSeekBalanceAddress)
{
    // The path is joined with exactly one slash: the first base gains one, and the second, ending
    // in 8080/, must not become 8080//user/balance.
    EXPECT_EQ(deepSeekBalanceURL("https://api.deepseek.com"), "https://api.deepseek.com/user/balance");
    EXPECT_EQ(deepSeekBalanceURL("http://127.0.0.1:8080/"), "http://127.0.0.1:8080/user/balance");
}

}  // namespace
}  // namespace tallyglass
