#include "ui/settings/ProvidersPageModel.hpp"

#include <QStringList>

namespace tallyglass {

namespace {

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ProviderPill openRouterPill(bool hasStoredKey)
{
    if (hasStoredKey) {
        return {QStringLiteral("Keyring API Key"), Brand::positive};
    }
    return {QStringLiteral("API key optional"), SystemColors::secondaryLabel};
}

ProviderPill providerPill(LLMProviderKind kind, const std::optional<ProviderDetectionResult>& detection,
                          bool hasStoredDeepSeekKey)
{
    if (kind == LLMProviderKind::deepseek && hasStoredDeepSeekKey) {
        return {QStringLiteral("Keyring API Key"), Brand::positive};
    }
    if (detection && detection->isDetected) {
        QStringList sources;
        for (const std::string& source : detection->detectedSources) {
            sources << QString::fromStdString(source);
        }
        return {sources.join(QStringLiteral(" \u00B7 ")), Brand::positive};
    }
    return {QStringLiteral("Not detected"), SystemColors::secondaryLabel};
}

QString providerSwitchLabel(LLMProviderKind kind)
{
    return QStringLiteral("Enable ") + fromView(displayName(kind));
}

}  // namespace tallyglass
