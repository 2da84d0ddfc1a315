#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "support/TestTime.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/MiddleElidedText.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/Painting.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Symbols.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(CapsuleBarRules, FillWidthAndVisibility)
{
    struct Case {
        double progress;
        qreal width;
        bool visible;
    };
    const Case cases[] = {
        {0, 6, false},    {0.001, 6, true}, {0.5, 100, true}, {1, 200, true},
        {1.7, 200, true}, {-0.3, 6, false}, {nan, 6, false},  {inf, 6, true},
    };
    for (const auto& c : cases) {
        const CapsuleFill fill = capsuleBarFill(c.progress, 200, 6);
        EXPECT_DOUBLE_EQ(fill.width, c.width) << c.progress;
        EXPECT_EQ(fill.visible, c.visible) << c.progress;
    }
}

TEST(RingGaugeRules, ArcIsClampedAndRampNeverUnderOneDegree)
{
    struct Case {
        double displayed;
        qreal sweep;
        qreal ramp;
    };
    const Case cases[] = {{0, 0, 1},    {0.25, 90, 90}, {1, 360, 360}, {1.4, 360, 360},
                          {-0.2, 0, 1}, {nan, 0, 1},    {-inf, 0, 1}};
    for (const auto& c : cases) {
        const RingArc arc = ringArc(c.displayed);
        EXPECT_DOUBLE_EQ(arc.sweepDegrees, c.sweep) << c.displayed;
        EXPECT_DOUBLE_EQ(arc.gradientDegrees, c.ramp) << c.displayed;
    }
}

TEST(SparklineRules, ScaleLeavesHeadroomAndNeedsTwoFiniteValues)
{
    EXPECT_FALSE(sparklineScale({}));
    EXPECT_FALSE(sparklineScale({3}));
    EXPECT_FALSE(sparklineScale({1, nan, 2}));
    EXPECT_FALSE(sparklineScale({1, inf}));
    EXPECT_FALSE(sparklineScale({1, std::numeric_limits<double>::max()}));  // the headroom overflows

    const auto rising = sparklineScale({2, 4, 3});
    ASSERT_TRUE(rising);
    EXPECT_DOUBLE_EQ(rising->xMax, 2);
    EXPECT_NEAR(rising->yMax, 4.6, 1e-12);

    const auto flat = sparklineScale({0, 0});
    ASSERT_TRUE(flat);
    EXPECT_DOUBLE_EQ(flat->yMax, 0.0001);

    const auto negative = sparklineScale({-5, -1});
    ASSERT_TRUE(negative);
    EXPECT_DOUBLE_EQ(negative->yMax, 0.0001);
}

TEST(SparklineRules, PointsSpanTheWidthAndSitOnTheBaseline)
{
    const QRectF box(0, 0, 100, 46);
    const auto points = sparklinePoints({2, 4, 3}, box);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[0].x(), 0);
    EXPECT_DOUBLE_EQ(points[2].x(), 100);
    EXPECT_NEAR(points[1].y(), 46 - 46 * 4 / 4.6, 1e-9);  // the peak sits below the top

    const auto flat = sparklinePoints({0, 0}, box);
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_DOUBLE_EQ(flat[0].y(), 46);
    EXPECT_DOUBLE_EQ(flat[1].y(), 46);

    EXPECT_TRUE(sparklinePoints({1}, box).empty());
}

// The mark on the last point stays whole inside the frame the caller gives,
// wherever the last value lands: at the peak, on the baseline, in between.
TEST(SparklineRules, LastPointMarkStaysWholeInsideTheFrame)
{
    const qreal r = sparklineMarkRadius();
    const std::vector<std::vector<double>> series{{3, 5, 9}, {9, 5, 0}, {0, 0}, {2, 8, 4}, {5, 5, 5}};
    for (const QSizeF size : {QSizeF(140, 44), QSizeF(240, 54), QSizeF(200, 30), QSizeF(180, 26), QSizeF(90, 16)}) {
        const QRectF bounds(QPointF(0, 0), size);
        for (const auto& values : series) {
            const QPointF last = sparklinePoints(values, sparklinePlot(bounds, true)).back();
            const QRectF mark(last - QPointF(r, r), QSizeF(2 * r, 2 * r));
            EXPECT_TRUE(bounds.adjusted(1, 1, -1, -1).contains(mark))
                << size.width() << "x" << size.height() << " last " << values.back() << ": " << mark.x() << ","
                << mark.y() << " " << mark.width();
        }
    }
    // Without the mark the line spans the whole frame.
    EXPECT_EQ(sparklinePlot(QRectF(0, 0, 100, 30), false), QRectF(0, 0, 100, 30));
}

