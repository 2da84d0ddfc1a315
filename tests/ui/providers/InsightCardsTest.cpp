/*
 * Checks what the provider insight cards and the gateway page say, and then how they look. Most
 * tests make a reading by hand, pass it to a model function together with a formatter, a locale
 * and an instant, and compare the finished texts, bar fractions and colours without any widget.
 * The chart, page and connection tests build real widgets, some of them over a harness with a
 * sample store, and read label positions, card titles and button states. The gallery tests at the
 * end draw the same cards for a person to see. Instants are passed in and not read from the system
 * clock, so results do not depend on the day of the run.
 */
#include <chrono>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include "support/TestTime.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Typography.hpp"
#include "ui/providers/InsightCards.hpp"
#include "ui/providers/LanternixViews.hpp"
#include "ui/providers/ProviderPages.hpp"
#include "ui/support/ChartLabels.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using namespace std::chrono;
using test::PageHarness;

// Passed where grouping or decimals matter, so the expected texts do not hang on the machine's
// region.
const Locale english{"en_US"};
// Both formatters carry the same rate; with dollars on display it goes unused.
const MoneyFormatter dollars{DisplayCurrency::usd, 0.79};
// 10 dollars at this rate read as £7.90.
const MoneyFormatter pounds{DisplayCurrency::gbp, 0.79};

// An active reading at the harness's time. Without insights the optional stays empty, which is not
// the same as insights whose fields are empty.
ProviderUsageSnapshot reading(LLMProviderKind kind, std::optional<ProviderInsightMetrics> insights = std::nullopt)
{
    auto s = ProviderUsageSnapshot::empty(kind, test::harnessNow(), ProviderStatus::active, "source", std::nullopt,
                                          std::nullopt);
    s.insights = std::move(insights);
    return s;
}

// --- Efficiency & telemetry ---

TEST(ProviderEfficiencyCard, Visibility)
{
    // No insights at all.
    EXPECT_FALSE(efficiencyCardModel(reading(LLMProviderKind::codex), dollars, english).visible);
    ProviderInsightMetrics onlyCap;
    // A reached cap, savings without a hit ratio and a total of zero tokens do not justify the
    // card, not even together.
    onlyCap.spendControlReached = true;
    onlyCap.estimatedCacheSavingsUSD = 3;
    onlyCap.allTimeTokens = 0;
    EXPECT_FALSE(efficiencyCardModel(reading(LLMProviderKind::codex, onlyCap), dollars, english).visible);
    // The factory gives null for a card with nothing in it, so a page has to check before adding
    // it.
    EXPECT_EQ(makeProviderEfficiencyCard(reading(LLMProviderKind::codex, onlyCap), dollars), nullptr);

    ProviderInsightMetrics emptyPlan;
    // An empty plan name is still a value: it opens the card but gets no pill. The checks below
    // show a card with a header and nothing under it.
    emptyPlan.planType = "";
    const auto model = efficiencyCardModel(reading(LLMProviderKind::codex, emptyPlan), dollars, english);
    EXPECT_TRUE(model.visible);
    EXPECT_FALSE(model.planPill.has_value());
    EXPECT_TRUE(model.summary.empty());
    EXPECT_TRUE(model.tiles.empty());
    EXPECT_TRUE(model.effortRows.empty());
}

TEST(ProviderEfficiencyCard, PillsBannerAndSummary)
{
    ProviderInsightMetrics m;
    // The pill capitalises each word of the plan as it came.
    m.planType = "pro plus";
    m.spendControlReached = true;
    // Shortened to 1.2M in the banner, while the turns next to it are written out with grouping.
    m.allTimeTokens = 1'234'567;
    m.allTimeRequests = 4'521;
    m.sessionCount = 1'204;
    // One below the change of unit, so still whole milliseconds.
    m.medianTurnLatencyMs = 999;
    // 1.549 seconds, rounded to one decimal as 1.5s.
    m.averageThinkingMs = 1549;
    auto model = efficiencyCardModel(reading(LLMProviderKind::claude, m), dollars, english);
    EXPECT_EQ(model.planPill, QString("Pro Plus"));
    EXPECT_TRUE(model.showsSpendCapPill);
    EXPECT_EQ(
        model.historicalBanner,
        QString("Showing historical local Claude Code stats (1.2M tokens across 4,521 turns in the last 365 days)."));
    EXPECT_EQ(model.summary, (TextPairs{{"Sessions", "1,204"}, {"Median turn", "999 ms"}, {"Avg thinking", "1.5s"}}));
    // The same figures under another provider: the banner is about local Claude Code stats and
    // stays away, though the totals are there.
    EXPECT_FALSE(efficiencyCardModel(reading(LLMProviderKind::codex, m), dollars, english).historicalBanner);

    // Seconds begin at exactly 1000 and keep their decimal, even when it is zero.
    EXPECT_EQ(formatDurationMs(1000), "1.0s");
    EXPECT_EQ(formatDurationMs(0), "0 ms");
}

