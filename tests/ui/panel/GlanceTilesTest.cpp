/*
 * Drives the glance tiles and round buttons as live Qt widgets, sending them synthetic mouse and
 * enter events and reading back visibility, geometry, hover progress and opacity. Tile tests build
 * their content with look(), and hit-area tests go through clickLands(), which reports whether a
 * press and release at one point produced a click. Widgets are created per test, so a QApplication
 * must exist but no state carries over between tests.
 */
#include "ui/panel/GlanceTiles.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include "ui/design/CardSurface.hpp"
#include "ui/design/Gauges.hpp"
#include "ui/design/Typography.hpp"

namespace tallyglass {
namespace {

// An empty progress means a tile without a bar. The metric text stays "42%" whatever progress is
// passed, so layout comparisons between looks see only the effect of the bar.
GlanceTileLook look(std::optional<double> progress, std::vector<AdaptiveColor> colors)
{
    GlanceTileLook l;
    l.title = QStringLiteral("Claude");
    l.metric = QStringLiteral("42%");
    l.metricColor = SystemColors::primaryLabel;
    l.statusColor = Brand::positive;
    l.progress = progress;
    l.progressColors = std::move(colors);
    l.highlightTint = Brand::amber;
    l.toolTip = QStringLiteral("Open Claude in Dashboard");
    l.accessibleName = QStringLiteral("Claude");
    l.accessibleValue = QStringLiteral("42%");
    return l;
}

// Where a press lands decides whether the button fires.
bool clickLands(QAbstractButton& button, QPoint at)
{
    int clicks = 0;
    // The lambda holds a reference to the local counter, so the connection has to be cut before
    // this function returns.
    const auto connection = QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers synchronously, so the count is final once both calls return and no event
    // loop has to run.
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    QObject::disconnect(connection);
    // A double fire counts as a failure too, not just a missing click.
    return clicks == 1;
}

TEST(GlanceSquareTileButton, RoundedShapeIsTheHitArea)
{
    GlanceSquareTileButton tile(look(0.5, {Brand::instrument, Brand::sky}),
                                new IconChip(QStringLiteral("cpu"), Brand::amber, 34));
    tile.resize(104, 108);
    tile.show();
    EXPECT_EQ(tile.height(), 108);
    // On a 104 by 108 tile, (2, 54) sits by the straight left edge and lands, while (1, 1) is
    // nearer a corner and falls outside the rounding. (102, 106) is its mirror image at the bottom
    // right.
    const struct {
        QPoint at;
        bool lands;
    } cases[] = {{{52, 54}, true}, {{16, 16}, true},    {{2, 54}, true},
                 {{1, 1}, false},  {{102, 106}, false}, {{103, 0}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(clickLands(tile, c.at), c.lands) << c.at.x() << "," << c.at.y();
    }
    EXPECT_EQ(tile.toolTip(), QStringLiteral("Open Claude in Dashboard"));
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("Claude"));
}

TEST(GlanceSquareTileButton, BarComesWithProgressAndFollowsItsColours)
{
    GlanceSquareTileButton tile(look(std::nullopt, {Brand::amber}), nullptr);
    tile.resize(104, 108);
    // isVisible() is false while a parent is hidden, so the bar checks mean something only once
    // the tile is shown.
    tile.show();
    EXPECT_FALSE(tile.bar()->isVisible());
    // Taken while the bar is hidden, as the baseline for the text position after bars have
    // appeared.
    const int metricBottom = tile.metricView()->geometry().bottom();

    tile.setLook(look(0.25, {Brand::instrument, Brand::sky}));
    EXPECT_TRUE(tile.bar()->isVisible());
    EXPECT_DOUBLE_EQ(tile.bar()->progress(), 0.25);
    CapsuleBar* first = tile.bar();
    tile.setLook(look(0.75, {Brand::instrument, Brand::sky}));
    EXPECT_EQ(tile.bar(), first);  // same colours: the bar only moves
    EXPECT_DOUBLE_EQ(tile.bar()->progress(), 0.75);
    tile.setLook(look(0.1, {Brand::rose, Brand::danger}));
    EXPECT_DOUBLE_EQ(tile.bar()->progress(), 0.1);
    // With or without a bar the tile keeps its height and its text in place.
    EXPECT_EQ(tile.height(), 108);
    EXPECT_EQ(tile.metricView()->geometry().bottom(), metricBottom);
    EXPECT_EQ(tile.bar()->height(), 3);
}

TEST(GlanceSquareTileButton, IconCanBeSwapped)
{
    auto* first = new IconChip(QStringLiteral("cup.and.saucer"), Brand::amber, 34, false);
    GlanceSquareTileButton tile(look(std::nullopt, {Brand::amber}), first);
    tile.show();
    auto* second = new IconChip(QStringLiteral("cup.and.saucer.fill"), Brand::amber, 34, true);
    // The old chip is still read after the swap, so setIcon must not destroy it immediately.
    tile.setIcon(second);
    EXPECT_EQ(tile.icon(), second);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
}

TEST(GlanceSquareTileButton, HoverFadesIn)
{
    GlanceSquareTileButton tile(look(std::nullopt, {Brand::amber}), nullptr);
    tile.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&tile, &enter);
    EXPECT_EQ(tile.hoverAnimation().duration(), 120);
    EXPECT_EQ(tile.hoverAnimation().easingCurve().type(), QEasingCurve::OutCubic);
    // Jumps straight to the end of the 120 ms fade instead of waiting for real time to pass.
    tile.hoverAnimation().setCurrentTime(120);
    EXPECT_DOUBLE_EQ(tile.hoverProgress(), 1.0);
}

TEST(GlanceCircleButton, CircleIsTheHitAreaAndOnlyTheGearBrightens)
{
    GlanceSettingsGearIcon gear(36);
    gear.resize(36, 36);
    gear.show();
    EXPECT_EQ(gear.sizeHint(), QSize(36, 36));
    EXPECT_TRUE(clickLands(gear, {18, 18}));
    // The circle has centre (18, 18) and radius 18: (2, 18) is 16 away and inside, (2, 2) is about
    // 22.6 away and outside.
    EXPECT_TRUE(clickLands(gear, {2, 18}));
    EXPECT_FALSE(clickLands(gear, {2, 2}));

    GlanceCircleButton more(QStringLiteral("ellipsis"), 30, 13);
    // The cast gives both list elements the same pointer type, which the braced list needs for
    // deduction.
    for (GlanceCircleButton* button : {static_cast<GlanceCircleButton*>(&gear), &more}) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(button, &enter);
        button->hoverAnimation().setCurrentTime(button->hoverAnimation().duration());
    }
    EXPECT_TRUE(gear.isHovering());
    EXPECT_DOUBLE_EQ(gear.fillOpacity(), 0.14);
    EXPECT_DOUBLE_EQ(more.fillOpacity(), 0.08);
}

}  // namespace
}  // namespace tallyglass
