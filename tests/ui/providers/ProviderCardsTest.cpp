/*
 * Checks how provider readings become text, colours and widgets in the dashboard and the tray
 * panel. The first tests build a usage snapshot by hand, fill in only the fields a case needs, and
 * compare the plain model built from it with exact strings. Later tests put the same data into
 * real widgets, and the page tests run a store inside a harness, so that data passes from scan to
 * store to page. Time comes from fixed instants or from a clock the test passes in; only the waits
 * for background refreshes depend on real time. Widget geometry is read only after the widget has
 * been shown and its events have run.
 */
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QToolTip>

#include "support/TestTime.hpp"
#include "ui/charts/DayChart.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/DashboardPage.hpp"
#include "ui/dashboard/DashboardWindow.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/MiddleElidedText.hpp"
#include "ui/design/Notices.hpp"
#include "ui/design/StatusIndicators.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/OverviewPage.hpp"
#include "ui/panel/GlanceTiles.hpp"
#include "ui/panel/GlanceView.hpp"
#include "ui/providers/InsightCards.hpp"
#include "ui/providers/ProviderCardModels.hpp"
#include "ui/providers/ProviderCards.hpp"
#include "ui/providers/ProviderPages.hpp"
#include "ui/support/PageGallery.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using namespace std::chrono;
using test::PageHarness;

// Passed to the model builders so that grouping and decimals in the expected strings, such as
// "12,345", do not depend on the region set on the machine.
const Locale english{"en_US"};
// With US dollars as the display currency the rate plays no part: a balance of 12.5 is expected as
// "$12.50", not as 79 percent of it.
const MoneyFormatter dollars{DisplayCurrency::usd, 0.79};
// At half a pound to the dollar a converted amount is exactly half, so 12.5 dollars read "£6.25"
// and a skipped conversion cannot pass for rounding.
const MoneyFormatter pounds{DisplayCurrency::gbp, 0.5};

// Gives a snapshot without usage, balance or rate windows; each test sets the fields it is about.
// The capture time is fixed at 14:00 UTC, and several tile tests use it as the current time, so a
// reset at 16:00 reads as two hours ahead.
ProviderUsageSnapshot reading(LLMProviderKind kind = LLMProviderKind::codex,
                              ProviderStatus status = ProviderStatus::active)
{
    // The last two arguments are the status message and the time of the last activity. Both start
    // out unset, which matters because a message alone can bring up a banner or take over a tile.
    return ProviderUsageSnapshot::empty(kind, test::at("2026-12-15T14:00:00Z"), status, "Codex CLI", std::nullopt,
                                        std::nullopt);
}

// Makes one day of a trend. The id is also the date, so it has to be a full year-month-day with
// two-digit parts: "2026-12-14" becomes midnight UTC of that day. A cost left out stays unset,
// which is not the same as a cost of zero.
ProviderDailyPoint day(std::string id, std::int64_t input, std::int64_t requests, std::optional<double> cost)
{
    ProviderDailyPoint point;
    point.id = id;
    point.date = test::at(id + "T00:00:00Z");
    point.inputTokens = input;
    point.requests = requests;
    point.estimatedCostUSD = cost;
    return point;
}