// Durations, the burn rate and the off-peak discount take the region's
// decimal mark and percent form, as the rest of the card does.
TEST(ProviderInsightCards, FiguresInTheRegionsForm)
{
    // The expected texts are UTF-8 with the kinds of space spelled out: German puts a no-break
    // space before the percent sign, French groups thousands with a narrow one.
    const struct {
        const char* locale;
        const char* turn;
        const char* long_;
        const char* burn;
        const char* offPeak;
    } cases[] = {
        {"de_DE", "8,4s", "1.234,6s", "2,5\u00A0% / hr", "Off-Peak Active (50\u201375\u00A0% off)"},
        {"fr_FR", "8,4s", "1\u202F234,6s", "2,5% / hr", "Off-Peak Active (50\u201375% off)"},
        {"en_GB", "8.4s", "1,234.6s", "2.5% / hr", "Off-Peak Active (50\u201375% off)"},
        {"ja_JP", "8.4s", "1,234.6s", "2.5% / hr", "Off-Peak Active (50\u201375% off)"},
    };
    // Inside the off-peak window, which the header test below sees open at 16:30 UTC, so the pill
    // shows the discount.
    const Instant offPeak = test::at("2026-12-15T17:00:00Z");
    ProviderInsightMetrics burn;
    // Rounds to 2.5, which brings in the decimal mark.
    burn.quotaBurnPercentPerHour = 2.46;
    for (const auto& c : cases) {
        const Locale locale{c.locale};
        // 8.4 seconds shows the decimal mark.
        EXPECT_EQ(formatDurationMs(8'400, locale), QString::fromUtf8(c.turn)) << c.locale;
        // 1234.567 seconds shows grouping as well: long durations stay in seconds and are not
        // turned into minutes.
        EXPECT_EQ(formatDurationMs(1'234'567, locale), QString::fromUtf8(c.long_)) << c.locale;
        // No samples are passed; the burn rate alone makes the card and its pill.
        EXPECT_EQ(quotaPaceCardModel(reading(LLMProviderKind::gemini, burn), {}, offPeak, locale).burnPill,
                  QString::fromUtf8(c.burn))
            << c.locale;
        EXPECT_EQ(offPeakHeaderModel(offPeak, locale).pill, QString::fromUtf8(c.offPeak)) << c.locale;
    }
}

TEST(ProviderEfficiencyCard, RatioTiles)
{
    ProviderInsightMetrics m;
    // More than the whole, to part the text from the bar: the text says 130%, the bar stops at
    // 1.0.
    m.cacheHitRatio = 1.3;
    // 25.5% rounds up to 26%, and the remaining 74.5% rounds up to 75%. Each figure is rounded by
    // itself, so they need not add up to 100.
    m.subagentTokenShare = 0.255;
    // Exactly on the limit, which still gets the calm colours.
    m.peakContextUtilization = 0.85;
    // The size of the window is not given, so the detail puts a dash in its place.
    m.peakContextTokens = 180'000;
    auto tiles = efficiencyCardModel(reading(LLMProviderKind::claude, m), pounds, english).tiles;
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].value, "130%");
    EXPECT_EQ(tiles[0].progress, 1.0);
    // The detail used when there is no estimate of savings; the second round below has one.
    EXPECT_EQ(tiles[0].detail, "Cached input share");
    EXPECT_EQ(tiles[1].value, "26%");
    EXPECT_EQ(tiles[1].detail, "75% main session");
    EXPECT_EQ(tiles[2].detail, "180K of — window");
    EXPECT_EQ(tiles[2].colors, (std::vector<AdaptiveColor>{Brand::sky, Brand::instrument}));

    // 12.5% rounds up to 13%; 0.124 at the end of the test goes down to 12%.
    m.cacheHitRatio = 0.125;
    // 10 x 0.79, in the display currency: £7.90.
    m.estimatedCacheSavingsUSD = 10;
    // Just past the limit, so the tile turns to the warning colours.
    m.peakContextUtilization = 0.851;
    // A share below zero must not give a bar of negative length.
    m.reasoningTokenShare = -0.2;
    tiles = efficiencyCardModel(reading(LLMProviderKind::claude, m), pounds, english).tiles;
    EXPECT_EQ(tiles[0].value, "13%");
    EXPECT_EQ(tiles[0].detail, "Est. £7.90 saved");
    // The new tile goes in second place, so the context tile checked below has moved from index 2
    // to 3.
    EXPECT_EQ(tiles[1].title, "Reasoning vs. Output");
    EXPECT_EQ(tiles[1].progress, 0.0);
    EXPECT_EQ(tiles[3].colors, (std::vector<AdaptiveColor>{Brand::amber, Brand::danger}));

    m.cacheHitRatio = 0.124;
    EXPECT_EQ(efficiencyCardModel(reading(LLMProviderKind::claude, m), pounds, english).tiles[0].value, "12%");
}

TEST(ProviderEfficiencyCard, EffortRows)
{
    ProviderInsightMetrics m;
    // The name, then requests, then tokens. The second effort has requests but no tokens.
    m.effortBreakdown = {{"high", 1'890, 14'000'000}, {"extra high", 3, 0}};
    auto rows = efficiencyCardModel(reading(LLMProviderKind::codex, m), dollars, english).effortRows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].figures, "1,890 req · 14M");
    // Zero tokens are written out and not left away, and the row stays.
    EXPECT_EQ(rows[1].figures, "3 req · 0");
    EXPECT_EQ(rows[1].effort, "Extra High");
    // The first row has the 14 million tokens to itself, so its bar is full.
    EXPECT_EQ(rows[0].progress, 1.0);

    // No tokens in either row: the fraction has nothing to divide by, and the bars must be empty
    // rather than not a number.
    m.effortBreakdown = {{"low", 1, 0}, {"medium", 2, 0}};
    for (const auto& row : efficiencyCardModel(reading(LLMProviderKind::codex, m), dollars, english).effortRows) {
        EXPECT_EQ(row.progress, 0.0);
    }
}

// --- Top workspaces ---

TEST(ProviderProjectsCard, Rows)
{
    // As with the efficiency card, no projects means no widget.
    EXPECT_EQ(makeProviderProjectsCard({}, Brand::amber, dollars), nullptr);
    // The figures are requests, sessions, tokens and cost in that order, while the text names
    // sessions first. The very different values would show a swap.
    auto rows =
        projectRows({{"tallyglass", 1'204, 21, 300, 0.0}, {"notes", 97, 4'310, 100, std::nullopt}}, pounds, english);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].counts, "21 sess · 1,204 req");
    EXPECT_EQ(rows[1].counts, "4,310 sess · 97 req");
    EXPECT_EQ(rows[0].tokens, "300 tok");
    // A cost of zero is known and shown; the second row's cost is unknown and leaves the text out.
    EXPECT_EQ(rows[0].cost, QString("~£0.00"));
    EXPECT_FALSE(rows[1].cost.has_value());
    EXPECT_EQ(rows[0].progress, 1.0);
    // Bars are measured against the largest project: 100 of 300 tokens.
    EXPECT_DOUBLE_EQ(rows[1].progress, 1.0 / 3.0);
    // The largest is zero here, so the bar is empty instead of dividing by it.
    EXPECT_EQ(projectRows({{"a", 1, 1, 0, std::nullopt}}, dollars, english)[0].progress, 0.0);
}

