/*
 * Checks how model and provider badges pick their tint, logo, initial and symbol, then draws them
 * into gallery pictures. An identifier or provider is first turned into badge fields, and the
 * fields into the content to show; that second step accepts a replacement logo lookup, which lets
 * a test force the fallback. The gallery test renders through the Appearance shared by the whole
 * process, so it clears the choice there when it is done.
 */
#include "ui/design/BrandBadges.hpp"

#include <gtest/gtest.h>

#include <QHBoxLayout>

#include "ui/design/Appearance.hpp"
#include "ui/design/GalleryTest.hpp"

namespace tallyglass {
namespace {

TEST(BrandTints, EveryBrandAndProvider)
{
    // Written out by hand, so a new brand goes unchecked until it gets a row. Tints are not
    // unique: claude and mistral are both amber.
    const std::pair<ModelBrand, AdaptiveColor> brands[] = {
        {ModelBrand::openai, Brand::instrument}, {ModelBrand::claude, Brand::amber},  {ModelBrand::gemini, Brand::sky},
        {ModelBrand::deepseek, Brand::indigo()}, {ModelBrand::meta, Brand::sky},      {ModelBrand::mistral, Brand::amber},
        {ModelBrand::grok, Brand::violet},       {ModelBrand::qwen, Brand::violet},   {ModelBrand::perplexity, Brand::teal},
        {ModelBrand::cohere, Brand::rose},       {ModelBrand::openrouter, Brand::accent},
    };
    for (const auto& [brand, expected] : brands) {
        EXPECT_EQ(tint(brand), expected) << rawValue(brand);
    }
    for (const LLMProviderKind kind : allProviderKinds) {
        // A provider and its own brand look alike.
        EXPECT_EQ(tint(kind), tint(brand(kind))) << rawValue(kind);
    }
    // One adaptive tint gives a paler blue on dark and a deeper one on light. QColor::rgb()
    // reports full alpha whatever the colour's own, so the leading FF says nothing about opacity.
    EXPECT_EQ(tint(LLMProviderKind::deepseek).resolve(ColorScheme::dark).rgb(), 0xFF8A9BFFu);
    EXPECT_EQ(tint(ModelBrand::deepseek).resolve(ColorScheme::light).rgb(), 0xFF2C43B5u);
}

TEST(BrandLogos, NamesTemplatesAndEmbeddedFiles)
{
    EXPECT_EQ(logoName(ModelBrand::openrouter), QStringLiteral("brand-openrouter"));
    for (const ModelBrand brand : allModelBrands) {
        // These three are the brands drawn as templates; the loaded picture's own flag must agree
        // with the rule.
        const bool single = brand == ModelBrand::openai || brand == ModelBrand::grok || brand == ModelBrand::openrouter;
        EXPECT_EQ(drawsAsTemplate(brand), single) << rawValue(brand);
        // Without this guard a build that embeds no logos would stop at the assertion below.
        if (brandLogosEmbedded()) {
            const auto logo = brandLogo(brand);
            ASSERT_TRUE(logo) << rawValue(brand);
            EXPECT_EQ(logo->isTemplate, single);
        }
    }
}

TEST(ModelBadges, FieldsFromAnIdentifier)
{
    // No brand is recognised here, so the badge shows the vendor's initial, A from "acme", in the
    // rose the caller passed. The cpu symbol is filled in as well, for content that has no
    // initial.
    const ModelBadgeFields unknown = modelBadgeFields(QStringLiteral("acme/zeta-7b"), Brand::rose, 40);
    EXPECT_FALSE(unknown.brand);
    EXPECT_EQ(unknown.fallbackText, QStringLiteral("A"));
    EXPECT_EQ(unknown.fallbackSymbol, QStringLiteral("cpu"));
    const BadgeContent unknownContent = modelBadgeContent(unknown);
    EXPECT_FALSE(unknownContent.logo);
    EXPECT_EQ(unknownContent.initials, QStringLiteral("A"));
    EXPECT_EQ(unknownContent.tint, Brand::rose);

    // An empty identifier has no first letter either, which leaves the symbol as the last resort,
    // still in the caller's tint.
    const BadgeContent empty = modelBadgeContent(modelBadgeFields(QString(), Brand::sky, 20));
    EXPECT_FALSE(empty.logo);
    EXPECT_FALSE(empty.initials);
    EXPECT_EQ(empty.symbol, QStringLiteral("cpu"));
    EXPECT_EQ(empty.tint, Brand::sky);

    // The initial comes from the vendor, "anthropic", and not from the brand, claude. Once a brand
    // is known its amber replaces the caller's rose.
    const ModelBadgeFields claude = modelBadgeFields(QStringLiteral("anthropic/claude-3.5-sonnet"), Brand::rose, 20);
    EXPECT_EQ(claude.brand, ModelBrand::claude);
    EXPECT_EQ(claude.fallbackText, QStringLiteral("A"));
    EXPECT_EQ(modelBadgeContent(claude).tint, Brand::amber);
}

TEST(ModelBadges, MissingLogoFallsBackInTheBrandTint)
{
    // Finds no logo for any brand, so the fallback is reached even in a build that embeds them.
    const auto noLogo = [](ModelBrand) { return std::optional<BrandImage>{}; };
    const BadgeContent model =
        modelBadgeContent(modelBadgeFields(QStringLiteral("openai/gpt-4o"), Brand::rose, 20), noLogo);
    EXPECT_FALSE(model.logo);
    EXPECT_EQ(model.initials, QStringLiteral("O"));
    EXPECT_EQ(model.tint, Brand::instrument);

    // Providers carry no initial, so a missing logo leads straight to the provider's symbol.
    const BadgeContent provider = modelBadgeContent(providerBadgeFields(LLMProviderKind::gemini, 20), noLogo);
    EXPECT_FALSE(provider.initials);
    EXPECT_EQ(provider.symbol, QStringLiteral("diamond.fill"));
    EXPECT_EQ(provider.tint, Brand::sky);

    const std::pair<LLMProviderKind, const char*> symbols[] = {{LLMProviderKind::codex, "terminal.fill"},
                                                               {LLMProviderKind::claude, "sparkles"},
                                                               {LLMProviderKind::gemini, "diamond.fill"},
                                                               {LLMProviderKind::deepseek, "waveform.path.ecg"}};
    for (const auto& [kind, symbol] : symbols) {
        EXPECT_EQ(providerFallbackSymbol(kind), QString::fromUtf8(symbol));
    }
}

TEST(BrandBadgesGallery, EveryBrandAndProviderInLightAndDark)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(12, 12, 12, 12);
        auto* brands = new QHBoxLayout;
        brands->setSpacing(8);
        for (const ModelBrand brand : allModelBrands) {
            ModelBadgeFields fields;
            fields.brand = brand;
            fields.size = 28;
            brands->addWidget(new ModelBrandBadge(fields));
        }
        brands->addWidget(new ModelBrandBadge(QStringLiteral("acme/zeta-7b"), Brand::rose, 28));
        brands->addWidget(new ModelBrandBadge(QString(), Brand::sky, 28));
        brands->addStretch(1);
        // The badges have no parent until their row joins the column; from here the host owns them
        // and frees them at the end of each pass.
        column->addLayout(brands);
        auto* providers = new QHBoxLayout;
        providers->setSpacing(8);
        for (const LLMProviderKind kind : allProviderKinds) {
            providers->addWidget(new ProviderIconBadge(kind, 40));
        }
        providers->addStretch(1);
        column->addLayout(providers);
        const QImage image = test::render(host, {500, 110}, scheme);
        test::saveToGallery(image, scheme == ColorScheme::dark ? QStringLiteral("brand-badges-dark")
                                                                : QStringLiteral("brand-badges-light"));
        // Shows only that something was painted; how it looks is judged from the saved picture.
        EXPECT_GT(test::colourCount(image), 3);
    }
    Appearance::instance().setChoice(std::nullopt);
}

}  // namespace
}  // namespace tallyglass
