/*
 * Works out what the two-step setup assistant shows and where its buttons lead, from a snapshot of
 * the store. SetupInput::from takes the snapshot, and the functions after it compute cards, key
 * blocks, footer and transitions from it without touching the store or a widget. setupTransition
 * asks setupFooter what is on offer, so the moves accepted follow the buttons shown. A snapshot
 * does not follow later changes, so a caller needs a new one for each decision.
 */
#include "ui/settings/SetupAssistantModel.hpp"

#include <algorithm>

#include "store/MonitorStore.hpp"
#include "ui/design/BrandBadges.hpp"

namespace tallyglass {

bool SetupInput::isProviderEnabled(LLMProviderKind kind) const
{
    return std::find(activeProviders.begin(), activeProviders.end(), kind) != activeProviders.end();
}

SetupInput SetupInput::from(const MonitorStore& store)
{
    const AppConfiguration& configuration = store.state().configuration;
    SetupInput input;
    // The overrides are optional; one that was not set reads the same as one set to false.
    input.openRouterOn = configuration.openRouterEnabledOverride.value_or(false);
    input.hasStoredKey = store.state().profile.hasStoredKey;
    input.hasStoredDeepSeekKey = configuration.hasStoredDeepSeekKeyOverride.value_or(false);
    input.detectedProviders = store.detectedProviders();
    input.activeProviders = store.activeProviders();
    input.isRefreshingProviders = store.isRefreshingProviders();
    return input;
}

QString setupStepSubtitle(SetupStep step)
{
    return step == SetupStep::chooseProviders
               ? QStringLiteral("Choose the providers and models you want to monitor in your tray and Dashboard.")
               : QStringLiteral("Connect any API-key providers you selected and set your initial preferences.");
}

QString setupStepBadge(SetupStep step)
{
    // The enum counts from 0 and the badge from 1: credentialsAndPreferences is 1 and gives "Step
    // 2 of 2".
    return QStringLiteral("Step %1 of 2").arg(static_cast<int>(step) + 1);
}

namespace {

SetupProviderCard providerCard(const SetupInput& input, LLMProviderKind kind)
{
    SetupProviderCard card;
    card.provider = kind;
    card.title = QString::fromUtf8(displayName(kind));
    card.subtitle = QString::fromUtf8(subtitle(kind));
    card.tint = tint(kind);
    card.isSelected = input.isProviderEnabled(kind);
    const auto detection = input.detectedProviders.find(kind);
    // The order decides the badge: a stored DeepSeek key wins over a detection, and a detection
    // over the plain defaults. DeepSeek detected without a stored key therefore shows its source,
    // not "API key".
    if (kind == LLMProviderKind::deepseek && input.hasStoredDeepSeekKey) {
        card.badgeText = QStringLiteral("Keyring connected");
        card.badgeColor = Brand::positive;
    } else if (detection != input.detectedProviders.end() && detection->second.isDetected) {
        const auto& sources = detection->second.detectedSources;
        // Only the first of several sources is named.
        card.badgeText = sources.empty() ? QStringLiteral("Detected") : QString::fromStdString(sources.front());
        card.badgeColor = Brand::positive;
    } else if (kind == LLMProviderKind::deepseek) {
        card.badgeText = QStringLiteral("API key");
        card.badgeColor = tint(kind);
    } else {
        card.badgeText = QStringLiteral("Local CLI / App");
        card.badgeColor = SystemColors::secondaryLabel;
    }
    return card;
}

}  // namespace

// The number and order of the cards do not depend on the input, so the cards of two calls can be
// matched by index.
std::vector<SetupProviderCard> setupProviderCards(const SetupInput& input)
{
    std::vector<SetupProviderCard> cards;
    SetupProviderCard openRouter;
    openRouter.title = QStringLiteral("OpenRouter");
    openRouter.subtitle = QStringLiteral("Monitor spend, usage and model pricing");
    openRouter.badgeText = input.hasStoredKey ? QStringLiteral("Keyring connected") : QStringLiteral("API key");
    openRouter.badgeColor = input.hasStoredKey ? Brand::positive : Brand::instrument;
    openRouter.isSelected = input.openRouterOn;
    openRouter.tint = Brand::instrument;
    cards.push_back(openRouter);
    for (const LLMProviderKind kind : allProviderKinds) {
        cards.push_back(providerCard(input, kind));
    }
    return cards;
}

SetupCredentialBlocks setupCredentialBlocks(const SetupInput& input)
{
    SetupCredentialBlocks blocks;
    blocks.openRouterKeyCard = input.openRouterOn;
    blocks.deepSeekKeyCard = input.isProviderEnabled(LLMProviderKind::deepseek);
    // The banner excludes the key cards: with OpenRouter off and only local providers on, both
    // flags above are false and this one is true.
    blocks.noKeysBanner = !blocks.openRouterKeyCard && !blocks.deepSeekKeyCard;
    return blocks;
}

SetupFooter setupFooter(SetupStep step, const SetupInput& input)
{
    if (step == SetupStep::chooseProviders) {
        return {SetupAction::skip, QStringLiteral("Skip for now"), SetupAction::continueToKeys,
                QStringLiteral("Continue"), input.openRouterOn || !input.activeProviders.empty()};
    }
    return {SetupAction::back, QStringLiteral("Back"), SetupAction::finish, QStringLiteral("Finish Setup"), true};
}

std::optional<SetupTransition> setupTransition(SetupStep step, SetupAction action, const SetupInput& input)
{
    const SetupFooter footer = setupFooter(step, input);
    // With nothing chosen on the first step, continueToKeys matches footer.trailing but
    // trailingEnabled is false, so the action is turned down. The leading button has no disabled
    // state to check.
    const bool offered = action == footer.leading || (action == footer.trailing && footer.trailingEnabled);
    if (!offered) {
        return std::nullopt;
    }
    switch (action) {
    case SetupAction::continueToKeys:
        return SetupTransition{SetupStep::credentialsAndPreferences, false};
    case SetupAction::back:
        return SetupTransition{SetupStep::chooseProviders, false};
    case SetupAction::skip:
    case SetupAction::finish:
        // The step stays as it was; the flag alone tells the caller that the assistant ends.
        return SetupTransition{step, true};
    }
    return std::nullopt;
}

bool setupScansOnAppear(const SetupInput& input)
{
    // The test is for an empty map: a single entry, even one whose isDetected is false, is enough
    // to prevent the scan.
    return input.detectedProviders.empty();
}

}  // namespace tallyglass