// Runs the event loop until `done` holds or fifteen seconds pass (the machine may be busy).
template <typename Predicate>
bool waitFor(Predicate done)
{
    // The elapsed timer is monotonic, so a change of the system clock cannot shorten or stretch
    // the wait.
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any event runs, so one that already holds returns true
    // without touching the event loop. The limit is looked at only between rounds: a single slow
    // event handler can carry the wait beyond fifteen seconds.
    while (!done()) {
        if (timer.elapsed() > 15000) {
            return false;
        }
        // Handles pending events for up to 20 milliseconds a round, which keeps the condition and
        // the time limit checked often even when events keep coming.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Replaced cards go with deleteLater, which processEvents alone never runs.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// --- Helpers ---

TEST(ProviderCardHelpers, GaugeColoursFollowWhatIsLeft)
{
    const std::vector<AdaptiveColor> rose{Brand::rose, Brand::danger};
    const std::vector<AdaptiveColor> amber{Brand::amber, Brand::warning};
    const std::vector<AdaptiveColor> normal{Brand::instrument, Brand::sky};
    // The limits are tested on both sides. With 85 used, 15 percent is left and the gauge is still
    // amber; 85.01 turns it rose. Likewise 65 used is normal and 65.01 amber. A share below zero
    // falls in the normal band.
    const struct {
        double used;
        std::vector<AdaptiveColor> colours;
    } cases[] = {{100, rose}, {85.01, rose}, {85, amber}, {65.01, amber}, {65, normal}, {0, normal}, {-20, normal}};
    for (const auto& c : cases) {
        // Compares the whole list of gradient colours, so their order counts too. The streamed
        // value names the failing row, since all rows share this one line.
        EXPECT_EQ(rateColors(ProviderRateWindow("5h", c.used, 300, std::nullopt)), c.colours) << c.used;
    }
}

TEST(ProviderCardHelpers, ResetCountdown)
{
    const Instant now = test::at("2026-12-15T14:30:00Z");
    // Parts are cut, not rounded: 3599 seconds are 59 minutes and 59 seconds and read "59m", and
    // 90,061 seconds are 1 day, 1 hour, 1 minute and 1 second and read "1d 1h". The minutes do not
    // go below one, so 59 seconds read "1m". Under one full second, at zero and in the past, the
    // text is "Resetting soon".
    const struct {
        milliseconds ahead;
        const char* text;
    } cases[] = {
        {seconds{59}, "Resets in 1m"},       {seconds{3600}, "Resets in 1h 0m"},
        {seconds{86'400}, "Resets in 1d 0h"}, {seconds{90'061}, "Resets in 1d 1h"},
        {seconds{3599}, "Resets in 59m"},    {milliseconds{900}, "Resetting soon"},
        {seconds{0}, "Resetting soon"},      {-hours{3}, "Resetting soon"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resetText(now + c.ahead, now), QString::fromUtf8(c.text)) << c.ahead.count();
    }
}

TEST(ProviderCardHelpers, BalanceKeepsItsOwnCurrency)
{
    // A missing code counts as US dollars and the code's case does not matter, so "usd" is
    // converted: 12.5 at 0.5 gives £6.25. Yuan keep their amount and get their own sign even when
    // pounds are displayed. A currency such as EUR, for which no sign is expected, puts its code
    // before the amount. No amount at all gives a dash rather than zero.
    const struct {
        std::optional<double> amount;
        std::optional<std::string> code;
        MoneyFormatter formatter;
        const char* text;
    } cases[] = {
        {std::nullopt, "USD", dollars, "—"},    {12.5, std::nullopt, dollars, "$12.50"},
        {12.5, "usd", pounds, "£6.25"},         {12.3, "CNY", pounds, "¥12.30"},
        {3, "EUR", dollars, "EUR 3.00"},
    };
    for (const auto& c : cases) {
        // The field is named for dollars, but its unit is whatever the currency code beside it
        // says, so the two have to be set together.
        ProviderUsageSnapshot s = reading(LLMProviderKind::deepseek);
        s.balanceUSD = c.amount;
        s.balanceCurrencyCode = c.code;
        EXPECT_EQ(formatProviderBalance(s, c.formatter, english), QString::fromUtf8(c.text));
    }
}

TEST(ProviderCardHelpers, StatusBadgeOfEachStatus)
{
    // The whole look is compared: text, colour and optional symbol. Only the error status carries
    // a symbol. The statuses for no usage and for not detected share their colour, so the text
    // alone tells them apart.
    EXPECT_EQ(providerStatusBadgeLook(ProviderStatus::active),
              (StatusBadgeLook{"Active", Brand::positive, std::nullopt}));
    EXPECT_EQ(providerStatusBadgeLook(ProviderStatus::detectedNoUsage),
              (StatusBadgeLook{"No recent logs", SystemColors::secondaryLabel, std::nullopt}));
    EXPECT_EQ(providerStatusBadgeLook(ProviderStatus::apiKeyRequired),
              (StatusBadgeLook{"Key optional", Brand::amber, std::nullopt}));
    EXPECT_EQ(providerStatusBadgeLook(ProviderStatus::error),
              (StatusBadgeLook{"Error", Brand::danger, QString("exclamationmark.triangle.fill")}));
    EXPECT_EQ(providerStatusBadgeLook(ProviderStatus::notDetected),
              (StatusBadgeLook{"Not detected", SystemColors::secondaryLabel, std::nullopt}));
}

TEST(ProviderCardHelpers, RateWindowTileSharesAddUpToAHundred)
{
    // The left share is rounded once, as the ring shows it; the used share is the rest.
    const struct {
        // With 12.5 used, 87.5 is left; that rounds to 88, and the used share is 100 minus 88,
        // which is 12. Rounding both would give 13 and 88, a total of 101. With 88.5 used, 11.5 is
        // left, which rounds to 12 and leaves 88.
        double used;
        const char* line;
        const char* ring;
    } cases[] = {
        {12.5, "12% used · 88% left", "88%"}, {88.5, "88% used · 12% left", "12%"},
        {88.4, "88% used · 12% left", "12%"}, {0, "0% used · 100% left", "100%"},
        {100, "100% used · 0% left", "0%"},   {33.3, "33% used · 67% left", "67%"},
    };
    const Instant now = test::harnessNow();
    for (const auto& c : cases) {
        const auto model = rateWindowTileModel(ProviderRateWindow("5h", c.used, 300, std::nullopt), now);
        EXPECT_EQ(model.usageLine, QString::fromUtf8(c.line)) << c.used;
        EXPECT_EQ(model.ring.label, QString::fromUtf8(c.ring)) << c.used;
    }
    const auto model = rateWindowTileModel(ProviderRateWindow("5h", 12.5, 300, std::nullopt), now);
    // Only the text is rounded. The ring is drawn from the exact share left, 0.875, though its
    // label says 88%.
    EXPECT_DOUBLE_EQ(model.ring.progress, 0.875);
    // A window without a reset time has nothing to count down to, so the countdown stays unset
    // instead of holding an empty string.
    EXPECT_FALSE(model.countdown.has_value());
}

// The ring, the usage line and the Overview tile write a share alike, in the
// region's form.
TEST(ProviderCardHelpers, RateWindowSharesInTheRegionsForm)
{
    // The German row expects a no-break space between number and percent sign, in all four texts
    // alike; the other rows expect none. With 31 used the primary window has 69 left, and with 88
    // used the weekly one has 12 left.
    const struct {
        const char* locale;
        const char* line;
        const char* ring;
        const char* headline;
        const char* secondary;
    } cases[] = {
        {"de_DE", "31\u00A0% used · 69\u00A0% left", "69\u00A0%", "5h · 69\u00A0% left", "Weekly: 12\u00A0% left"},
        {"fr_FR", "31% used · 69% left", "69%", "5h · 69% left", "Weekly: 12% left"},
        {"en_GB", "31% used · 69% left", "69%", "5h · 69% left", "Weekly: 12% left"},
        {"ja_JP", "31% used · 69% left", "69%", "5h · 69% left", "Weekly: 12% left"},
    };
    const Instant now = test::harnessNow();
    const ProviderRateWindow primary("5h", 31, 300, std::nullopt);
    const ProviderRateWindow weekly("Weekly", 88, 10'080, std::nullopt);
    for (const auto& c : cases) {
        // The locale is handed to both builders explicitly. One that formatted its percentage
        // without it would fail the German row while the other three still passed.
        const Locale locale{c.locale};
        const auto tile = rateWindowTileModel(primary, now, locale);
        EXPECT_EQ(tile.usageLine, QString::fromUtf8(c.line)) << c.locale;
        EXPECT_EQ(tile.ring.label, QString::fromUtf8(c.ring)) << c.locale;
        // Builds the Overview tile's block directly from the two windows. Its ring must carry the
        // same label as the rate window tile's ring, because the two views can show the same
        // window.
        const auto block = tileRateBlock(primary, weekly, now, locale);
        EXPECT_EQ(block.ring.label, QString::fromUtf8(c.ring)) << c.locale;
        EXPECT_EQ(block.headline, QString::fromUtf8(c.headline)) << c.locale;
        EXPECT_EQ(block.secondaryText, QString::fromUtf8(c.secondary)) << c.locale;
    }
}

// Past its reset a window's share is of a period that is over: the tile says
// so until a newer reading, and never "Resetting soon".
TEST(ProviderCardHelpers, RateWindowPastItsResetReadsAsReset)
{
    const Instant now = test::at("2027-01-01T09:00:00Z");
    const QString reset = QStringLiteral("Reset · awaiting a new reading");
    // A window counts as over from its reset time on, and already when less than one full second
    // is left, the same limit at which the countdown text gives up counting. With 59 seconds left
    // the share still stands. A window without a reset time does not expire.
    const struct {
        const char* name;
        std::optional<Instant> resetsAt;
        QString usageLine;
        QString ring;
        double progress;
        std::optional<QString> countdown;
    } cases[] = {
        {"ended days ago", test::at("2026-12-21T06:00:00Z"), reset, "—", 0, std::nullopt},
        {"ends now", now, reset, "—", 0, std::nullopt},
        {"under a second ahead", now + milliseconds{900}, reset, "—", 0, std::nullopt},
        {"a minute ahead", now + seconds{59}, "25% used · 75% left", "75%", 0.75, QString("Resets in 1m")},
        {"days ahead", now + days{5} + hours{3}, "25% used · 75% left", "75%", 0.75, QString("Resets in 5d 3h")},
        {"no reset time", std::nullopt, "25% used · 75% left", "75%", 0.75, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each row uses 25 percent, so a running window shows 75 left. Once it is over, the share,
        // the ring's progress and the countdown have to go together; leaving one of them would mix
        // figures of the old period with the reset text.
        const auto model = rateWindowTileModel(ProviderRateWindow("7d limit", 25, 10'080, c.resetsAt), now);
        EXPECT_EQ(model.usageLine, c.usageLine) << c.name;
        EXPECT_EQ(model.ring.label, c.ring) << c.name;
        EXPECT_DOUBLE_EQ(model.ring.progress, c.progress) << c.name;
        EXPECT_EQ(model.countdown, c.countdown) << c.name;
    }
}

// --- Detail card ---

TEST(ProviderDetailCard, BannerByStatusAndMessages)
{
    // An error message wins over a status message, whatever the status. A status message is shown
    // for every status but active. The configure button needs three things at once: the key
    // status, a status message and no error message. The key status without a message brings up no
    // banner at all.
    const struct {
        ProviderStatus status;
        std::optional<std::string> statusMessage;
        std::optional<std::string> errorMessage;
        std::optional<QString> text;
        bool configure;
    } cases[] = {
        {ProviderStatus::active, "Reading logs", std::nullopt, std::nullopt, false},
        {ProviderStatus::detectedNoUsage, "No sessions yet", std::nullopt, QString("No sessions yet"), false},
        {ProviderStatus::apiKeyRequired, "Add a key", std::nullopt, QString("Add a key"), true},
        {ProviderStatus::apiKeyRequired, std::nullopt, std::nullopt, std::nullopt, false},
        {ProviderStatus::error, "Log unreadable", std::nullopt, QString("Log unreadable"), false},
        {ProviderStatus::notDetected, "Install the CLI", std::nullopt, QString("Install the CLI"), false},
        {ProviderStatus::apiKeyRequired, "Add a key", "HTTP 401", QString("HTTP 401"), false},
        {ProviderStatus::active, std::nullopt, "disk full", QString("disk full"), false},
    };
    for (const auto& c : cases) {
        ProviderUsageSnapshot s = reading(LLMProviderKind::deepseek, c.status);
        s.statusMessage = c.statusMessage;
        s.errorMessage = c.errorMessage;
        const auto model = providerDetailModel(s, dollars, english);
        // Has to stop the test on a mismatch, because the lines below read the banner through the
        // optional and that is undefined when it is empty.
        ASSERT_EQ(model.banner.has_value(), c.text.has_value()) << rawValue(c.status);
        if (c.text) {
            EXPECT_EQ(model.banner->text, *c.text);
            EXPECT_EQ(model.banner->showsConfigure, c.configure);
            // The colour follows the error message, not the status: an error status with only a
            // status message still gets the indigo banner.
            EXPECT_EQ(model.banner->color, c.errorMessage ? Brand::warning : Brand::indigo());
        }
    }
}

TEST(ProviderDetailCard, HeaderAndRateWindowsInOrder)
{
    ProviderUsageSnapshot s = reading(LLMProviderKind::claude);
    s.sourceSummary = "Claude Code · ~/.claude";
    // An additional window stands by itself when neither the primary nor the secondary one is set,
    // without leaving gaps for them.
    s.additionalRateWindows = {ProviderRateWindow("Opus", 10, 1, std::nullopt)};
    auto model = providerDetailModel(s, dollars, english);
    EXPECT_EQ(model.title, "Claude");
    EXPECT_EQ(model.subtitle, "Claude Code CLI & Desktop · Claude Code · ~/.claude");
    ASSERT_EQ(model.rateWindows.size(), 1u);
    EXPECT_EQ(model.rateWindows[0].label, "Opus");

    // The secondary window is set before the primary one, and both after the additional one. The
    // expected order is still primary, secondary, additional, so it comes from the role of each
    // window and not from the order in which they were set.
    s.secondaryRateWindow = ProviderRateWindow("Weekly", 1, 1, std::nullopt);
    s.primaryRateWindow = ProviderRateWindow("5h", 1, 1, std::nullopt);
    model = providerDetailModel(s, dollars, english);
    ASSERT_EQ(model.rateWindows.size(), 3u);
    EXPECT_EQ(model.rateWindows[0].label, "5h");
    EXPECT_EQ(model.rateWindows[1].label, "Weekly");
    EXPECT_EQ(model.rateWindows[2].label, "Opus");
}

TEST(ProviderDetailCard, SubtitleLeavesOutTheSeparatorWithNoSourceAfterIt)
{
    // A source of spaces only counts as no source, just like an empty one. In both cases the
    // subtitle ends with the provider's description, with no separator hanging after it.
    struct Case {
        LLMProviderKind kind;
        std::string sourceSummary;
        QString subtitle;
    };
    // The rows name their type because a braced list of bare braces gives the loop nothing to
    // deduce from. The list lives as long as the loop, so holding each row by reference is fine.
    for (const Case& c : {
             Case{LLMProviderKind::codex, "Codex CLI · ~/.codex",
                  "OpenAI GPT & Codex CLI / Desktop · Codex CLI · ~/.codex"},
             Case{LLMProviderKind::codex, "", "OpenAI GPT & Codex CLI / Desktop"},
             Case{LLMProviderKind::gemini, "  ", "Antigravity & Gemini CLI / Desktop"},
             Case{LLMProviderKind::deepseek, "Local", "DeepSeek Platform API · Local"},
         }) {
        ProviderUsageSnapshot s = reading(c.kind);
        s.sourceSummary = c.sourceSummary;
        EXPECT_EQ(providerDetailModel(s, dollars, english).subtitle, c.subtitle) << c.sourceSummary;
    }
}

// The subtitle wraps between its parts or its words, never inside a path,
// at any width the longest path fits in.
TEST(ProviderDetailCard, SubtitleKeepsEachPathOnOneLine)
{
    ProviderUsageSnapshot s = reading(LLMProviderKind::claude);
    // The paths hold slashes and hyphens, the places where a line breaker may split a word, so
    // this text would show a path broken in two.
    s.sourceSummary = "Claude CLI · ~/.claude/projects · ~/.claude/rate-limits.json · ~/.gemini/tmp-a/b-c";
    ProviderDetailCard card(s, dollars, {}, {});
    const TextView* subtitle = card.findChild<CardHeader*>()->subtitleView();
    ASSERT_NE(subtitle, nullptr);
    // The view holds the text with joiners in it, so it equals the model's subtitle only after the
    // same treatment. Code that looks for a subtitle by its plain text would miss one that
    // contains a path.
    EXPECT_EQ(subtitle->text(), keepingPathsWhole(providerDetailModel(s, dollars).subtitle));
    // A word joiner, U+2060, goes on both sides of each hyphen and slash, but only inside a word
    // that has a slash. "GPT-5" has none and keeps its ordinary hyphen, while "a-b/c" gets four
    // joiners.
    EXPECT_EQ(keepingPathsWhole(QStringLiteral("GPT-5 · a-b/c")),
              QStringLiteral("GPT-5 · a\u2060-\u2060b\u2060/\u2060c"));

    // Taken from the model's subtitle, which has no joiners yet; the lines have theirs removed
    // before they are compared with these words.
    const QStringList words = providerDetailModel(s, dollars).subtitle.split(QLatin1Char(' '));
    const QFontMetricsF metrics(subtitle->font());
    // The longest path sets the smallest width at which nothing has to break. Below it no promise
    // is made, so the loop starts there and widens by 3 pixels until the whole subtitle would fit
    // on one line.
    const qreal longest = metrics.horizontalAdvance(QStringLiteral("~/.claude/rate-limits.json"));
    for (qreal width = std::ceil(longest); width < metrics.horizontalAdvance(subtitle->text()); width += 3) {
        for (QString line : wrappedLines(subtitle->text(), subtitle->font(), width)) {
            line.remove(QChar{0x2060});
            for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                // A path split between two lines leaves a fragment such as "~/.claude/rate-",
                // which is not among the words of the subtitle. Looking words up this way does not
                // care where the lines break, only that each word is whole.
                EXPECT_TRUE(words.contains(word)) << width << ": " << line.toStdString();
            }
        }
    }
}

TEST(ProviderDetailCard, StatStrip)
{
    using Items = std::vector<std::pair<QString, QString>>;
    // An empty balance detail is treated as none: the strip holds the balance alone, without a
    // breakdown that has no text.
    ProviderUsageSnapshot balance = reading(LLMProviderKind::deepseek);
    balance.balanceUSD = 12.5;
    balance.balanceDetail = "";
    auto model = providerDetailModel(balance, dollars, english);
    EXPECT_TRUE(model.showsStatStrip);
    EXPECT_EQ(model.statItems, (Items{{"Balance", "$12.50"}}));
    balance.balanceDetail = "Topped up $10.00";
    EXPECT_EQ(providerDetailModel(balance, dollars, english).statItems,
              (Items{{"Balance", "$12.50"}, {"Breakdown", "Topped up $10.00"}}));

    ProviderUsageSnapshot tokens = reading();
    // A single token in the month is enough to bring up all three periods, and those without usage
    // read "0 tok" instead of being left out.
    tokens.last30DaysTokens = 1;
    EXPECT_EQ(providerDetailModel(tokens, dollars, english).statItems,
              (Items{{"Today", "0 tok"}, {"Last 7 days", "0 tok"}, {"Last 30 days", "1 tok"}}));

    ProviderUsageSnapshot costs = reading();
    // Without tokens the strip turns to requests and cost. The cost is converted before it is
    // written, 4.1 at 0.5 being 2.05, and an estimate is marked both by its label and by the
    // tilde.
    costs.last30DaysRequests = 12'345;
    costs.last30DaysCostUSD = 4.1;
    costs.isCostEstimated = true;
    EXPECT_EQ(providerDetailModel(costs, pounds, english).statItems,
              (Items{{"Requests (30d)", "12,345"}, {"Est. 30d cost", "~£2.05"}}));
    costs.isCostEstimated = false;
    // The cost is the last item, so the back of the list is where its label changes. A cost that
    // is not estimated reads "30d spend" and loses the tilde.
    EXPECT_EQ(providerDetailModel(costs, dollars, english).statItems.back(), (std::pair<QString, QString>{
                                                                                 "30d spend", "$4.10"}));

    // A zero cost alone shows the strip without items; nothing at all hides it.
    ProviderUsageSnapshot zero = reading();
    // A cost of zero is a value, unlike a cost that was left unset. That difference is why a
    // placeholder reading has to leave its cost unset, or its card would get an empty strip.
    zero.last30DaysCostUSD = 0.0;
    model = providerDetailModel(zero, dollars, english);
    EXPECT_TRUE(model.showsStatStrip);
    EXPECT_TRUE(model.statItems.empty());
    EXPECT_FALSE(providerDetailModel(reading(), dollars, english).showsStatStrip);
}

// The breakdown beside a balance is in the balance's currency as shown: US
// dollars follow the display currency as the balance does; yuan stay yuan.
TEST(ProviderDetailCard, BreakdownInTheBalancesCurrency)
{
    using Items = std::vector<std::pair<QString, QString>>;
    // At 0.8 the 18.42 dollars come to 14.736 and round to £14.74, in the balance and in the
    // topped-up part alike, so the two figures on screen agree.
    const MoneyFormatter poundsAt80{DisplayCurrency::gbp, 0.8};
    // A missing code counts as dollars here as well. A balance marked unavailable keeps its
    // amounts and gets the word in front of the breakdown. The last field is the text for the
    // Overview tile, which has to equal the detail card's breakdown.
    const struct {
        const char* name;
        std::optional<std::string> code;
        std::optional<bool> available;
        MoneyFormatter formatter;
        Items items;
        QString tileDetail;
    } cases[] = {
        {"dollars shown as pounds",
         "USD",
         true,
         poundsAt80,
         {{"Balance", "£14.74"}, {"Breakdown", "Topped up £14.74 · Granted £0.00"}},
         "Topped up £14.74 · Granted £0.00"},
        {"dollars shown as dollars",
         std::nullopt,
         true,
         dollars,
         {{"Balance", "$18.42"}, {"Breakdown", "Topped up $18.42 · Granted $0.00"}},
         "Topped up $18.42 · Granted $0.00"},
        {"unavailable",
         "USD",
         false,
         poundsAt80,
         {{"Balance", "£14.74"}, {"Breakdown", "Unavailable · Topped up £14.74 · Granted £0.00"}},
         "Unavailable · Topped up £14.74 · Granted £0.00"},
        {"yuan stay yuan",
         "CNY",
         true,
         poundsAt80,
         {{"Balance", "¥18.42"}, {"Breakdown", "Topped up ¥18.42 · Granted ¥0.00"}},
         "Topped up ¥18.42 · Granted ¥0.00"},
    };
    for (const auto& c : cases) {
        ProviderUsageSnapshot s = reading(LLMProviderKind::deepseek);
        s.balanceUSD = 18.42;
        s.balanceCurrencyCode = c.code;
        s.isBalanceAvailable = c.available;
        // As stored by the refresh: written in the balance's own currency.
        s.balanceDetail = "Topped up $18.42 · Granted $0.00";
        // The breakdown is written from these amounts and not copied from the stored sentence: the
        // yuan row expects "¥18.42" although the sentence says "$18.42".
        s.insights = ProviderInsightMetrics{};
        s.insights->toppedUpBalance = 18.42;
        s.insights->grantedBalance = 0;
        EXPECT_EQ(providerDetailModel(s, c.formatter, english).statItems, c.items) << c.name;
        // The variant access throws if the tile picked another kind of block, so this line also
        // checks that the snapshot leads to a balance tile.
        EXPECT_EQ(
            std::get<TileBalanceBlock>(providerTileModel(s, c.formatter, s.capturedAt, false, english).block).detail,
            c.tileDetail)
            << c.name;
    }
}

TEST(ProviderDetailCard, TopModelsShowFourAgainstTheLargestOfAll)
{
    ProviderUsageSnapshot s = reading();
    // Only the sixth model has 4000 tokens and only the first has a cost. The models are not
    // sorted on the way: the first row shown has 1K tokens, so the largest one stays outside the
    // four.
    for (int i = 0; i < 6; ++i) {
        ProviderModelBreakdown m;
        m.model = "model-" + std::to_string(i);
        m.inputTokens = i == 5 ? 4000 : 1000;
        if (i == 0) {
            m.estimatedCostUSD = 1.5;
        }
        s.topModels.push_back(m);
    }
    const auto model = providerDetailModel(s, dollars, english);
    ASSERT_EQ(model.topModels.size(), 4u);
    EXPECT_EQ(model.topModels[0].tokens, "1K tok");
    // The bar is 1000 out of 4000, a quarter, because the scale is the largest of all six models.
    // A scale taken from the four rows shown would fill each bar and hide that a larger model
    // exists.
    EXPECT_DOUBLE_EQ(model.topModels[0].progress, 0.25);
    EXPECT_EQ(model.topModels[0].cost, QString("~$1.50"));
    // A model without a cost gets no cost text, rather than a zero that would read as free use.
    EXPECT_FALSE(model.topModels[1].cost.has_value());

    // With no tokens anywhere the largest value is zero as well. The progress has to come out as
    // zero and not as the result of a division by zero.
    for (auto& m : s.topModels) {
        m.inputTokens = 0;
    }
    for (const auto& row : providerDetailModel(s, dollars, english).topModels) {
        EXPECT_EQ(row.progress, 0.0);
    }
}

// --- Daily chart ---

TEST(ProviderDailyChart, ModeVisibilityAndCallout)
{
    // Two days without tokens, requests or cost are not enough for a chart, although the trend has
    // entries. One request on one day makes the chart appear.
    ProviderUsageSnapshot s = reading(LLMProviderKind::deepseek);
    s.trend = {day("2026-12-14", 0, 0, std::nullopt), day("2026-12-15", 0, 0, std::nullopt)};
    EXPECT_FALSE(hasTrendData(s.trend));
    EXPECT_FALSE(providerDetailModel(s, dollars, english).chart.has_value());

    s.trend[1].requests = 1;
    ASSERT_TRUE(hasTrendData(s.trend));
    EXPECT_EQ(providerDetailModel(s, dollars, english).chart->title, "Daily tokens · last 30 days (UTC)");

    // A balance without any tokens in the month turns the chart to spend. The days have no cost,
    // and each still gets a value of zero, so the chart keeps one value for each day of the trend.
    s.balanceUSD = 4;
    auto chart = dailyChartModel(s);
    EXPECT_TRUE(chart.spendMode);
    EXPECT_EQ(chart.title, "Daily spend · last 30 days (UTC)");
    EXPECT_EQ(chart.values, (std::vector<double>{0, 0}));
    EXPECT_EQ(dailyChartAxisLabel(2, true, dollars, english), "$2.00");
    const auto spend = dailyChartCallout(s.trend[1], true, dollars, english);
    // A day without a cost reads as zero spend here, and its requests go to the second line.
    EXPECT_EQ(spend.value, "$0.00");
    EXPECT_EQ(spend.detail, QString("1 requests"));

    // Tokens in the month win over the balance, which is still set: the chart goes back to
    // counting tokens.
    s.last30DaysTokens = 5;
    EXPECT_FALSE(dailyChartModel(s).spendMode);
    // In token mode the callout has no use for the day's cost, and a day without requests gets no
    // second line at all.
    const auto tokens = dailyChartCallout(day("2026-12-14", 1200, 0, 1.0), false, dollars, english);
    EXPECT_EQ(tokens.value, "1.2K tokens");
    EXPECT_FALSE(tokens.detail.has_value());
    // Axis values can fall just short of a round number; 1999.9 has to read "2K", not "1.9K" or
    // "1999".
    EXPECT_EQ(dailyChartAxisLabel(1999.9, false, dollars, english), "2K");
}

// In spend mode the axis marks round amounts of the display currency; tokens
// are never converted.
TEST(ProviderDailyChart, SpendAxisMarksRoundAmountsOfTheDisplayCurrency)
{
    ProviderUsageSnapshot s = reading(LLMProviderKind::deepseek);
    s.balanceUSD = 4;
    // The costs peak at 3.4 dollars, so the dollar axis needs marks at 0, 2 and 4. In pounds the
    // peak is about 2.69, and it is expected to get marks at 0, 2 and 4 pounds. The steps are
    // therefore chosen after the conversion; converting finished dollar marks would give £1.58 and
    // £3.16.
    s.trend = {day("2026-12-13", 0, 2, 1.0), day("2026-12-14", 0, 5, 3.4), day("2026-12-15", 0, 3, 2.2)};
    const MoneyFormatter poundsAtMarketRate{DisplayCurrency::gbp, 0.79};
    // The temporary chart lives until the end of the whole statement, so the axis may be read
    // through it. Keeping the axis pointer for a later line would leave it dangling.
    EXPECT_EQ(ProviderDailyChart(s, dollars).chart()->valueAxis()->categoriesLabels(),
              (QStringList{"$0.00", "$2.00", "$4.00"}));
    EXPECT_EQ(ProviderDailyChart(s, poundsAtMarketRate).chart()->valueAxis()->categoriesLabels(),
              (QStringList{"£0.00", "£2.00", "£4.00"}));  // not £1.58 and £3.16

    // Dropping the balance turns the chart back to tokens. The rate of 0.79 must not touch them: a
    // peak of 1,900 tokens gets marks at 0, 1K and 2K whatever the display currency is.
    s.balanceUSD.reset();
    s.trend = {day("2026-12-14", 1'200, 5, 3.4), day("2026-12-15", 1'900, 3, 2.2)};
    EXPECT_EQ(ProviderDailyChart(s, poundsAtMarketRate).chart()->valueAxis()->categoriesLabels(),
              (QStringList{"0", "1K", "2K"}));
}

TEST(ProviderDailyChart, NearestDayKeepsTheEarlierOnATie)
{
    const std::vector<ProviderDailyPoint> trend{day("2026-12-13", 1, 0, {}), day("2026-12-14", 1, 0, {}),
                                                day("2026-12-15", 1, 0, {})};
    // Neither a missing selection nor an empty trend has a nearest day. The result is empty in
    // both cases rather than index 0, which would be out of range for the empty trend.
    EXPECT_FALSE(selectedPointIndex(trend, std::nullopt));
    EXPECT_FALSE(selectedPointIndex({}, test::at("2026-12-14T00:00:00Z")));
    // Noon on the 14th is twelve hours from its own midnight and twelve from the next; the tie
    // goes to the earlier day, index 1. One second later the 15th is nearer. Instants before the
    // first or after the last day settle on that end, however far away they are.
    EXPECT_EQ(selectedPointIndex(trend, test::at("2026-12-14T12:00:00Z")), 1u);
    EXPECT_EQ(selectedPointIndex(trend, test::at("2026-12-14T12:00:01Z")), 2u);
    EXPECT_EQ(selectedPointIndex(trend, test::at("2026-11-01T00:00:00Z")), 0u);
    EXPECT_EQ(selectedPointIndex(trend, test::at("2027-01-01T00:00:00Z")), 2u);
}

// --- Overview tile ---

TEST(ProviderOverviewTile, ContentBlockChoice)
{
    // The snapshot starts with both a rate window and a balance, and loses them one by one. That
    // shows the order of choice: a rate window first, then a balance, then a message.
    ProviderUsageSnapshot s = reading();
    // With 87.5 used, 12.5 is left, which rounds up to 13. The reset is two hours after the
    // capture time that serves as the current time here.
    s.primaryRateWindow = ProviderRateWindow("5h", 87.5, 300, test::at("2026-12-15T16:00:00Z"));
    s.balanceUSD = 5;
    const Instant now = s.capturedAt;
    auto model = providerTileModel(s, dollars, now, false, english);
    // Points into the model above and is null when the block is of another kind. It is good only
    // as long as that model is neither destroyed nor assigned to.
    const auto* rate = std::get_if<TileRateBlock>(&model.block);
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->headline, "5h · 13% left");
    EXPECT_EQ(rate->ring.label, "13%");
    EXPECT_EQ(rate->resetLine, QString("Resets in 2h 0m"));
    EXPECT_FALSE(rate->barProgress.has_value());

    // A secondary window takes the countdown's place.
    s.secondaryRateWindow = ProviderRateWindow("Weekly", 30, 1, std::nullopt);
    // The new model is assigned to the existing variable before its block is looked at. Taking the
    // pointer from the returned temporary would leave it dangling after this line.
    rate = std::get_if<TileRateBlock>(&(model = providerTileModel(s, dollars, now, false, english)).block);
    ASSERT_NE(rate, nullptr);
    // The bar shows the share used, 0.3, while the text beside it tells the share left, 70%.
    EXPECT_DOUBLE_EQ(*rate->barProgress, 0.3);
    EXPECT_EQ(rate->secondaryText, QString("Weekly: 70% left"));
    EXPECT_FALSE(rate->resetLine.has_value());

    // With half a percent used, 99.5 is left and rounds to a full 100%, so the label can say 100%
    // although the window has been used.
    s.primaryRateWindow = ProviderRateWindow("5h", 0.5, 300, std::nullopt);
    EXPECT_EQ(std::get<TileRateBlock>(providerTileModel(s, dollars, now, false, english).block).ring.label, "100%");

    // Once the primary window is gone the balance shows, converted from 5 dollars to £2.50. The
    // secondary window is still set, so a secondary window alone does not make a rate block. With
    // no cost for today the line says £0.00.
    s.primaryRateWindow.reset();
    EXPECT_EQ(std::get<TileBalanceBlock>(providerTileModel(s, pounds, now, false, english).block),
              (TileBalanceBlock{"£2.50", "Prepaid balance · £0.00 today"}));

    // The second part of a message block tells whether the text is an error. An error message
    // replaces the status message although both are set, and with neither of them the tile falls
    // back to the provider's data source hint.
    s.balanceUSD.reset();
    s.statusMessage = "Waiting for logs";
    EXPECT_EQ(std::get<TileMessageBlock>(providerTileModel(s, dollars, now, false, english).block),
              (TileMessageBlock{"Waiting for logs", false}));
    s.errorMessage = "Permission denied";
    EXPECT_EQ(std::get<TileMessageBlock>(providerTileModel(s, dollars, now, false, english).block),
              (TileMessageBlock{"Permission denied", true}));
    EXPECT_EQ(std::get<TileMessageBlock>(
                  providerTileModel(reading(LLMProviderKind::gemini), dollars, now, false, english).block)
                  .text,
              QString::fromStdString(std::string(dataSourceHint(LLMProviderKind::gemini))));
}

// A window past its reset reads as reset in the tile's ring, headline and
// bar: its share belongs to a period that is over.
TEST(ProviderOverviewTile, RateBlockPastItsReset)
{
    const Instant now = test::at("2027-01-01T09:00:00Z");
    const Instant ended = test::at("2026-12-21T06:00:00Z");
    const Instant ahead = now + hours{2};
    // The bar, the secondary text and the reset line depend on whether there is a secondary
    // window. Without one there is a reset line and no bar; with one there is a bar and no reset
    // line, even when the primary window has a reset ahead or is over. A secondary window that
    // ended keeps its bar at zero instead of losing it.
    const struct {
        const char* name;
        ProviderRateWindow primary;
        std::optional<ProviderRateWindow> secondary;
        QString ring;
        QString headline;
        std::optional<double> bar;
        std::optional<QString> secondaryText;
        std::optional<QString> resetLine;
    } cases[] = {
        {"primary ended", ProviderRateWindow("7d limit", 25, 10'080, ended), std::nullopt, "—", "7d limit · Reset",
         std::nullopt, std::nullopt, QString("Awaiting a new reading")},
        {"primary running", ProviderRateWindow("7d limit", 25, 10'080, ahead), std::nullopt, "75%",
         "7d limit · 75% left", std::nullopt, std::nullopt, QString("Resets in 2h 0m")},
        {"secondary ended", ProviderRateWindow("5h", 37, 300, ahead), ProviderRateWindow("Weekly", 30, 10'080, ended),
         "63%", "5h · 63% left", 0.0, QString("Weekly: Reset"), std::nullopt},
        {"both ended", ProviderRateWindow("5h", 37, 300, ended), ProviderRateWindow("Weekly", 30, 10'080, ended), "—",
         "5h · Reset", 0.0, QString("Weekly: Reset"), std::nullopt},
    };
    for (const auto& c : cases) {
        ProviderUsageSnapshot s = reading(LLMProviderKind::codex);
        s.primaryRateWindow = c.primary;
        s.secondaryRateWindow = c.secondary;
        const ProviderTileModel model = providerTileModel(s, dollars, now, false, english);
        const auto* rate = std::get_if<TileRateBlock>(&model.block);
        ASSERT_NE(rate, nullptr) << c.name;
        EXPECT_EQ(rate->ring.label, c.ring) << c.name;
        // Ties the ring to its label in both directions: a dash goes with an empty ring, and a
        // running window, which has some share left in each of these rows, must not have an empty
        // one.
        EXPECT_EQ(rate->ring.progress == 0, c.ring == "—") << c.name;
        EXPECT_EQ(rate->headline, c.headline) << c.name;
        EXPECT_EQ(rate->barProgress, c.bar) << c.name;
        EXPECT_EQ(rate->secondaryText, c.secondaryText) << c.name;
        EXPECT_EQ(rate->resetLine, c.resetLine) << c.name;
    }
}

TEST(ProviderOverviewTile, TokenFigureAndSparkline)
{
    ProviderUsageSnapshot s = reading();
    s.last30DaysTokens = 1200;
    s.last30DaysCostUSD = 4.1;
    s.todayCostUSD = 0.2;
    // The first sixteen of thirty days have tokens. The sparkline takes the last fourteen, indexes
    // 16 to 29, and those are all zero, so it is built but not shown. The day numbers run from 10
    // to 29 and then start again, which keeps each id a valid date.
    for (int i = 0; i < 30; ++i) {
        s.trend.push_back(day("2026-11-" + std::to_string(10 + i % 20), i < 16 ? 100 : 0, 0, std::nullopt));
    }
    auto block = std::get<TileTokenBlock>(providerTileModel(s, dollars, s.capturedAt, false, english).block);
    EXPECT_EQ(block.figure, "1.2K · 30d");
    EXPECT_EQ(block.cost, QString("~$4.10"));
    EXPECT_EQ(block.sparkline.size(), 14u);
    EXPECT_FALSE(block.showsSparkline);  // tokens in the month, none in the last two weeks

    // Tokens today switch the figure and its cost together from the month to the day. The trend is
    // cut to its first five days, which all have tokens, so the sparkline holds five points and is
    // shown.
    s.todayTokens = 5;
    s.trend.resize(5);
    block = std::get<TileTokenBlock>(providerTileModel(s, dollars, s.capturedAt, false, english).block);
    EXPECT_EQ(block.figure, "5 today");
    EXPECT_EQ(block.cost, QString("~$0.20"));
    EXPECT_EQ(block.sparkline.size(), 5u);
    EXPECT_TRUE(block.showsSparkline);
    // The month's cost is still set, but it must not stand beside a figure for today; without a
    // cost for the day the tile shows none.
    s.todayCostUSD.reset();
    EXPECT_FALSE(
        std::get<TileTokenBlock>(providerTileModel(s, dollars, s.capturedAt, false, english).block).cost.has_value());
}

TEST(ProviderOverviewTile, MessageTakesAtMostTwoLines)
{
    ProviderUsageSnapshot s = reading(LLMProviderKind::claude, ProviderStatus::error);
    s.errorMessage = "Could not read ~/.claude/projects: permission denied while listing the session folders, "
                     "so no usage could be counted for this provider until the folder can be read again";
    ProviderOverviewTile tile(s, dollars, [] { return test::harnessNow(); });
    // The height is the one the tile asks for. Together with showing it and running the events
    // below, this makes sure the layout has placed the message before its height is measured.
    tile.resize(260, tile.sizeHint().height());
    tile.show();
    QApplication::processEvents();
    TextView* message = nullptr;
    for (auto* view : tile.findChildren<TextView*>()) {
        // The view holds the full message even when it shows only part of it, so the untouched
        // text finds it.
        if (view->text() == QString::fromStdString(*s.errorMessage)) {
            message = view;
        }
    }
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->maximumLines(), 2);
    // Two lines of the message's own font, rounded up to whole pixels. A limit kept in the
    // property but ignored by the layout would fail here.
    EXPECT_LE(message->height(), static_cast<int>(std::ceil(2 * QFontMetricsF(message->font()).lineSpacing())));
    // The text really needs both lines at this width, so the limit above is put to the test and
    // not met by a short message.
    EXPECT_EQ(wrappedLines(message->text(), message->font(), message->width(), 2).size(), 2);
}

// The status pill of a tile's header.
const StatusPill* headerPill(const ProviderOverviewTile& tile)
{
    // Looks only at the header's own children, so the pill found shares the header's coordinates
    // and can be compared with the source line's geometry. The result is null when the header has
    // no pill.
    return tile.header()->findChild<StatusPill*>(QString(), Qt::FindDirectChildrenOnly);
}

// The source line runs under the name and the pill, to the tile's edge. Too
// long even so, it keeps whole paths and counts the rest, and gives up whole
// folders of the last path it shows rather than cut inside a folder name;
// what it leaves out, the line's tooltip tells.
TEST(ProviderOverviewTile, SourcesUseTheRoomUnderThePillAndKeepWholeNames)
{
    struct Case {
        LLMProviderKind kind;
        const char* sources;
        int width;
    };
    // The same sources appear at several widths, because the line gives up different amounts of
    // text as the tile narrows. None of these widths has room for all of it, and the test insists
    // on that further down.
    const Case cases[] = {
        {LLMProviderKind::claude, "Claude CLI · ~/.claude/projects · ~/.claude/rate-limits.json", 266},
        {LLMProviderKind::claude, "Claude CLI · ~/.claude/projects · ~/.claude/rate-limits.json", 330},
        {LLMProviderKind::gemini, "Antigravity CLI · ~/.gemini/tmp · ~/.gemini/telemetry.json", 320},
        {LLMProviderKind::gemini, "Antigravity CLI · ~/.gemini/tmp · ~/.gemini/telemetry.json", 266},
        {LLMProviderKind::gemini, "Antigravity CLI · ~/.gemini/tmp · ~/.gemini/telemetry.json", 350},
    };
    for (const Case& c : cases) {
        ProviderUsageSnapshot s = reading(c.kind);
        s.sourceSummary = c.sources;
        ProviderOverviewTile tile(s, dollars, [] { return test::harnessNow(); });
        tile.resize(c.width, tile.heightForWidth(c.width));
        tile.show();
        QApplication::processEvents();
        SCOPED_TRACE(c.width);
        const MiddleElidedText* source = tile.sourceView();
        ASSERT_NE(source, nullptr);
        const StatusPill* pill = headerPill(tile);
        ASSERT_NE(pill, nullptr);
        // The right edge of a Qt rectangle is left plus width minus one, so a line that reaches
        // the header's edge ends at the header's width minus one.
        EXPECT_EQ(source->geometry().right(), tile.header()->width() - 1);
        EXPECT_FALSE(source->geometry().intersects(pill->geometry()));

        const QString whole = QString::fromUtf8(c.sources);
        // Shortening concerns only what is drawn. The view keeps the full text, so it can be laid
        // out again at another width and can fill the tooltip.
        EXPECT_EQ(source->text(), whole);
        const QString shown = source->shownText();
        // Measured in the caption font instead of trusting the view, so text that would run past
        // the line's edge is caught.
        EXPECT_LE(QFontMetricsF(styleFont(TextStyle::caption2)).horizontalAdvance(shown), source->width());
        ASSERT_NE(shown, whole) << "the tile has no room for all of it";
        const QStringList parts = whole.split(QStringLiteral(" · "));
        QStringList pieces = shown.split(QStringLiteral(" · "));
        if (pieces.back().startsWith(u'+')) {
            // The counter piece is itself one of the pieces, hence the added one. With three
            // sources and "Claude CLI · +2" shown there are two pieces, and 3 minus 2 plus 1 is 2.
            // With two sources kept before it, the counter has to say +1.
            EXPECT_EQ(pieces.back(), QStringLiteral("+%1").arg(parts.size() - pieces.size() + 1))
                << shown.toStdString();
            pieces.removeLast();
        }
        ASSERT_LE(pieces.size(), parts.size()) << shown.toStdString();
        // Each piece before the last must be a whole source in its original place. Only the last
        // one may be shortened.
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i], parts[i]) << shown.toStdString();
        }
        // The last piece shown: whole, or with whole folders left out.
        const QString& last = pieces.back();
        const QString& part = parts[pieces.size() - 1];
        if (last != part) {
            // A shortened path has one ellipsis in place of the folders left out. In
            // "~/…/rate-limits.json" the part before it is "~/" and the part after it is
            // "/rate-limits.json".
            const qsizetype at = last.indexOf(QChar(0x2026));
            ASSERT_GE(at, 0) << shown.toStdString();
            const QString lead = last.left(at);
            // The part before the ellipsis is either empty or ends with a slash and begins the
            // original path. A cut inside a folder name would end with a letter.
            EXPECT_TRUE(lead.isEmpty() || (lead.endsWith(u'/') && part.startsWith(lead))) << shown.toStdString();
            // After the ellipsis stands the original path from its last slash on, so the final
            // name is always complete.
            EXPECT_EQ(last.mid(at + 1).toStdString(), part.mid(part.lastIndexOf(u'/')).toStdString());
        }

        // The tooltip lists the sources one on a line and without shortening, so what the line
        // leaves out can still be read.
        const QString list = parts.join(u'\n');
        EXPECT_EQ(source->toolTip().toStdString(), list.toStdString());
        // The help event goes to the tile and not to the source line, at a point above the line.
        // The tile has to answer with the line's tooltip, although the event is addressed to the
        // tile itself.
        const QPoint over = source->mapTo(&tile, source->rect().center());
        QHelpEvent help(QEvent::ToolTip, over, tile.mapToGlobal(over));
        QApplication::sendEvent(&tile, &help);
        EXPECT_EQ(QToolTip::text().toStdString(), list.toStdString());
        // Closes the tooltip before the next width, which compares the tooltip's text again.
        QToolTip::hideText();
    }
}

// Four providers in a window of the default size give tiles about 266 wide,
// three about 290. Where a status pill beside the name would leave
// "Antigravity" clipped, the pill goes under the sources instead, and beside
// the name again where the tile is wide enough. The sources, under both, stay
// whole.
TEST(ProviderOverviewTile, ANarrowTilePutsItsStatusUnderTheSources)
{
    struct Case {
        int width;
        bool pillBelow;
    };
    // A status text as long as "No recent logs" leaves too little room beside the name at 266
    // pixels, but enough at 420. Both sides are tested so that the pill does not simply stay
    // below.
    for (const Case c : {Case{266, true}, Case{420, false}}) {
        ProviderUsageSnapshot s = reading(LLMProviderKind::gemini, ProviderStatus::detectedNoUsage);
        s.sourceSummary = "~/.gemini/telemetry.json";
        ProviderOverviewTile tile(s, dollars, [] { return test::harnessNow(); });
        tile.resize(c.width, tile.heightForWidth(c.width));
        tile.show();
        QApplication::processEvents();
        SCOPED_TRACE(c.width);

        TextView* name = nullptr;
        for (auto* view : tile.findChildren<TextView*>()) {
            if (view->text() == QStringLiteral("Gemini / Antigravity")) {
                name = view;
            }
        }
        ASSERT_NE(name, nullptr);
        // The name may wrap between its words, so it needs at least the width of "Antigravity",
        // its longest word, for no word to be clipped.
        EXPECT_GE(name->width(), QFontMetricsF(name->font()).horizontalAdvance(QStringLiteral("Antigravity")));
        const MiddleElidedText* source = tile.sourceView();
        // The single source fits on the line in both arrangements, so the shown text equals the
        // full one.
        EXPECT_EQ(source->shownText(), source->text());
        EXPECT_GE(source->y(), name->geometry().bottom());

        const StatusPill* pill = headerPill(tile);
        ASSERT_NE(pill, nullptr);
        EXPECT_FALSE(pill->geometry().intersects(name->geometry()));
        EXPECT_FALSE(pill->geometry().intersects(source->geometry()));
        // Compares two truth values, so it fails both when the pill stays beside the name on the
        // narrow tile and when it drops below on the wide one.
        EXPECT_EQ(pill->y() >= source->geometry().bottom(), c.pillBelow);
        EXPECT_EQ(pill->shownText(), pill->text());
        // Moving the pill down makes the header taller. It still has to end inside the tile's
        // content, or the pill would be cut off at the bottom.
        EXPECT_LE(tile.header()->geometry().bottom(), tile.content()->height());
        EXPECT_LE(pill->geometry().right(), tile.header()->width());
    }
}

// --- Pages ---

// With a key stored, DeepSeek's note says where its data comes from rather
// than asking for a key; the page and a tile with nothing else to show agree.
TEST(ProviderPages, DataSourceNoteFollowsTheStoredKey)
{
    // The note that asks for a key is the provider's general hint. Only DeepSeek has another one
    // for a stored key; Codex gives the same hint with the flag on.
    const QString askForKey = QString::fromStdString(std::string(dataSourceHint(LLMProviderKind::deepseek)));
    const QString fromApi = QStringLiteral("Reads live prepaid & granted balance from the DeepSeek API.");
    EXPECT_EQ(providerNote(LLMProviderKind::deepseek, false), askForKey);
    EXPECT_EQ(providerNote(LLMProviderKind::deepseek, true), fromApi);
    EXPECT_EQ(providerNote(LLMProviderKind::codex, true),
              QString::fromStdString(std::string(dataSourceHint(LLMProviderKind::codex))));

    // A DeepSeek reading not taken yet shows the note on its tile.
    const ProviderUsageSnapshot placeholder = reading(LLMProviderKind::deepseek, ProviderStatus::detectedNoUsage);
    EXPECT_EQ(
        std::get<TileMessageBlock>(providerTileModel(placeholder, dollars, placeholder.capturedAt, true).block).text,
        fromApi);
    EXPECT_EQ(
        std::get<TileMessageBlock>(providerTileModel(placeholder, dollars, placeholder.capturedAt, false).block).text,
        askForKey);

    PageHarness rich;  // a DeepSeek key is stored
    // The page gets its navigator from this window, so the window has to outlive it. Declared
    // first, it is destroyed last.
    DashboardWindow window(rich.store(), rich.environment(), nullptr);
    // The page has no parent widget, so the smart pointer is its sole owner.
    std::unique_ptr<QWidget> page{makeSingleProviderPage(DashboardSection::provider(LLMProviderKind::deepseek),
                                                         {rich.store(), window.navigator(), rich.environment()},
                                                         nullptr)};
    const auto texts = page->findChildren<TextView*>();
    const auto shows = [&texts](const QString& text) {
        return std::any_of(texts.begin(), texts.end(), [&text](const TextView* v) { return v->text() == text; });
    };
    // The key's presence reaches the page through the store and not as an argument, so this checks
    // that the page passes it on to the note.
    EXPECT_TRUE(shows(fromApi));
    EXPECT_FALSE(shows(askForKey));
}

// A failed reading that shows only its failure is not "updated" at the time it failed.
TEST(ProviderPages, FailedReadingClaimsNoFreshness)
{
    ProviderUsageSnapshot failed = reading(LLMProviderKind::deepseek, ProviderStatus::error);
    failed.errorMessage = "The DeepSeek API answered 500.";
    EXPECT_FALSE(readingTime(failed).has_value());
    // A failed reading that still holds a balance shows data, and that data has an age. So its
    // capture time counts again, although the status is still an error.
    ProviderUsageSnapshot withBalance = failed;
    withBalance.balanceUSD = 3;
    EXPECT_EQ(readingTime(withBalance), failed.capturedAt);
    EXPECT_EQ(readingTime(reading()), reading().capturedAt);
    EXPECT_FALSE(latestCapturedAt({failed}).has_value());

    PageHarness rich;
    PersistedMonitorState state = PageHarness::richState();
    failed.capturedAt = test::harnessNow();
    state.providerSnapshots.back() = failed;  // the DeepSeek reading, as a failed refresh leaves it
    rich.setState(state);
    DashboardWindow window(rich.store(), rich.environment(), nullptr);
    // Takes the factory as a parameter because the single-provider page and the all-providers page
    // are built by different functions. The page lives only inside the call, and the chip's text
    // is returned as a copy before it goes.
    const auto chipOf = [&](const DashboardSection& section, auto make) {
        std::unique_ptr<QWidget> page{make(section, {rich.store(), window.navigator(), rich.environment()}, nullptr)};
        return static_cast<DashboardPage*>(page.get())->freshnessChip()->text();
    };
    EXPECT_EQ(chipOf(DashboardSection::provider(LLMProviderKind::deepseek), &makeSingleProviderPage), "Unavailable");
    // The other providers' readings still date the all-providers page.
    EXPECT_EQ(chipOf(DashboardSection::plain(DashboardSection::Kind::providers), &makeProvidersPage),
              freshnessText(test::harnessNow() - minutes{2}, false, rich.store().now()));

    // Now the failed reading is the only one. Only DeepSeek is enabled and automatic detection is
    // off, so no other provider can lend the page a date.
    state.providerSnapshots = {failed};
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"deepseek"};
    state.configuration.autoDetectProvidersOverride = false;
    rich.setState(state);
    EXPECT_EQ(chipOf(DashboardSection::plain(DashboardSection::Kind::providers), &makeProvidersPage), "Unavailable");

    // A provider not read yet shows a placeholder made on the spot: it dates
    // nothing, and the chip says its reading is on its way, as its card does.
    state.providerSnapshots.clear();
    state.configuration.enabledProviderRawValuesOverride = std::vector<std::string>{"codex"};
    rich.setState(state);
    EXPECT_EQ(chipOf(DashboardSection::plain(DashboardSection::Kind::providers), &makeProvidersPage), "Syncing");
}

TEST(ProviderPages, PlaceholderForAProviderThatIsNotActive)
{
    const Instant now = test::harnessNow();
    // The sources of a detection are joined with the same separator as in the subtitles. No
    // detection result at all gives "Local", while a result without sources gives an empty text,
    // so not having looked and having found nothing stay distinguishable.
    const auto detected = placeholderProviderSnapshot(
        LLMProviderKind::gemini, ProviderDetectionResult{LLMProviderKind::gemini, true, {"Gemini CLI", "~/.gemini"}, true},
        now);
    EXPECT_EQ(detected.sourceSummary, "Gemini CLI · ~/.gemini");
    EXPECT_EQ(detected.status, ProviderStatus::detectedNoUsage);
    EXPECT_EQ(detected.capturedAt, now);
    EXPECT_EQ(detected.last30DaysTokens, 0);
    // The cost is left unset and not zero, because a zero cost alone would bring up a stat strip
    // on the card.
    EXPECT_FALSE(detected.last30DaysCostUSD.has_value());
    EXPECT_EQ(placeholderProviderSnapshot(LLMProviderKind::gemini, std::nullopt, now).sourceSummary, "Local");
    EXPECT_EQ(placeholderProviderSnapshot(LLMProviderKind::gemini,
                                          ProviderDetectionResult{LLMProviderKind::gemini, false, {}, false}, now)
                  .sourceSummary,
              "");
}

TEST(ProviderPages, CardsOfEachKind)
{
    using Cards = std::vector<ProviderPageCard>;
    // Insights alone change nothing for Codex; it is the list of projects that adds the projects
    // card, after the efficiency card. Gemini puts its quota pace first, and DeepSeek has its own
    // card in place of the efficiency one.
    ProviderUsageSnapshot codex = reading(LLMProviderKind::codex);
    EXPECT_EQ(providerPageCards(codex), (Cards{ProviderPageCard::efficiency}));
    codex.insights = ProviderInsightMetrics{};
    EXPECT_EQ(providerPageCards(codex), (Cards{ProviderPageCard::efficiency}));
    ProviderUsageSnapshot claude = reading(LLMProviderKind::claude);
    claude.insights = ProviderInsightMetrics{};
    claude.insights->topProjects = {{"a", 1, 1, 1, std::nullopt}, {"b", 1, 1, 1, std::nullopt}};
    EXPECT_EQ(providerPageCards(claude), (Cards{ProviderPageCard::efficiency, ProviderPageCard::projects}));
    EXPECT_EQ(providerPageCards(reading(LLMProviderKind::gemini)),
              (Cards{ProviderPageCard::quotaPace, ProviderPageCard::efficiency}));
    EXPECT_EQ(providerPageCards(reading(LLMProviderKind::deepseek)), (Cards{ProviderPageCard::deepSeek}));
}

TEST(ProviderPages, FreshnessIsTheLatestCapture)
{
    EXPECT_FALSE(latestCapturedAt({}).has_value());
    ProviderUsageSnapshot a = reading();
    ProviderUsageSnapshot b = reading(LLMProviderKind::claude);
    // The later reading stands first in the list below, so taking the last entry would give the
    // wrong time.
    b.capturedAt = a.capturedAt + minutes{5};
    EXPECT_EQ(latestCapturedAt({b, a}), b.capturedAt);

    PageHarness rich;
    DashboardWindow window(rich.store(), rich.environment(), nullptr);
    // The checked cast gives null for a widget of another type. The page has no parent here, so
    // the test deletes it itself, while the window whose navigator it was given still exists.
    auto* page = qobject_cast<DashboardPage*>(makeProvidersPage(
        DashboardSection::plain(DashboardSection::Kind::providers),
        {rich.store(), window.navigator(), rich.environment()}, nullptr));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChildren<ProviderDetailCard*>().size(), 4u);
    EXPECT_EQ(page->freshnessChip()->text(), freshnessText(test::harnessNow() - minutes{2}, false, rich.store().now()));
    delete page;
}

// After Clear Cache every active provider stands as a placeholder until its
// reading comes: its pill says "Syncing", not "No recent logs", and no page
// dates what holds no reading, the request for a DeepSeek key neither.
TEST(ProviderPages, ProvidersAwaitingTheirReadingSaySyncingAndAreNotDated)
{
    // The same placeholder is built twice and only the flag changes. The snapshot cannot say by
    // itself whether a reading is on its way, so the caller has to tell the builders.
    for (const bool awaits : {true, false}) {
        ProviderUsageSnapshot placeholder =
            ProviderUsageSnapshot::empty(LLMProviderKind::claude, test::harnessNow(), ProviderStatus::detectedNoUsage,
                                         "Enabled", std::nullopt, std::nullopt);
        const QString badge = awaits ? QStringLiteral("Syncing") : QStringLiteral("No recent logs");
        EXPECT_EQ(providerDetailModel(placeholder, dollars, english, awaits).badge.text, badge);
        EXPECT_EQ(providerTileModel(placeholder, dollars, test::harnessNow(), false, english, awaits).badge.text,
                  badge);
    }

    PageHarness rich;
    PersistedMonitorState cleared = PageHarness::richState();
    // The readings are removed, but the configuration that makes the four providers active is
    // kept. The assertion on the active count makes sure the cards below are there because of it.
    cleared.providerSnapshots.clear();
    rich.setState(cleared);
    MonitorStore& store = rich.store();
    ASSERT_EQ(store.activeProviders().size(), 4u);
    DashboardWindow window(store, rich.environment(), nullptr);
    const DashboardPageContext context{store, window.navigator(), rich.environment()};

    std::unique_ptr<QWidget> all{
        makeProvidersPage(DashboardSection::plain(DashboardSection::Kind::providers), context, nullptr)};
    const auto cards = all->findChildren<ProviderDetailCard*>();
    ASSERT_EQ(cards.size(), 4u);
    for (const ProviderDetailCard* card : cards) {
        EXPECT_EQ(card->model().badge.text, "Syncing") << rawValue(card->model().provider);
    }
    // The section comes from the factory the overview uses, called with the store's own snapshots,
    // so the waiting flag has to travel through the factory to each tile.
    std::unique_ptr<QWidget> section{
        activeProvidersSectionFactory(store)(store.activeProviderSnapshots(), store.moneyFormatter(), {}, {})};
    for (const ProviderOverviewTile* tile : static_cast<ActiveProvidersOverviewSection*>(section.get())->tiles()) {
        EXPECT_EQ(tile->model().badge.text, "Syncing") << rawValue(tile->model().provider);
    }
    const auto chip = [&](LLMProviderKind kind) {
        std::unique_ptr<QWidget> page{makeSingleProviderPage(DashboardSection::provider(kind), context, nullptr)};
        return static_cast<DashboardPage*>(page.get())->freshnessChip()->text();
    };
    EXPECT_EQ(chip(LLMProviderKind::deepseek), QStringLiteral("Syncing"));

    // Read without a DeepSeek key: the reading only asks for one.
    cleared.providerSnapshots = {ProviderUsageSnapshot::empty(
        LLMProviderKind::deepseek, test::harnessNow() - minutes{1}, ProviderStatus::apiKeyRequired, "DeepSeek API",
        "Add a DeepSeek API key in Settings \u2192 Providers to monitor live account balance.", std::nullopt)};
    // Having been read and having nothing to show is another state than not having been read.
    // DeepSeek's reading from a minute ago turns its chip to "Unavailable" and gives the store no
    // date, while Codex, still without a reading, goes on saying "Syncing".
    rich.setState(cleared);
    EXPECT_EQ(chip(LLMProviderKind::deepseek), QStringLiteral("Unavailable"));
    EXPECT_EQ(store.latestProviderDataCapturedAt(), std::nullopt);
    EXPECT_EQ(chip(LLMProviderKind::codex), QStringLiteral("Syncing"));
}

// After Clear Cache the state holds no provider reading while the refresh
// runs: every view that shows a provider's status says "Syncing" and none
// dates a placeholder, in the pills the cards draw, the overview's tiles, the
// tray panel's tiles and its status line; once the readings arrive they show
// them, and the status line dates only those read. With everything on, and
// with DeepSeek alone. The account's reading is held as the providers' are,
// so that no answer comes before the test looks.
TEST(ProviderPages, WhileTheReadingsAreOnTheirWayEveryViewSaysSyncing)
{
    // What the detail cards' pills say.
    const auto texts = [](const QWidget& root) {
        QStringList shown;
        for (const ProviderDetailCard* card : root.findChildren<ProviderDetailCard*>()) {
            shown << card->statusPill()->text();
        }
        return shown;
    };
    const struct Case {
        const char* name;
        bool accountOn;
        std::vector<std::string> providers;
        QString lineWhileSyncing;
        // Once the providers are read, while the account is still on its way.
        QString lineWithProvidersRead;
    } cases[] = {
        {"everything on", true, {"codex", "claude", "gemini", "deepseek"}, QStringLiteral("5 providers"),
         QStringLiteral("4 of 5 providers · just now")},
        {"DeepSeek alone", false, {"deepseek"}, QStringLiteral("1 provider"), QStringLiteral("1 provider · just now")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageHarness harness;
        PersistedMonitorState state = PageHarness::richState();
        state.configuration.openRouterEnabledOverride = c.accountOn;
        state.configuration.enabledProviderRawValuesOverride = c.providers;
        state.configuration.disabledProviderRawValuesOverride = std::vector<std::string>{};
        // Kinds outside the case are disabled by name. The assertion on the active count below
        // then confirms that only the listed providers are left.
        for (const LLMProviderKind kind : allProviderKinds) {
            if (std::find(c.providers.begin(), c.providers.end(), rawValue(kind)) == c.providers.end()) {
                state.configuration.disabledProviderRawValuesOverride->emplace_back(rawValue(kind));
            }
        }
        harness.setState(state);
        MonitorStore& store = harness.store();
        const std::vector<LLMProviderKind> active = store.activeProviders();
        ASSERT_EQ(active.size(), c.providers.size());
        DashboardWindow window(store, harness.environment(), nullptr);
        const DashboardPageContext context{store, window.navigator(), harness.environment()};

        // Both gates have to be in place before the cache is cleared, because clearing starts the
        // refresh. A gate set later could miss a scan that is already through.
        const auto gate = std::make_shared<test::Gate>();
        harness.scanner->gate = gate;
        const std::shared_ptr<test::Gate> account = harness.openRouter->gates.add("key");
        EXPECT_EQ(store.clearLocalCache(), std::nullopt);
        // Waits until the scan of each active provider has reached the gate. From then on none can
        // finish before the release, so the checks that follow look at a refresh that is surely
        // still running.
        gate->waitEntered(static_cast<int>(active.size()));
        if (c.accountOn) {
            account->waitEntered();
        }
        ASSERT_TRUE(store.isRefreshingProviders());
        ASSERT_TRUE(store.state().providerSnapshots.empty());

        std::unique_ptr<QWidget> all{
            makeProvidersPage(DashboardSection::plain(DashboardSection::Kind::providers), context, nullptr)};
        EXPECT_EQ(texts(*all), QStringList(static_cast<int>(active.size()), QStringLiteral("Syncing")));
        // No page says what no read showed: its chip tells the reading is on its way.
        EXPECT_EQ(static_cast<DashboardPage*>(all.get())->freshnessChip()->text(), QStringLiteral("Syncing"));
        // Each page is built while the refresh is held, so it has to work out the waiting state
        // from the store by itself; no change signal comes to correct it.
        for (const LLMProviderKind kind : active) {
            std::unique_ptr<QWidget> one{makeSingleProviderPage(DashboardSection::provider(kind), context, nullptr)};
            EXPECT_EQ(texts(*one), QStringList{QStringLiteral("Syncing")}) << rawValue(kind);
            EXPECT_EQ(static_cast<DashboardPage*>(one.get())->freshnessChip()->text(), QStringLiteral("Syncing"))
                << rawValue(kind);
        }
        std::unique_ptr<QWidget> overview{
            overviewPageFactory(activeProvidersSectionFactory(store))(DashboardSection::overview(), context, nullptr)};
        EXPECT_EQ(static_cast<DashboardPage*>(overview.get())->freshnessChip()->text(), QStringLiteral("Syncing"));
        const auto tiles = overview->findChildren<ProviderOverviewTile*>();
        ASSERT_EQ(tiles.size(), static_cast<qsizetype>(active.size()));
        for (const ProviderOverviewTile* tile : tiles) {
            EXPECT_EQ(headerPill(*tile)->text(), QStringLiteral("Syncing")) << rawValue(tile->model().provider);
        }
        GlanceView panel(store, harness.environment());
        const std::size_t providerTiles = active.size();
        ASSERT_EQ(panel.tileButtons().size(), providerTiles + (c.accountOn ? 1 : 0));
        // The account's tile, when there is one, comes before the providers' tiles. With
        // everything on there are five tiles and four providers, so the loop starts at index 1 and
        // leaves out the account's.
        for (std::size_t i = panel.tileButtons().size() - providerTiles; i < panel.tileButtons().size(); ++i) {
            EXPECT_EQ(panel.tileButtons()[i]->look().metric, QStringLiteral("Syncing")) << i;
        }
        EXPECT_EQ(panel.statusLineView()->text(), c.lineWhileSyncing) << "no date above a placeholder";

        // Only the providers are let through. The account is still held, which gives the
        // in-between state where four of five have been read and the status line dates those four.
        gate->release();
        ASSERT_TRUE(waitFor([&store] { return !store.isRefreshingProviders(); }));
        EXPECT_EQ(panel.statusLineView()->text(), c.lineWithProvidersRead) << "the date is of those read";
        account->release();
        // Waits for both flags, since the account and the providers refresh separately. Running
        // the deferred deletions inside the wait also removes replaced cards, which would
        // otherwise still be counted below.
        ASSERT_TRUE(waitFor([&store] { return !store.isRefreshingProviders() && !store.isRefreshing(); }));
        // These are the cards of the page built during the refresh, so the page has to bring
        // itself up to date when readings arrive. The count checked next shows that no card was
        // lost or doubled on the way.
        EXPECT_FALSE(texts(*all).contains(QStringLiteral("Syncing"))) << texts(*all).join(", ").toStdString();
        EXPECT_EQ(texts(*all).size(), static_cast<qsizetype>(active.size()));
        for (const GlanceSquareTileButton* tile : panel.tileButtons()) {
            EXPECT_NE(tile->look().metric, QStringLiteral("Syncing")) << tile->look().title.toStdString();
        }
        // With all readings in, the count is no longer split into read and unread ones: the line
        // is the one from before with the date added.
        EXPECT_EQ(panel.statusLineView()->text(), c.lineWhileSyncing + QStringLiteral(" · just now"));
    }
}

TEST(ProviderPages, ScanFindsAToolInstalledAfterStartUp)
{
    PageHarness empty{PageHarness::Fill::empty};
    DashboardWindow window(empty.store(), empty.environment(), nullptr);
    std::unique_ptr<QWidget> page{makeProvidersPage(DashboardSection::plain(DashboardSection::Kind::providers),
                                                    {empty.store(), window.navigator(), empty.environment()},
                                                    nullptr)};
    auto* body = page->findChild<ProvidersPageBody*>();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->scanButton(), nullptr);
    // Nothing has been detected, so the page offers the scan button and no cards.
    EXPECT_TRUE(page->findChildren<ProviderDetailCard*>().empty());
    EXPECT_EQ(static_cast<DashboardPage*>(page.get())->freshnessChip()->text(),
              freshnessText(std::nullopt, false, empty.store().now()));

    body->openSettingsButton()->click();
    EXPECT_EQ(empty.store().requestedDashboardSectionRawValue(), std::optional<std::string>("settings:providers"));

    // A scan asked for while the start-up refresh still runs is ignored, as any
    // second refresh is; the tool appears after that one.
    ASSERT_TRUE(waitFor([&] { return !empty.store().isRefreshingProviders(); }));
    // The scanner's answer is changed only after the start-up refresh is over. The click that
    // follows is therefore the only way the tool can be found.
    empty.scanner->detection[LLMProviderKind::codex] = {LLMProviderKind::codex, true, {"Codex CLI"}, true};
    body->scanButton()->click();
    // The card and the end of the refresh can come in either order, so both are waited for. On
    // failure the streamed counts tell which step did not happen: detection, reading or page.
    ASSERT_TRUE(waitFor([&] {
        return page->findChildren<ProviderDetailCard*>().size() == 1 && !empty.store().isRefreshingProviders();
    })) << "cards " << page->findChildren<ProviderDetailCard*>().size() << " refreshing "
        << empty.store().isRefreshingProviders() << " active " << empty.store().activeProviders().size()
        << " snapshots " << empty.store().activeProviderSnapshots().size();
    EXPECT_EQ(page->findChild<ProviderDetailCard*>()->model().provider, LLMProviderKind::codex);
}

TEST(ProviderPages, SingleProviderPageOfAProviderThatIsNotActive)
{
    PageHarness empty{PageHarness::Fill::empty};
    DashboardWindow window(empty.store(), empty.environment(), nullptr);
    std::unique_ptr<QWidget> page{makeSingleProviderPage(DashboardSection::provider(LLMProviderKind::gemini),
                                                         {empty.store(), window.navigator(), empty.environment()},
                                                         nullptr)};
    auto* body = page->findChild<SingleProviderPageBody*>();
    ASSERT_NE(body, nullptr);
    // The start-up scan found nothing: a detection result without sources.
    EXPECT_EQ(body->input().snapshot.sourceSummary, "");
    // The placeholder is made when the page asks for it and carries the store's current time. That
    // is why its capture time must not be shown as a date.
    EXPECT_EQ(body->input().snapshot.capturedAt, empty.store().now());
    const auto cards = page->findChildren<ProviderDetailCard*>();
    // A provider that is not active still gets its card. It says "No recent logs" and not
    // "Syncing", because no reading is on its way for it.
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards.front()->model().badge.text, "No recent logs");
    EXPECT_EQ(static_cast<DashboardPage*>(page.get())->freshnessChip()->text(),
              QStringLiteral("Not refreshed yet"))
        << "a placeholder made now dates nothing";

    body->configureButton()->click();
    EXPECT_EQ(empty.store().requestedDashboardSectionRawValue(), std::optional<std::string>("settings:providers"));
    QAbstractButton* refresh = body->refreshButton();
    ASSERT_NE(refresh, nullptr);
    // The provider being inactive does not disable the refresh button.
    ASSERT_TRUE(refresh->isEnabled());
}

TEST(ProviderPages, RefreshNowIsDisabledWhileProvidersRefresh)
{
    PageHarness rich;
    DashboardWindow window(rich.store(), rich.environment(), nullptr);
    std::unique_ptr<QWidget> page{makeSingleProviderPage(DashboardSection::provider(LLMProviderKind::codex),
                                                         {rich.store(), window.navigator(), rich.environment()},
                                                         nullptr)};
    auto* body = page->findChild<SingleProviderPageBody*>();
    ASSERT_NE(body, nullptr);
    // The page hears of the flag before this observer, so each entry shows the buttons after the change.
    struct Seen {
        bool refreshing;
        bool refreshEnabled;
        bool configureEnabled;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    // The observer runs inside the signal's emission, so it sees the short disabled state that
    // would be gone by the time the wait returns.
    QObject::connect(&rich.store(), &MonitorStore::isRefreshingProvidersChanged, [&] {
        // The body rebuilds its buttons with its content: ask for them each time.
        const QAbstractButton* refresh = body->refreshButton();
        const QAbstractButton* configure = body->configureButton();
        seen.push_back({rich.store().isRefreshingProviders(), refresh != nullptr && refresh->isEnabled(),
                        configure != nullptr && configure->isEnabled()});
    });
    QAbstractButton* refresh = body->refreshButton();
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    // At least two entries are needed, one for the start and one for the end. The flag alone would
    // not do, because it is also false before a refresh has begun.
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 2 && !rich.store().isRefreshingProviders(); }));
    // At the start the refresh button is disabled and the configure button stays usable; at the
    // end both are enabled again.
    EXPECT_EQ(seen.front(), (Seen{true, false, true}));
    EXPECT_EQ(seen.back(), (Seen{false, true, true}));
}