TEST(SparklineRules, CurvePassesThroughEveryPointWithoutOvershoot)
{
    const std::vector<QPointF> points{{0, 10}, {10, 0}, {20, 0}, {30, 10}};
    const QPainterPath curve = sparklineCurve(points);
    EXPECT_EQ(curve.elementAt(0), points[0]);
    EXPECT_EQ(curve.currentPosition(), points.back());
    const QRectF bounds = curve.boundingRect();
    EXPECT_GE(bounds.top(), 0 - 1e-9);  // the flat stretch between the two minima stays flat
    EXPECT_LE(bounds.bottom(), 10 + 1e-9);
}

TEST(TrendBadgeRules, TextsColourAndArrow)
{
    struct Case {
        double change;
        const char* percent;
        const char* symbol;
        const char* accessible;
        AdaptiveColor color;
    };
    const Case cases[] = {
        // Changes that round to 0 % get a flat mark, whatever their sign.
        {0, "0%", "arrow.right", "Flat 0 percent", SystemColors::secondaryLabel},
        {-0.004, "0%", "arrow.right", "Flat 0 percent", SystemColors::secondaryLabel},
        {0.004, "0%", "arrow.right", "Flat 0 percent", SystemColors::secondaryLabel},
        {-0.005, "1%", "arrow.down.right", "Down 1 percent", SystemColors::secondaryLabel},
        {0.019, "2%", "arrow.up.right", "Up 2 percent", SystemColors::secondaryLabel},
        {0.02, "2%", "arrow.up.right", "Up 2 percent", Brand::warning},
        {0.125, "13%", "arrow.up.right", "Up 13 percent", Brand::warning},
        {-0.125, "13%", "arrow.down.right", "Down 13 percent", Brand::positive},
        {-0.015, "2%", "arrow.down.right", "Down 2 percent", SystemColors::secondaryLabel},
        {2.5, "250%", "arrow.up.right", "Up 250 percent", Brand::warning},
        {nan, "0%", "arrow.right", "Flat 0 percent", SystemColors::secondaryLabel},
    };
    for (const auto& c : cases) {
        const TrendBadgeContent content = trendBadgeContent(c.change);
        EXPECT_EQ(content.percentText, QString::fromUtf8(c.percent)) << c.change;
        EXPECT_EQ(content.systemImage, QString::fromUtf8(c.symbol)) << c.change;
        EXPECT_EQ(content.accessibleName, QString::fromUtf8(c.accessible)) << c.change;
        EXPECT_EQ(content.color, c.color) << c.change;
    }
    // The figure is the region's, as every other percentage on the page.
    const Locale german{"de_DE"};
    EXPECT_EQ(trendBadgeContent(-0.62, german).percentText, QStringLiteral("62\u00A0%"));
    EXPECT_EQ(trendBadgeContent(12.34, german).percentText, QStringLiteral("1.234\u00A0%"));
    EXPECT_EQ(trendBadgeContent(12.34, german).accessibleName, QStringLiteral("Up 1.234 percent"));
    EXPECT_EQ(trendBadgeContent(0.08, Locale{"fr_FR"}).percentText, QStringLiteral("8%"));
}

