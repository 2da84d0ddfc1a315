#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "core/providers/ProviderModels.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {

class MonitorStore;

// The assistant's two steps; each presentation opens at the first.
enum class SetupStep { chooseProviders = 0, credentialsAndPreferences = 1 };

// What the assistant reads of the store, copied out so that the cards, the
// step content and the footer are pure functions of it.
struct SetupInput {
    bool openRouterOn = false;
    bool hasStoredKey = false;
    bool hasStoredDeepSeekKey = false;
    std::map<LLMProviderKind, ProviderDetectionResult> detectedProviders;
    // Enabled providers in display order.
    std::vector<LLMProviderKind> activeProviders;
    bool isRefreshingProviders = false;

    [[nodiscard]] bool isProviderEnabled(LLMProviderKind kind) const;
    [[nodiscard]] static SetupInput from(const MonitorStore& store);
};

// The header's line under the title for a step, and its "Step n of 2" badge.
[[nodiscard]] QString setupStepSubtitle(SetupStep step);
[[nodiscard]] QString setupStepBadge(SetupStep step);

// One selectable card of the first step: the OpenRouter account (no kind) or a provider.
struct SetupProviderCard {
    std::optional<LLMProviderKind> provider;
    QString title;
    QString subtitle;
    QString badgeText;
    AdaptiveColor badgeColor;
    bool isSelected = false;
    AdaptiveColor tint;

    friend bool operator==(const SetupProviderCard&, const SetupProviderCard&) = default;
};
// OpenRouter first, then one card per provider kind in display order.
[[nodiscard]] std::vector<SetupProviderCard> setupProviderCards(const SetupInput& input);

// The blocks of the second step, top to bottom; the preferences card always follows.
struct SetupCredentialBlocks {
    bool openRouterKeyCard = false;
    bool deepSeekKeyCard = false;
    bool noKeysBanner = false;

    friend bool operator==(const SetupCredentialBlocks&, const SetupCredentialBlocks&) = default;
};
[[nodiscard]] SetupCredentialBlocks setupCredentialBlocks(const SetupInput& input);

// The footer's buttons.
enum class SetupAction { continueToKeys, back, skip, finish };
struct SetupFooter {
    SetupAction leading;
    QString leadingTitle;
    SetupAction trailing;
    QString trailingTitle;
    bool trailingEnabled = true;

    friend bool operator==(const SetupFooter&, const SetupFooter&) = default;
};
[[nodiscard]] SetupFooter setupFooter(SetupStep step, const SetupInput& input);

// Where an action leads from a step: the next step, or the end of the
// assistant (onboarding completed). An action the footer does not offer on
// that step, or offers disabled, leads nowhere.
struct SetupTransition {
    SetupStep step;
    bool completesOnboarding = false;

    friend bool operator==(const SetupTransition&, const SetupTransition&) = default;
};
[[nodiscard]] std::optional<SetupTransition> setupTransition(SetupStep step, SetupAction action,
                                                             const SetupInput& input);

// The appear task scans only when nothing was detected yet.
[[nodiscard]] bool setupScansOnAppear(const SetupInput& input);

// The assistant's sheet and its content.
inline constexpr int setupSheetWidth = 640;
inline constexpr int setupSheetHeight = 560;

}  // namespace tallyglass