TEST(ProviderWidgets, OverviewSectionCallsBack)
{
    std::vector<LLMProviderKind> opened;
    int viewAll = 0;
    ProviderUsageSnapshot gemini = reading(LLMProviderKind::gemini);
    // The last three arguments are the callback for all providers, the one for a single provider
    // and the clock. The callbacks write to locals declared before the section, so these outlive
    // it.
    ActiveProvidersOverviewSection section({reading(), gemini}, dollars, [&] { ++viewAll; },
                                           [&](LLMProviderKind kind) { opened.push_back(kind); },
                                           [] { return test::harnessNow(); });
    ASSERT_EQ(section.tiles().size(), 2u);
    // Clicking the second tile has to report Gemini, which shows that each tile passes on its own
    // provider and not the first one.
    section.tiles()[1]->click();
    section.viewAllButton()->click();
    EXPECT_EQ(opened, std::vector<LLMProviderKind>{LLMProviderKind::gemini});
    EXPECT_EQ(viewAll, 1);

    // Without a callback for a single provider a click on a tile falls back to the one for all
    // providers, so the counter goes from 1 to 2.
    ActiveProvidersOverviewSection withoutTarget({reading()}, dollars, [&] { ++viewAll; }, {},
                                                 [] { return test::harnessNow(); });
    withoutTarget.tiles()[0]->click();
    EXPECT_EQ(viewAll, 2);
}

