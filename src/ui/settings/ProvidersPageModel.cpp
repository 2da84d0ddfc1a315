/*
 * Turns a provider's kind, its detection result and the presence of a key into the words and
 * colours of its row. The functions hold no state and touch no widget, so the same input gives the
 * same pill or text. The page asks again on each render and copies the answers into its rows.
 */
#include "ui/settings/ProvidersPageModel.hpp"

#include <QStringList>

namespace tallyglass {

namespace {

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

namespace {

// Shared by the OpenRouter and DeepSeek rows, so that a stored key reads the same in both.
ProviderPill storedKeyPill()
{
    return {QStringLiteral("Keyring API Key"), SystemColors::secondaryLabel, QStringLiteral("key.fill")};
}

}  // namespace

ProviderPill openRouterPill(bool hasStoredKey)
{
    if (hasStoredKey) {
        return storedKeyPill();
    }
    return {QStringLiteral("API key optional"), SystemColors::secondaryLabel, std::nullopt};
}

ProviderPill providerPill(LLMProviderKind kind, const std::optional<ProviderDetectionResult>& detection,
                          bool hasStoredDeepSeekKey)
{
    // The key wins over detection: DeepSeek with a key shows the key pill even when sources were
    // detected. For other kinds the flag has no effect here.
    if (kind == LLMProviderKind::deepseek && hasStoredDeepSeekKey) {
        return storedKeyPill();
    }
    // A result can be present and still say that nothing was found, so both are checked. Two
    // sources "a" and "b" give "a · b".
    if (detection && detection->isDetected) {
        QStringList sources;
        for (const std::string& source : detection->detectedSources) {
            sources << QString::fromStdString(source);
        }
        return {sources.join(QStringLiteral(" \u00B7 ")), Brand::positive, std::nullopt};
    }
    return {QStringLiteral("Not detected"), SystemColors::secondaryLabel, std::nullopt};
}

QString providerSwitchLabel(LLMProviderKind kind)
{
    return QStringLiteral("Enable ") + fromView(displayName(kind));
}

QString providerRowDescription(LLMProviderKind kind, bool hasStoredDeepSeekKey)
{
    if (kind == LLMProviderKind::deepseek && !hasStoredDeepSeekKey) {
        // Elsewhere the hint sends the person to this page; here the key goes in below.
        return QStringLiteral("Paste a DeepSeek API key under DeepSeek API below to monitor live prepaid & granted "
                              "balance.");
    }
    return fromView(dataSourceHint(kind, hasStoredDeepSeekKey));
}

}  // namespace tallyglass
