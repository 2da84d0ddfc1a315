#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "core/providers/ModelBrand.hpp"
#include "core/providers/ProviderModels.hpp"
#include "ui/design/Brand.hpp"
#include "ui/design/BrandImages.hpp"
#include "ui/design/BrandMarks.hpp"

namespace tallyglass {

// The tint of a model brand; a provider and its own brand share one.
[[nodiscard]] AdaptiveColor tint(ModelBrand brand);
[[nodiscard]] AdaptiveColor tint(LLMProviderKind provider);

// Single-colour logos take the colour of their place; the others keep their own.
[[nodiscard]] bool drawsAsTemplate(ModelBrand brand);
// "brand-" and the brand's raw value.
[[nodiscard]] QString logoName(ModelBrand brand);
[[nodiscard]] std::optional<BrandImage> brandLogo(ModelBrand brand);
// Whether the logo files were at hand when the application was built.
[[nodiscard]] bool brandLogosEmbedded();

// The symbol a provider badge falls back to without its logo.
[[nodiscard]] QString providerFallbackSymbol(LLMProviderKind provider);

// The fields of a model badge.
struct ModelBadgeFields {
    std::optional<ModelBrand> brand;
    std::optional<QString> fallbackText;
    QString fallbackSymbol = QStringLiteral("cpu");
    AdaptiveColor fallbackTint = Brand::accent;
    qreal size = 20;
};
// A badge for any model identifier: its brand when one is recognised, the
// vendor's initial otherwise.
[[nodiscard]] ModelBadgeFields modelBadgeFields(const QString& modelID, AdaptiveColor fallbackTint = Brand::accent,
                                                qreal size = 20);

using LogoLoader = std::function<std::optional<BrandImage>(ModelBrand)>;
// What the badge draws: the logo when it loads, else the initials, else the symbol.
[[nodiscard]] BadgeContent modelBadgeContent(const ModelBadgeFields& fields, const LogoLoader& loadLogo = brandLogo);
[[nodiscard]] ModelBadgeFields providerBadgeFields(LLMProviderKind provider, qreal size);

class ModelBrandBadge : public BadgeView {
    Q_OBJECT
public:
    explicit ModelBrandBadge(const ModelBadgeFields& fields, QWidget* parent = nullptr);
    ModelBrandBadge(const QString& modelID, AdaptiveColor fallbackTint, qreal size, QWidget* parent = nullptr);
};

class ProviderIconBadge : public BadgeView {
    Q_OBJECT
public:
    ProviderIconBadge(LLMProviderKind provider, qreal size, QWidget* parent = nullptr);
};

}  // namespace tallyglass
