/*
 * Maps model brands and providers to tints, logos and fallback symbols, and assembles them into
 * what a badge paints. Data moves in two steps: an identifier or a provider becomes
 * ModelBadgeFields, then modelBadgeContent turns those into BadgeContent and loads the logo on the
 * way. The widget constructors finish these steps and hand the result to BadgeView, so a logo is
 * read once per widget and not at each repaint.
 */
#include "ui/design/BrandBadges.hpp"

namespace tallyglass {

AdaptiveColor tint(ModelBrand brand)
{
    switch (brand) {
    case ModelBrand::openai: return Brand::instrument;
    case ModelBrand::claude: return Brand::amber;
    case ModelBrand::gemini: return Brand::sky;
    case ModelBrand::deepseek: return Brand::indigo();
    case ModelBrand::meta: return Brand::sky;
    case ModelBrand::mistral: return Brand::amber;
    case ModelBrand::grok: return Brand::violet;
    case ModelBrand::qwen: return Brand::violet;
    case ModelBrand::perplexity: return Brand::teal;
    case ModelBrand::cohere: return Brand::rose;
    case ModelBrand::openrouter: return Brand::accent;
    }
    // Reached by a value that no case names. Without a default label, the compiler can warn when a
    // new enumerator lacks its case.
    return Brand::accent;
}

AdaptiveColor tint(LLMProviderKind provider)
{
    switch (provider) {
    case LLMProviderKind::codex: return Brand::instrument;
    case LLMProviderKind::claude: return Brand::amber;
    case LLMProviderKind::gemini: return Brand::sky;
    case LLMProviderKind::deepseek: return Brand::indigo();
    }
    return Brand::accent;
}

bool drawsAsTemplate(ModelBrand brand)
{
    return brand == ModelBrand::openai || brand == ModelBrand::grok || brand == ModelBrand::openrouter;
}

QString logoName(ModelBrand brand)
{
    const std::string_view raw = rawValue(brand);
    // The length is passed along because a string_view need not end in a null character.
    return QStringLiteral("brand-") + QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

std::optional<BrandImage> brandLogo(ModelBrand brand)
{
    return brandImage(logoName(brand), drawsAsTemplate(brand));
}

bool brandLogosEmbedded()
{
#ifdef TALLYGLASS_HAVE_BRAND_LOGOS
    return true;
#else
    return false;
#endif
}

QString providerFallbackSymbol(LLMProviderKind provider)
{
    switch (provider) {
    case LLMProviderKind::codex: return QStringLiteral("terminal.fill");
    case LLMProviderKind::claude: return QStringLiteral("sparkles");
    case LLMProviderKind::gemini: return QStringLiteral("diamond.fill");
    case LLMProviderKind::deepseek: return QStringLiteral("waveform.path.ecg");
    }
    return QStringLiteral("cpu");
}

ModelBadgeFields modelBadgeFields(const QString& modelID, AdaptiveColor fallbackTint, qreal size)
{
    // The view given to resolveModelBrand points into this array, which therefore has to outlive
    // the call.
    const QByteArray utf8 = modelID.toUtf8();
    ModelBadgeFields fields;
    fields.brand = resolveModelBrand(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    fields.fallbackText = badgeInitial(modelID);
    fields.fallbackSymbol = QStringLiteral("cpu");
    fields.fallbackTint = fallbackTint;
    fields.size = size;
    return fields;
}

BadgeContent modelBadgeContent(const ModelBadgeFields& fields, const LogoLoader& loadLogo)
{
    BadgeContent content;
    // Depends on the brand alone, so a recognised brand keeps its own colour even when its logo
    // then fails to load.
    content.tint = fields.brand ? tint(*fields.brand) : fields.fallbackTint;
    // An empty loader skips the logo; calling an empty std::function would throw.
    if (fields.brand && loadLogo) {
        content.logo = loadLogo(*fields.brand);
    }
    if (fields.fallbackText && !fields.fallbackText->isEmpty()) {
        content.initials = fields.fallbackText;
    }
    content.symbol = fields.fallbackSymbol;
    return content;
}

ModelBadgeFields providerBadgeFields(LLMProviderKind provider, qreal size)
{
    ModelBadgeFields fields;
    fields.brand = brand(provider);
    // No initials here: a provider without its logo goes straight to its symbol.
    fields.fallbackText = std::nullopt;
    fields.fallbackSymbol = providerFallbackSymbol(provider);
    fields.fallbackTint = tint(provider);
    fields.size = size;
    return fields;
}

ModelBrandBadge::ModelBrandBadge(const ModelBadgeFields& fields, QWidget* parent)
    : BadgeView(modelBadgeContent(fields), fields.size, parent)
{
}

ModelBrandBadge::ModelBrandBadge(const QString& modelID, AdaptiveColor fallbackTint, qreal size, QWidget* parent)
    : ModelBrandBadge(modelBadgeFields(modelID, fallbackTint, size), parent)
{
}

ProviderIconBadge::ProviderIconBadge(LLMProviderKind provider, qreal size, QWidget* parent)
    : BadgeView(modelBadgeContent(providerBadgeFields(provider, size)), size, parent)
{
}

}  // namespace tallyglass
