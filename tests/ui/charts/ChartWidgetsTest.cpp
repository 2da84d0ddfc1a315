/*
 * Checks how the chart widgets lay out and react to a pointer, using fixed days and computed
 * amounts so that labels and selections can be compared exactly. The tests build a chart, put it
 * in a layout or hold it directly, and then inspect it. Where geometry matters, the window is
 * sized, shown and given a pass of the event loop before anything is measured or selected.
 * Selections are made mostly by date through the chart's hover object, and in one test by mouse
 * events. Callout positions are compared in the coordinates of the enclosing window. The last test
 * builds sample pages and hands them to the picture helper.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/model/DisplayModels.hpp"
#include "support/TestTime.hpp"
#include "ui/charts/ChartCallout.hpp"
#include "ui/charts/ChartHover.hpp"
#include "ui/charts/DayChart.hpp"
#include "ui/charts/DonutChart.hpp"
#include "ui/charts/TrendRange.hpp"
#include "ui/design/AdaptiveGrid.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/FlowRow.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/design/Popover.hpp"
#include "ui/design/SegmentedControl.hpp"
#include "ui/design/Typography.hpp"
#include "ui/support/ChartLabels.hpp"
#include "ui/openrouter/ActivityModel.hpp"
#include "ui/openrouter/ModelBreakdownModel.hpp"
#include "ui/openrouter/OverviewModel.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using test::at;

// Returns midnights in UTC, oldest first, ending on Dec 15. Index i is therefore count - 1 - i
// days before the end: with 7 days, index 0 is Dec 9 and index 3 is Dec 12. The expected dates and
// indices in the tests rest on this. A count of zero gives an empty list.
std::vector<Instant> lastDays(int count)
{
    std::vector<Instant> days;
    const Instant last = at("2026-12-15T00:00:00Z");
    // Counting down to zero puts the earliest day first, so that a day's index grows with its
    // place along the axis.
    for (int i = count - 1; i >= 0; --i) {
        days.push_back(last - std::chrono::days{i});
    }
    return days;
}

// A repeatable wave, so the expectations hold from run to run. Each value lies between 0.2 and
// 3.8, since the sine takes away at most 1.4 and the dip 0.8, so no day is zero or negative. Day 0
// gives 2.4; day 5 takes the dip and gives about 1.11.
std::vector<double> spend(int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(2.4 + 1.4 * std::sin(i * 0.7) + (i % 7 == 5 ? -0.8 : 0));
    }
    return values;
}

// Serves as the value axis's label function and also words the callout's amount, so both write
// dollars alike.
QString money(double usd)
{
    return QString::fromStdString(MoneyFormatter(DisplayCurrency::usd, 0.79).string(usd));
}

// A chart like the spend trend's: area, line, bars and the pointer's reading.
DayChart* spendChart(int dayCount, int stride)
{
    // The chart is returned without a parent. The caller must give it an owner, either by adding
    // it to a layout or by holding it in a smart pointer.
    auto* chart = new DayChart;
    chart->setFixedHeight(230);
    const auto days = lastDays(dayCount);
    const auto totals = spend(dayCount);
    // Starts at zero for every day; the loop then fills days 0, 3, 6 and so on with 30% of that
    // day's total. The days between stay zero, so the bars are drawn from a list with gaps.
    std::vector<double> byok(static_cast<std::size_t>(dayCount));
    for (int i = 0; i < dayCount; i += 3) {
        byok[static_cast<std::size_t>(i)] = totals[static_cast<std::size_t>(i)] * 0.3;
    }
    chart->setDays(days, stride);
    chart->setValueAxis(4, money);
    chart->addArea(totals, Brand::sky, 0.16, 0);
    chart->addLine(totals, Brand::sky, 2.75);
    chart->addBars(byok, {Brand::teal, 1, Brand::teal, 1, 0.5, 3, true});
    ChartHoverStyle style;
    style.ruleOpacity = 0.25;
    style.pointColor = Brand::sky;
    chart->hover().setStyle(style);
    // The days and totals are captured by copy because the chart outlives this function's locals.
    // The index is used unchecked, so it must be below the day count. Day 3, for instance, counts
    // 1203 requests.
    chart->hover().setCallout([days, totals](std::size_t i) {
        return ChartCalloutContent{calloutTitle(days[i]), money(totals[i]),
                                   integerText(std::int64_t{1200 + static_cast<std::int64_t>(i)}) +
                                       QStringLiteral(" requests")};
    });
    return chart;
}

// The third line is optional. Without it the callout must report two lines, hide the detail view
// and be shorter, not keep an empty row.
TEST(ChartCallout, TwoLinesOrThreeAndAFixedDot)
{
    ChartCallout two({QStringLiteral("Tue, Dec 15"), QStringLiteral("$4.20"), std::nullopt});
    ChartCallout three({QStringLiteral("Tue, Dec 15"), QStringLiteral("$4.20"), QStringLiteral("12 requests")});
    // Both callouts have to be shown before the visibility checks, because a child of a hidden
    // widget reports itself as not visible whatever its own setting.
    two.show();
    three.show();
    EXPECT_EQ(two.lineCount(), 2);
    EXPECT_FALSE(two.detailView()->isVisible());
    EXPECT_EQ(three.lineCount(), 3);
    EXPECT_TRUE(three.detailView()->isVisible());
    EXPECT_GT(three.height(), two.height());
    EXPECT_EQ(three.titleView()->x(), ChartCallout::horizontalMargin);
    EXPECT_EQ(three.titleView()->y(), ChartCallout::verticalMargin);

    ChartLegendKey shortKey(QStringLiteral("BYOK"), Brand::teal);
    ChartLegendKey longKey(QStringLiteral("Total spend over the whole of the chosen range"), Brand::sky);
    // A short and a very long title go through the same checks, so a dot squeezed or stretched by
    // the length of its text would fail.
    for (ChartLegendKey* key : {&shortKey, &longKey}) {
        key->resize(key->sizeHint());
        key->show();
        EXPECT_EQ(key->dot()->size(), QSize(8, 8));
        // QRect::right() is the last pixel inside the rectangle, not the edge after it, hence the
        // extra 1. A dot 8 wide at x = 0 has right() = 7, so a title at 8 + spacing leaves exactly
        // the spacing.
        EXPECT_EQ(key->titleView()->x() - key->dot()->geometry().right() - 1, ChartLegendKey::spacing);
    }
}

// Nothing shows through a callout: it is filled with the card's own colour,
// whole, in either appearance.
TEST(ChartCallout, IsOpaqueInTheCardsColour)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The appearance is a shared instance, so it is set before the callout is built and drawn,
        // and put back after the loop.
        Appearance::instance().setChoice(scheme);
        ChartCallout callout({QStringLiteral("Tue, Dec 15"), QStringLiteral("$4.20"), QStringLiteral("12 requests")});
        QImage image(callout.size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from a transparent image makes any translucency in the callout show up in the
        // sampled pixel's alpha.
        image.fill(Qt::transparent);
        // Passing only DrawChildren leaves out DrawWindowBackground, so Qt does not lay the
        // default window background under the callout and hide a missing fill.
        callout.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Half the horizontal margin in from the left, at mid height, lies before the column where
        // the text starts, so the sample meets the fill and not a letter.
        const QColor inside = image.pixelColor(ChartCallout::horizontalMargin / 2, callout.height() / 2);
        EXPECT_EQ(inside, Brand::cardShade.resolve(scheme)) << inside.name(QColor::HexArgb).toStdString();
    }
    // Clears the forced scheme, which would otherwise carry over into tests run later in the same
    // process. The loop uses only non-fatal expectations, so a failed comparison still reaches
    // this line.
    Appearance::instance().setChoice(std::nullopt);
}

TEST(DayChart, AxisLabelsAndValueMarks)
{
    // No layout takes this chart, so the smart pointer owns it.
    std::unique_ptr<DayChart> chart(spendChart(30, dayAxisStride(TrendRange::month)));
    // With a stride of 5, the 30 days are marked at indices 0, 5, 10, 15, 20 and 25. Counted from
    // Nov 16, the last of these is Dec 11, so the final day, Dec 15, has no label of its own.
    EXPECT_EQ(chart->dayTicks().size(), 6u);
    const QStringList dayLabels = chart->dayAxis()->categoriesLabels();
    // Fatal on purpose: front() and back() below must not be called on an empty list.
    ASSERT_EQ(dayLabels.size(), 6);
    EXPECT_EQ(dayLabels.front(), QStringLiteral("Nov 16"));
    EXPECT_EQ(dayLabels.back(), QStringLiteral("Dec 11"));
    // At least the first day's half slot; more where its label needs the room.
    EXPECT_LE(chart->dayAxis()->min(), -0.5);
    // Days sit at whole numbers on the axis, so the last one, index 29, ends half a slot later at
    // 29.5.
    EXPECT_DOUBLE_EQ(chart->dayAxis()->max(), 29.5);
    const QStringList valueLabels = chart->valueAxis()->categoriesLabels();
    EXPECT_EQ(valueLabels.front(), QStringLiteral("$0.00"));
    EXPECT_GE(valueLabels.size(), 3);
}

// The value labels are centred on their marks; the top one, on the plot's
// top edge, still lies whole inside the chart, as does every other label.
TEST(DayChart, EveryAxisLabelIsWhole)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spendView = spendChart(7, 1);
    layout->addWidget(spendView);
    auto* countView = new DayChart;
    // A lower chart with fewer value marks and no day grid lines, so the labels are also checked
    // in a tighter layout than the spend chart's.
    countView->setFixedHeight(160);
    countView->setDays(lastDays(14), 2);
    countView->setDayGridLines(false);
    countView->setValueAxis(3, [](double v) { return integerText(v); }, true);
    countView->addBars({1200, 1800, 2000, 900, 1500, 1999, 400, 0, 700, 1100, 1300, 1600, 1750, 1900},
                       {Brand::violet, 1, Brand::instrument, 0.7, 0.62, 4, false});
    layout->addWidget(countView);
    // The labels are placed only once the charts have their real size, so the window is sized,
    // shown and given its events before they are read.
    window.resize(720, 460);
    window.show();
    QApplication::processEvents();
    for (DayChart* chart : {spendView, countView}) {
        const auto labels = test::drawnLabels(*chart);
        const QString top = chart->valueAxis()->categoriesLabels().back();
        // Makes sure that the top label was drawn at all. A chart that dropped it would have
        // nothing cut off and would pass the next check for the wrong reason.
        EXPECT_TRUE(std::ranges::any_of(labels, [&top](const auto& label) { return label.text == top; }))
            << top.toStdString();
        EXPECT_EQ(test::cutLabels(*chart), std::vector<test::DrawnLabel>{});
    }
}

// No two axis labels touch: not the first day's under the lowest value's in
// the corner, nor neighbours along either axis, for each range at the widths
// the cards take, from a narrow column to a wide window.
TEST(DayChart, AxisLabelsNeverTouch)
{
    // Each row pairs a range with the stride between its day labels and a window width in pixels.
    // The strides keep the label count small: 90 days at 15 give 6 labels, as do 30 at 5.
    const struct {
        int days;
        int stride;
        int width;
    } cases[] = {
        {7, 1, 300}, {7, 1, 560},  {7, 1, 1000}, {14, 2, 300}, {14, 2, 560},
        {14, 2, 1000}, {30, 5, 300}, {30, 5, 480}, {30, 5, 560}, {30, 5, 1000},
        {90, 15, 300}, {90, 15, 800},
    };
    for (const auto& c : cases) {
        // Names the range and the width in any failure from this pass, since the loop runs the
        // same checks for all the rows.
        SCOPED_TRACE(std::to_string(c.days) + " days at " + std::to_string(c.width));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* chart = spendChart(c.days, c.stride);
        layout->addWidget(chart);
        window.resize(c.width, 240);
        window.show();
        QApplication::processEvents();
        // The second pass handles events that were posted while the first one ran, so the labels
        // are read after any layout that follows from the first.
        QApplication::processEvents();
        const auto labels = test::drawnLabels(*chart);
        const QString first = chart->dayTicks().front().label;
        // Leaving labels out would be an easy way to keep them from touching, so the first day's
        // must still be present.
        EXPECT_TRUE(std::ranges::any_of(labels, [&first](const auto& label) { return label.text == first; }))
            << "the first day keeps its label";
        EXPECT_EQ(test::touchingLabels(*chart), (std::vector<std::pair<test::DrawnLabel, test::DrawnLabel>>{}));
        EXPECT_EQ(test::cutLabels(*chart), std::vector<test::DrawnLabel>{});
    }
}

TEST(DayChart, PointerSelectsTheNearestDayAndTheCalloutStaysInside)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The 80 pixels above the chart leave room for the callout over the plot, which the position
    // checks below expect.
    layout->setContentsMargins(20, 80, 20, 20);
    auto* chart = spendChart(7, 1);
    layout->addWidget(chart);
    window.resize(600, 340);
    window.show();
    QApplication::processEvents();
    ChartHover& hover = chart->hover();
    std::vector<std::optional<std::size_t>> seen;
    // Records each announced selection, including the empty one, so that the end of the test can
    // tell whether leaving the chart was announced.
    QObject::connect(&hover, &ChartHover::selectionChanged, [&seen](auto index) { seen.push_back(index); });

    // Noon between the first two days keeps the first; a minute later, the second.
    hover.setSelectedDate(at("2026-12-09T12:00:00Z"));
    EXPECT_EQ(hover.selectedIndex(), 0u);
    hover.setSelectedDate(at("2026-12-09T12:01:00Z"));
    EXPECT_EQ(hover.selectedIndex(), 1u);
    QWidget* overlay = hover.overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    ChartCallout* callout = hover.callout();
    ASSERT_NE(callout, nullptr);
    EXPECT_EQ(callout->content().title, QStringLiteral("Thu, Dec 10"));
    EXPECT_EQ(callout->lineCount(), 3);

    const QRect chartBox(chart->mapTo(&window, QPoint(0, 0)), chart->size());
    // Holds one callout pointer through several selections, so it relies on the same widget being
    // moved and not replaced. The callout's geometry is compared directly with window coordinates,
    // so its parent must share the window's origin.
    const auto checkInside = [&] {
        EXPECT_GE(callout->geometry().left(), chartBox.left());
        EXPECT_LE(callout->geometry().right(), chartBox.right());
        // The callout's bottom may reach the plot's top edge but not pass it, so it does not cover
        // the marks.
        EXPECT_LE(callout->geometry().bottom(), chartBox.top() + chart->chart()->plotArea().top());
    };
    checkInside();
    // Away from the edges the callout is centred on the rule. The tolerance allows for rounding to
    // whole pixels.
    EXPECT_NEAR(callout->geometry().center().x(), *hover.ruleX(), 1.5);
    // The first and the last day pull the callout in from the edges.
    hover.setSelectedDate(at("2026-12-01T00:00:00Z"));
    EXPECT_EQ(hover.selectedIndex(), 0u);
    checkInside();
    hover.setSelectedDate(at("2026-12-31T00:00:00Z"));
    EXPECT_EQ(hover.selectedIndex(), 6u);
    checkInside();

    // The pointer itself: over the fourth day's mark, then away.
    const QPointF onChart = chart->chart()->mapToPosition(QPointF(3, 1), chart->chart()->series().front());
    const QPointF inViewport = chart->viewportTransform().map(chart->chart()->mapToScene(onChart));
    QMouseEvent move(QEvent::MouseMove, inViewport, chart->viewport()->mapToGlobal(inViewport), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Sent to the viewport and not to the chart, because in a graphics view the viewport is the
    // widget that receives the pointer.
    QApplication::sendEvent(chart->viewport(), &move);
    EXPECT_EQ(hover.selectedIndex(), 3u);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart->viewport(), &leave);
    EXPECT_EQ(hover.selectedIndex(), std::nullopt);
    // The overlay is hidden when the pointer leaves and not destroyed, so the pointer taken
    // earlier is still valid.
    ASSERT_EQ(hover.overlay(), overlay);
    EXPECT_FALSE(overlay->isVisible());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::nullopt);
}

TEST(DayChart, ScrollingThePageHidesTheCallout)
{
    QScrollArea page;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The bottom margin makes the page scrollable: 80 + 230 + 600 is 910 pixels of content in a
    // window 400 high.
    layout->setContentsMargins(20, 80, 20, 600);
    auto* chart = spendChart(7, 1);
    layout->addWidget(chart);
    page.setWidget(content);
    page.setWidgetResizable(true);
    page.resize(600, 400);
    page.show();
    QApplication::processEvents();
    ChartHover& hover = chart->hover();
    hover.setSelectedDate(lastDays(7)[3]);
    ASSERT_NE(hover.overlay(), nullptr);
    ASSERT_TRUE(hover.overlay()->isVisible());

    // Scrolling by 120 moves past the 80 pixels of margin and takes the chart's top 40 pixels out
    // of view, which removes the room above the plot.
    page.verticalScrollBar()->setValue(120);
    QApplication::processEvents();
    // The selection itself must be dropped, not just the overlay hidden, as the chart has moved
    // away from under the pointer.
    EXPECT_EQ(hover.selectedIndex(), std::nullopt);
    EXPECT_FALSE(hover.overlay()->isVisible());

    // The pointer moving again brings it back at its new place: with the top
    // of the chart scrolled away, beside the rule within what shows of the page.
    hover.setSelectedDate(lastDays(7)[3]);
    EXPECT_TRUE(hover.overlay()->isVisible());
    const QRect shown(page.viewport()->mapTo(&page, QPoint(0, 0)), page.viewport()->size());
    EXPECT_TRUE(shown.contains(hover.callout()->geometry()));
    // The fourth of seven days is in the middle, with space on both sides; here the callout is
    // expected on the right.
    EXPECT_GT(hover.callout()->geometry().left(), *hover.ruleX());
}

// The callout never leaves the card around its chart: with room above the
// plot it stands there; without, it stands beside the rule, clear of the dot,
// on whichever side has space.
TEST(DayChart, CalloutStaysInsideItsCard)
{
    // One placement to try: the room above the chart, the day pointed at, and whether the callout
    // should end up above the plot. The days are given as 03:00, which is nearest to that same
    // day's midnight.
    struct Case {
        int spaceAbove;  // inside the card, above the chart
        const char* day;
        bool above;
    };
    // Dec 5 is index 19 of the 30 days, away from both edges, so only the room above differs
    // between the first two cases. The last case has some room, but 20 pixels are too few for the
    // callout.
    const Case cases[] = {
        {80, "2026-12-05T03:00:00Z", true},
        {0, "2026-12-05T03:00:00Z", false},
        {0, "2026-11-16T03:00:00Z", false},  // the first day: beside it, to the right
        {0, "2026-12-15T03:00:00Z", false},  // the last day: beside it, to the left
        {20, "2026-12-10T03:00:00Z", false},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(24, 24, 24, 24);
        auto* card = new CardSurface(22, 20);
        card->contentLayout()->addSpacing(c.spaceAbove);
        auto* chart = spendChart(30, 5);
        card->contentLayout()->addWidget(chart);
        outer->addWidget(card);
        // The window grows with the added space, so the chart is not squeezed by it.
        window.resize(720, 360 + c.spaceAbove);
        window.show();
        QApplication::processEvents();
        ChartHover& hover = chart->hover();
        hover.setSelectedDate(at(c.day));
        ASSERT_NE(hover.callout(), nullptr);
        const QRect callout = hover.callout()->geometry();
        const QRect cardBox(card->mapTo(&window, QPoint(0, 0)), card->size());
        const qreal plotTop = chart->mapTo(&window, QPoint(0, 0)).y() + chart->chart()->plotArea().top();
        const QPointF point = *hover.pointPosition();
        // Shrinking the card by a pixel on each side means that a callout touching the card's edge
        // fails too.
        EXPECT_TRUE(cardBox.adjusted(1, 1, -1, -1).contains(callout))
            << c.spaceAbove << " " << c.day << ": " << callout.x() << "," << callout.y() << " in " << cardBox.y();
        // Compares two truths, so it fails both when the callout is not above the plot though it
        // should be, and when it is above though it should not.
        EXPECT_EQ(callout.bottom() < plotTop, c.above) << c.spaceAbove << " " << c.day;
        if (!c.above) {
            // The symbol size is an area, so the dot's radius is the square root of size over pi.
            // An area of 36, for example, gives a radius of about 3.4.
            const qreal dot = std::sqrt(hover.style().pointSymbolSize / M_PI);
            EXPECT_TRUE(callout.left() > point.x() + dot || callout.right() < point.x() - dot)
                << c.day << ": " << callout.left() << "-" << callout.right() << " rule at " << point.x();
        }
    }
}

// Beside the rule, a callout keeps clear of the pointed day's bar however
// tall it is, as of a dot.
TEST(DayChart, CalloutBesideABarLeavesTheBarInSight)
{
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* card = new CardSurface(22, 20);
    auto* chart = new DayChart;
    chart->setFixedHeight(160);
    chart->setDays(lastDays(7), 1);
    chart->setValueAxis(3, [](double v) { return integerText(v); }, true);
    // The returned marks are kept so that the drawn rectangles can be compared with the callout.
    // Both selected days hold 100, the largest value, which gives the callout the tallest bars to
    // avoid.
    BarMarks* bars =
        chart->addBars({20, 30, 100, 25, 100, 40, 30}, {Brand::violet, 1, Brand::instrument, 0.7, 0.62, 4, false});
    ChartHoverStyle style;
    style.ruleOpacity = 0;
    // Matches the 0.62 given to the bars. If the two differ, the hover works from another width
    // than the one drawn.
    style.barWidth = 0.62;
    // With no gap asked for, the callout is kept off the bar only by the allowance made for the
    // bar itself.
    style.calloutGap = 0;
    chart->hover().setStyle(style);
    chart->hover().setCallout([](std::size_t) {
        return ChartCalloutContent{QStringLiteral("Sun, Dec 13"), QStringLiteral("100 requests"),
                                   QStringLiteral("1.2M tokens")};
    });
    card->contentLayout()->addWidget(chart);
    outer->addWidget(card);
    window.resize(600, 260);
    window.show();
    QApplication::processEvents();
    for (const std::size_t day : {2u, 4u}) {
        chart->hover().setSelectedDate(lastDays(7)[day]);
        const QRect callout = chart->hover().callout()->geometry();
        // Takes the bar from chart to scene to viewport, then shifts it by the viewport's place in
        // the window, so that it shares coordinates with the callout.
        const QRectF bar = chart->viewportTransform()
                               .mapRect(chart->chart()->mapRectToScene(bars->barRects()[day]))
                               .translated(chart->viewport()->mapTo(&window, QPoint(0, 0)));
        EXPECT_FALSE(bar.intersects(QRectF(callout))) << day << ": " << callout.left() << "-" << callout.right()
                                                      << " bar " << bar.left() << "-" << bar.right();
    }
}

TEST(DayChart, BarsSitOnTheirDaysAndSkipZero)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* chart = new DayChart;
    layout->addWidget(chart);
    chart->setDays(lastDays(4), 1);
    chart->setValueAxis(3, [](double v) { return integerText(v); }, true);
    // The zero sits between other values to show that it takes up its day without drawing
    // anything.
    BarMarks* bars = chart->addBars({2, 0, 4, 1}, {Brand::violet, 1, Brand::instrument, 0.7, 0.62, 4, true});
    window.resize(400, 200);
    window.show();
    QApplication::processEvents();
    const auto rects = bars->barRects();
    // A zero still has an entry, only an empty one, so the index into the rectangles stays the
    // index of the day.
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_TRUE(rects[1].isEmpty());
    // The values are 4 and 2, so on a scale that starts at zero one bar is twice the height of the
    // other.
    EXPECT_NEAR(rects[2].height(), 2 * rects[0].height(), 1.0);
    // This spans two days, from index 0 to index 2, so one day's slot is half of it. Bars are 0.62
    // of that half.
    const qreal slot = rects[2].center().x() - rects[0].center().x();
    EXPECT_NEAR(rects[3].center().x() - rects[2].center().x(), slot / 2, 0.5);
    EXPECT_NEAR(rects[0].width(), 0.62 * slot / 2, 0.5);
    EXPECT_NEAR(rects[0].bottom(), chart->chart()->plotArea().bottom(), 0.5);  // from zero
    EXPECT_EQ(chart->valueScale().marks, (std::vector<double>{0, 2, 4}));
}

// The pieces themselves, for a person to look at, drawing the sample
// account's days and models as its activity and models pages word them.
TEST(Gallery, ChartPieces)
{
    test::PageHarness rich;
    // Kept outside the builders because more than one of them reads it.
    const ActivityPageInput activity = ActivityPageInput::from(rich.store());
    const MoneyFormatter formatter = activity.formatter;
    test::shootWidget(
        QStringLiteral("chart-spend"),
        [&] {
            const std::vector<ActivityDaySummary> days = rangeDays(activity.summary, TrendRange::month);
            std::vector<double> totals;
            std::vector<double> byok;
            for (const ActivityDaySummary& day : days) {
                totals.push_back(day.totalUsage());
                byok.push_back(day.byokUsage);
            }
            auto* card = new CardSurface(22, 20);
            auto* legend = new QHBoxLayout;
            legend->setSpacing(14);
            legend->addStretch(1);
            legend->addWidget(new ChartLegendKey(QStringLiteral("Total spend"), Brand::sky));
            legend->addWidget(new ChartLegendKey(QStringLiteral("BYOK"), Brand::teal));
            card->contentLayout()->setSpacing(16);
            card->contentLayout()->addLayout(legend);
            auto* chart = new DayChart;
            chart->setFixedHeight(230);
            chart->setDays(dayDates(days), dayAxisStride(TrendRange::month));
            // The formatter is copied into the label function, which the chart keeps after the
            // builder has returned.
            chart->setValueAxis(4, [formatter](double v) { return QString::fromStdString(formatter.string(v)); });
            chart->addArea(totals, Brand::sky, 0.16, 0);
            chart->addLine(totals, Brand::sky, 2.75);
            chart->addBars(byok, {Brand::teal, 1, Brand::teal, 1, 0.5, 3, true});
            ChartHoverStyle style;
            style.ruleOpacity = 0.25;
            style.pointColor = Brand::sky;
            chart->hover().setStyle(style);
            chart->hover().setCallout([days, formatter](std::size_t i) { return spendCallout(days[i], formatter); });
            card->contentLayout()->addWidget(chart);
            card->resize(720, 310);
            card->show();
            QApplication::processEvents();
            // Selected only after the card is shown and its events are handled, so the callout is
            // placed against the final layout. The month must hold at least 20 days for this
            // index.
            chart->hover().setSelectedDate(days[19].date);
            return card;
        },
        {720, 310});
    test::shootWidget(
        QStringLiteral("chart-volume"),
        [&] {
            const std::vector<ActivityDaySummary> days = rangeDays(activity.summary, TrendRange::fortnight);
            std::vector<double> tokens;
            for (const ActivityDaySummary& day : days) {
                tokens.push_back(static_cast<double>(volumeValue(day, VolumeMetric::tokens)));
            }
            auto* card = new CardSurface(22, 20);
            auto* chart = new DayChart;
            chart->setFixedHeight(160);
            chart->setDays(dayDates(days), 2);
            chart->setDayGridLines(false);
            chart->setValueAxis(
                3, [](double v) { return compactCountText(v); }, true);
            BarMarks* bars = chart->addBars(tokens, {Brand::violet, 1, Brand::instrument, 0.7, 0.62, 4, true});
            // Fades all bars except index 9, the same day that is selected below, so the picture
            // shows the bars as they look under a pointer. The range must hold at least 10 days.
            std::vector<qreal> dimmed(days.size(), 0.35);
            dimmed[9] = 1;
            bars->setOpacities(dimmed);
            ChartHoverStyle style;
            style.ruleOpacity = 0;
            style.calloutGap = 0;
            chart->hover().setStyle(style);
            chart->hover().setCallout([days](std::size_t i) { return volumeCallout(days[i], VolumeMetric::tokens); });
            // Headroom inside the card for the callout above the plot.
            card->contentLayout()->addSpacing(50);
            card->contentLayout()->addWidget(chart);
            card->resize(560, 250);
            card->show();
            QApplication::processEvents();
            chart->hover().setSelectedDate(days[9].date);
            return card;
        },
        {560, 250});
    test::shootWidget(
        QStringLiteral("chart-donuts"),
        [&] {
            // The models' spend with the second largest pointed at, and the month's BYOK split.
            const ModelBreakdownInput models = modelBreakdownInput(ModelsPageInput::from(rich.store()), {});
            const std::vector<ModelSlice> slices = donutSlices(models.fullList());
            // The angle comes from the middle of slice 1 and is turned back into a selection, so
            // the picture uses the same lookup as a pointer would.
            const BreakdownOverview overview = breakdownOverview(models, sliceMidAngle(slices, 1));
            std::vector<DonutSlice> sectors;
            for (std::size_t i = 0; i < slices.size(); ++i) {
                const bool other = slices[i].id == otherModelsSliceID;
                // Sectors are added in the order of the slices, because the overview's selected
                // value is compared with the slice index. The pointed slice gets 1.0 and the
                // others 0.94, while the slice for the remaining models is faded to 0.35.
                sectors.push_back(
                    {slices[i].usage, sliceColor(slices[i]), other ? 0.35 : 1.0, overview.selected == i ? 1.0 : 0.94});
            }
            auto* host = new QWidget;
            auto* row = new QHBoxLayout(host);
            row->setSpacing(28);
            auto* spend = new DonutChart(sectors, {0.64, 1.5, 5});
            spend->setDiameter(180);
            auto* centre = new QWidget;
            auto* centreColumn = new QVBoxLayout(centre);
            centreColumn->setSpacing(1);
            centreColumn->addWidget(
                new TextView(overview.centerAmount, styleFont(TextStyle::title2, FontWeight::semibold)), 0,
                Qt::AlignHCenter);
            centreColumn->addWidget(
                new TextView(overview.centerCaption, styleFont(TextStyle::caption), SystemColors::secondaryLabel), 0,
                Qt::AlignHCenter);
            spend->setCentre(centre);
            // The time comes from the harness and not from the clock, so the month's split does
            // not depend on the day the test runs.
            const ByokLook split = byokLook(activity.summary, activity.lastRefreshError, formatter, TrendRange::month,
                                            test::harnessNow());
            auto* byok = new DonutChart({{split.openRouterUsage, Brand::instrument}, {split.byokUsage, Brand::teal}},
                                        {0.68, 2, 4});
            // A ring with a single slice, the case where one share is the whole.
            auto* whole = new DonutChart({{split.byokUsage, Brand::teal}}, {0.68, 2, 4});
            row->addWidget(spend);
            row->addWidget(byok);
            row->addWidget(whole);
            row->addStretch(1);
            return host;
        },
        {560, 220});
    const OverviewModel overview = overviewModel(OverviewInput::from(rich.store()));
    const UsageMetricGridModel spend = usageMetricGridModel(overview.metrics);
    const std::vector<std::pair<QString, QString>> figures{
        {spend.today.title, spend.today.value},
        {spend.week.title, spend.week.value},
        {spend.month.title, spend.month.value},
        {QStringLiteral("Balance"), balanceHeroModel(overview.hero).balanceText},
        {QStringLiteral("Requests · 7 days"), integerText(*metricSevenDayRequests(overview.metrics))}};
    test::shootWidget(
        QStringLiteral("layout-pieces"),
        [&figures] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(16, 16, 16, 16);
            column->setSpacing(14);
            auto* controlRow = new QHBoxLayout;
            auto* picker = new SegmentedControl({QStringLiteral("7D"), QStringLiteral("14D"), QStringLiteral("30D")}, 2);
            controlRow->addWidget(picker);
            controlRow->addWidget(new SegmentedControl({QStringLiteral("Requests"), QStringLiteral("Tokens")}, 0));
            controlRow->addStretch(1);
            column->addLayout(controlRow);
            auto* gridHost = new QWidget;
            auto* grid = new AdaptiveGrid(180, 12, gridHost);
            for (const auto& [title, value] : figures) {
                auto* tile = new CardSurface(18, 14);
                tile->contentLayout()->addWidget(new TextView(title, styleFont(TextStyle::headline)));
                tile->contentLayout()->addWidget(new TextView(value, systemFont(22, FontWeight::semibold)));
                grid->addWidget(tile);
            }
            column->addWidget(gridHost);
            auto* flowHost = new QWidget;
            auto* flow = new FlowRow(22, flowHost);
            auto* left = new CardSurface(18, 14);
            left->contentLayout()->addWidget(new TextView(QStringLiteral("Side by side while it fits")));
            auto* right = new CardSurface(18, 14);
            right->contentLayout()->addWidget(new TextView(QStringLiteral("…then stacked")));
            flow->addWidget(left, 1);
            flow->addWidget(right, 1);
            column->addWidget(flowHost);
            auto* content = new QWidget;
            auto* popoverColumn = new QVBoxLayout(content);
            popoverColumn->setContentsMargins(0, 0, 0, 0);
            popoverColumn->addWidget(new TextView(QStringLiteral("Track a model"), styleFont(TextStyle::headline)));
            popoverColumn->addWidget(new TextView(QStringLiteral("A popover drawn in place, framed."),
                                                  styleFont(TextStyle::callout), SystemColors::secondaryLabel));
            auto* popover = new Popover(content);
            popover->setWindowFlags(Qt::Widget);  // drawn inside the page for the picture
            column->addWidget(popover, 0, Qt::AlignLeft);
            column->addStretch(1);
            return page;
        },
        {620, 0});
}

}  // namespace
}  // namespace tallyglass