TEST(FreshnessRules, TextsAgainstAFixedClock)
{
    const Instant now = test::at("2026-12-15T23:30:00Z");
    const auto ago = [now](int seconds) { return now - std::chrono::seconds(seconds); };
    struct Case {
        std::optional<Instant> updated;
        bool cached;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, false, "Not refreshed yet"},
        {std::nullopt, true, "Unavailable"},
        {ago(0), false, "Updated just now"},
        {ago(29), false, "Updated just now"},
        {ago(-29), false, "Updated just now"},
        // Cached data tells its age, however young.
        {ago(29), true, "Cached · 29 sec. ago"},
        {ago(1), true, "Cached · 1 sec. ago"},
        {ago(30), false, "Updated 30 sec. ago"},
        {ago(5 * 60 + 10), false, "Updated 5 min. ago"},
        {ago(3 * 3600), true, "Cached · 3 hr. ago"},
        {ago(26 * 3600), false, "Updated yesterday"},
        // Cached data of the past is never "now", the instant of its reading neither.
        {ago(0), true, "Cached · 0 sec. ago"},
        // Dated a little ahead, by a clock a little ahead: no age can be told,
        // cached or not, and none is made up.
        {ago(-1), true, "Cached · just now"},
        {ago(-29), true, "Cached · just now"},
        // Dated further ahead, by a clock that was ahead: no date at all,
        // never one in the future, never "now".
        {ago(-30), false, "Not refreshed yet"},
        {ago(-120), false, "Not refreshed yet"},
        {ago(-14 * 86400), false, "Not refreshed yet"},
        {ago(-120), true, "Unavailable"},
        {ago(-14 * 86400), true, "Unavailable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(freshnessText(c.updated, c.cached, now, Locale{"en_US"}), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(FreshnessRules, ToolTip)
{
    const Instant now = test::at("2026-12-15T09:31:00Z");
    EXPECT_EQ(freshnessToolTip(std::nullopt, now, Locale{"en_US"}), QStringLiteral("Not refreshed yet"));
    // The tests run on Kiritimati time, fourteen hours ahead of UTC.
    EXPECT_EQ(freshnessToolTip(test::at("2026-12-15T09:30:05Z"), now, Locale{"en_US"}).toStdString(),
              "Last updated Dec 15, 2026, 11:30:05\u202fPM");
    // A date ahead of the clock is named nowhere.
    EXPECT_EQ(freshnessToolTip(test::at("2027-01-01T02:42:00Z"), now, Locale{"en_US"}),
              QStringLiteral("Not refreshed yet"));
}

TEST(FreshnessChipWidget, RereadsTheClockOnEachTick)
{
    Instant now = test::at("2026-12-15T23:30:00Z");
    FreshnessChip chip(now - std::chrono::seconds(10), false, [&now] { return now; });
    EXPECT_EQ(chip.text(), QStringLiteral("Updated just now"));
    EXPECT_EQ(chip.toolTip().left(13), QStringLiteral("Last updated "));
    now += std::chrono::minutes(2);
    chip.tick();
    EXPECT_EQ(chip.text(), QStringLiteral("Updated 2 min. ago"));
    chip.setState(std::nullopt, true);
    EXPECT_EQ(chip.text(), QStringLiteral("Unavailable"));
    EXPECT_EQ(chip.toolTip(), QStringLiteral("Not refreshed yet"));
}

// While the data it dates is on its way the chip says so, in text, tooltip
// and spoken name, rather than that nothing was refreshed.
TEST(FreshnessChipWidget, SaysSyncingWhileTheDataIsOnItsWay)
{
    const Instant now = test::at("2026-12-15T23:30:00Z");
    FreshnessChip chip(std::nullopt, false, [now] { return now; });
    EXPECT_EQ(chip.text(), QStringLiteral("Not refreshed yet"));
    chip.setState(std::nullopt, false, true);
    EXPECT_EQ(chip.text(), QStringLiteral("Syncing"));
    EXPECT_EQ(chip.toolTip(), QStringLiteral("Syncing"));
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Syncing"));
    chip.tick();
    EXPECT_EQ(chip.text(), QStringLiteral("Syncing"));
    chip.setState(now, false);
    EXPECT_EQ(chip.text(), QStringLiteral("Updated just now"));
}

TEST(ButtonRules, LooksPerKindAndState)
{
    const auto light = ColorScheme::light;
    const ButtonLook disabled = buttonLook(ButtonKind::primary, false, 0, 0, light);
    EXPECT_NEAR(disabled.label.alphaF(), 0.72, 0.01);
    EXPECT_EQ(disabled.label.rgb(), QColor(Qt::white).rgb());
    EXPECT_DOUBLE_EQ(disabled.opacity, 0.5);
    EXPECT_EQ(disabled.shadow.alpha(), 0);
    EXPECT_EQ(disabled.fillTop.rgb(), Brand::primaryActionFill.resolve(light).rgb());

    const ButtonLook hovered = buttonLook(ButtonKind::primary, true, 1, 0, ColorScheme::dark);
    EXPECT_EQ(hovered.fillTop.rgb(), 0xFF4A5B40u);
    EXPECT_NEAR(hovered.fillBottom.alphaF(), 0.9, 0.01);
    EXPECT_NEAR(hovered.shadow.alphaF(), 0.16, 0.01);
    EXPECT_NEAR(hovered.border.alphaF(), 0.55, 0.01);

    const ButtonLook pressedSecondary = buttonLook(ButtonKind::secondary, true, 1, 1, light);
    EXPECT_NEAR(pressedSecondary.fillTop.alphaF(), 0.85 * 0.13, 0.01);
    EXPECT_DOUBLE_EQ(pressedSecondary.scale, 0.985);
    EXPECT_NEAR(buttonLook(ButtonKind::secondary, true, 0, 0, light).fillTop.alphaF(), 0.85 * 0.08, 0.01);
    EXPECT_NEAR(buttonLook(ButtonKind::secondary, false, 0, 0, light).label.alphaF(), 0.85 * 0.6, 0.01);

    const ButtonLook icon = buttonLook(ButtonKind::icon, true, 0, 1, light, 28);
    EXPECT_EQ(icon.labelFont.pixelSize(), 12);  // 12.32 rounded for text; symbols draw at the exact size
    EXPECT_NEAR(28 * icon.scale, 26.88, 1e-9);
    EXPECT_NEAR(buttonLook(ButtonKind::icon, true, 1, 0, light).fillTop.alphaF(), 0.85 * 0.14, 0.01);
    EXPECT_NEAR(buttonLook(ButtonKind::icon, false, 0, 0, light).label.alphaF(), 0.85 * 0.55, 0.01);

    // A destructive button keeps its shape and takes the danger colour for its
    // label; disabled, it greys out like any other.
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const ButtonLook plain = buttonLook(ButtonKind::secondary, true, 0, 0, scheme);
        const ButtonLook destructive = buttonLook(ButtonKind::secondary, true, 0, 0, scheme, 28, true);
        EXPECT_EQ(destructive.label, Brand::danger.resolve(scheme));
        EXPECT_EQ(destructive.fillTop, plain.fillTop);
        EXPECT_EQ(destructive.border, plain.border);
        EXPECT_EQ(buttonLook(ButtonKind::secondary, false, 0, 0, scheme, 28, true).label,
                  buttonLook(ButtonKind::secondary, false, 0, 0, scheme).label);
    }
}

TEST(ButtonRules, ShapeSizeAndHitArea)
{
    EXPECT_EQ(buttonShapeSize(ButtonKind::primary, {50, 15}), QSizeF(82, 31));
    EXPECT_EQ(buttonShapeSize(ButtonKind::secondary, {50, 15}), QSizeF(78, 29));
    EXPECT_EQ(buttonShapeSize(ButtonKind::icon, {50, 15}, 28), QSizeF(28, 28));

    const QRectF square(0, 0, 28, 28);
    EXPECT_TRUE(buttonShapeContains(ButtonKind::icon, square, {14, 14}));
    EXPECT_TRUE(buttonShapeContains(ButtonKind::icon, square, {14, 1}));
    EXPECT_FALSE(buttonShapeContains(ButtonKind::icon, square, {1.5, 1.5}));  // the frame's corner
    const QRectF capsule(0, 0, 100, 30);
    EXPECT_TRUE(buttonShapeContains(ButtonKind::primary, capsule, {50, 15}));
    EXPECT_FALSE(buttonShapeContains(ButtonKind::primary, capsule, {1, 1}));
}

TEST(CardRules, PaddingAndChip)
{
    const QRectF bounds(0, 0, 300, 200);
    const CardRects flush = cardRects(bounds, std::nullopt);
    EXPECT_EQ(flush.content, flush.card);
    const CardRects padded = cardRects(bounds, 16);
    EXPECT_EQ(padded.content, flush.card.adjusted(16, 16, -16, -16));
    EXPECT_GE(flush.card.left(), 0);
    EXPECT_LE(flush.card.bottom(), 200);

    const IconChipLook open = iconChipLook(24, false, Brand::sky, ColorScheme::light);
    EXPECT_DOUBLE_EQ(open.glyphPixels, 12);
    EXPECT_NEAR(open.cornerRadius, 7.2, 1e-12);
    EXPECT_EQ(open.glyph, Brand::sky.resolve(ColorScheme::light));
    EXPECT_NEAR(open.background.alphaF(), 0.15, 0.01);
    const IconChipLook filled = iconChipLook(24, true, Brand::sky, ColorScheme::light);
    EXPECT_EQ(filled.background, Brand::sky.resolve(ColorScheme::light));
    EXPECT_EQ(filled.glyph.rgb(), 0xFFFFFFFFu);

    EXPECT_EQ(eyebrowText(QStringLiteral("Spend trend")), QStringLiteral("SPEND TREND"));
}

// A surface over its shadow on the canvas, as the eye sees them: the shadow
// drawn layer by layer, or from its picture, only within `exposed`.
QImage surfaceOverShadow(const QRect& surface, qreal radius, const QColor& shadow, qreal blur, QPointF offset,
                         qreal ratio, std::optional<QRect> exposed)
{
    const QSize size(surface.right() + 40, surface.bottom() + 40);
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0xF0, 0xEE, 0xE9));
    QPainter painter(&image);
    if (exposed) {
        paintSurfaceShadow(painter, surface, radius, shadow, blur, offset, *exposed);
    } else {
        paintShadow(painter, QRectF(surface), radius, shadow, blur, offset);
    }
    fillRounded(painter, QRectF(surface), radius, QColor(0xF6, 0xF5, 0xF2));
    return image;
}