// --- DeepSeek ---

TEST(DeepSeekInsightsCard, CompositionWidthsStayInsideTheBar)
{
    // A bar 100 wide with a gap of 2 taken from the granted part: 15 of 20 gives 75, and the other
    // 25 less 2 gives 23.
    const struct {
        double toppedUp;
        double granted;
        CompositionWidths widths;
    } cases[] = {
        {15, 5, {75, 23}},
        {0, 10, {0, 98}},
        {10, 0, {100, 0}},
        {0, 0, {0, 0}},                                                   // nothing to divide by
        {-5, -5, {0, 0}},                                                 // a sum below zero
        {10, -5, {100, 0}},                                               // would reach past the card
        {-5, 10, {0, 98}},                                                // would start before it
        {std::numeric_limits<double>::infinity(), 1, {0, 0}},             // not a number to divide by
    };
    for (const auto& c : cases) {
        // The two amounts are streamed into the message, as the cases have no names.
        EXPECT_EQ(compositionWidths(c.toppedUp, c.granted, 100), c.widths) << c.toppedUp << " " << c.granted;
    }
}

TEST(DeepSeekInsightsCard, SectionsOnPresentPartialAndAbsentInsights)
{
    // A reading without insights: no stats are made up for it, unlike the partly filled one next.
    const auto absent = deepSeekCardModel(reading(LLMProviderKind::deepseek), {}, dollars);
    EXPECT_FALSE(absent.hasInsights);
    EXPECT_TRUE(absent.stats.empty());

    ProviderInsightMetrics partial;
    // One half of the balance alone cannot be split, so there is no composition, but the stats
    // appear.
    partial.toppedUpBalance = 5;
    auto model = deepSeekCardModel(reading(LLMProviderKind::deepseek, partial), {}, dollars);
    EXPECT_FALSE(model.composition.has_value());
    // Missing spend reads as zero, while a missing runway says that it is still being worked out.
    EXPECT_EQ(model.stats, (TextPairs{{"Today (tracked)", "$0.00"},
                                      {"Last 7d (tracked)", "$0.00"},
                                      {"Est. runway", "Building baseline"}}));
    EXPECT_FALSE(model.showsChart);

    ProviderInsightMetrics zero;
    // Both halves are known, but their sum is zero and gives nothing to divide.
    zero.toppedUpBalance = 0;
    zero.grantedBalance = 0;
    EXPECT_FALSE(deepSeekCardModel(reading(LLMProviderKind::deepseek, zero), {}, dollars).composition.has_value());

    ProviderInsightMetrics full;
    // One half at zero is fine as long as the sum is above it, so the text names both.
    full.toppedUpBalance = 0;
    full.grantedBalance = 10;
    // Rounded to whole days, half upwards: 13.
    full.estimatedRunwayDays = 12.5;
    full.dailySpendFromHistoryUSD = 1.25;
    // Three more than the card has room for: twelve become chips, and the caption still counts all
    // fifteen.
    for (int i = 0; i < 15; ++i) {
        full.availableModels.push_back("deepseek-" + std::to_string(i));
    }
    ProviderUsageSnapshot cny = reading(LLMProviderKind::deepseek, full);
    // Decides both the sign in the texts and which samples go into the history.
    cny.balanceCurrencyCode = "CNY";
    const Instant t = test::harnessNow();
    // Newest first, with one sample in dollars and one code in lower case. The dollars drop out,
    // the lower case counts, and the other two are turned round.
    const std::vector<DeepSeekBalanceSample> history{{t, "USD", 9, 9, 0},
                                                     {t - hours{1}, "cny", 20, 10, 10},
                                                     {t - hours{3}, "CNY", 22, 12, 10}};
    model = deepSeekCardModel(cny, history, pounds);
    EXPECT_EQ(model.composition, QString("Topped up ¥0.00 · Granted ¥10.00"));
    // Neither converted to pounds nor shown in dollars, although the formatter is for pounds and
    // the field is named for dollars: the balance's currency decides.
    EXPECT_EQ(model.stats[0].second, "¥1.25");
    EXPECT_EQ(model.stats[2].second, "13 days");
    ASSERT_EQ(model.history.size(), 2u);
    EXPECT_EQ(model.history[0].totalBalance, 22);  // oldest first
    EXPECT_TRUE(model.showsChart);
    const auto chips = modelChipsModel(model.models);
    EXPECT_EQ(chips.caption, "Available models (15)");
    EXPECT_EQ(chips.chips.size(), 12u);

    // Less than half a day rounds down to nothing; there is no special text for it.
    full.estimatedRunwayDays = 0.4;
    EXPECT_EQ(deepSeekCardModel(reading(LLMProviderKind::deepseek, full), {}, dollars).stats[2].second, "0 days");
    // Counts are grouped in the locale's way.
    full.estimatedRunwayDays = 1'249.6;
    EXPECT_EQ(deepSeekCardModel(reading(LLMProviderKind::deepseek, full), {}, dollars, english).stats[2].second,
              "1,250 days");
    // The caption's count is grouped too, and comes from the full list.
    EXPECT_EQ(modelChipsModel(std::vector<std::string>(1'000, "m"), english).caption, "Available models (1,000)");
    // Without a currency code the card charts US dollar samples in any letter case.
    const auto usd = deepSeekCardModel(reading(LLMProviderKind::deepseek, full),
                                       {{t, "usd", 1, 1, 0}, {t - hours{1}, "CNY", 2, 2, 0}}, dollars);
    EXPECT_EQ(usd.history.size(), 1u);
    // A single sample gives no line, so the chart is left out while the history still holds it.
    EXPECT_FALSE(usd.showsChart);
}

// The card's dollar amounts read as the balance above it and the low-balance
// notification do: in the display currency. Yuan have no rate and stay yuan.
TEST(DeepSeekInsightsCard, DollarAmountsInTheDisplayCurrency)
{
    // A round rate, so the expected amounts can be worked out in the head.
    const MoneyFormatter poundsAt80{DisplayCurrency::gbp, 0.8};
    ProviderInsightMetrics insights;
    // 18.42 x 0.8 = 14.736, shown as £14.74.
    insights.toppedUpBalance = 18.42;
    insights.grantedBalance = 0;
    // 1.25 x 0.8 is one pound, and the 5 below gives four.
    insights.dailySpendFromHistoryUSD = 1.25;
    insights.last7DaysSpendFromHistoryUSD = 5;
    ProviderUsageSnapshot usd = reading(LLMProviderKind::deepseek, insights);
    usd.balanceCurrencyCode = "USD";
    const Instant t = test::harnessNow();
    // Oldest first this time, so the point at index 0 below is the 20.
    const std::vector<DeepSeekBalanceSample> history{{t - hours{2}, "USD", 20, 20, 0}, {t, "USD", 18.42, 18.42, 0}};

    auto model = deepSeekCardModel(usd, history, poundsAt80, english);
    EXPECT_EQ(model.composition, QString("Topped up £14.74 · Granted £0.00"));
    EXPECT_EQ(model.stats[0], (std::pair<QString, QString>{"Today (tracked)", "£1.00"}));
    EXPECT_EQ(model.stats[1], (std::pair<QString, QString>{"Last 7d (tracked)", "£4.00"}));
    ASSERT_EQ(model.chartPoints.size(), 2u);
    // The points themselves are converted, 20 x 0.8, so line and axis are in the same money.
    EXPECT_DOUBLE_EQ(model.chartPoints[0].second, 16);
    // The label takes a value that is already in pounds and only formats it. Converting again
    // would give £12.80.
    EXPECT_EQ(deepSeekChartAxisLabel(16, model.currency, poundsAt80, english), "£16.00");

    // The same reading and history in dollars: the points keep their stored values.
    model = deepSeekCardModel(usd, history, dollars, english);
    EXPECT_EQ(model.composition, QString("Topped up $18.42 · Granted $0.00"));
    EXPECT_DOUBLE_EQ(model.chartPoints[0].second, 20);
    EXPECT_EQ(deepSeekChartAxisLabel(1500, model.currency, dollars, english), "$1,500.00");

    // Everything but the currency code stays the same, so the differences below come from that
    // alone.
    ProviderUsageSnapshot cny = usd;
    cny.balanceCurrencyCode = "CNY";
    model =
        deepSeekCardModel(cny, {{t - hours{2}, "CNY", 20, 20, 0}, {t, "CNY", 18.42, 18.42, 0}}, poundsAt80, english);
    EXPECT_EQ(model.composition, QString("Topped up ¥18.42 · Granted ¥0.00"));
    EXPECT_EQ(model.stats[0].second, "¥1.25");
    // Yuan points are not multiplied, even with a rate at hand.
    EXPECT_DOUBLE_EQ(model.chartPoints[0].second, 20);
    // The card's currency, not the formatter's, decides the sign on the axis.
    EXPECT_EQ(deepSeekChartAxisLabel(20, model.currency, poundsAt80, english), "¥20.00");
}

TEST(DeepSeekInsightsCard, HeaderFollowsTheOffPeakWindow)
{
    // Half a minute before off-peak begins at 16:30 UTC.
    Instant now = test::at("2026-12-15T16:29:30Z");
    // The card calls back for the time and the callback holds the variable by reference, so the
    // change below reaches it.
    DeepSeekInsightsCard card(reading(LLMProviderKind::deepseek), {}, dollars, [&now] { return now; });
    // Once a minute, in milliseconds.
    EXPECT_EQ(card.timer().interval(), 60'000);
    EXPECT_EQ(card.pill()->text(), "Standard Pricing");
    now = test::at("2026-12-15T16:30:30Z");
    // Runs by hand what the timer would, without waiting for it.
    card.tick();
    EXPECT_EQ(card.pill()->text(), "Off-Peak Active (50–75% off)");
    // Only the beginning is compared, as the rest counts down.
    EXPECT_TRUE(card.header()->subtitleView()->text().startsWith("Ends in "));
}

// --- Quota pace ---

TEST(AntigravityQuotaPaceCard, Visibility)
{
    const Instant t = test::harnessNow();
    // One sample makes no line, and without a burn rate there is nothing else to show.
    ProviderQuotaSample one{t, LLMProviderKind::gemini, "5h", 50, std::nullopt};
    EXPECT_FALSE(quotaPaceCardModel(reading(LLMProviderKind::gemini), {one}, t).visible);
    EXPECT_EQ(makeAntigravityQuotaPaceCard(reading(LLMProviderKind::gemini), {one}, t), nullptr);

    ProviderInsightMetrics burn;
    burn.quotaBurnPercentPerHour = 2.46;
    // The burn rate is reason enough for the card, still without a chart.
    auto model = quotaPaceCardModel(reading(LLMProviderKind::gemini, burn), {one}, t);
    EXPECT_TRUE(model.visible);
    EXPECT_EQ(model.burnPill, QString("2.5% / hr"));
    // The calm colour, as nothing says that the quota will run out early.
    EXPECT_EQ(model.pillColor, Brand::sky);
    EXPECT_FALSE(model.showsChart);
    // Zero is a measured rate and gets its pill; only a missing one leaves it out.
    burn.quotaBurnPercentPerHour = 0;
    EXPECT_EQ(quotaPaceCardModel(reading(LLMProviderKind::gemini, burn), {}, t).burnPill, QString("0.0% / hr"));

    // Samples of other providers are not drawn; stored order does not matter.
    ProviderQuotaSample codex{t, LLMProviderKind::codex, "5h", 10, std::nullopt};
    // Older than the first sample but passed after it, and from another window of the same
    // provider.
    ProviderQuotaSample earlier{t - hours{2}, LLMProviderKind::gemini, "Weekly", 80, std::nullopt};
    // Of the three samples the Codex one drops out, and two are enough for a chart, this time
    // without a burn rate.
    model = quotaPaceCardModel(reading(LLMProviderKind::gemini), {one, codex, earlier}, t);
    EXPECT_TRUE(model.visible);
    EXPECT_FALSE(model.burnPill.has_value());
    ASSERT_EQ(model.history.size(), 2u);
    // The older sample comes first although it was passed last.
    EXPECT_EQ(model.history[0].windowLabel, "Weekly");
    EXPECT_TRUE(model.showsChart);
}

// On the fixed 0-100 quota axis and on a fitted balance axis the top value
// label lies whole inside the chart, like every other label.
TEST(TimeSeriesChart, EveryAxisLabelIsWhole)
{
    const Instant t = test::harnessNow();
    // Its values stay below 100, but the axis goes up to 100, so the top label sits right at the
    // chart's edge.
    const TimeSeriesChart::Series quota{QStringLiteral("5h"), {{t - hours{6}, 92}, {t, 55}}, Brand::sky};
    const TimeSeriesChart::Series balance{
        QStringLiteral("Balance"), {{t - hours{30}, 18.4}, {t - hours{12}, 16.1}, {t, 12.9}}, Brand::indigo(), 2, true};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The axis range is given here; the second chart has none and fits it to its values.
    auto* fixed = new TimeSeriesChart(
        {quota}, std::make_pair(0.0, 100.0), [](double v) { return QString::number(std::lround(v)); }, false);
    auto* fitted = new TimeSeriesChart(
        {balance}, std::nullopt, [](double v) { return QString::number(v); }, true);
    for (TimeSeriesChart* chart : {fixed, fitted}) {
        // A height this small leaves little room for labels at the top and bottom.
        chart->setFixedHeight(150);
        layout->addWidget(chart);
    }
    window.resize(640, 340);
    window.show();
    // The charts have to be laid out and painted before their labels can be asked for.
    QApplication::processEvents();
    for (TimeSeriesChart* chart : {fixed, fitted}) {
        // Without this, a chart that drew no labels would pass the next check.
        EXPECT_GE(test::drawnLabels(*chart).size(), 4u);
        EXPECT_EQ(test::cutLabels(*chart), std::vector<test::DrawnLabel>{});
    }
}

// No two axis labels touch, the first time's and the lowest value's in the
// corner included, over spans of hours and of weeks, narrow and wide.
TEST(TimeSeriesChart, AxisLabelsNeverTouch)
{
    const Instant t = test::harnessNow();
    // The same three values over any span, the middle one at half of it, so only the time labels
    // differ between the cases.
    const auto balance = [t](hours span) {
        return TimeSeriesChart::Series{QStringLiteral("Balance"),
                                       {{t - span, 18.4}, {t - span / 2, 16.1}, {t, 12.9}},
                                       Brand::indigo(),
                                       2,
                                       true};
    };
    // Wide and narrow charts over hours and over weeks: the time labels change with the span, and
    // at 300 there is least room for them.
    const struct {
        hours span;
        bool fixedDomain;
        int width;
    } cases[] = {
        {hours{6}, true, 300},     {hours{6}, true, 900},      {hours{30}, false, 300},
        {hours{30}, false, 640},   {hours{16 * 24}, false, 300}, {hours{16 * 24}, false, 560},
        {hours{16 * 24}, false, 900}, {hours{16 * 24}, true, 640},
    };
    for (const auto& c : cases) {
        // Names the case in the output of any check below it.
        SCOPED_TRACE(std::to_string(c.span.count()) + " h at " + std::to_string(c.width));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Without margins the chart is as wide as the case says.
        layout->setContentsMargins(0, 0, 0, 0);
        // Money with two decimals makes longer labels than bare numbers, which is the harder case
        // in the corner.
        const auto label = [](double v) {
            return QString::fromStdString(MoneyFormatter(DisplayCurrency::usd, 0.79).string(v));
        };
        auto* chart = c.fixedDomain ? new TimeSeriesChart({balance(c.span)}, std::make_pair(0.0, 100.0), label, false)
                                    : new TimeSeriesChart({balance(c.span)}, std::nullopt, label, true);
        chart->setFixedHeight(150);
        layout->addWidget(chart);
        window.resize(c.width, 160);
        window.show();
        QApplication::processEvents();
        QApplication::processEvents();
        // Fewer labels could not touch, so a chart that dropped most of them must not pass.
        EXPECT_GE(test::drawnLabels(*chart).size(), 4u);
        // Pairs that touch are listed, so a failure prints which ones.
        EXPECT_EQ(test::touchingLabels(*chart), (std::vector<std::pair<test::DrawnLabel, test::DrawnLabel>>{}));
        // Moving labels apart must not push them over the edge.
        EXPECT_EQ(test::cutLabels(*chart), std::vector<test::DrawnLabel>{});
    }
}

// The store's pace feeds the card: exhaustion before the reset warns; at or
// after it does not.
TEST(AntigravityQuotaPaceCard, ProjectionAroundTheReset)
{
    const Instant now = test::harnessNow();
    // 10 points an hour with 50 left: zero in exactly five hours.
    const std::vector<ProviderQuotaSample> samples{
        {now - hours{2}, LLMProviderKind::gemini, "5h", 70, std::nullopt},
        {now, LLMProviderKind::gemini, "5h", 50, std::nullopt}};
    // The quota is empty after 300 minutes. A reset one minute later comes too late; at the same
    // minute or sooner it comes in time.
    const struct {
        minutes resetIn;
        bool projected;
    } cases[] = {{minutes{301}, true}, {minutes{300}, false}, {minutes{299}, false}};
    for (const auto& c : cases) {
        // Half used matches the last sample's 50 left.
        const ProviderRateWindow window("5h", 50, 300, now + c.resetIn);
        // Works out the pace from the samples with the given label; it gives nothing when there is
        // no pace, hence the assertion.
        const auto pace = ProviderHistoryAnalytics::summarizeQuotaPace(samples, "5h", window, now);
        ASSERT_TRUE(pace.has_value());
        // The same two figures are put into the insights as the card reads them, so analysis and
        // card are tested as one chain.
        const ProviderInsightMetrics insights =
            ProviderInsightMetrics{}.withQuotaPace(pace->burnPercentPerHour, pace->projectedExhaustionBeforeReset);
        const auto model = quotaPaceCardModel(reading(LLMProviderKind::gemini, insights), samples, now);
        EXPECT_EQ(model.projected, c.projected) << c.resetIn.count();
        // The colour is the visible side of the warning.
        EXPECT_EQ(model.pillColor, c.projected ? Brand::warning : Brand::sky);
        // The rate does not depend on the reset, so it is the same in all three cases.
        EXPECT_EQ(model.burnPill, QString("10.0% / hr"));
    }
}

// A pace belongs to the primary window's period: once that window has reset,
// neither the burn rate nor the warning is shown until a newer reading.
TEST(AntigravityQuotaPaceCard, PaceOfAWindowThatHasEnded)
{
    const Instant now = test::harnessNow();
    // A pace with the warning on, so that both have something to hide.
    const ProviderInsightMetrics insights = ProviderInsightMetrics{}.withQuotaPace(12, true);
    // Without a reset time nothing says that the window has ended, so its pace stays.
    const struct {
        const char* name;
        std::optional<Instant> resetsAt;
        bool shown;
    } cases[] = {
        {"reset ahead", now + hours{1}, true},
        {"no reset time", std::nullopt, true},
        {"reset passed", now - minutes{1}, false},
    };
    for (const auto& c : cases) {
        // No samples are passed below, so the pace stored in the insights is the one source of the
        // pill.
        ProviderUsageSnapshot s = reading(LLMProviderKind::gemini, insights);
        s.primaryRateWindow = ProviderRateWindow("5h", 80, 300, c.resetsAt);
        const auto model = quotaPaceCardModel(s, {}, now);
        EXPECT_EQ(model.burnPill.has_value(), c.shown) << c.name;
        EXPECT_EQ(model.projected, c.shown) << c.name;
    }
}

// --- The single provider page carries its kind's cards ---

TEST(ProviderPages, EachKindCarriesItsCards)
{
    PageHarness rich;
    // Never shown; the pages need its navigator.
    DashboardWindow window(rich.store(), rich.environment(), nullptr);
    // Builds a new page on each call, so it shows the store as it is at that moment, and returns
    // the titles of its cards.
    const auto titles = [&](LLMProviderKind kind) {
        // The page gets no parent, so the smart pointer has to delete it.
        std::unique_ptr<QWidget> page{makeSingleProviderPage(DashboardSection::provider(kind),
                                                             {rich.store(), window.navigator(), rich.environment()},
                                                             nullptr)};
        QStringList out;
        // The titles are compared as ordered lists, so a card in the wrong place fails as a
        // missing one does.
        for (CardHeader* header : page->findChildren<CardHeader*>()) {
            out << header->titleView()->text();
        }
        return out;
    };
    EXPECT_EQ(titles(LLMProviderKind::codex),
              (QStringList{"GPT/Codex", "Efficiency & telemetry", "Top workspaces"}));
    // The rich Gemini reading has nothing for the efficiency card; with sessions it follows the quota card.
    EXPECT_EQ(titles(LLMProviderKind::gemini), (QStringList{"Gemini / Antigravity", "Quota burn-down & models"}));
    // Gives Gemini one figure that the efficiency card shows, which is enough for the card to
    // appear on the next page built.
    rich.store().changeState([](PersistedMonitorState& s) {
        for (auto& reading : s.providerSnapshots) {
            if (reading.provider == LLMProviderKind::gemini) {
                // Relies on the sample Gemini reading having insights; the pointer is not checked.
                reading.insights->sessionCount = 12;
            }
        }
    });
    EXPECT_EQ(titles(LLMProviderKind::gemini),
              (QStringList{"Gemini / Antigravity", "Quota burn-down & models", "Efficiency & telemetry"}));
    EXPECT_EQ(titles(LLMProviderKind::deepseek), (QStringList{"DeepSeek", "DeepSeek balance & pricing"}));
}

// --- Gateway ---

TEST(LanternixUsagePage, CostText)
{
    LanternixUsage::Metrics m;
    // No cost at all has a word of its own and does not read as zero.
    EXPECT_EQ(lanternixCostText(m, dollars, english), "Unavailable");
    // Amounts under a cent get four decimals, judged after conversion: $0.01 is £0.0079. Zero
    // keeps two. "(partial)" needs a count of unpriced requests above zero.
    const struct {
        double usd;
        MoneyFormatter formatter;
        std::optional<std::int64_t> unpriced;
        const char* text;
    } cases[] = {
        {0.004, dollars, std::nullopt, "$0.0040"}, {0, dollars, std::nullopt, "$0.00"},
        {12.5, dollars, 0, "$12.50"},              {12.5, dollars, 3, "$12.50 (partial)"},
        {0.01, pounds, std::nullopt, "£0.0079"},   {1234.5, dollars, std::nullopt, "$1,234.50"},
    };
    for (const auto& c : cases) {
        // The metrics are reused, so each round sets both fields, the empty count included.
        m.estimatedCostUsd = c.usd;
        m.unpricedRequests = c.unpriced;
        EXPECT_EQ(lanternixCostText(m, c.formatter, english), QString::fromUtf8(c.text));
    }
}

// A report whose parts agree: the models' 900 + 32 + 600 requests and the providers' 900 + 632
// both make 1,532, and the costs 15.1 + 3.3 make 18.4.
LanternixUsage report()
{
    LanternixUsage usage;
    // Name and provider are empty in the total; then come requests, tokens, cost and the number of
    // requests without a price.
    usage.summary = {std::nullopt, std::nullopt, 1'532, 2'400'000, 18.4, 2};
    // The middle model has neither a name nor a price, for the fallback texts.
    usage.models = {{"claude-sonnet-4-5", "anthropic", 900, 1'600'000, 15.1, std::nullopt},
                    {std::nullopt, std::nullopt, 32, 12'000, std::nullopt, 32},
                    {"gpt-5", "openai", 600, 788'000, 3.3, 2}};
    usage.providers = {{std::nullopt, "anthropic", 900, 1'600'000, 15.1, std::nullopt},
                       {std::nullopt, "openai", 632, 800'000, 3.3, 34}};
    // Brings up the banner saying that the report is incomplete.
    usage.historyTruncated = true;
    return usage;
}

TEST(LanternixUsagePage, Model)
{
    // Empty input first: no report, no connection and no error either.
    LanternixPageInput input;
    auto model = lanternixPageModel(input, english);
    EXPECT_FALSE(model.hasReport);
    EXPECT_FALSE(model.isConnected);
    EXPECT_FALSE(model.errorBanner);

    input.usage = report();
    // An error next to a report means that the report is from before, which is what isCached
    // tells.
    input.error = "Hub unreachable";
    input.origin = "http://127.0.0.1:10100";
    input.isRefreshing = true;
    EXPECT_TRUE(input.isCached());
    model = lanternixPageModel(input, english);
    EXPECT_EQ(model.errorBanner, QString("Hub unreachable"));
    // The two banners do not exclude each other: one is about the error, the other about the
    // shortened history.
    EXPECT_TRUE(model.showsIncompleteBanner);
    // Tokens are written out in full here, unlike the short form on the provider cards. Two
    // requests have no price, hence "(partial)".
    EXPECT_EQ(model.summary, (TextPairs{{"Requests", "1,532"}, {"Tokens", "2,400,000"},
                                        {"Estimated API cost", "$18.40 (partial)"}}));
    ASSERT_TRUE(model.showsTables);
    ASSERT_EQ(model.models.size(), 3u);
    EXPECT_EQ(model.models[0].provider, QString("anthropic"));
    EXPECT_EQ(model.models[1].name, "Unknown");
    // Without a price the cell uses the same word as an absent cost, although the row has
    // requests.
    EXPECT_EQ(model.models[1].cost, "Unavailable");
    EXPECT_EQ(model.models[2].name, "gpt-5");  // the report's order
    // In the providers' table the provider is the row itself, so there is no second column for it.
    EXPECT_FALSE(model.providers[0].provider.has_value());
    EXPECT_FALSE(model.refreshEnabled);
    EXPECT_TRUE(model.showsRefreshProgress);

    input.isRefreshing = false;
    // Connecting also blocks a refresh, but is not one, so there is no progress to show.
    input.isConnecting = true;
    model = lanternixPageModel(input, english);
    EXPECT_FALSE(model.refreshEnabled);
    EXPECT_FALSE(model.showsRefreshProgress);

    // The tables hang on the total alone: the rows are still in the report, and yet they go.
    input.usage->summary.requests = 0;
    EXPECT_FALSE(lanternixPageModel(input, english).showsTables);
}

TEST(LanternixUsagePage, OnTheHarness)
{
    PageHarness rich;
    DashboardWindow window(rich.store(), rich.environment(), nullptr);
    std::unique_ptr<QWidget> page{makeLanternixUsagePage(DashboardSection::plain(DashboardSection::Kind::lanternix),
                                                         {rich.store(), window.navigator(), rich.environment()},
                                                         nullptr)};
    // The page wraps its content, so the body is looked up inside it.
    auto* body = page->findChild<LanternixUsagePageBody*>();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->model().isConnected);
    // Without a connection there is nothing to refresh, and the page offers to set one up instead.
    EXPECT_EQ(body->refreshButton(), nullptr);
    body->configureButton()->click();
    // The button leads to the settings by way of the store, the same road as the sections
    // elsewhere.
    EXPECT_EQ(rich.store().requestedDashboardSectionRawValue(), std::optional<std::string>("settings:providers"));

    // The body follows the store by itself: the page is not built again.
    rich.store().changeState([](PersistedMonitorState& s) { s.configuration.lanternixOrigin = "http://127.0.0.1:10100"; });
    // Asked for only now, as the button did not exist before the change.
    QAbstractButton* refresh = body->refreshButton();
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->isEnabled());
}

TEST(LanternixConnectionSection, States)
{
    // Spaces and line breaks alone do not count as a key.
    auto model = lanternixConnectionModel(std::nullopt, std::nullopt, false, QStringLiteral(" \n\t"));
    EXPECT_FALSE(model.connectedOrigin);
    EXPECT_FALSE(model.validateEnabled);
    EXPECT_TRUE(lanternixConnectionModel(std::nullopt, std::nullopt, false, "key").validateEnabled);
    // Connected, with an error from before, while a new check runs: both actions are off until it
    // ends, but the error stays in view.
    model = lanternixConnectionModel(std::string("http://hub:10100"), std::string("Key rejected"), true, "key");
    EXPECT_EQ(model.connectedOrigin, QString("http://hub:10100"));
    EXPECT_FALSE(model.disconnectEnabled);
    EXPECT_FALSE(model.validateEnabled);
    EXPECT_TRUE(model.showsProgress);
    EXPECT_EQ(model.error, QString("Key rejected"));
    // What the field offers while no origin is stored.
    EXPECT_EQ(lanternixOriginFieldText(std::nullopt), "http://127.0.0.1:10100");

    PageHarness rich;
    LanternixConnectionSection section(rich.store());
    // A child counts as visible only when its window is shown, so the visibility checks need this.
    section.show();
    EXPECT_EQ(section.originField()->text(), "http://127.0.0.1:10100");
    EXPECT_FALSE(section.connectedRow()->isVisible());
    EXPECT_FALSE(section.validateButton()->isEnabled());
    // The button follows the text as it changes, without a change in the store.
    section.clientKeyField()->setText("lk-123");
    EXPECT_TRUE(section.validateButton()->isEnabled());
    // The key must not be readable on screen.
    EXPECT_EQ(section.clientKeyField()->echoMode(), QLineEdit::Password);

    rich.store().changeState([](PersistedMonitorState& s) { s.configuration.lanternixOrigin = "http://hub:9000"; });
    // Edited after the store's change, so that the change cannot be what overwrites it.
    section.originField()->setText("http://edited");
    section.hide();
    // Showing the section again loads the stored origin; an edit that was not submitted is lost on
    // purpose.
    section.show();
    EXPECT_EQ(section.originField()->text(), "http://hub:9000");
    EXPECT_TRUE(section.connectedRow()->isVisible());
    EXPECT_TRUE(section.disconnectButton()->isVisible());
    auto* disconnect = qobject_cast<StyledButton*>(section.disconnectButton());
    ASSERT_NE(disconnect, nullptr);
    // Disconnecting has the look of an action that takes something away, validating has not.
    EXPECT_TRUE(disconnect->isDestructive());
    EXPECT_FALSE(qobject_cast<StyledButton*>(section.validateButton())->isDestructive());
}

// --- Gallery ---

TEST(PageGallery, ProviderInsightCards)
{
    // Taken once and shared by the pictures, so the cards show one and the same account.
    const PersistedMonitorState state = PageHarness::richState();
    // Returns a copy, or an empty reading if the state has none of that kind.
    const auto snapshot = [&state](LLMProviderKind kind) {
        for (const auto& s : state.providerSnapshots) {
            if (s.provider == kind) {
                return s;
            }
        }
        return ProviderUsageSnapshot{};
    };
    // The picture helper is handed a function that makes the widget, and not a finished one.
    test::shootWidget(QStringLiteral("card-efficiency-codex"),
                      [&] { return makeProviderEfficiencyCard(snapshot(LLMProviderKind::codex), dollars); }, {880, 0});
    test::shootWidget(QStringLiteral("card-projects-claude"),
                      [&] {
                          // Relies on the sample Claude reading having insights.
                          return makeProviderProjectsCard(snapshot(LLMProviderKind::claude).insights->topProjects,
                                                          Brand::amber, dollars);
                      },
                      {880, 0});
    test::shootWidget(
        QStringLiteral("card-quota-pace"),
        [&] {
            // The whole history goes in; the card picks its own provider's samples.
            return makeAntigravityQuotaPaceCard(snapshot(LLMProviderKind::gemini), state.providerQuotaHistory,
                                                test::harnessNow());
        },
        {880, 0});
    test::shootWidget(QStringLiteral("card-deepseek"),
                      [&] {
                          // A fixed time, so that pill and countdown look the same in each run.
                          return new DeepSeekInsightsCard(snapshot(LLMProviderKind::deepseek),
                                                          state.deepSeekBalanceHistory, dollars,
                                                          [] { return test::harnessNow(); });
                      },
                      {880, 0});
    // The account's DeepSeek reading without its insights, later that day,
    // while off-peak pricing runs.
    test::shootWidget(QStringLiteral("card-deepseek-no-insights"),
                      [&] {
                          ProviderUsageSnapshot bare = snapshot(LLMProviderKind::deepseek);
                          // Leaves the balance itself, so the picture shows the card with its
                          // header and pricing but without stats.
                          bare.insights.reset();
                          // An hour and a half after off-peak begins.
                          return new DeepSeekInsightsCard(bare, {}, dollars,
                                                          [] { return test::at("2026-12-15T18:00:00Z"); });
                      },
                      {880, 0});
}

TEST(PageGallery, Lanternix)
{
    {
        // The sidebar row of this page stays disabled, so a window would fall
        // back to the overview; the page is drawn on its own instead.
        PageHarness empty{PageHarness::Fill::empty};
        // Lends its navigator to the page and is not drawn.
        DashboardWindow host(empty.store(), empty.environment(), nullptr);
        const DashboardPageContext context{empty.store(), host.navigator(), empty.environment()};
        const DashboardSection section = DashboardSection::plain(DashboardSection::Kind::lanternix);
        // The smallest and the usual window size, as an empty page has to fill both.
        for (const QSize size : {dashboardMinimumSize, dashboardDefaultSize}) {
            test::shootWidget(QStringLiteral("lanternix-empty"),
                              [&] { return makeLanternixUsagePage(section, context, nullptr); }, size);
        }
    }
    PageHarness rich;
    test::shootWidget(QStringLiteral("lanternix-report"),
                      [&] {
                          // Built on the store but given its input by hand below, so the picture
                          // needs no gateway to answer.
                          auto* body = new LanternixUsagePageBody(rich.store());
                          LanternixPageInput input;
                          input.usage = report();
                          input.origin = "http://127.0.0.1:10100";
                          // With a report present this gives the cached state: old figures under
                          // an error banner.
                          input.error = "The gateway did not answer (HTTP 503).";
                          body->showInput(input);
                          return body;
                      },
                      {880, 0});
    // The sample store has no gateway connected, so this is the form before connecting.
    test::shootWidget(QStringLiteral("lanternix-connection"),
                      [&] { return new LanternixConnectionSection(rich.store()); }, {640, 0});
}

}  // namespace
}  // namespace tallyglass
