#include <gtest/gtest.h>

#include <QApplication>

#include "ui/design/Appearance.hpp"
#include "ui/design/Brand.hpp"

namespace tallyglass {
namespace {

TEST(Palette, ColoursResolvePerAppearance)
{
    struct Case {
        AdaptiveColor color;
        QRgb dark;
        QRgb light;
    };
    const Case cases[] = {
        {Brand::positive, 0xFF86D4A0, 0xFF246440},
        {Brand::filledChipGlyph, 0xFF17171A, 0xFFFFFFFF},
        {Brand::accent, 0xFFC0CEAC, 0xFF536447},
        {Brand::indigo(), 0xFF8A9BFF, 0xFF2C43B5},
        {Brand::primaryActionHoverFill, 0xFF4A5B40, 0xFF3B4932},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.color.resolve(ColorScheme::dark).rgba(), c.dark);
        EXPECT_EQ(c.color.resolve(ColorScheme::light).rgba(), c.light);
    }
    const QColor light = Brand::positive.resolve(ColorScheme::light);
    EXPECT_NEAR(light.redF(), 0.1412, 1e-4);
    EXPECT_NEAR(light.greenF(), 0.3922, 1e-4);
    EXPECT_NEAR(light.blueF(), 0.2510, 1e-4);
}

TEST(Palette, AccentIsTheInstrumentItself)
{
    EXPECT_EQ(&Brand::accent, &Brand::instrument);
}

TEST(Palette, SeriesWrapsBothWays)
{
    const std::pair<int, AdaptiveColor> cases[] = {
        {0, Brand::instrument}, {5, Brand::rose}, {6, Brand::instrument}, {7, Brand::sky},
        {-1, Brand::rose},      {-6, Brand::instrument}, {-7, Brand::rose}, {12, Brand::instrument},
    };
    for (const auto& [index, expected] : cases) {
        EXPECT_EQ(Brand::seriesColor(index), expected) << index;
    }
    EXPECT_EQ(Brand::seriesColor(std::numeric_limits<int>::min()), Brand::series[Brand::seriesIndex(std::numeric_limits<int>::min())]);
}

TEST(Palette, OpacityMultipliesAlpha)
{
    EXPECT_EQ(Brand::warning.resolve(ColorScheme::dark, 0.12).alpha(), 31);
    EXPECT_EQ(SystemColors::primaryLabel.resolve(ColorScheme::light, 0.5).alpha(), 109);
    EXPECT_EQ(Brand::warning.resolve(ColorScheme::dark, 7).alpha(), 255);
}

TEST(Appearance, ChoiceWinsOverDesktop)
{
    EXPECT_EQ(effectiveScheme(std::nullopt, ColorScheme::dark), ColorScheme::dark);
    EXPECT_EQ(effectiveScheme(ColorScheme::light, ColorScheme::dark), ColorScheme::light);
    EXPECT_EQ(effectiveScheme(ColorScheme::dark, ColorScheme::light), ColorScheme::dark);
    EXPECT_EQ(schemeFromPortalValue(1), ColorScheme::dark);
    EXPECT_EQ(schemeFromPortalValue(2), ColorScheme::light);
    EXPECT_EQ(schemeFromPortalValue(0), std::nullopt);
    EXPECT_EQ(schemeFromPortalValue(7), std::nullopt);
    EXPECT_EQ(schemeFromPalette(paletteFor(ColorScheme::dark)), ColorScheme::dark);
    EXPECT_EQ(schemeFromPalette(paletteFor(ColorScheme::light)), ColorScheme::light);
}

TEST(Appearance, SwitchRecoloursApplicationAndCurrent)
{
    auto& appearance = Appearance::instance();
    appearance.setChoice(ColorScheme::dark);
    EXPECT_EQ(Appearance::current(), ColorScheme::dark);
    EXPECT_EQ(Brand::cardShade.resolved().rgb(), 0xFF2D2D2Fu);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Brand::canvasFill.resolve(ColorScheme::dark));
    appearance.setChoice(ColorScheme::light);
    EXPECT_EQ(Brand::cardShade.resolved().rgb(), 0xFFF6F5F2u);
    appearance.setChoice(std::nullopt);
    EXPECT_EQ(Appearance::current(), appearance.desktopScheme());
}

}  // namespace
}  // namespace tallyglass