// The largest difference of a colour channel between two pictures, within `area` (device pixels).
int largestDifference(const QImage& a, const QImage& b, const QRect& area)
{
    int largest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// A surface's shadow taken from its picture looks as the one drawn layer by
// layer, whatever its length, scale or look, in all of what was exposed.
TEST(ShadowRules, ASurfacesShadowFromItsPictureIsTheLayeredOne)
{
    struct Case {
        const char* what;
        QRect surface;
        qreal radius;
        QColor shadow;
        qreal blur;
        QPointF offset;
        qreal ratio;
        QRect exposed;  // logical, within the picture
    };
    const QColor card = QColor::fromRgbF(0, 0, 0, 0.04f);
    const QColor popover = QColor(0, 0, 0, 110);
    const Case cases[] = {
        {"a card", {20, 20, 400, 300}, 22, card, 4, {0, 2}, 1, {0, 0, 460, 360}},
        {"a long list's card", {20, 20, 300, 2345}, 22, popover, 4, {0, 2}, 1, {0, 0, 360, 2405}},
        {"a popover at twice the scale", {20, 20, 250, 190}, 14, popover, 8, {0, 3}, 2, {0, 0, 310, 250}},
        {"a part of the card's side", {20, 20, 300, 2345}, 22, popover, 4, {0, 2}, 1, {0, 1000, 360, 150}},
        {"a glowing chip, too small for edges",
         {20, 20, 52, 52},
         15.6,
         QColor(200, 40, 40, 90),
         10,
         {0, 4},
         1,
         {0, 0, 112, 112}},
    };
    for (const Case& c : cases) {
        const QImage layered =
            surfaceOverShadow(c.surface, c.radius, c.shadow, c.blur, c.offset, c.ratio, std::nullopt);
        const QImage pictured = surfaceOverShadow(c.surface, c.radius, c.shadow, c.blur, c.offset, c.ratio, c.exposed);
        const QRect device(QPointF(c.exposed.topLeft() * c.ratio).toPoint(),
                           (QSizeF(c.exposed.size()) * c.ratio).toSize());
        // Layers blended into the picture first are rounded once more: by 2 of 255 at most.
        EXPECT_LE(largestDifference(layered, pictured, device & layered.rect()), 2) << c.what;
    }
}

TEST(StatusRules, DotFrameAndHalo)
{
    EXPECT_NEAR(statusDotFrame(8), 17.6, 1e-12);
    const DotHalo start = statusDotHalo(8, 0);
    EXPECT_NEAR(start.diameter, 7.04, 1e-12);
    EXPECT_DOUBLE_EQ(start.opacity, 1);
    const DotHalo end = statusDotHalo(8, 1);
    EXPECT_NEAR(end.diameter, 17.6, 1e-12);
    EXPECT_DOUBLE_EQ(end.opacity, 0);
    EXPECT_EQ(statusPillAccessibleName(QStringLiteral("Connected")), QStringLiteral("Status: Connected"));
}

TEST(TextRules, SingleLineShrinksThenElides)
{
    struct Case {
        qreal textWidth;
        qreal available;
        qreal minimum;
        qreal scale;
    };
    const Case cases[] = {
        {100, 200, 0.6, 1},  {100, 100, 0.6, 1}, {100, 80, 0.6, 0.8},
        {100, 30, 0.6, 0.6}, {100, 0, 0.6, 0.6}, {0, 0, 0.6, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(fitScale(c.textWidth, c.available, c.minimum), c.scale) << c.available;
    }
}

TEST(TextView, WrappedLinesStopAtTheLimitWithAnEllipsis)
{
    const QFont font = styleFont(TextStyle::caption);
    const QString words = QStringLiteral("Could not read the session folder because the permission was denied "
                                         "by the operating system while scanning");
    const qreal width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Could not read the session")) + 2;
    const int unlimited = static_cast<int>(wrappedLines(words, font, width).size());
    ASSERT_GT(unlimited, 3);
    const struct {
        QString text;
        int limit;
        int lines;
        bool ellipsis;
    } cases[] = {
        {words, 0, unlimited, false},
        {words, 2, 2, true},
        {words, 1, 1, true},
        {QStringLiteral("Waiting for logs"), 2, 1, false},
        {QStringLiteral("Could not read the session folder"), 2, 2, false},
        {QStringLiteral("First line\nsecond line\nthird line of a note that goes on and on"), 2, 2, true},
    };
    for (const auto& c : cases) {
        const QStringList lines = wrappedLines(c.text, font, width, c.limit);
        ASSERT_EQ(lines.size(), c.lines) << c.text.toStdString() << " / " << c.limit;
        EXPECT_EQ(lines.back().endsWith(QChar(0x2026)), c.ellipsis) << c.text.toStdString() << " / " << c.limit;
        EXPECT_TRUE(c.text.startsWith(lines.front().chopped(c.ellipsis && c.lines == 1 ? 1 : 0)))
            << lines.front().toStdString();
        for (const QString& line : lines) {
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), width) << line.toStdString();
        }
    }

    // A limited view is as tall as its lines, however long the text.
    TextView view(words, font);
    view.setWrapping(true);
    view.setMaximumLines(2);
    EXPECT_EQ(view.heightForWidth(static_cast<int>(width)),
              static_cast<int>(std::ceil(2 * QFontMetricsF(font).lineSpacing())));
}