// Every provider's name at the headline size, whole: a name too long for its
// tile takes a second line instead of shrinking.
TEST(ProviderWidgets, TileNamesKeepTheHeadlineSize)
{
    std::vector<ProviderUsageSnapshot> snapshots;
    for (const LLMProviderKind kind : allProviderKinds) {
        snapshots.push_back(reading(kind));
    }
    // The size comes from the shared text style, so the test goes along with a change of that
    // style and notices only a name that has shrunk.
    const int headline = styleFont(TextStyle::headline).pixelSize();
    for (const int width : {880, 600}) {
        ActiveProvidersOverviewSection section(snapshots, dollars, {}, {}, [] { return test::harnessNow(); });
        section.resize(width, 600);
        section.show();
        QApplication::processEvents();
        ASSERT_EQ(section.tiles().size(), snapshots.size());
        for (const ProviderOverviewTile* tile : section.tiles()) {
            const TextView* name = nullptr;
            for (const TextView* text : tile->findChildren<TextView*>()) {
                // The tile's accessible name is the provider's name, which picks the name out from
                // the tile's other texts without a table of names here.
                if (text->text() == tile->accessibleName()) {
                    name = text;
                }
            }
            ASSERT_NE(name, nullptr);
            // The fitted font is the one in use after any shrinking to fit; the view's plain font
            // would not show that the name had become smaller.
            EXPECT_EQ(name->fittedFont().pixelSize(), headline) << name->text().toStdString() << " at " << width;
            // Every word shows: the lines it takes, none cut short.
            const QStringList lines = wrappedLines(name->text(), name->font(), name->width(), name->maximumLines());
            // Joining the wrapped lines gives back the name only if no line was cut. The height
            // check after it makes sure the view is also tall enough for these lines.
            EXPECT_EQ(lines.join(QLatin1Char(' ')), name->text()) << width;
            EXPECT_GE(name->height(), name->heightForWidth(name->width())) << name->text().toStdString();
        }
    }
}

