/*
 * Checks the sizes inside a badge, the initial taken from a model identifier, and the loading and
 * tinting of brand pictures, then draws the marks into gallery images. Loaders return an optional
 * picture that knows whether it is a template, and the renderer uses that flag to decide if the
 * given tint applies. The gallery test clears the shared Appearance choice at its end, so that no
 * scheme carries over to later tests.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>

#include "ui/design/Appearance.hpp"
#include "ui/design/BrandImages.hpp"
#include "ui/design/BrandMarks.hpp"
#include "ui/design/GalleryTest.hpp"

namespace tallyglass {
namespace {

TEST(BadgeRules, GeometryHasFloorsForSmallBadges)
{
    struct Case {
        qreal size;
        qreal radius;
        qreal logo;
        qreal initials;
        qreal symbol;
    };
    // At 40 the parts are 0.28, 0.64, 0.44 and 0.48 of the size. Only the radius and the initials
    // have floors, 4 and 9: at 20 the initials would be 8.8 and are raised to 9, while the radius,
    // 5.6, is kept.
    const Case cases[] = {{10, 4, 6.4, 9, 4.8}, {40, 11.2, 25.6, 17.6, 19.2}, {20, 5.6, 12.8, 9, 9.6}};
    for (const auto& c : cases) {
        const BadgeGeometry g = badgeGeometry(c.size);
        EXPECT_NEAR(g.cornerRadius, c.radius, 1e-9) << c.size;
        EXPECT_NEAR(g.logoSide, c.logo, 1e-9) << c.size;
        EXPECT_NEAR(g.initialsPixels, c.initials, 1e-9) << c.size;
        EXPECT_NEAR(g.symbolPixels, c.symbol, 1e-9) << c.size;
    }
    EXPECT_NEAR(brandIconGeometry(10).cornerRadius, 3, 1e-9);
    // The icon has a ratio of its own, 0.22 × 64 = 14.08; at 10 that would give 2.2, hence the
    // floor of 3 above.
    EXPECT_NEAR(brandIconGeometry(64).cornerRadius, 14.08, 1e-9);
    EXPECT_NEAR(brandIconGeometry(64).fallbackSide, 46.08, 1e-9);
}

TEST(BadgeRules, InitialComesFromTheVendorPart)
{
    // Empty parts are skipped, so "/mistral/large" gives M; with nothing but slashes the first
    // character itself is used. Upper-casing must also work beyond ASCII, as é shows.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"anthropic/claude-3.5-sonnet", "A"},
        {"gpt-4o", "G"},
        {"acme/zeta-7b", "A"},
        {"", std::nullopt},
        {"///", "/"},
        {"/mistral/large", "M"},
        {"éclair/x", "É"},
    };
    for (const auto& [id, initial] : cases) {
        const auto got = badgeInitial(QString::fromUtf8(id));
        if (initial) {
            ASSERT_TRUE(got) << id;
            EXPECT_EQ(*got, QString::fromUtf8(*initial)) << id;
        } else {
            EXPECT_FALSE(got) << id;
        }
    }
}

TEST(BrandImages, OwnArtworkLoadsAndMissingNamesGiveNothing)
{
    const auto icon = iconImage();
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->isTemplate);
    const auto mark = trayMarkImage();
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isTemplate);
    EXPECT_FALSE(applicationIcon().isNull());
    EXPECT_FALSE(brandImage(QStringLiteral("brand-nobody"), false));
    // A name that steps out of its folder finds nothing, just like an unknown one.
    EXPECT_FALSE(brandImage(QStringLiteral("../TallyglassIcon"), false));
}

TEST(BrandImages, TemplateTakesTheTintAndColourLogosKeepTheirs)
{
    const auto mark = trayMarkImage();
    ASSERT_TRUE(mark);
    const QImage tinted = renderBrandImage(*mark, 18, 2, QColor(255, 0, 0));
    bool sawInk = false;
    for (int y = 0; y < tinted.height(); ++y) {
        for (int x = 0; x < tinted.width(); ++x) {
            const QColor c = tinted.pixelColor(x, y);
            // Partly covered edge pixels may hold rounded colours, so only opaque ones are
            // compared.
            if (c.alpha() == 255) {
                sawInk = true;
                EXPECT_EQ(c.rgb(), QColor(255, 0, 0).rgb());
            }
        }
    }
    // Without this, a fully transparent picture would pass the loop unchecked.
    EXPECT_TRUE(sawInk);

    const auto icon = iconImage();
    ASSERT_TRUE(icon);
    const QImage own = renderBrandImage(*icon, 64, 1, QColor(255, 0, 0));
    EXPECT_NE(own.pixelColor(32, 10).rgb(), QColor(255, 0, 0).rgb());
}

TEST(BrandMarksGallery, MarksInLightAndDark)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        row->addWidget(new BrandIcon(64));
        row->addWidget(new BrandIcon(24));
        row->addWidget(new BadgeView({std::nullopt, QStringLiteral("A"), QStringLiteral("cpu"), Brand::accent}, 28));
        row->addWidget(new BadgeView({std::nullopt, std::nullopt, QStringLiteral("cpu"), Brand::sky}, 28));
        // At size 10 the initial is drawn at its 9 pixel floor, nearly as tall as the badge.
        row->addWidget(new BadgeView({std::nullopt, QStringLiteral("G"), QStringLiteral("cpu"), Brand::rose}, 10));
        row->addWidget(new OpenRouterSourceBadge);
        row->addStretch(1);
        const QImage image = test::render(host, {420, 88}, scheme);
        test::saveToGallery(image, scheme == ColorScheme::dark ? QStringLiteral("brand-marks-dark")
                                                                : QStringLiteral("brand-marks-light"));
        EXPECT_GT(test::colourCount(image), 3);
    }
    Appearance::instance().setChoice(std::nullopt);
}

}  // namespace
}  // namespace tallyglass