// A banner in a column is as tall as its lines at the width it gets, plus
// its padding: one line reads at the height of one, however long the text
// is, and a text that wraps makes it taller.
TEST(InsightBanner, AsTallAsItsLinesAtEveryWidth)
{
    const QString longText = QStringLiteral("Model activity unavailable: The response is too large. The charts show "
                                            "the activity read before.");
    const struct {
        QString text;
        int width;
        bool oneLine;
    } cases[] = {
        {QStringLiteral("Note"), 300, true},
        {QStringLiteral("Note"), 1000, true},
        {longText, 900, true},
        {longText, 1100, true},
        {longText, 520, false},
        {longText, 260, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(c.width));
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* banner = new InsightBanner(QString{}, QStringLiteral("info.circle.fill"), Brand::warning);
        layout->addWidget(banner);
        layout->addStretch(1);
        column.resize(c.width, 400);
        column.show();
        // As the pages do: the text arrives after the banner is built.
        banner->textView()->setText(c.text);
        QApplication::processEvents();
        const TextView* text = banner->textView();
        // The symbol beside the text, in the body size, sets a floor.
        const int symbol = banner->layout()->itemAt(0)->sizeHint().height();
        const int oneLine = std::max(symbol, static_cast<int>(std::ceil(QFontMetricsF(text->font()).height())));
        EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
        EXPECT_EQ(banner->height(), std::max(symbol, text->height()) + 24);
        if (c.oneLine) {
            EXPECT_EQ(banner->height(), oneLine + 24);
        } else {
            EXPECT_GT(banner->height(), oneLine + 24);
        }
    }
}

