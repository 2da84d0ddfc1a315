#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/DisplayModels.hpp"
#include "support/TestTime.hpp"
#include "ui/charts/ChartHover.hpp"
#include "ui/charts/ChartStyle.hpp"
#include "ui/charts/DayAxis.hpp"
#include "ui/charts/DonutChart.hpp"
#include "ui/charts/MonotoneCurve.hpp"
#include "ui/charts/TrendRange.hpp"
#include "ui/charts/ValueAxis.hpp"

namespace tallyglass {
namespace {

using test::at;
const Locale enUS{"en_US"};

std::vector<QString> labels(const std::vector<DayTick>& ticks)
{
    std::vector<QString> out;
    for (const auto& t : ticks) {
        out.push_back(t.label);
    }
    return out;
}

std::vector<double> xs(const std::vector<DayTick>& ticks)
{
    std::vector<double> out;
    for (const auto& t : ticks) {
        out.push_back(t.x);
    }
    return out;
}

TEST(TrendRange, TitlesStridesAndStoredDays)
{
    EXPECT_EQ(pickerTitle(TrendRange::week), "7D");
    EXPECT_EQ(pickerTitle(TrendRange::month), "30D");
    EXPECT_EQ(dayAxisStride(TrendRange::week), 1);
    EXPECT_EQ(dayAxisStride(TrendRange::fortnight), 2);
    EXPECT_EQ(dayAxisStride(TrendRange::month), 5);
    EXPECT_EQ(previousPeriodNeeds(TrendRange::fortnight), 28);
    EXPECT_EQ(trendRangeFromRawValue(14), TrendRange::fortnight);
    EXPECT_EQ(trendRangeFromRawValue(15), std::nullopt);
    EXPECT_EQ(trendRangeFromStoredDays(7), TrendRange::week);
    EXPECT_EQ(trendRangeFromStoredDays(0), TrendRange::month);
    EXPECT_EQ(trendRangeFromStoredDays(60), TrendRange::month);
}

// The tests run in UTC+14 (see the test environment): a label taken from the
// local calendar would read the next day for every time after 10:00 UTC.
TEST(DayAxis, LabelsAreUTCDaysAtTheStride)
{
    const struct {
        const char* first;
        int days;
        int stride;
        std::vector<double> x;
        std::vector<QString> labels;
    } cases[] = {
        {"2026-12-09T00:00:00Z", 7, 1, {0, 1, 2, 3, 4, 5, 6},
         {"Dec 9", "Dec 10", "Dec 11", "Dec 12", "Dec 13", "Dec 14", "Dec 15"}},
        {"2026-12-02T00:00:00Z", 14, 2, {0, 2, 4, 6, 8, 10, 12},
         {"Dec 2", "Dec 4", "Dec 6", "Dec 8", "Dec 10", "Dec 12", "Dec 14"}},
        {"2026-12-17T00:00:00Z", 30, 5, {0, 5, 10, 15, 20, 25},
         {"Dec 17", "Dec 22", "Dec 27", "Jan 1", "Jan 6", "Jan 11"}},
        // The first day given late in its UTC day still starts the axis on that day.
        {"2026-12-15T23:59:59Z", 1, 5, {0}, {"Dec 15"}},
        {"2026-12-15T00:00:00Z", 0, 1, {}, {}},
        {"2026-12-15T00:00:00Z", 3, 0, {0, 1, 2}, {"Dec 15", "Dec 16", "Dec 17"}},  // stride at least 1
    };
    for (const auto& c : cases) {
        const auto ticks = dayAxisTicks(at(c.first), c.days, c.stride, enUS);
        EXPECT_EQ(xs(ticks), c.x) << c.first << " " << c.days;
        EXPECT_EQ(labels(ticks), c.labels) << c.first << " " << c.days;
    }
    EXPECT_EQ(dayAxisLabel(at("2026-12-15T23:30:00Z"), enUS), QStringLiteral("Dec 15"));
}

// The room before the first mark puts its label's left edge the gap right of
// the plot's edge; never less than the minimum, nothing on a plot too narrow.
TEST(AxisLabelFit, LeadBeforeTheFirstMark)
{
    const struct {
        qreal plotWidth;
        double span;
        qreal labelWidth;
        double minimum;
        double lead;
    } cases[] = {
        // 40 px wide: the mark must stand 23 px in; 23 * 29.5 / (500 - 23).
        {500, 29.5, 40, 0.5, 23 * 29.5 / 477},
        {1000, 6.5, 40, 0.5, 0.5},  // half a slot of 71 px is room enough
        {300, 6.5, 40, 0.5, 23 * 6.5 / 277},
        {300, 24, 40, 0, 23 * 24.0 / 277},
        {40, 24, 40, 0, 0},  // too narrow for any lead
        {500, 0, 40, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        const double lead = bottomAxisLead(c.plotWidth, c.span, c.labelWidth, c.minimum);
        EXPECT_NEAR(lead, c.lead, 1e-9) << c.plotWidth << " px, span " << c.span;
        if (lead > c.minimum && c.span > 0) {
            // The mark then lies half the label and the gap in.
            EXPECT_NEAR(lead / (lead + c.span) * c.plotWidth, c.labelWidth / 2 + axisLabelGap, 1e-9);
        }
    }
}

// A label that would come within the gap of the last one drawn is left out;
// the next is measured against the last one drawn, not the one left out.
TEST(AxisLabelFit, NeighboursKeepTheirGap)
{
    const struct {
        std::vector<qreal> centres;
        std::vector<qreal> widths;
        std::vector<bool> drawn;
    } cases[] = {
        {{20, 63, 106}, {40, 40, 40}, {true, true, true}},   // 3 px apart
        {{20, 62, 104}, {40, 40, 40}, {true, false, true}},  // 2 px: every other one
        {{20, 40, 60, 80, 100}, {40, 40, 40, 40, 40}, {true, false, false, true, false}},
        {{20, 50, 70}, {40, 10, 40}, {true, true, false}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spacedAxisLabels(c.centres, c.widths), c.drawn);
    }
}

TEST(DayAxis, PositionsAreWholeUTCDaysFromTheFirst)
{
    const Instant first = at("2026-12-15T00:00:00Z");
    EXPECT_EQ(dayX(at("2026-12-15T23:59:59Z"), first), 0);
    EXPECT_EQ(dayX(at("2026-12-16T00:00:00Z"), first), 1);
    EXPECT_EQ(dayX(at("2026-12-14T12:00:00Z"), first), -1);
    EXPECT_EQ(dayX(at("2026-12-20T01:00:00Z"), at("2026-12-15T18:00:00Z")), 5);
    EXPECT_EQ(instantAtDayX(0.5, first), at("2026-12-15T12:00:00Z"));
    EXPECT_EQ(instantAtDayX(-0.25, first), at("2026-12-14T18:00:00Z"));
    EXPECT_EQ(instantAtDayX(std::nan(""), first), first);
}

TEST(ChartHover, NearestDayKeepsTheEarlierOnATie)
{
    const std::vector<Instant> days{at("2026-12-13T00:00:00Z"), at("2026-12-14T00:00:00Z"),
                                    at("2026-12-15T00:00:00Z")};
    const struct {
        std::vector<Instant> days;
        std::optional<Instant> selected;
        std::optional<std::size_t> expected;
        const char* what;
    } cases[] = {
        {days, std::nullopt, std::nullopt, "no selection"},
        {{}, at("2026-12-14T00:00:00Z"), std::nullopt, "no days"},
        {days, at("2026-12-14T00:00:00Z"), 1, "on a day"},
        {days, at("2026-12-13T12:00:00Z"), 0, "noon: a tie keeps the earlier day"},
        {days, at("2026-12-13T12:01:00Z"), 1, "a minute later: the next day"},
        {days, at("2026-12-13T11:59:00Z"), 0, "a minute earlier"},
        {days, at("2026-11-01T00:00:00Z"), 0, "before the first day"},
        {days, at("2026-12-15T00:00:00Z"), 2, "the last day"},
        {days, at("2027-03-01T00:00:00Z"), 2, "after the last day"},
        {{days[1]}, at("2026-12-30T00:00:00Z"), 0, "one day only"},
        {{days[2], days[0], days[1]}, at("2026-12-14T12:00:00Z"), 0, "stored order: the first of a tie wins"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearestDayIndex(c.days, c.selected), c.expected) << c.what;
    }
    EXPECT_EQ(calloutTitle(at("2026-12-15T23:30:00Z"), enUS), QStringLiteral("Tue, Dec 15"));
}

// A callout stands above the plot at its day when that covers none of the
// card's texts and controls; else inside the plot beside the rule, clear of the
// rule and the dot on it, on the side with space. A card like the spend
// trend's: the total at the left above the plot, the legend at the right.
TEST(ChartHover, CalloutKeepsClearOfTheCardsTextAndItsDot)
{
    const QRect chart(40, 200, 640, 230);
    const QRectF plot(QPointF(90, 210), QPointF(670, 400));
    const QRect card(20, 20, 680, 600);
    const QRect room = card.adjusted(6, 6, -6, -6);
    const QRect header(40, 40, 640, 30);
    const QRect total(40, 100, 170, 80);
    const QRect legend(540, 150, 140, 20);
    const QSize size(110, 52);
    const qreal dotRadius = 4.7;
    struct Case {
        const char* what;
        qreal ruleX;
        qreal dotY;
        QRect room;
        QPoint expected;
    };
    const Case cases[] = {
        {"a day between the total and the legend: above it", 360, 300, room, {305, 152}},
        {"the first day: the total above it, so beside it", 100, 300, room, {111, 210}},
        {"the last day: the legend above it, so on its left", 660, 300, room, {539, 210}},
        {"a tall first day: its dot stays clear", 100, 211, room, {111, 210}},
        {"a tall day in the middle: above the plot", 360, 211, room, {305, 152}},
        {"a short card, no room above the plot", 360, 300, QRect(26, 196, 668, 300), {371, 210}},
        {"a short card scrolled: within what shows", 660, 211, QRect(26, 230, 668, 200), {539, 230}},
    };
    for (const Case& c : cases) {
        CalloutFrame frame{plot, chart, c.room, {header, total, legend}, 6, dotRadius + 6};
        const QPoint at = calloutPosition(size, c.ruleX, frame);
        EXPECT_EQ(at, c.expected) << c.what << ": " << at.x() << "," << at.y();
        const QRect box(at, size);
        EXPECT_TRUE(c.room.contains(box)) << c.what;
        for (const QRect& kept : frame.keepClear) {
            EXPECT_FALSE(box.intersects(kept)) << c.what;
        }
        const QRectF dot(c.ruleX - dotRadius, c.dotY - dotRadius, 2 * dotRadius, 2 * dotRadius);
        EXPECT_FALSE(QRectF(box).intersects(dot)) << c.what;
    }
}

TEST(MonotoneCurve, NeverLeavesItsData)
{
    std::vector<std::vector<double>> series{
        {0, 0, 10, 0, 0},           // a spike between zeros: a spline dips below 0 here
        {0, 100, 0, 100, 0, 100},   // zig-zag
        {1, 2, 3, 100, 101, 102},   // a step
        {5, 5, 5, 5},               // flat
        {0, 0.001, 40, 40.001, 0},  // near-flat shoulders
        {3, 7},                     // two points
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(0, 1000);
    for (int n = 0; n < 20; ++n) {
        std::vector<double> values(30);
        for (double& v : values) {
            v = value(random) * (random() % 4 == 0 ? 0 : 1);
        }
        series.push_back(values);
    }
    for (const auto& values : series) {
        std::vector<QPointF> points;
        for (std::size_t i = 0; i < values.size(); ++i) {
            points.emplace_back(static_cast<double>(i), values[i]);
        }
        const auto samples = monotoneSamples(points, 16);
        ASSERT_EQ(samples.size(), (points.size() - 1) * 16 + 1);
        EXPECT_EQ(samples.front(), points.front());
        EXPECT_EQ(samples.back(), points.back());
        for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
            EXPECT_LE(samples[i].x(), samples[i + 1].x());
        }
        // Inside each pair of neighbours, hence inside the whole range.
        for (std::size_t s = 0; s < samples.size(); ++s) {
            const std::size_t segment = std::min(s / 16, points.size() - 2);
            const double low = std::min(points[segment].y(), points[segment + 1].y());
            const double high = std::max(points[segment].y(), points[segment + 1].y());
            EXPECT_GE(samples[s].y(), low - 1e-9) << "sample " << s;
            EXPECT_LE(samples[s].y(), high + 1e-9) << "sample " << s;
        }
    }
    EXPECT_TRUE(monotoneSamples({}).empty());
    EXPECT_EQ(monotoneSamples({QPointF(0, 4)}).size(), 1u);
}

TEST(ValueAxis, RoundStepsFromZero)
{
    const struct {
        double low;
        double high;
        int marks;
        bool integers;
        std::vector<double> expected;
    } cases[] = {
        {0, 7.3, 4, false, {0, 2.5, 5, 7.5}},
        {0, 1.92, 4, false, {0, 1, 2}},
        {0, 0, 4, false, {0, 0.5, 1}},  // all zero: the baseline stays at the bottom
        {0, 2, 3, true, {0, 1, 2}},
        {0, 0, 3, true, {0, 1}},
        {0, 48'000, 3, false, {0, 25'000, 50'000}},
        {-3, 9, 4, false, {-5, 0, 5, 10}},
        {0, std::nan(""), 4, false, {0, 0.5, 1}},
    };
    for (const auto& c : cases) {
        const auto scale = valueAxisScale(c.low, c.high, c.marks, c.integers);
        EXPECT_EQ(scale.marks, c.expected) << c.low << ".." << c.high;
        EXPECT_EQ(scale.lower, c.expected.front());
        EXPECT_EQ(scale.upper, c.expected.back());
    }
}

// Money drawn in dollars and shown in pounds: the marks fall on round pounds.
// Dollar marks converted would read £1.58, £3.16, £4.74.
TEST(ValueAxis, RoundStepsAsShown)
{
    const struct {
        double high;
        int marks;
        double shownPerValue;
        std::vector<double> shown;  // the marks as their labels show them
    } cases[] = {
        {6.0, 4, 0.79, {0, 2, 4, 6}},
        {10.0, 4, 0.79, {0, 5, 10}},
        {0.5, 3, 0.79, {0, 0.2, 0.4}},
        {3.0, 3, 0.5, {0, 1, 2}},
        {7.3, 4, 1, {0, 2.5, 5, 7.5}},
        {7.3, 4, 0, {0, 2.5, 5, 7.5}},  // no usable factor: as drawn
        {7.3, 4, -2, {0, 2.5, 5, 7.5}},
        {7.3, 4, std::nan(""), {0, 2.5, 5, 7.5}},
        {7.3, 4, std::numeric_limits<double>::infinity(), {0, 2.5, 5, 7.5}},
    };
    for (const auto& c : cases) {
        const auto scale = valueAxisScale(0, c.high, c.marks, false, c.shownPerValue);
        const double factor = std::isfinite(c.shownPerValue) && c.shownPerValue > 0 ? c.shownPerValue : 1;
        ASSERT_EQ(scale.marks.size(), c.shown.size()) << c.high << " at " << c.shownPerValue;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_NEAR(scale.marks[i] * factor, c.shown[i], 1e-9) << c.high << " at " << c.shownPerValue;
        }
        EXPECT_EQ(scale.lower, scale.marks.front());
        EXPECT_EQ(scale.upper, scale.marks.back());
        EXPECT_GE(scale.upper, c.high) << "the drawn data fits under the top mark";
    }
    const MoneyFormatter pounds{DisplayCurrency::gbp, 0.79};
    std::vector<std::string> labels;
    for (const double mark : valueAxisScale(0, 6.0, 4, false, pounds.displayAmount(1)).marks) {
        labels.push_back(pounds.string(mark, enUS));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"£0.00", "£2.00", "£4.00", "£6.00"}));
}

TEST(DonutChart, SpansAnglesAndSlicePaths)
{
    const std::vector<DonutSlice> slices{{3, Brand::instrument}, {1, Brand::teal}, {0, Brand::sky},
                                         {std::nan(""), Brand::rose}};
    const auto spans = donutSpans(slices);
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_DOUBLE_EQ(spans[0].sweepDegrees, 270);
    EXPECT_DOUBLE_EQ(spans[1].startDegrees, 270);
    EXPECT_DOUBLE_EQ(spans[1].sweepDegrees, 90);
    EXPECT_DOUBLE_EQ(spans[2].sweepDegrees, 0);
    EXPECT_DOUBLE_EQ(spans[3].sweepDegrees, 0);

    const QPointF centre(50, 50);
    EXPECT_NEAR(*donutAngleValue(slices, centre, {100, 50}), 1.0, 1e-9);  // three o'clock: a quarter of 4
    EXPECT_NEAR(*donutAngleValue(slices, centre, {50, 100}), 2.0, 1e-9);  // six o'clock
    EXPECT_NEAR(*donutAngleValue(slices, centre, {0, 50}), 3.0, 1e-9);    // nine o'clock
    EXPECT_EQ(donutAngleValue(slices, centre, centre), std::nullopt);
    EXPECT_EQ(donutAngleValue({{0, Brand::sky}}, centre, {100, 50}), std::nullopt);

    const DonutStyle style{0.64, 1.5, 5};
    DonutSlice selected = slices[1];
    selected.outerRadius = 1.0;
    DonutSlice resting = slices[1];
    resting.outerRadius = 0.94;
    const QRectF big = donutSlicePath(centre, 50, spans[1], selected, style).boundingRect();
    const QRectF small = donutSlicePath(centre, 50, spans[1], resting, style).boundingRect();
    EXPECT_NEAR(big.left(), 0, 1.0);  // reaches the full radius at nine o'clock
    EXPECT_GT(small.left(), 2.5);
    // The hole stays empty and the inset keeps the slice off its neighbours' edges.
    const QPainterPath path = donutSlicePath(centre, 50, spans[1], selected, style);
    EXPECT_FALSE(path.contains(centre));
    EXPECT_FALSE(path.contains(QPointF(50, 5)));   // twelve o'clock, on the boundary with the first slice
    EXPECT_TRUE(path.contains(QPointF(21.7, 21.7)));  // mid-slice
    // A single slice is a whole ring.
    const QPainterPath ring = donutSlicePath(centre, 50, {0, 360}, {1, Brand::sky}, style);
    EXPECT_TRUE(ring.contains(QPointF(50, 3)));
    EXPECT_TRUE(ring.contains(QPointF(97, 50)));
    EXPECT_FALSE(ring.contains(centre));
}

}  // namespace
}  // namespace tallyglass
