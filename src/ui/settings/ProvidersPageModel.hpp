#pragma once

#include <map>
#include <optional>

#include <QString>

#include "core/providers/ProviderModels.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {

// Where this desktop's scanner looks for applications: /opt and ~/Applications.
inline constexpr const char* providerDiscoveryNote =
    "Scans /opt and ~/Applications, CLI binaries (codex, claude, agy, gemini), and local session directories (~/.codex, "
    "~/.claude, ~/.gemini).";
// Local log scanning reads the tools' log lines to find the usage in them;
// what it keeps and shows are counts, costs and limits.
inline constexpr const char* activeProvidersFooter =
    "Active providers appear in the tray panel and Dashboard. Local log scanning never stores or shows prompts "
    "or conversation text.";
inline constexpr const char* openRouterRowDescription =
    "Monitors OpenRouter credits, key limits, activity trends, and model pricing.";

// The pill after a row's name; a dot unless it names a symbol.
struct ProviderPill {
    QString text;
    AdaptiveColor color;
    std::optional<QString> systemImage;
    friend bool operator==(const ProviderPill&, const ProviderPill&) = default;
};

// "Keyring API Key" while an OpenRouter key is stored, else "API key optional".
// A stored key's pill says only that the key is there, with a key in a neutral
// colour: whether the account takes it is told where its readings show.
[[nodiscard]] ProviderPill openRouterPill(bool hasStoredKey);
// DeepSeek with a stored key first (as the OpenRouter row's); then what
// detection found, joined by " · ", in green; else "Not detected".
[[nodiscard]] ProviderPill providerPill(LLMProviderKind kind, const std::optional<ProviderDetectionResult>& detection,
                                        bool hasStoredDeepSeekKey);
[[nodiscard]] QString providerSwitchLabel(LLMProviderKind kind);
// The row's description: where the provider's data comes from. DeepSeek
// without a key points to the key section below rather than to this page.
[[nodiscard]] QString providerRowDescription(LLMProviderKind kind, bool hasStoredDeepSeekKey);

}  // namespace tallyglass