TEST(StatusPill, TextGivesWayWithAnEllipsis)
{
    StatusPill pill(QStringLiteral("Desktop App \u00B7 CLI \u00B7 ~/.codex/sessions"), Brand::positive);
    pill.resize(pill.sizeHint());
    EXPECT_EQ(pill.shownText(), pill.text());
    EXPECT_LT(pill.minimumSizeHint().width(), pill.sizeHint().width() / 3);
    pill.resize(pill.sizeHint().width() / 2, pill.sizeHint().height());
    EXPECT_TRUE(pill.shownText().endsWith(QChar(0x2026))) << pill.shownText().toStdString();
    EXPECT_TRUE(pill.text().startsWith(pill.shownText().chopped(1)));
    pill.resize(pill.minimumSizeHint());
    EXPECT_EQ(pill.shownText(), QString(QChar(0x2026)));
}

// A list of sources short of room keeps whole parts where they fit and cuts
// one at a time from the end: the last one shown gives up whole folders, then
// is counted with the rest. A folder or file name is cut inside only where not
// even the first part's last name fits. The tooltip holds the list whenever
// the text leaves out any of it. Measured one unit a character.
TEST(TextRules, PathListsAreCutPartByPart)
{
    const TextMeasure characters = [](const QString& text) { return static_cast<qreal>(text.size()); };
    struct Case {
        QStringList parts;
        qreal width;
        const char* text;
    };
    const QStringList claude{QStringLiteral("~/.claude/projects"), QStringLiteral("~/.claude/rate-limits.json")};
    const QStringList codex{QStringLiteral("Codex CLI"), QStringLiteral("~/.codex/sessions")};
    const QStringList claudeAll = QStringList{QStringLiteral("Claude CLI")} + claude;
    const QStringList names{QStringLiteral("Desktop App"), QStringLiteral("CLI"), QStringLiteral("Antigravity")};
    const Case cases[] = {
        {claude, 47, "~/.claude/projects · ~/.claude/rate-limits.json"},
        {claude, 46, "~/.claude/projects · ~/…/rate-limits.json"},
        {claude, 40, "~/.claude/projects · …/rate-limits.json"},
        {claude, 38, "~/.claude/projects · +1"},
        {claude, 22, "~/…/projects · +1"},
        {claude, 16, "…/projects · +1"},
        {claude, 14, "~/…/projects"},
        {claude, 10, "…/projects"},
        {claude, 8, "~/.c…cts"},
        {codex, 25, "Codex CLI · ~/…/sessions"},
        {codex, 22, "Codex CLI · …/sessions"},
        {codex, 21, "Codex CLI · +1"},
        {codex, 8, "Code…CLI"},
        {claudeAll, 59, "Claude CLI · ~/.claude/projects · ~/…/rate-limits.json"},
        {claudeAll, 40, "Claude CLI · ~/.claude/projects · +1"},
        {claudeAll, 30, "Claude CLI · ~/…/projects · +1"},
        {claudeAll, 16, "Claude CLI · +2"},
        {names, 20, "Desktop App · +2"},
        {names, 12, "Desktop App"},
        {{QStringLiteral("/usr/local/bin/codex")}, 18, "/usr/local/…/codex"},
        {{QStringLiteral("/usr/local/bin/codex")}, 12, "/usr/…/codex"},
        {{QStringLiteral("Antigravity")}, 7, "Ant…ity"},
    };
    for (const Case& c : cases) {
        const PathListCut cut = cutPathList(c.parts, c.width, characters);
        EXPECT_EQ(cut.text.toStdString(), c.text) << c.parts.join(u'|').toStdString() << " in " << c.width;
        EXPECT_LE(cut.text.size(), c.width) << c.text;
        const bool whole = cut.text == c.parts.join(QStringLiteral(" \u00B7 "));
        EXPECT_EQ(cut.toolTip.toStdString(), whole ? std::string{} : c.parts.join(u'\n').toStdString()) << c.text;
    }

    // A pill that keeps path ends keeps whole paths and counts the rest; one
    // that does not cuts its end.
    StatusPill pill(QStringLiteral("Antigravity CLI \u00B7 ~/.gemini/tmp \u00B7 ~/.gemini/telemetry.json"),
                    Brand::positive);
    pill.show();
    pill.resize(pill.sizeHint().width() - 20, pill.sizeHint().height());
    EXPECT_TRUE(pill.shownText().endsWith(QChar(0x2026))) << pill.shownText().toStdString();
    EXPECT_TRUE(pill.toolTip().isEmpty());
    pill.setKeepsPathEnds(true);
    EXPECT_EQ(pill.shownText().toStdString(), "Antigravity CLI · ~/.gemini/tmp · ~/…/telemetry.json");
    pill.resize(pill.sizeHint().width() / 2, pill.sizeHint().height());
    EXPECT_EQ(pill.shownText().toStdString(), "Antigravity CLI · +2");
    EXPECT_EQ(pill.toolTip().toStdString(), "Antigravity CLI\n~/.gemini/tmp\n~/.gemini/telemetry.json");
    pill.resize(pill.sizeHint());
    EXPECT_EQ(pill.shownText(), pill.text());
    EXPECT_TRUE(pill.toolTip().isEmpty());
}

