/*
 * Checks the setup assistant's rules as plain functions, with no window or store: a SetupInput
 * describes what is detected, keyed and switched on, and the functions turn it into transitions,
 * footer, cards, key blocks and the choice to scan. Being detected, having a stored key and being
 * active are separate facts, and several inputs set one without the others to show which of them a
 * result depends on.
 */
#include "ui/settings/SetupAssistantModel.hpp"

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

using A = SetupAction;
using S = SetupStep;

// A provider that was found; an empty source list is allowed and means found without saying where.
ProviderDetectionResult detected(LLMProviderKind kind, std::vector<std::string> sources)
{
    return {kind, true, std::move(sources), false};
}

TEST(SetupAssistantModel, StepMachine)
{
    SetupInput nothing;
    SetupInput openRouterOnly;
    openRouterOnly.openRouterOn = true;
    SetupInput detectedClaude;
    detectedClaude.detectedProviders[LLMProviderKind::claude] = detected(LLMProviderKind::claude, {"Claude Code CLI"});
    detectedClaude.activeProviders = {LLMProviderKind::claude};
    SetupInput deepSeekKeyed;
    deepSeekKeyed.hasStoredDeepSeekKey = true;
    deepSeekKeyed.activeProviders = {LLMProviderKind::deepseek};

    struct Case {
        const char* name;
        SetupStep step;
        SetupAction action;
        // A reference, so the inputs must be named objects that outlive the table; a temporary
        // would dangle.
        const SetupInput& input;
        // No value means that the action is refused on that step. The transition's flag is true
        // where the assistant ends, as for skip and finish, and the step then stays as it was.
        std::optional<SetupTransition> expected;
    };
    // All eight pairs of the two steps and four actions appear. Continuing from the first step is
    // tried with and without a choice: OpenRouter switched on or one active provider is enough,
    // and nothing chosen is refused.
    const std::vector<Case> cases{
        {"continue with nothing chosen", S::chooseProviders, A::continueToKeys, nothing, std::nullopt},
        {"skip with nothing chosen", S::chooseProviders, A::skip, nothing, SetupTransition{S::chooseProviders, true}},
        {"continue with the account", S::chooseProviders, A::continueToKeys, openRouterOnly,
         SetupTransition{S::credentialsAndPreferences, false}},
        {"continue with a detected tool", S::chooseProviders, A::continueToKeys, detectedClaude,
         SetupTransition{S::credentialsAndPreferences, false}},
        {"continue with a keyed provider", S::chooseProviders, A::continueToKeys, deepSeekKeyed,
         SetupTransition{S::credentialsAndPreferences, false}},
        {"back", S::credentialsAndPreferences, A::back, openRouterOnly, SetupTransition{S::chooseProviders, false}},
        {"finish", S::credentialsAndPreferences, A::finish, openRouterOnly,
         SetupTransition{S::credentialsAndPreferences, true}},
        {"finish with nothing chosen", S::credentialsAndPreferences, A::finish, nothing,
         SetupTransition{S::credentialsAndPreferences, true}},
        {"back is not on the first step", S::chooseProviders, A::back, openRouterOnly, std::nullopt},
        {"finish is not on the first step", S::chooseProviders, A::finish, openRouterOnly, std::nullopt},
        {"skip is not on the second step", S::credentialsAndPreferences, A::skip, openRouterOnly, std::nullopt},
        {"continue is not on the second step", S::credentialsAndPreferences, A::continueToKeys, openRouterOnly,
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setupTransition(c.step, c.action, c.input), c.expected) << c.name;
    }
}

TEST(SetupAssistantModel, FooterAndHeaderFollowTheStep)
{
    SetupInput nothing;
    // The last flag says whether the trailing button is enabled: Continue needs a choice, Finish
    // Setup does not.
    EXPECT_EQ(setupFooter(S::chooseProviders, nothing),
              (SetupFooter{A::skip, "Skip for now", A::continueToKeys, "Continue", false}));
    EXPECT_EQ(setupFooter(S::credentialsAndPreferences, nothing),
              (SetupFooter{A::back, "Back", A::finish, "Finish Setup", true}));
    EXPECT_EQ(setupStepBadge(S::chooseProviders), "Step 1 of 2");
    EXPECT_EQ(setupStepBadge(S::credentialsAndPreferences), "Step 2 of 2");
    EXPECT_EQ(setupStepSubtitle(S::chooseProviders),
              "Choose the providers and models you want to monitor in your tray and Dashboard.");
    // The second subtitle's wording is left free; it just has to differ from the first.
    EXPECT_NE(setupStepSubtitle(S::chooseProviders), setupStepSubtitle(S::credentialsAndPreferences));
}

