/*
 * Checks the functions that turn a GlanceInput into what the panel shows: tiles, status line,
 * notice, header dot, setup prompt and grid. They are tested as plain calls on values, with the
 * clock and the locale passed in, so results do not depend on the machine. Small builders make the
 * input and tables of cases vary it; the tile functions are tested alone first, and then through
 * glanceModel, which combines them. Much of the file is about precedence: which of several true
 * statements, such as an alert, an old reading or a failed one, gets shown.
 */
#include "ui/panel/GlanceModel.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestTime.hpp"
#include "ui/dashboard/DashboardViewModels.hpp"

namespace tallyglass {
namespace {

using test::at;
using State = GlanceConnectionState;
using Colors = std::vector<AdaptiveColor>;

// The bar colours by urgency. They are compared as whole lists, so the order of the two colours
// counts too.
const Colors calm{Brand::instrument, Brand::sky};
const Colors danger{Brand::rose, Brand::danger};
const Colors caution{Brand::amber, Brand::warning};
const Locale english{"en_US"};
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Any figure can be left out, because which ones are present decides what the tile shows. The
// fixed capture time of 11:00 is what the age checks below count from, and the label differs from
// the one that marks sample data.
UsageSnapshot snapshot(std::optional<double> credits, std::optional<double> usage, std::optional<double> keyLimit,
                       std::optional<double> keyRemaining)
{
    UsageSnapshot s;
    s.capturedAt = at("2026-12-15T11:00:00Z");
    s.keyLabel = "Main";
    s.totalCredits = credits;
    s.accountTotalUsage = usage;
    s.keyLimit = keyLimit;
    s.keyLimitRemaining = keyRemaining;
    return s;
}

// A snapshot without figures, dated 11:30. Tests add the one value they are about, so nothing else
// can influence the tile.
ProviderUsageSnapshot provider(LLMProviderKind kind, ProviderStatus status)
{
    return ProviderUsageSnapshot::empty(kind, at("2026-12-15T11:30:00Z"), status, "Enabled", std::nullopt,
                                        std::nullopt);
}

// The percentage goes in as it is, even when it is out of range or not a number, so that the
// clamping is left to the tile.
ProviderUsageSnapshot withWindow(double usedPercent, ProviderStatus status = ProviderStatus::active)
{
    ProviderUsageSnapshot s = provider(LLMProviderKind::codex, status);
    ProviderRateWindow window;
    window.label = "5h";
    window.usedPercent = usedPercent;  // as stored, unclamped
    s.primaryRateWindow = window;
    return s;
}

// The defaults describe a healthy account: switched on, with a key, connected and without alerts.
// A test then names only what is wrong.
GlanceInput openRouterInput(std::optional<UsageSnapshot> latest, bool hasKey = true, bool alerts = false,
                            State state = State::connected)
{
    GlanceInput input;
    input.openRouterOn = true;
    input.latestSnapshot = std::move(latest);
    input.hasStoredKey = hasKey;
    input.hasActiveAlerts = alerts;
    input.connectionState = state;
    return input;
}

// With credits and usage known, the tile shows what is left of the credits; otherwise it shows
// what is left of the key's limit. Without either it says why there is no amount: no key, offline
// or still syncing.
TEST(GlanceTiles, OpenRouterTile)
{
    // The bar is the remainder over its reference: 40 credits less 10 used leave 30, and 30 / 40
    // is 0.75. It is held between 0 and 1, so 10 less 12 gives an empty bar beside "$-2.00", and
    // 25 left of a limit of 10 gives a full one. Total credits serve as the reference even without
    // usage: 5 / 50 is 0.1. A reference of zero gives no bar, as there is nothing to divide by.
    const struct Case {
        const char* name;
        GlanceInput input;
        const char* metric;
        std::optional<double> progress;
        AdaptiveColor statusColor;
        Colors progressColors;
    } cases[] = {
        // Nothing read: the dot is quiet, as a syncing provider's, not green.
        {"syncing before the first reading", openRouterInput(std::nullopt), "Syncing", std::nullopt,
         SystemColors::secondaryLabel, calm},
        {"syncing with alerts", openRouterInput(std::nullopt, true, true), "Syncing", std::nullopt, Brand::danger,
         danger},
        // The first reading failed (after a Clear Cache, say): no reading is coming.
        {"offline before the first reading", openRouterInput(std::nullopt, true, false, State::offline), "Offline",
         std::nullopt, Brand::warning, calm},
        {"alerts outrank offline", openRouterInput(std::nullopt, true, true, State::offline), "Offline", std::nullopt,
         Brand::danger, danger},
        {"offline with a reading shows the reading",
         openRouterInput(snapshot(40, 10, std::nullopt, std::nullopt), true, false, State::offline), "$30.00", 0.75,
         Brand::warning, calm},
        {"no key", openRouterInput(std::nullopt, false, true, State::offline), "Add key", std::nullopt, Brand::amber,
         danger},
        {"credits left", openRouterInput(snapshot(40, 10, std::nullopt, std::nullopt)), "$30.00", 0.75, Brand::positive,
         calm},
        {"overspent credits", openRouterInput(snapshot(10, 12, std::nullopt, std::nullopt)), "$-2.00", 0.0,
         Brand::positive, calm},
        {"credits of zero show the amount but no bar", openRouterInput(snapshot(0, 0, std::nullopt, std::nullopt)),
         "$0.00", std::nullopt, Brand::positive, calm},
        {"key limit without credits", openRouterInput(snapshot(std::nullopt, std::nullopt, 20, 5)), "$5.00", 0.25,
         Brand::positive, calm},
        {"credits without usage fall back to the key's remainder", openRouterInput(snapshot(50, std::nullopt, 20, 5)),
         "$5.00", 0.1, Brand::positive, calm},
        {"more left than the reference fills the bar", openRouterInput(snapshot(std::nullopt, std::nullopt, 10, 25)),
         "$25.00", 1.0, Brand::positive, calm},
        {"no limit at all", openRouterInput(snapshot(std::nullopt, std::nullopt, std::nullopt, std::nullopt)),
         "Syncing", std::nullopt, SystemColors::secondaryLabel, calm},
        {"a remainder that is not a number", openRouterInput(snapshot(std::nullopt, std::nullopt, 10, nan)), "Syncing",
         0.0, SystemColors::secondaryLabel, calm},
    };
    for (const Case& c : cases) {
        // The amount, the dot and the bar's colours are decided separately: alerts turn the bar to
        // danger even where a missing key keeps the dot amber, and being offline changes the dot
        // but not the bar.
        const GlanceTileItem item = openRouterTileItem(c.input, english);
        EXPECT_EQ(item.metric.toStdString(), c.metric) << c.name;
        // Read before the key's limit restarted: what is left of it now is not
        // known, so no amount or bar; credits have no period to restart with.
        GlanceInput restarted = c.input;
        // Each case is run a second time with the key's limit marked as restarted, which must
        // change the cases that show the key's remainder and no others.
        restarted.keyLimitHasReset = true;
        const GlanceTileItem later = openRouterTileItem(restarted, english);
        // Repeats the tile's choice of source: the key's remainder counts only when credits and
        // usage are not both known. Credits of 50 without usage still take the key's route and so
        // become a dash after the restart.
        const bool fromKeyLimit = c.input.latestSnapshot && c.input.latestSnapshot->keyLimitRemaining &&
                                  !(c.input.latestSnapshot->totalCredits && c.input.latestSnapshot->accountTotalUsage);
        EXPECT_EQ(later.metric.toStdString(), fromKeyLimit ? "—" : c.metric) << c.name;
        // After the restart the bar goes as well, since a bar without an amount would still claim
        // to know the share that is left.
        EXPECT_EQ(later.progress, fromKeyLimit ? std::nullopt : c.progress) << c.name;
        EXPECT_EQ(item.progress, c.progress) << c.name;
        EXPECT_EQ(item.statusColor, c.statusColor) << c.name;
        EXPECT_EQ(item.progressColors, c.progressColors) << c.name;
        EXPECT_EQ(item.id, QStringLiteral("openrouter")) << c.name;
        EXPECT_EQ(item.brand, ModelBrand::openrouter) << c.name;
        EXPECT_EQ(item.title, QStringLiteral("OpenRouter")) << c.name;
        EXPECT_EQ(item.tint, Brand::instrument) << c.name;
        EXPECT_EQ(item.targetSection, QStringLiteral("overview")) << c.name;
    }
}

TEST(GlanceTiles, OpenRouterAmountFollowsTheDisplayCurrency)
{
    // 110 less 10 leaves 100 dollars, which at a rate of 0.5 is shown as 50 pounds. Conversion
    // applies to the remainder, after the subtraction.
    GlanceInput input = openRouterInput(snapshot(110, 10, std::nullopt, std::nullopt));
    input.moneyFormatter = MoneyFormatter{DisplayCurrency::gbp, 0.5};
    EXPECT_EQ(openRouterTileItem(input, english).metric, QStringLiteral("£50.00"));
}

// The tile shows what is left, while the snapshot stores what is used. The text is rounded, but
// the bar and its colours follow the exact value, so two tiles reading "35%" can differ in colour.
TEST(GlanceTiles, RateWindowTiles)
{
    // Shares outside 0 to 100 are clamped: 130 used reads as nothing left and -20 as everything
    // left. A value that is not a number counts as nothing used. The dot turns to danger only
    // below 15 left; the caution band changes the bar alone.
    const struct Case {
        double used;
        const char* metric;
        double progress;
        Colors colors;
        AdaptiveColor dot;
    } cases[] = {
        {0, "100%", 1.0, calm, Brand::positive},
        {65, "35%", 0.35, calm, Brand::positive},
        {65.5, "35%", 0.345, caution, Brand::positive},  // 34.5 left rounds up but sits below 35
        {85, "15%", 0.15, caution, Brand::positive},
        {85.5, "15%", 0.145, danger, Brand::danger},  // 14.5 left shows 15 yet counts as below 15
        {99.4, "1%", 0.006, danger, Brand::danger},
        {100, "0%", 0.0, danger, Brand::danger},
        {130, "0%", 0.0, danger, Brand::danger},
        {-20, "100%", 1.0, calm, Brand::positive},
        {nan, "100%", 1.0, calm, Brand::positive},
    };
    for (const auto& c : cases) {
        const GlanceTileItem item = providerTileItem(withWindow(c.used), MoneyFormatter{DisplayCurrency::usd, 0.79},
                                                     at("2026-12-15T12:00:00Z"), english);
        EXPECT_EQ(item.metric.toStdString(), c.metric) << c.used;
        // Asserted before the value is read, because dereferencing an empty optional is undefined.
        ASSERT_TRUE(item.progress.has_value()) << c.used;
        // The share comes from a subtraction and a division of doubles, so it is compared with a
        // tolerance and not for equality.
        EXPECT_NEAR(*item.progress, c.progress, 1e-9) << c.used;
        EXPECT_EQ(item.progressColors, c.colors) << c.used;
        EXPECT_EQ(item.statusColor, c.dot) << c.used;
    }
}

// Past its reset a window's share is of a period that is over: the tile says
// it has reset, with no bar and no danger dot, until a newer reading.
TEST(GlanceTiles, RateWindowPastItsReset)
{
    const Instant now = at("2026-12-15T12:00:00Z");
    // The moment of the reset already belongs to the new period: a second before it the old share
    // still counts, at the exact time it no longer does. A window without a reset time never
    // expires.
    const struct Case {
        const char* name;
        std::optional<Instant> resetsAt;
        const char* metric;
        std::optional<double> progress;
        AdaptiveColor dot;
    } cases[] = {
        {"reset ahead", now + std::chrono::minutes{1}, "10%", 0.1, Brand::danger},
        {"reset a second ahead", now + std::chrono::seconds{1}, "10%", 0.1, Brand::danger},
        {"reset now", now, "Reset", std::nullopt, Brand::positive},
        {"reset days ago", now - std::chrono::days{11}, "Reset", std::nullopt, Brand::positive},
        {"no reset time", std::nullopt, "10%", 0.1, Brand::danger},
    };
    for (const Case& c : cases) {
        // 90 used leaves 10, which is in the danger range, so the calm dot of an expired window
        // cannot come from the share itself.
        ProviderUsageSnapshot s = withWindow(90);
        s.primaryRateWindow->resetsAt = c.resetsAt;
        const GlanceTileItem item = providerTileItem(s, MoneyFormatter{DisplayCurrency::usd, 0.79}, now, english);
        EXPECT_EQ(item.metric.toStdString(), c.metric) << c.name;
        ASSERT_EQ(item.progress.has_value(), c.progress.has_value()) << c.name;
        if (c.progress) {
            EXPECT_NEAR(*item.progress, *c.progress, 1e-9) << c.name;
        }
        EXPECT_EQ(item.statusColor, c.dot) << c.name;
    }

    // The panel judges against the clock it read from the store.
    GlanceInput input = openRouterInput(std::nullopt);
    // With the account off the provider's tile is the first one, so at(0) is the rate window tile.
    input.openRouterOn = false;
    input.providerSnapshots = {withWindow(75)};
    input.providerSnapshots[0].primaryRateWindow->resetsAt = at("2026-12-21T00:00:00Z");
    // The same reading is judged twice and only the clock differs: after the reset on the 21st it
    // has run out, and on the 20th its 25 left still count.
    input.now = at("2027-01-01T09:00:00Z");
    EXPECT_EQ(glanceTileItems(input, english).at(0).metric, QStringLiteral("Reset"));
    input.now = at("2026-12-20T09:00:00Z");
    EXPECT_EQ(glanceTileItems(input, english).at(0).metric, QStringLiteral("25%"));
}

TEST(GlanceTiles, ProviderTileWithoutRateWindow)
{
    // The currency code is optional: a balance without one is taken as dollars.
    const auto balance = [](std::optional<std::string> code, double amount) {
        ProviderUsageSnapshot s = provider(LLMProviderKind::deepseek, ProviderStatus::active);
        s.balanceUSD = amount;
        s.balanceCurrencyCode = std::move(code);
        return s;
    };
    // Both counts are set, because the month's figure is shown only when today's is zero.
    const auto tokens = [](std::int64_t today, std::int64_t month, ProviderStatus status) {
        ProviderUsageSnapshot s = provider(LLMProviderKind::claude, status);
        s.todayTokens = today;
        s.last30DaysTokens = month;
        return s;
    };
    // Status and figures outrank each other in both directions. Tokens win over an error, which
    // then shows only in the dot, but a provider that was not detected reads "Idle" even with 5
    // tokens today. Without figures the status alone chooses the word.
    const struct Case {
        const char* name;
        ProviderUsageSnapshot snapshot;
        const char* metric;
        Colors colors;
        AdaptiveColor dot;
    } cases[] = {
        {"dollar balance in the display currency",
         balance(std::nullopt, 12.5),
         "£6.25",
         {Brand::indigo(), Brand::sky},
         Brand::positive},
        {"lower-case usd", balance("usd", 12.5), "£6.25", {Brand::indigo(), Brand::sky}, Brand::positive},
        {"yuan are not converted", balance("cny", 80), "¥80.00", {Brand::indigo(), Brand::sky}, Brand::positive},
        {"another currency by its code", balance("eur", 3), "EUR 3.00", {Brand::indigo(), Brand::sky}, Brand::positive},
        {"today's tokens",
         tokens(2'500, 90'000, ProviderStatus::active),
         "2.5K",
         {Brand::amber, Brand::sky},
         Brand::positive},
        {"the month's tokens when today has none",
         tokens(0, 1'500, ProviderStatus::active),
         "1.5K",
         {Brand::amber, Brand::sky},
         Brand::positive},
        {"tokens outrank an error status",
         tokens(0, 12, ProviderStatus::error),
         "12",
         {Brand::amber, Brand::sky},
         Brand::danger},
        {"error", tokens(0, 0, ProviderStatus::error), "Error", {Brand::danger}, Brand::danger},
        {"key needed", tokens(0, 0, ProviderStatus::apiKeyRequired), "Add key", {Brand::amber}, Brand::amber},
        {"placeholder before a scan",
         tokens(0, 0, ProviderStatus::detectedNoUsage),
         "Idle",
         {SystemColors::secondaryLabel},
         SystemColors::secondaryLabel},
        {"not detected",
         tokens(5, 0, ProviderStatus::notDetected),
         "Idle",
         {SystemColors::secondaryLabel},
         SystemColors::secondaryLabel},
    };
    // A rate of 0.5 makes a conversion easy to see: 12.50 dollars become £6.25, while 80 yuan and
    // 3 euros keep their amounts because the rate applies to dollars.
    const MoneyFormatter pounds{DisplayCurrency::gbp, 0.5};
    for (const Case& c : cases) {
        const GlanceTileItem item = providerTileItem(c.snapshot, pounds, at("2026-12-15T12:00:00Z"), english);
        EXPECT_EQ(item.metric.toStdString(), c.metric) << c.name;
        // A balance or a token count has no upper limit to be measured against, so there is no bar
        // in any of these cases.
        EXPECT_EQ(item.progress, std::nullopt) << c.name;
        EXPECT_EQ(item.progressColors, c.colors) << c.name;
        EXPECT_EQ(item.statusColor, c.dot) << c.name;
    }

    // The placeholder of a provider whose reading is on its way, as after
    // Clear Cache: nothing is known of it yet, so it is not "Idle".
    const GlanceTileItem syncing = providerTileItem(tokens(0, 0, ProviderStatus::detectedNoUsage), pounds,
                                                    at("2026-12-15T12:00:00Z"), english, true);
    // The status is the same as in the "Idle" case above; the last argument, which says that a
    // reading is awaited, makes the difference.
    EXPECT_EQ(syncing.metric, QStringLiteral("Syncing"));
    EXPECT_EQ(syncing.progress, std::nullopt);
    EXPECT_EQ(syncing.statusColor, SystemColors::secondaryLabel);
    // The dot is quiet but the word is not: "Syncing" is drawn in the primary colour, unlike
    // "Idle".
    EXPECT_EQ(glanceTileLook(syncing).metricColor, SystemColors::primaryLabel);
}

// The identifiers double as navigation targets, so a changed one would break the way from the tile
// to its dashboard section, not just a label.
TEST(GlanceTiles, ProviderIdentity)
{
    const struct {
        LLMProviderKind kind;
        const char* id;
        const char* title;
        ModelBrand brand;
        AdaptiveColor tint;
    } cases[] = {
        {LLMProviderKind::codex, "codex", "GPT/Codex", ModelBrand::openai, Brand::instrument},
        {LLMProviderKind::claude, "claude", "Claude", ModelBrand::claude, Brand::amber},
        {LLMProviderKind::gemini, "gemini", "Gemini", ModelBrand::gemini, Brand::sky},
        {LLMProviderKind::deepseek, "deepseek", "DeepSeek", ModelBrand::deepseek, Brand::indigo()},
    };
    for (const auto& c : cases) {
        const GlanceTileItem item =
            providerTileItem(provider(c.kind, ProviderStatus::active), MoneyFormatter{DisplayCurrency::usd, 0.79},
                             at("2026-12-15T12:00:00Z"), english);
        EXPECT_EQ(item.id.toStdString(), c.id);
        EXPECT_EQ(item.title.toStdString(), c.title);
        EXPECT_EQ(item.brand, c.brand);
        EXPECT_EQ(item.tint, c.tint);
        // Providers get a prefix before their identifier, which the OpenRouter tile does not: its
        // target is "overview".
        EXPECT_EQ(item.targetSection.toStdString(), std::string("provider:") + c.id);
        const GlanceTileLook look = glanceTileLook(item);
        EXPECT_EQ(look.toolTip.toStdString(), std::string("Open ") + c.title + " in Dashboard");
        EXPECT_EQ(look.highlightTint, c.tint);
        // Highlighting is for the Keep Awake tile while it is active; a provider's tile has a tint
        // for it but does not use it by itself.
        EXPECT_FALSE(look.isHighlighted);
    }
}

TEST(GlanceTiles, RecordsListOpenRouterFirstOnlyWhileSwitchedOn)
{
    GlanceInput input = openRouterInput(std::nullopt);
    input.providerSnapshots = {provider(LLMProviderKind::codex, ProviderStatus::active),
                               provider(LLMProviderKind::gemini, ProviderStatus::active)};
    // Reduces the tiles to their identifiers, so that one comparison covers both their number and
    // their order.
    const auto ids = [](const std::vector<GlanceTileItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) {
            out.push_back(item.id.toStdString());
        }
        return out;
    };
    // Providers keep the order of their snapshots, with the account put before them.
    EXPECT_EQ(ids(glanceTileItems(input, english)), (std::vector<std::string>{"openrouter", "codex", "gemini"}));
    input.openRouterOn = false;
    EXPECT_EQ(ids(glanceTileItems(input, english)), (std::vector<std::string>{"codex", "gemini"}));
}

TEST(GlanceTiles, GridColumnsAndQuietMetrics)
{
    // The grid never falls below two columns, not even for no tiles, and stays at three for four
    // tiles instead of growing with their number.
    EXPECT_EQ(glanceGridColumns(0), 2);
    EXPECT_EQ(glanceGridColumns(1), 2);
    EXPECT_EQ(glanceGridColumns(2), 3);
    EXPECT_EQ(glanceGridColumns(4), 3);

    // The colour is chosen from the tile's word itself, by an exact match: "Idle" is quiet, "idle"
    // is not. Changing one of these words where the tile is made would silently change its colour
    // too.
    const struct {
        const char* metric;
        AdaptiveColor color;
    } cases[] = {{"Add key", SystemColors::secondaryLabel}, {"Idle", SystemColors::secondaryLabel},
                 {"Syncing", SystemColors::primaryLabel},   {"Error", SystemColors::primaryLabel},
                 {"idle", SystemColors::primaryLabel},      {"42%", SystemColors::primaryLabel}};
    for (const auto& c : cases) {
        GlanceTileItem item;
        item.metric = QString::fromUtf8(c.metric);
        EXPECT_EQ(glanceTileLook(item).metricColor, c.color) << c.metric;
    }
}

// The active flag decides and the countdown only refines it: a countdown left over while inactive
// is ignored, and an active session without one reads "On".
TEST(GlanceKeepAwakeTile, FollowsTheController)
{
    const struct {
        bool active;
        QString countdown;
        const char* metric;
        AdaptiveColor metricColor;
        AdaptiveColor dot;
        bool highlighted;
        const char* icon;
        bool filled;
    } cases[] = {
        {false, QString(), "Off", SystemColors::secondaryLabel, fadedColor(SystemColors::secondaryLabel, 0.45), false,
         "cup.and.saucer", false},
        {false, QStringLiteral("4:59"), "Off", SystemColors::secondaryLabel,
         fadedColor(SystemColors::secondaryLabel, 0.45), false, "cup.and.saucer", false},
        {true, QString(), "On", Brand::amber, Brand::amber, true, "cup.and.saucer.fill", true},
        {true, QStringLiteral("1:05:00"), "1:05:00", Brand::amber, Brand::amber, true, "cup.and.saucer.fill", true},
        {true, QStringLiteral("59:00"), "59:00", Brand::amber, Brand::amber, true, "cup.and.saucer.fill", true},
    };
    for (const auto& c : cases) {
        const KeepAwakeTileModel model = keepAwakeTileModel(c.active, c.countdown);
        EXPECT_EQ(model.look.metric.toStdString(), c.metric);
        // The accessible value repeats the visible text, so a screen reader hears the same
        // countdown that is shown.
        EXPECT_EQ(model.look.accessibleValue.toStdString(), c.metric);
        EXPECT_EQ(model.look.metricColor, c.metricColor) << c.metric;
        EXPECT_EQ(model.look.statusColor, c.dot) << c.metric;
        EXPECT_EQ(model.look.isHighlighted, c.highlighted) << c.metric;
        EXPECT_EQ(model.iconSymbol.toStdString(), c.icon);
        EXPECT_EQ(model.iconFilled, c.filled);
        EXPECT_EQ(model.look.title, QStringLiteral("Keep Awake"));
        EXPECT_EQ(model.look.highlightTint, Brand::amber);
        // No bar is drawn even while a countdown runs, because the model is given the time left
        // but not the whole length.
        EXPECT_EQ(model.look.progress, std::nullopt);
        EXPECT_EQ(model.look.toolTip, QStringLiteral("Configure Keep Awake options"));
    }
    // The faint dot keeps the secondary colour, at 45 % of its strength.
    const AdaptiveColor faint = fadedColor(SystemColors::secondaryLabel, 0.45);
    // qRgb drops the alpha, so this compares the colour alone; the strength is checked after it on
    // the dark variant.
    EXPECT_EQ(qRgb(qRed(faint.light), qGreen(faint.light), qBlue(faint.light)),
              qRgb(qRed(SystemColors::secondaryLabel.light), qGreen(SystemColors::secondaryLabel.light),
                   qBlue(SystemColors::secondaryLabel.light)));
    // The factor multiplies the alpha the colour already has and does not replace it: an alpha of
    // 140 would become 63. The result is rounded, not cut off.
    EXPECT_EQ(qAlpha(faint.dark), static_cast<int>(std::lround(qAlpha(SystemColors::secondaryLabel.dark) * 0.45)));
}

TEST(GlanceStatus, StatusLine)
{
    const Instant now = at("2026-12-15T12:00:00Z");
    // Negative seconds give a time ahead of the clock, which the cases about a wrong clock need.
    const auto ago = [now](int seconds) { return std::optional<Instant>{now - std::chrono::seconds{seconds}}; };
    // The state's word is used only when there is neither a provider nor a date. Otherwise the
    // line starts with the count, and the date is added if there is one. The limit lies at 30
    // seconds on both sides: 29 seconds ago is "just now" and 30 is "30 sec. ago", while 29 ahead
    // is "just now" and 30 ahead has no date at all.
    const struct {
        std::size_t count;
        std::size_t read;
        bool sample;
        std::optional<Instant> updated;
        bool cached;
        State state;
        const char* line;
    } cases[] = {
        {0, 0, false, std::nullopt, false, State::setupNeeded, "Setup needed"},
        {0, 0, false, std::nullopt, false, State::refreshing, "Refreshing"},
        {0, 0, false, std::nullopt, false, State::connected, "Connected"},
        {0, 0, false, std::nullopt, false, State::partialData, "Partial data"},
        {0, 0, false, std::nullopt, false, State::stale, "Stale"},
        {0, 0, false, std::nullopt, false, State::offline, "Offline"},
        {1, 1, false, std::nullopt, false, State::offline, "1 provider"},
        {3, 3, false, std::nullopt, false, State::connected, "3 providers"},
        {1, 1, false, ago(29), false, State::connected, "1 provider · just now"},
        {1, 1, false, ago(-30 + 1), false, State::connected, "1 provider · just now"},
        // Dated ahead by a clock that was ahead: no date, never one in the
        // future, never "now".
        {1, 1, false, ago(-14 * 86'400), false, State::connected, "1 provider"},
        {3, 3, false, ago(-7'200), true, State::offline, "3 providers"},
        {3, 3, false, ago(-30), false, State::connected, "3 providers"},
        {3, 3, false, ago(0), true, State::offline, "3 providers · 0 sec. ago"},
        // The date is of the sources read only, and says so while some are not.
        {5, 4, false, ago(3), false, State::refreshing, "4 of 5 providers · just now"},
        {5, 1, false, ago(600), true, State::offline, "1 of 5 providers · 10 min. ago"},
        {5, 0, false, std::nullopt, false, State::refreshing, "5 providers"},
        {2, 1, true, ago(5), false, State::connected, "2 providers · sample data · just now"},
        {2, 2, false, ago(30), false, State::connected, "2 providers · 30 sec. ago"},
        {2, 2, false, ago(300), false, State::connected, "2 providers · 5 min. ago"},
        {1, 1, true, ago(5), false, State::connected, "1 providers · sample data · just now"},
        {0, 0, true, std::nullopt, false, State::connected, "Connected"},
        {0, 0, false, ago(7'200), false, State::stale, "0 providers · 2 hr. ago"},
        // Cached data tells its age, however young.
        {3, 3, false, ago(20), true, State::offline, "3 providers · 20 sec. ago"},
        // Save a date a little ahead of the clock, which has no age to tell.
        {3, 3, false, ago(-20), true, State::offline, "3 providers · just now"},
        {3, 3, false, ago(7'200), true, State::offline, "3 providers · 2 hr. ago"},
        {3, 3, false, std::nullopt, true, State::offline, "3 providers"},
    };
    for (const auto& c : cases) {
        // The number read matters only beside a date: 4 of 5 with a date gives "4 of 5 providers",
        // but 0 of 5 without one gives "5 providers". Sample data leaves the share out as well.
        EXPECT_EQ(glanceStatusLine(c.count, c.read, c.sample, c.updated, c.cached, c.state, now, english).toStdString(),
                  c.line);
    }
}

// The later of the account's and the providers' dates wins, and the account's is left out while it
// is switched off: 11:50 beats 11:30, then 11:30 remains, and with that reset there is no date.
TEST(GlanceStatus, LatestUpdateCountsOpenRouterOnlyWhileOn)
{
    GlanceInput input = openRouterInput(snapshot(1, 0, std::nullopt, std::nullopt));
    // Moved from the builder's 11:00 so that the account is newer than the providers' 11:30 and
    // the comparison has a clear winner.
    input.latestSnapshot->capturedAt = at("2026-12-15T11:50:00Z");
    EXPECT_EQ(glanceLatestUpdatedAt(input), at("2026-12-15T11:50:00Z"));
    input.providersUpdatedAt = at("2026-12-15T11:30:00Z");
    EXPECT_EQ(glanceLatestUpdatedAt(input), at("2026-12-15T11:50:00Z"));
    input.openRouterOn = false;
    EXPECT_EQ(glanceLatestUpdatedAt(input), at("2026-12-15T11:30:00Z"));
    input.providersUpdatedAt.reset();
    EXPECT_EQ(glanceLatestUpdatedAt(input), std::nullopt);

    // The providers' readings are dated by the store's decision alone
    // (MonitorStore::latestProviderDataCapturedAt), not by their snapshots: a
    // placeholder made now, or a reading that shows only its failure, dates nothing.
    ProviderUsageSnapshot failed = provider(LLMProviderKind::deepseek, ProviderStatus::error);
    // Newer than any other time in this test, so it would show at once if the snapshots' own dates
    // were used.
    failed.capturedAt = at("2026-12-15T11:59:00Z");
    failed.errorMessage = "HTTP 500";
    input.providerSnapshots = {failed, provider(LLMProviderKind::codex, ProviderStatus::detectedNoUsage)};
    EXPECT_EQ(glanceLatestUpdatedAt(input), std::nullopt);
}

// While the account shows cached data the panel is as old as that data, not as
// the providers read a moment ago.
TEST(GlanceStatus, CachedAccountDataSetsTheLinesAge)
{
    const Instant now = at("2026-12-15T12:00:00Z");
    UsageSnapshot staleCredits = snapshot(10, 1, std::nullopt, std::nullopt);  // 11:00
    // The snapshot as a whole is from 11:00 but its credits are from 9:00 and marked stale. The
    // line must take the age of the credits, 3 hours, although the state says connected.
    staleCredits.creditsMetadata = CreditsMetadata{at("2026-12-15T09:00:00Z"), true, "timed out"};
    // Offline without any reading still counts as showing the cached account, but there is no date
    // to give. The providers' fresh date must not fill the gap, so the line stops at "3
    // providers".
    const struct {
        const char* name;
        std::optional<UsageSnapshot> latest;
        State state;
        bool cached;
        std::optional<Instant> updated;
        const char* line;
    } cases[] = {
        {"offline", snapshot(10, 1, std::nullopt, std::nullopt), State::offline, true, at("2026-12-15T11:00:00Z"),
         "3 providers · 1 hr. ago"},
        {"stale", snapshot(10, 1, std::nullopt, std::nullopt), State::stale, true, at("2026-12-15T11:00:00Z"),
         "3 providers · 1 hr. ago"},
        {"stale credits while connected", staleCredits, State::connected, true, at("2026-12-15T09:00:00Z"),
         "3 providers · 3 hr. ago"},
        {"offline before any reading", std::nullopt, State::offline, true, std::nullopt, "3 providers"},
        {"connected", snapshot(10, 1, std::nullopt, std::nullopt), State::connected, false,
         now - std::chrono::seconds{10}, "3 providers · just now"},
    };
    for (const auto& c : cases) {
        GlanceInput input = openRouterInput(c.latest, true, false, c.state);
        // Two providers and the account make the three in the expected lines.
        for (const LLMProviderKind kind : {LLMProviderKind::codex, LLMProviderKind::claude}) {
            ProviderUsageSnapshot reading = provider(kind, ProviderStatus::active);
            reading.capturedAt = now - std::chrono::seconds{10};
            input.providerSnapshots.push_back(reading);
        }
        // Ten seconds old, so a line that wrongly took the providers' date in a cached case would
        // read "just now" and fail.
        input.providersUpdatedAt = now - std::chrono::seconds{10};
        input.hasActiveProviders = true;
        const GlanceModel model = glanceModel(input, english);
        EXPECT_EQ(glanceShowsCachedAccount(input), c.cached) << c.name;
        EXPECT_EQ(model.latestUpdatedAt, c.updated) << c.name;
        EXPECT_EQ(model.statusLine(now, english).toStdString(), c.line) << c.name;
        // A notice about cached data needs data to speak of, so the case without a reading expects
        // none although it counts as cached.
        EXPECT_EQ(model.notice.has_value() && model.notice->text.startsWith("OpenRouter showing cached data"),
                  c.cached && c.latest.has_value())
            << c.name;
    }
}

// One notice is shown at most. Cached account data comes first, then partial data; an account that
// is switched off can cause only the second.
TEST(GlanceStatus, Notice)
{
    UsageSnapshot staleCredits = snapshot(10, 1, std::nullopt, std::nullopt);
    // The default metadata has just the stale flag set, which alone must be enough to bring up the
    // notice.
    staleCredits.creditsMetadata = CreditsMetadata{};
    staleCredits.creditsMetadata->isStale = true;
    const struct {
        const char* name;
        bool on;
        std::optional<UsageSnapshot> latest;
        State state;
        std::optional<std::string> text;
    } cases[] = {
        {"stale credits while connected", true, staleCredits, State::connected,
         "OpenRouter showing cached data · connected"},
        {"offline", true, staleCredits, State::offline, "OpenRouter showing cached data · offline"},
        {"stale", true, snapshot(10, 1, std::nullopt, std::nullopt), State::stale,
         "OpenRouter showing cached data · stale"},
        // Nothing read yet: nothing is cached to speak of.
        {"offline before any reading", true, std::nullopt, State::offline, std::nullopt},
        {"cached data outranks partial data", true, staleCredits, State::partialData,
         "OpenRouter showing cached data · partial data"},
        {"partial data with the account on", true, std::nullopt, State::partialData,
         "Some provider data is unavailable"},
        {"partial data with the account off", false, std::nullopt, State::partialData,
         "Some provider data is unavailable"},
        {"the account off hides cached data", false, staleCredits, State::offline, std::nullopt},
        {"all well", true, snapshot(10, 1, std::nullopt, std::nullopt), State::connected, std::nullopt},
    };
    for (const auto& c : cases) {
        GlanceInput input = openRouterInput(c.latest, true, false, c.state);
        // The builder switches the account on, so the case's own value has to be set after it.
        input.openRouterOn = c.on;
        const std::optional<GlanceNotice> notice = glanceStatusNotice(input);
        // Asserted as a pair: once both are known to be present or absent together, reading the
        // expected text inside the branch is valid.
        ASSERT_EQ(notice.has_value(), c.text.has_value()) << c.name;
        if (notice) {
            EXPECT_EQ(notice->text.toStdString(), *c.text) << c.name;
            EXPECT_EQ(notice->color, Brand::warning) << c.name;
            // The icon follows the kind of notice, which the start of the text tells apart: a
            // clock for old data, a warning sign for missing data.
            EXPECT_EQ(notice->systemImage, c.text->starts_with("OpenRouter")
                                               ? QStringLiteral("clock.arrow.circlepath")
                                               : QStringLiteral("exclamationmark.triangle.fill"))
                << c.name;
        }
    }
}

// A provider whose reading failed is partial data for the header while the
// account is on too: the dot and the notice never call all well above a tile
// that reads "Error". One still syncing has failed nothing yet.
TEST(GlanceStatus, AFailingProviderIsPartialDataWhateverTheAccount)
{
    // Only "connected" is lowered to partial data by a failing provider. A provider that lacks its
    // key has not failed, and a failed one that is being read again is judged when the new reading
    // is in.
    const struct {
        const char* name;
        bool on;
        State state;
        std::vector<ProviderUsageSnapshot> providers;
        bool awaitsDeepSeek;
        State header;
    } cases[] = {
        {"account on, DeepSeek failing",
         true,
         State::connected,
         {provider(LLMProviderKind::codex, ProviderStatus::active),
          provider(LLMProviderKind::deepseek, ProviderStatus::error)},
         false,
         State::partialData},
        {"account on, all well",
         true,
         State::connected,
         {provider(LLMProviderKind::codex, ProviderStatus::active),
          provider(LLMProviderKind::deepseek, ProviderStatus::apiKeyRequired)},
         false,
         State::connected},
        {"account on, the failing one syncing again",
         true,
         State::connected,
         {provider(LLMProviderKind::deepseek, ProviderStatus::error)},
         true,
         State::connected},
        // The store's word stands where it says more than "connected".
        {"account offline",
         true,
         State::offline,
         {provider(LLMProviderKind::deepseek, ProviderStatus::error)},
         false,
         State::offline},
        {"refreshing",
         true,
         State::refreshing,
         {provider(LLMProviderKind::deepseek, ProviderStatus::error)},
         false,
         State::refreshing},
        {"account off",
         false,
         State::partialData,
         {provider(LLMProviderKind::deepseek, ProviderStatus::error)},
         false,
         State::partialData},
    };
    for (const auto& c : cases) {
        // Adds the case's name to any failure in the loop body, including those inside the loop
        // over the tiles.
        SCOPED_TRACE(c.name);
        GlanceInput input = openRouterInput(snapshot(40, 10, std::nullopt, std::nullopt), true, false, c.state);
        input.openRouterOn = c.on;
        input.providerSnapshots = c.providers;
        input.hasActiveProviders = true;
        if (c.awaitsDeepSeek) {
            // Marks the provider as waiting for a new reading while its snapshot still carries the
            // old error.
            input.providersAwaitingReading = {LLMProviderKind::deepseek};
        }
        EXPECT_EQ(glanceHeaderState(input), c.header);
        const GlanceModel model = glanceModel(input, english);
        // The dot must follow the header's state and not the raw connection state, or it would
        // stay calm while the notice speaks of missing data.
        EXPECT_EQ(model.dotColor, connectionStateColor(c.header));
        EXPECT_EQ(model.notice && model.notice->text == "Some provider data is unavailable",
                  c.header == State::partialData);
        // A dot that says all is well sits over no tile that says otherwise.
        if (model.dotColor == Brand::accentSecondary) {
            // This also covers the failing provider that is syncing again: its snapshot still says
            // error, so its tile has to give up both the word and the danger dot for the calm
            // header to be true.
            for (const GlanceTileItem& tile : model.tiles) {
                EXPECT_NE(tile.metric, "Error") << tile.title.toStdString();
                EXPECT_NE(tile.statusColor, Brand::danger) << tile.title.toStdString();
            }
        }
    }
}

TEST(GlanceStatus, DotColourAndPulse)
{
    const struct {
        State state;
        AdaptiveColor color;
    } cases[] = {{State::setupNeeded, SystemColors::secondaryLabel},
                 {State::refreshing, Brand::accent},
                 {State::connected, Brand::accentSecondary},
                 {State::partialData, Brand::warning},
                 {State::stale, Brand::warning},
                 {State::offline, Brand::danger}};
    for (const auto& c : cases) {
        // Nothing but the state is set, so the colour cannot come from an account or a provider.
        GlanceInput input;
        input.connectionState = c.state;
        const GlanceModel model = glanceModel(input, english);
        EXPECT_EQ(model.dotColor, c.color) << connectionStateWord(c.state).toStdString();
        // The pulse stands for work in progress, so no state other than refreshing may have it.
        EXPECT_EQ(model.dotPulses, c.state == State::refreshing);
    }
}

// The prompt depends on whether anything is switched on, not on whether it works: a provider
// without figures or an account without a key is enough to bring the grid.
TEST(GlanceModel, SetupPromptStandsInForTheGridWhileNothingIsConfigured)
{
    GlanceInput nothing;
    // Partial data would normally bring a notice. It is chosen here to show that the setup prompt
    // suppresses it, while the status line still gives the state's word.
    nothing.connectionState = State::partialData;
    const GlanceModel empty = glanceModel(nothing, english);
    EXPECT_TRUE(empty.showsSetupPrompt);
    EXPECT_EQ(empty.notice, std::nullopt);
    EXPECT_FALSE(empty.showsOpenRouterActivity);
    EXPECT_EQ(empty.statusLine(at("2026-12-15T12:00:00Z"), english), QStringLiteral("Partial data"));

    // The state is kept from the first input, so the notice that appears below is due to the
    // provider alone.
    GlanceInput providersOnly = nothing;
    providersOnly.hasActiveProviders = true;
    providersOnly.providerSnapshots = {provider(LLMProviderKind::claude, ProviderStatus::detectedNoUsage)};
    const GlanceModel grid = glanceModel(providersOnly, english);
    EXPECT_FALSE(grid.showsSetupPrompt);
    EXPECT_FALSE(grid.showsOpenRouterActivity);
    EXPECT_EQ(grid.columns, 2);
    ASSERT_TRUE(grid.notice.has_value());

    // The account is on but has no key. It still gets the grid, where its tile can say "Add key".
    const GlanceModel account = glanceModel(openRouterInput(std::nullopt, false), english);
    EXPECT_FALSE(account.showsSetupPrompt);
    EXPECT_TRUE(account.showsOpenRouterActivity);
}

// Either of the two refreshes is enough to make the button busy.
TEST(GlanceModel, RefreshBusyAndSampleData)
{
    GlanceInput input = openRouterInput(snapshot(5, 1, std::nullopt, std::nullopt));
    EXPECT_FALSE(glanceModel(input, english).isRefreshBusy);
    input.isRefreshingProviders = true;
    EXPECT_TRUE(glanceModel(input, english).isRefreshBusy);
    // Cleared again so that the next check rests on the account's refresh alone.
    input.isRefreshingProviders = false;
    input.isRefreshing = true;
    EXPECT_TRUE(glanceModel(input, english).isRefreshBusy);

    EXPECT_FALSE(glanceModel(input, english).isSampleData);
    // Sample data is recognised by the key's label, matched exactly: a user's own key labelled in
    // lower case is not taken for it.
    input.latestSnapshot->keyLabel = "Demo data";
    EXPECT_TRUE(glanceModel(input, english).isSampleData);
    input.latestSnapshot->keyLabel = "demo data";
    EXPECT_FALSE(glanceModel(input, english).isSampleData);
}

// Paths are passed with their leading slash, and the joined address must have exactly one slash
// after the host.
TEST(GlanceModel, OpenRouterWebPages)
{
    EXPECT_EQ(openRouterWebPage(QStringLiteral("/activity")), QUrl(QStringLiteral("https://openrouter.ai/activity")));
    EXPECT_EQ(openRouterWebPage(QStringLiteral("/settings/credits")).path(), QStringLiteral("/settings/credits"));
}

}  // namespace
}  // namespace tallyglass