// A name cut in its middle still reads as a name: the cut falls between its
// words, so the ellipsis never stands beside a dot, slash or dash, and a
// version number ("3.3") is never split. Measured one unit a character.
TEST(TextRules, NamesAreCutBetweenTheirWords)
{
    const TextMeasure characters = [](const QString& text) { return static_cast<qreal>(text.size()); };
    const QString mistral = QStringLiteral("mistralai/mistral-small-3.2-24b-instruct");
    const QString llama = QStringLiteral("meta-llama/llama-3.3-70b-instruct");
    struct Case {
        QString text;
        qreal width;
        const char* cut;
    };
    const Case cases[] = {
        {mistral, 40, "mistralai/mistral-small-3.2-24b-instruct"},
        {mistral, 39, "mistralai/mistral-small…24b-instruct"},
        {mistral, 30, "mistralai/mistral…24b-instruct"},
        {mistral, 20, "mistralai…instruct"},
        // The most that fits, its two ends as even as can be.
        {llama, 30, "meta-llama/llama…70b-instruct"},
        {QStringLiteral("anthropic/claude-3.5-sonnet"), 24, "anthropic/claude…sonnet"},
        {QStringLiteral("claude-3.5-sonnet"), 14, "claude…sonnet"},
        // No cut between words is short enough: inside a word, still not
        // beside the dash.
        {QStringLiteral("ab-cdefgh"), 6, "ab…fgh"},
        {mistral, 12, "mistra…truct"},
        {mistral, 1, "…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cutName(c.text, c.width, characters).toStdString(), c.cut)
            << c.text.toStdString() << " in " << c.width;
    }

    // In the font the model lists use, at every width, what is drawn fits and
    // the ellipsis stands between letters or digits.
    MiddleElidedText view(mistral, styleFont(TextStyle::callout), SystemColors::primaryLabel);
    const QFontMetricsF metrics(styleFont(TextStyle::callout));
    for (const QString& id : {mistral, llama, QStringLiteral("google/gemini-2.0-flash-001")}) {
        view.setText(id);
        for (int width = 40; width < metrics.horizontalAdvance(id) + 10; width += 3) {
            view.resize(width, view.sizeHint().height());
            const QString shown = view.shownText();
            EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
            const qsizetype at = shown.indexOf(QChar(0x2026));
            if (at < 0) {
                EXPECT_EQ(shown, id);
                continue;
            }
            EXPECT_TRUE(at == 0 || shown.at(at - 1).isLetterOrNumber()) << shown.toStdString();
            EXPECT_TRUE(at + 1 == shown.size() || shown.at(at + 1).isLetterOrNumber()) << shown.toStdString();
        }
    }
}

TEST(SymbolTable, CircleIsARing)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSymbol(painter, "circle", QRectF(0, 0, 48, 48), 40, Qt::black);
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(24, 24)), 0) << "the middle stays open";
    int ring = 0;
    for (int x = 0; x < 24; ++x) {
        ring = std::max(ring, qAlpha(image.pixel(x, 24)));
    }
    EXPECT_GT(ring, 200);
}

TEST(SymbolTable, EveryNameHasAGlyphInTheFont)
{
    const QString family = symbolFontFamily();
    ASSERT_FALSE(family.isEmpty());
    QFont font(family);
    const QFontMetricsF metrics(font);
    for (const SymbolGlyph& glyph : symbolTable()) {
        EXPECT_TRUE(metrics.inFontUcs4(glyph.codepoint)) << glyph.name;
        EXPECT_EQ(symbolCodepoint(glyph.name), glyph.codepoint);
    }
    EXPECT_FALSE(symbolCodepoint("no.such.symbol"));
    EXPECT_FALSE(symbolCodepoint(""));
}

}  // namespace
}  // namespace tallyglass