TEST(SetupAssistantModel, CardBadgesAndSelection)
{
    struct Expected {
        QString badge;
        AdaptiveColor color;
        bool selected;
    };
    // Expects the cards in a fixed order, OpenRouter first and DeepSeek last. A failed ASSERT
    // leaves this lambda alone, so the test goes on with its next input.
    const auto check = [](const SetupInput& input, const std::vector<Expected>& expected, const char* name) {
        const auto cards = setupProviderCards(input);
        // Guards the indexing below, which reaches up to 4 in both lists.
        ASSERT_EQ(cards.size(), 5U);
        EXPECT_EQ(cards[0].title, "OpenRouter");
        EXPECT_EQ(cards[1].title, "GPT/Codex");
        EXPECT_EQ(cards[4].title, "DeepSeek");
        for (std::size_t i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(cards[i].badgeText, expected[i].badge) << name << " card " << i;
            EXPECT_EQ(cards[i].badgeColor, expected[i].color) << name << " card " << i;
            EXPECT_EQ(cards[i].isSelected, expected[i].selected) << name << " card " << i;
        }
    };
    const AdaptiveColor grey = SystemColors::secondaryLabel;

    SetupInput fresh;
    check(fresh,
          {{"API key", Brand::instrument, false},
           {"Local CLI / App", grey, false},
           {"Local CLI / App", grey, false},
           {"Local CLI / App", grey, false},
           {"API key", Brand::indigo(), false}},
          "fresh");

    SetupInput rich;
    rich.openRouterOn = true;
    rich.hasStoredKey = true;
    rich.hasStoredDeepSeekKey = true;  // not detected, yet connected
    // Two sources: the badge shows the first, "Codex CLI". Gemini below has none and falls back to
    // "Detected".
    rich.detectedProviders[LLMProviderKind::codex] = detected(LLMProviderKind::codex, {"Codex CLI", "Codex Desktop"});
    rich.detectedProviders[LLMProviderKind::gemini] = detected(LLMProviderKind::gemini, {});
    // Not found, so its leftover source must not reach the badge, which keeps the grey "Local CLI
    // / App".
    rich.detectedProviders[LLMProviderKind::claude] = {LLMProviderKind::claude, false, {"stale"}, false};
    // Gemini was detected but switched off by the user; Claude switched on by hand.
    rich.activeProviders = {LLMProviderKind::codex, LLMProviderKind::claude, LLMProviderKind::deepseek};
    check(rich,
          {{"Keyring connected", Brand::positive, true},
           {"Codex CLI", Brand::positive, true},
           {"Local CLI / App", grey, true},
           {"Detected", Brand::positive, false},
           {"Keyring connected", Brand::positive, true}},
          "rich");

    // With a detected source and no stored key, the DeepSeek card names that source in place of
    // "API key".
    SetupInput deepSeekDetected;
    deepSeekDetected.detectedProviders[LLMProviderKind::deepseek] =
        detected(LLMProviderKind::deepseek, {"DEEPSEEK_API_KEY"});
    EXPECT_EQ(setupProviderCards(deepSeekDetected)[4].badgeText, "DEEPSEEK_API_KEY");
    EXPECT_EQ(setupProviderCards(deepSeekDetected)[4].badgeColor, Brand::positive);
}

TEST(SetupAssistantModel, SecondStepBlocks)
{
    SetupInput none;
    // The flags stand for the OpenRouter block, the DeepSeek block and the notice shown when there
    // is neither, so the last is true here because the other two are false.
    EXPECT_EQ(setupCredentialBlocks(none), (SetupCredentialBlocks{false, false, true}));
    SetupInput localOnly;
    localOnly.activeProviders = {LLMProviderKind::claude};
    // A local tool brings no key block, so the result equals that of no choice at all.
    EXPECT_EQ(setupCredentialBlocks(localOnly), (SetupCredentialBlocks{false, false, true}));
    SetupInput deepSeekOnly;
    deepSeekOnly.activeProviders = {LLMProviderKind::deepseek};
    EXPECT_EQ(setupCredentialBlocks(deepSeekOnly), (SetupCredentialBlocks{false, true, false}));
    SetupInput both = deepSeekOnly;
    both.openRouterOn = true;
    EXPECT_EQ(setupCredentialBlocks(both), (SetupCredentialBlocks{true, true, false}));
}

TEST(SetupAssistantModel, ScansOnAppearOnlyWithoutDetection)
{
    SetupInput input;
    EXPECT_TRUE(setupScansOnAppear(input));
    // Even a result that says "not found" counts as detection done: the entry's presence decides,
    // not its found flag.
    input.detectedProviders[LLMProviderKind::codex] = {LLMProviderKind::codex, false, {}, false};
    EXPECT_FALSE(setupScansOnAppear(input));
}

}  // namespace
}  // namespace tallyglass