TEST(ProviderWidgets, ConfigureOnlyBesideAKeyBanner)
{
    int configured = 0;
    ProviderUsageSnapshot s = reading(LLMProviderKind::deepseek, ProviderStatus::apiKeyRequired);
    s.statusMessage = "Add a DeepSeek key";
    ProviderDetailCard card(s, dollars, [] { return test::harnessNow(); }, [&] { ++configured; });
    ASSERT_NE(card.configureButton(), nullptr);
    card.configureButton()->click();
    EXPECT_EQ(configured, 1);
    // The message is still there, so the banner is too, but an error status has no use for the
    // settings button. The card built here has neither a clock nor a callback, and both may be
    // left empty.
    s.status = ProviderStatus::error;
    EXPECT_EQ(ProviderDetailCard(s, dollars, {}, {}).configureButton(), nullptr);
}

TEST(ProviderWidgets, CountdownFollowsTheClock)
{
    // The tile's clock reads this variable by reference, so the test moves time by changing it and
    // calls the tick itself instead of waiting a minute. The variable has to outlive the tile and
    // is declared before it.
    Instant now = test::harnessNow();
    RateWindowTile tile(ProviderRateWindow("5h", 10, 300, now + minutes{90}), [&now] { return now; });
    ASSERT_NE(tile.countdown(), nullptr);
    // One tick a minute is enough because the countdown has no seconds in it.
    EXPECT_EQ(tile.timer().interval(), 60'000);
    EXPECT_TRUE(tile.timer().isActive());
    EXPECT_EQ(tile.countdown()->text(), "Resets in 1h 30m");
    now += minutes{89};
    tile.tick();
    EXPECT_EQ(tile.countdown()->text(), "Resets in 1m");

    // The reset passes while the tile is shown: it reads as reset and stops ticking.
    now += minutes{1};
    tile.tick();
    EXPECT_EQ(tile.model().usageLine, "Reset · awaiting a new reading");
    EXPECT_EQ(tile.model().ring.label, "—");
    // The label exists for as long as the tile does and is only hidden once the window is over.
    // Code that asks for it must be ready to find it hidden.
    EXPECT_TRUE(tile.countdown()->isHidden());
    // After the reset nothing changes with time any more, so the timer stops.
    EXPECT_FALSE(tile.timer().isActive());

    // A window without a reset time gets no countdown label at all, so the accessor returns null
    // and callers have to check it.
    EXPECT_EQ(RateWindowTile(ProviderRateWindow("5h", 10, 300, std::nullopt), {}).countdown(), nullptr);
}

TEST(ProviderWidgets, OverviewTileReadsAsResetOnceTheWindowEnds)
{
    Instant now = test::harnessNow();
    ProviderUsageSnapshot s = reading();
    // The reset is 90 seconds ahead, which reads as one minute because the rest is cut off. Moving
    // the clock by two minutes then goes past it.
    s.primaryRateWindow = ProviderRateWindow("7d limit", 25, 10'080, now + seconds{90});
    ProviderOverviewTile tile(s, dollars, [&now] { return now; });
    const auto* rate = std::get_if<TileRateBlock>(&tile.model().block);
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->resetLine, QString("Resets in 1m"));
    EXPECT_TRUE(tile.timer().isActive());
    // Asks the tile for its texts on each call, so it stays right if a tick replaces the views.
    // The pointer to the rate block taken above is not used after the tick for a like reason.
    const auto shows = [&tile](const QString& text) {
        const auto views = tile.findChildren<TextView*>();
        return std::any_of(views.begin(), views.end(), [&text](const TextView* v) { return v->text() == text; });
    };
    EXPECT_TRUE(shows("7d limit · 75% left"));

    now += minutes{2};
    tile.tick();
    EXPECT_TRUE(shows("7d limit · Reset"));
    EXPECT_TRUE(shows("Awaiting a new reading"));
    EXPECT_TRUE(shows("—"));
    // The old share must be gone as well. A tile that added the reset text but kept its figure
    // would pass the checks before this one.
    EXPECT_FALSE(shows("75%"));
    EXPECT_FALSE(tile.timer().isActive());
}

// The rate windows and the tiles of each provider page fill every row of
// their grids at the dashboard's widths: Claude's three windows where two fit
// stand two and one as wide as both, never one beside an empty cell.
TEST(ProviderPages, CardGridsFillTheirRows)
{
    PageHarness rich;
    for (const LLMProviderKind kind : {LLMProviderKind::codex, LLMProviderKind::claude, LLMProviderKind::gemini}) {
        for (const QSize size : {QSize(880, 620), QSize(1180, 860), QSize(1400, 900)}) {
            SCOPED_TRACE(std::string(rawValue(kind)) + " at " + std::to_string(size.width()));
            DashboardWindow window(rich.store(), rich.environment(), nullptr);
            // The factory is set before the page is selected, so that the selection builds the
            // page with it.
            window.setPageFactory(DashboardSection::Kind::provider, &makeSingleProviderPage);
            window.navigator().select(DashboardSection::provider(kind));
            window.resize(size);
            window.show();
            // The cells are read only once the page has settled; before that the layout may still
            // hold geometry from an earlier pass.
            ASSERT_TRUE(test::settlePage(window, DashboardSection::provider(kind)));
            int grids = 0;
            for (const QString& name : {QStringLiteral("rateWindowGrid"), QStringLiteral("efficiencyTileGrid")}) {
                for (const QWidget* grid : window.findChildren<QWidget*>(name)) {
                    std::vector<QRect> cells;
                    for (int i = 0; i < grid->layout()->count(); ++i) {
                        // Takes the geometry from the layout's items, in the order they were
                        // added, which is the order the row check below relies on.
                        cells.push_back(grid->layout()->itemAt(i)->geometry());
                    }
                    ASSERT_FALSE(cells.empty());
                    ++grids;
                    for (std::size_t i = 0; i < cells.size(); ++i) {
                        // A cell ends its row when it is the last one or when the next one starts
                        // at another height. With three windows where two fit, the second and the
                        // third end a row, and the third has to reach the right edge alone.
                        const bool endsRow = i + 1 == cells.size() || cells[i + 1].y() != cells[i].y();
                        if (endsRow) {
                            EXPECT_EQ(cells[i].right(), grid->contentsRect().right())
                                << name.toStdString() << " item " << i << " of " << cells.size();
                        }
                    }
                }
            }
            // Without this a page that has neither grid would pass with nothing checked.
            EXPECT_GE(grids, 1);
        }
    }
}

// --- Gallery ---

TEST(PageGallery, Providers)
{
    test::shootPage(QStringLiteral("providers"), DashboardSection::plain(DashboardSection::Kind::providers),
                    &makeProvidersPage);
}

TEST(PageGallery, SingleProvider)
{
    for (const LLMProviderKind kind : allProviderKinds) {
        // Each kind gets its own picture name. Codex is the one provider also taken with an empty
        // store; the others are taken with sample data only.
        test::shootPage(QStringLiteral("provider-") + QString::fromStdString(std::string(rawValue(kind))),
                        DashboardSection::provider(kind), &makeSingleProviderPage,
                        kind == LLMProviderKind::codex ? test::HarnessFills::richAndEmpty
                                                       : test::HarnessFills::richOnly);
    }
}

// The whole column of one page, down to the data-source card.
TEST(PageGallery, SingleProviderColumn)
{
    PageHarness rich;
    test::shootWidget(QStringLiteral("provider-codex-column"),
                      [&] { return new SingleProviderPageBody(rich.store(), LLMProviderKind::codex); }, {880, 0});
}

// The overview's card over the sample account, its Claude scan failing: the
// tile keeps its source line and tells the failure.
TEST(PageGallery, ActiveProvidersOverview)
{
    PersistedMonitorState state = PageHarness::richState();
    // A reference into the state, so the changes below alter the list that the section is built
    // from. The assertion guards the fixed index: with another order the test would stop instead
    // of changing the wrong provider.
    ProviderUsageSnapshot& claude = state.providerSnapshots[1];
    ASSERT_EQ(claude.provider, LLMProviderKind::claude);
    // The new snapshot is complete before it is assigned, so reading the old one's fields in the
    // arguments is fine. It keeps the capture time, the source summary and the last activity, and
    // drops the usage, as no figures should stand beside the failure.
    claude = ProviderUsageSnapshot::empty(LLMProviderKind::claude, claude.capturedAt, ProviderStatus::error,
                                          claude.sourceSummary, std::nullopt, claude.lastActivityAt);
    // Has to come after the assignment, which would otherwise replace it along with everything
    // else.
    claude.errorMessage = "Could not read ~/.claude/projects: permission denied";
    test::shootWidget(QStringLiteral("active-providers"),
                      [&] {
                          return new ActiveProvidersOverviewSection(
                              state.providerSnapshots, dollars, [] {}, {}, [] { return test::harnessNow(); });
                      },
                      {880, 0});
}

// The sample account's tiles, whose sources name two paths each beside a
// tool, in the overview's grid at the default window's width and at a wide one.
TEST(PageGallery, ActiveProvidersSources)
{
    const PersistedMonitorState state = PageHarness::richState();
    // Copies the first three readings and leaves out DeepSeek, the last one, whose source is an
    // API and not a set of local paths.
    const std::vector<ProviderUsageSnapshot> tools(state.providerSnapshots.begin(),
                                                   state.providerSnapshots.begin() + 3);
    for (const int width : {950, 1300}) {
        test::shootWidget(QStringLiteral("active-providers-sources"),
                          [&] {
                              return new ActiveProvidersOverviewSection(
                                  tools, dollars, [] {}, {}, [] { return test::harnessNow(); });
                          },
                          {width, 0});
    }
}

}  // namespace
}  // namespace tallyglass
