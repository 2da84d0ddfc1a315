
/*
 * Checks that the sample account behind the page tests is consistent with itself and reads the
 * same wherever it is shown. The first tests work on the raw state or on the store's derived
 * summaries: key windows against activity rows, tool costs against reference prices, source lines
 * against detected places. The later ones build real pages, cards and panel tiles on a harness's
 * store and compare the texts they display. Each test makes its own harness or state, so none
 * depends on another's order. The pinned clock matters throughout, since the day, week and month
 * boundaries are worked out from it.
 */
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>

#include "core/model/SpendWindows.hpp"
#include "core/providers/ProviderPricing.hpp"
#include "support/AwaitTask.hpp"
#include "support/TestTime.hpp"
#include "ui/charts/TrendRange.hpp"
#include "ui/dashboard/DashboardNavigator.hpp"
#include "ui/dashboard/SidebarAccountFooter.hpp"
#include "ui/design/Typography.hpp"
#include "ui/openrouter/ActivityModel.hpp"
#include "ui/openrouter/ApiKeyList.hpp"
#include "ui/openrouter/ApiKeysModel.hpp"
#include "ui/openrouter/ApiKeysPage.hpp"
#include "ui/openrouter/BalanceHeroCard.hpp"
#include "ui/openrouter/SpendForecastCard.hpp"
#include "ui/openrouter/ModelBreakdownCard.hpp"
#include "ui/openrouter/ModelsPage.hpp"
#include "ui/openrouter/OverviewPage.hpp"
#include "ui/openrouter/UsageMetricGrid.hpp"
#include "ui/panel/GlanceModel.hpp"
#include "ui/providers/InsightCardModels.hpp"
#include "ui/providers/ProviderCardModels.hpp"
#include "ui/support/PageHarness.hpp"

namespace tallyglass {
namespace {

using test::PageHarness;

// The counts here are the contract other page tests lean on, so a change to the rich state that
// adds or drops a key, model or provider has to be made here too.
TEST(PageHarness, RichStoreHoldsEveryKindOfReading)
{
    PageHarness rich;
    const MonitorStore& store = rich.store();
    EXPECT_EQ(store.now(), test::harnessNow());
    EXPECT_EQ(store.connectionState(), MonitorConnectionState::connected);
    // The fatal checks on the two optionals come before the lines that dereference them, so a
    // missing reading ends the test instead of reading an empty value.
    ASSERT_TRUE(store.latestSnapshot().has_value());
    ASSERT_TRUE(store.activityUsageSummary().has_value());
    EXPECT_EQ(store.activityUsageSummary()->trend.size(), 30u);
    EXPECT_GT(store.activityUsageSummary()->last30DaysUsage, 0);
    EXPECT_EQ(store.state().apiKeys.size(), 8u);
    // A set folds repeated kinds together: several keys may share an issue, but a missing kind or
    // an additional one fails the comparison below.
    std::set<KeyHealthIssueKind> kinds;
    for (const auto& issue : store.keyHealthSummary().issues) {
        kinds.insert(issue.kind);
    }
    EXPECT_EQ(kinds, (std::set<KeyHealthIssueKind>{KeyHealthIssueKind::expired, KeyHealthIssueKind::expiringSoon,
                                                   KeyHealthIssueKind::nearLimit}));
    EXPECT_GE(store.allModelSummaries().size(), 5u);
    EXPECT_EQ(store.recentModelCatalogChanges().size(), 5u);
    EXPECT_EQ(store.trackedModelPricingRows().size(), 4u);
    EXPECT_EQ(store.activeProviderSnapshots().size(), 4u);
    for (const auto& reading : store.activeProviderSnapshots()) {
        EXPECT_EQ(reading.status, ProviderStatus::active) << rawValue(reading.provider);
    }
    // Building the harness must leave no refresh running, or a page could change its figures while
    // a test is reading them.
    EXPECT_FALSE(store.isRefreshing());
}

// One account a person can judge from any shot: the listed keys' windows are
// the activity rows plus today's hours, and no figure exceeds the one it is part of.
TEST(PageHarness, RichAccountAgreesWithItself)
{
    const Instant now = test::harnessNow();
    const PersistedMonitorState state = PageHarness::richState(now);
    ASSERT_TRUE(state.profile.isManagementKey);
    ASSERT_FALSE(state.snapshots.empty());
    for (const UsageSnapshot& s : state.snapshots) {
        // A management key runs no completions of its own.
        EXPECT_EQ(s.usageAllTime + s.byokUsageAllTime, 0);
        EXPECT_EQ(s.usageDaily + s.usageWeekly + s.usageMonthly, 0);
        EXPECT_EQ(s.byokUsageDaily + s.byokUsageWeekly + s.byokUsageMonthly, 0);
    }
    // The account's spend has to come from the account total, because the management key's own
    // usage was just found to be zero. The front snapshot is the newest one.
    const double used = *state.snapshots.front().accountTotalUsage;

    const Instant today = utc::startOfDay(now);
    const auto ymd = std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(today)};
    const Instant monthStart = std::chrono::sys_days{ymd.year() / ymd.month() / 1};
    // The ISO encoding runs from Monday as 1 to Sunday as 7, so taking off weekday - 1 days lands
    // on Monday. For the pinned Tuesday, 15 December, that is 2 - 1 = 1 day back, to 14 December.
    const auto weekday = std::chrono::weekday{std::chrono::floor<std::chrono::days>(today)}.iso_encoding();
    const Instant weekStart = today - std::chrono::days{weekday - 1};
    double last30 = 0;
    double thisWeek = 0;
    double thisMonth = 0;
    for (const OpenRouterActivityItem& item : state.activityItems) {
        // Activity rows stop at yesterday. A row for today would be counted twice once the keys'
        // hours of today are set beside these sums.
        const Instant day = test::at(item.date);
        ASSERT_LT(day, today) << "completed days only";
        const double spent = item.usage + item.byokUsageInference;
        last30 += spent;
        // At the pinned clock the week's sum holds Monday the 14th alone, and the month's holds
        // the 1st to the 14th.
        thisWeek += day >= weekStart ? spent : 0;
        thisMonth += day >= monthStart ? spent : 0;
    }

    double daily = 0;
    double weekly = 0;
    double monthly = 0;
    double allTime = 0;
    for (const OpenRouterAPIKey& key : state.apiKeys) {
        const std::string name = key.displayName();
        // Day within week within month holds only while the week begins inside the current month.
        // With the clock on Tuesday, 1 December, the week would reach back to 30 November and
        // could rightly exceed the month.
        EXPECT_LE(key.totalUsageDaily(), key.totalUsageWeekly()) << name;
        EXPECT_LE(key.totalUsageWeekly(), key.totalUsageMonthly()) << name;
        EXPECT_LE(key.totalUsageMonthly(), key.totalUsage()) << name;
        if (key.limit && key.limitReset) {
            // A limit that resets is measured against the usage of its own window, and a limit
            // without a reset, in the branch below, against usage since the key was made. A reset
            // value other than daily or weekly is taken as monthly. The plain usage fields are
            // used here, not the totals compared above.
            const double spent = *key.limitReset == "daily"    ? key.usageDaily
                                 : *key.limitReset == "weekly" ? key.usageWeekly
                                                               : key.usageMonthly;
            EXPECT_NEAR(*key.limitRemaining, *key.limit - spent, 0.005) << name;
        } else if (key.limit) {
            EXPECT_NEAR(*key.limitRemaining, *key.limit - key.usage, 0.005) << name;
        }
        daily += key.totalUsageDaily();
        weekly += key.totalUsageWeekly();
        monthly += key.totalUsageMonthly();
        allTime += key.totalUsage();
    }
    EXPECT_GT(daily, 0);
    // The key windows include today's hours and the activity rows do not, so today is taken off
    // before comparing. Half a cent of tolerance absorbs floating-point residue without letting a
    // visible cent slip.
    EXPECT_NEAR(weekly - daily, thisWeek, 0.005);
    EXPECT_NEAR(monthly - daily, thisMonth, 0.005);
    // The month contains today's hours while the 30-day sum ends yesterday, so this also requires
    // the rows from before 1 December to amount to at least what was spent today.
    EXPECT_LE(monthly, last30) << "month to date within the last 30 days";
    EXPECT_GE(allTime, last30);
    EXPECT_LE(allTime, used) << "every key together within what the account used";
    EXPECT_LE(used, *state.snapshots.front().totalCredits);
    // Older readings used less.
    for (std::size_t i = 1; i < state.snapshots.size(); ++i) {
        // Snapshots run from newest to oldest, and the comparison is strict: two neighbouring
        // readings with equal usage fail.
        EXPECT_LT(*state.snapshots[i].accountTotalUsage, *state.snapshots[i - 1].accountTotalUsage);
    }

    // Read within the clock's UTC day, so the day's, week's and month's windows all show.
    ASSERT_TRUE(state.apiKeysLastUpdatedAt);
    // The windows are built from the latest snapshot together with the key list's totals. As the
    // management key's own windows are zero, the month checked below has to come from the keys.
    const SpendWindows windows = SpendWindows::current(
        state.snapshots.front(), true, KeyListTotals::over(state.apiKeys, false), state.apiKeysLastUpdatedAt, now);
    EXPECT_TRUE(windows.isAccountWide);
    ASSERT_TRUE(windows.daily && windows.weekly && windows.monthly);
    EXPECT_NEAR(*windows.monthly, monthly, 0.005);
}

// An install without a key reports that setup is needed, yet the setup sheet stays closed: the
// connection state alone must not open it over a page under test.
TEST(PageHarness, EmptyStoreIsAFreshInstall)
{
    PageHarness empty{PageHarness::Fill::empty};
    const MonitorStore& store = empty.store();
    EXPECT_EQ(store.connectionState(), MonitorConnectionState::setupNeeded);
    EXPECT_FALSE(store.latestSnapshot().has_value());
    EXPECT_FALSE(store.activityUsageSummary().has_value());
    EXPECT_TRUE(store.activeProviderSnapshots().empty());
    EXPECT_FALSE(store.isSetupSheetPresented());
}

// Each tool's reading is what the scanner makes of its logs: the days add up
// to the windows, the model table to the month, and every cost is the
// reference price of its tokens (a tool's unnamed model takes the tool's
// fallback price, so no cost of tokens reads as nothing).
TEST(PageHarness, LocalToolsReadAsTheScannerReadsThem)
{
    const PersistedMonitorState state = PageHarness::richState();
    for (const ProviderUsageSnapshot& s : state.providerSnapshots) {
        // DeepSeek is read from its API and not from local logs, so the token and cost sums below
        // do not apply to it.
        if (s.provider == LLMProviderKind::deepseek) {
            continue;
        }
        SCOPED_TRACE(rawValue(s.provider));
        ASSERT_TRUE(s.last30DaysCostUSD);
        std::int64_t tokens = 0;
        double cost = 0;
        for (const ProviderModelBreakdown& m : s.topModels) {
            ASSERT_TRUE(m.estimatedCostUSD) << m.model;
            const double priced = *ProviderPricingReference::estimateCostUSD(
                s.provider, m.model, m.inputTokens, m.cachedInputTokens, m.outputTokens, m.reasoningTokens);
            EXPECT_GT(priced, 0) << m.model;
            EXPECT_NEAR(*m.estimatedCostUSD, priced, 0.005) << m.model;
            tokens += m.totalTokens();
            cost += *m.estimatedCostUSD;
        }
        // Token counts are integers and must match exactly; only the costs get a tolerance. The
        // half cent applies to the whole sum, so small differences in several models may not pile
        // up.
        EXPECT_EQ(tokens, s.last30DaysTokens);
        EXPECT_NEAR(cost, *s.last30DaysCostUSD, 0.005);

        std::int64_t trendTokens = 0;
        double trendCost = 0;
        for (const ProviderDailyPoint& p : s.trend) {
            ASSERT_TRUE(p.estimatedCostUSD) << p.id;
            trendTokens += p.totalTokens();
            trendCost += *p.estimatedCostUSD;
        }
        EXPECT_EQ(trendTokens, s.last30DaysTokens);
        EXPECT_NEAR(trendCost, *s.last30DaysCostUSD, 0.005);
        // The trend runs from oldest to newest, which makes its last point today.
        EXPECT_EQ(s.trend.back().totalTokens(), s.todayTokens);

        // The workspaces split the month, each cost shown to the cent.
        if (s.insights && !s.insights->topProjects.empty()) {
            std::int64_t projectRequests = 0;
            std::int64_t projectTokens = 0;
            double projectCents = 0;
            for (const ProviderProjectBreakdown& p : s.insights->topProjects) {
                projectRequests += p.requests;
                projectTokens += p.totalTokens;
                // Each cost is rounded to cents before adding, as a reader would add up the
                // displayed figures. Costs of 1.254 and 2.254 would give 125 + 225 = 350 cents,
                // while their sum of 3.508 rounds to 351, and the check would fail. The rounded
                // values are whole numbers, so exact equality on doubles works.
                projectCents += std::round(*p.estimatedCostUSD * 100);
            }
            EXPECT_EQ(projectRequests, s.last30DaysRequests);
            EXPECT_EQ(projectTokens, s.last30DaysTokens);
            EXPECT_EQ(projectCents, std::round(*s.last30DaysCostUSD * 100));
        }
    }
}

// A tool's source line names only places detection looks at for that tool,
// the same ones the provider settings list as found.
TEST(PageHarness, SourceLinesNameEachToolsOwnPlaces)
{
    // A provider that is active but has no entry here makes the at() lookup below throw, so a new
    // provider needs its places listed first.
    const std::map<LLMProviderKind, std::set<std::string>> places{
        {LLMProviderKind::codex, {"Codex CLI", "Codex.app", "ChatGPT.app", "~/.codex/sessions"}},
        {LLMProviderKind::claude, {"Claude CLI", "Claude.app", "~/.claude/projects", "~/.claude/rate-limits.json"}},
        {LLMProviderKind::gemini,
         {"Antigravity CLI", "Gemini CLI", "Antigravity.app", "Gemini.app", "~/.gemini/antigravity", "~/.gemini/tmp",
          "~/.gemini/telemetry.json"}},
        {LLMProviderKind::deepseek, {"DeepSeek API"}},
    };
    PageHarness rich;
    const auto detected = rich.store().detectedProviders();
    for (const ProviderUsageSnapshot& s : rich.store().activeProviderSnapshots()) {
        SCOPED_TRACE(rawValue(s.provider));
        const QStringList parts = QString::fromStdString(s.sourceSummary).split(QStringLiteral(" \u00B7 "));
        for (const QString& part : parts) {
            EXPECT_TRUE(places.at(s.provider).contains(part.toStdString())) << part.toStdString();
        }
        if (s.provider != LLMProviderKind::deepseek) {
            // A vector keeps the order, so the source line must list the same places as detection
            // and in the same sequence, with none left out.
            std::vector<std::string> found;
            for (const QString& part : parts) {
                found.push_back(part.toStdString());
            }
            EXPECT_EQ(detected.at(s.provider).detectedSources, found);
        }
    }
}

// The fakes answer a refresh with the account's own readings, so a page that
// refreshes shows what it showed, DeepSeek's runway and Gemini's pace included.
TEST(PageHarness, ARefreshOfTheProvidersKeepsEveryFigure)
{
    PageHarness rich;
    // The store is read anew on each call, so the second call sees the readings the refresh put in
    // place. The variant lets unlike card models share one list, and two lists are equal only if
    // their order, types and contents all match.
    const auto shown = [&rich] {
        const MonitorStore& store = rich.store();
        const MoneyFormatter formatter = store.moneyFormatter();
        std::vector<std::variant<ProviderDetailModel, ProviderTileModel, EfficiencyCardModel, TextPairs,
                                 std::optional<QString>>>
            figures;
        for (const ProviderUsageSnapshot& s : store.activeProviderSnapshots()) {
            figures.emplace_back(providerDetailModel(s, formatter));
            figures.emplace_back(providerTileModel(s, formatter, store.now(), store.state().configuration.hasStoredDeepSeekKeyOverride.value_or(false)));
            figures.emplace_back(efficiencyCardModel(s, formatter));
        }
        const auto& readings = store.activeProviderSnapshots();
        // Positions 3 and 2 stand for DeepSeek and Gemini, so this relies on the store keeping its
        // order of active providers.
        figures.emplace_back(deepSeekCardModel(readings[3], store.state().deepSeekBalanceHistory, formatter).stats);
        figures.emplace_back(deepSeekCardModel(readings[3], store.state().deepSeekBalanceHistory, formatter).composition);
        figures.emplace_back(quotaPaceCardModel(readings[2], store.state().providerQuotaHistory, store.now()).burnPill);
        return figures;
    };
    const auto before = shown();
    // The refresh has to finish before the second reading, or the old figures would be compared
    // with themselves. The clock stays put meanwhile, so texts that depend on the time cannot
    // differ for that reason.
    test::await(rich.store().refreshProviders());
    EXPECT_TRUE(shown() == before);
}

// Wherever a figure of the account shows, it reads the same.
TEST(PageHarness, EveryViewReadsTheSameFigures)
{
    // The harness is declared first and therefore destroyed last, after the navigator and the
    // pages that were handed its store.
    PageHarness rich;
    MonitorStore& store = rich.store();
    const MoneyFormatter formatter = store.moneyFormatter();
    DashboardNavigator navigator(store, nullptr);
    const OverviewPage overview(store, navigator);
    const SidebarAccountFooter footer(store, rich.environment());
    const std::vector<GlanceTileItem> panel = glanceTileItems(GlanceInput::from(store));

    // The balance: hero, sidebar footer and panel.
    const QString balance = overview.hero()->balanceView()->text();
    EXPECT_EQ(footer.model().amountText.toStdString(), balance.toStdString());
    ASSERT_FALSE(panel.empty());
    EXPECT_EQ(panel.front().metric.toStdString(), balance.toStdString());

    // Each provider's panel tile against its overview tile: what is left of
    // its window, or its balance.
    const auto& readings = store.activeProviderSnapshots();
    // The panel leads with the balance tile and then follows the order of the readings, hence the
    // one extra tile here and the i + 1 below. The size check is fatal because the loop indexes by
    // it.
    ASSERT_EQ(panel.size(), readings.size() + 1);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const ProviderTileModel tile = providerTileModel(readings[i], formatter, store.now(), store.state().configuration.hasStoredDeepSeekKeyOverride.value_or(false));
        if (const auto* rate = std::get_if<TileRateBlock>(&tile.block)) {
            EXPECT_EQ(panel[i + 1].metric.toStdString(), rate->ring.label.toStdString())
                << rawValue(readings[i].provider);
        } else {
            const auto* amount = std::get_if<TileBalanceBlock>(&tile.block);
            ASSERT_NE(amount, nullptr) << rawValue(readings[i].provider);
            EXPECT_EQ(panel[i + 1].metric.toStdString(), amount->amount.toStdString());
        }
    }

    // The BYOK split's two parts, each to the cent, add up to the range's
    // spend; the month's is the overview's and the models' total too.
    const ActivityPageInput activity = ActivityPageInput::from(store);
    const auto cents = [](double amount) { return std::round(amount * 100) / 100; };
    for (const TrendRange range : allTrendRanges) {
        const ByokLook split = byokLook(activity.summary, activity.lastRefreshError, formatter, range, store.now());
        const SpendTrendLook trend = spendTrendLook(activity.summary, activity.lastRefreshError, formatter, range, store.now());
        ASSERT_TRUE(split.populated);
        EXPECT_GT(split.byokUsage, 0);
        const std::string total = trend.total.toStdString();
        // Both parts are rounded before adding. Parts of 10.004 and 5.004 would add up to 15.00 on
        // screen beside a total of 15.01, so the split has to be made in such a way that this
        // cannot show.
        EXPECT_EQ(formatter.string(cents(split.openRouterUsage) + cents(split.byokUsage)), total) << rawValue(range);
        if (range == TrendRange::month) {
            EXPECT_EQ(overview.metrics()->tiles()[2]->valueView()->text().toStdString(), total);
            // The models page is read just as it opens, with no range chosen, so its opening range
            // must be the month for this to hold.
            const ModelsPage models(store);
            EXPECT_EQ(models.breakdown()->centerAmount()->text().toStdString(), total);
        }
    }

    // The key health card names keys of the list.
    const ApiKeysPageInput keys = ApiKeysPageInput::from(store);
    std::set<std::string> names;
    for (const OpenRouterAPIKey& key : keys.keys) {
        names.insert(key.displayName());
    }
    // Without an issue the loop below would pass while checking nothing.
    ASSERT_FALSE(keys.keyHealth.issues.empty());
    for (const KeyHealthIssue& issue : keys.keyHealth.issues) {
        EXPECT_TRUE(names.contains(issue.keyName)) << issue.keyName;
    }
}

// The month so far reads the same on every card that shows it: the key list's
// Month figures, each to the cent, add up to the forecast's "This month" and,
// when activity could not be loaded, to the overview's month tile; the day's
// likewise to the Today tile.
TEST(PageHarness, TheMonthAndTheDayReadTheSameOnEveryCard)
{
    // Finds the figure by its label in a row's metadata line: in "Month $12.34" the label's 5
    // characters plus the space and the dollar sign are skipped, and 12.34 becomes 1234. Rounding
    // is needed because 0.29 * 100 comes out just under 29. A missing label records a failure and
    // returns 0, so the remaining rows are still read.
    const auto centsIn = [](const QString& line, const QString& label) {
        for (const QString& part : line.split(QStringLiteral(" \u00B7 "))) {
            if (part.startsWith(label + QStringLiteral(" $"))) {
                return std::llround(part.mid(label.size() + 2).toDouble() * 100);
            }
        }
        ADD_FAILURE() << "no " << label.toStdString() << " in " << line.toStdString();
        return 0LL;
    };
    // The cents are padded to two digits: 1205 becomes "$12.05", where without the padding it
    // would read "$12.5".
    const auto dollars = [](long long cents) {
        return QStringLiteral("$%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')).toStdString();
    };

    PageHarness rich;
    const ApiKeysPage keysPage(rich.store());
    long long month = 0;
    long long today = 0;
    ASSERT_FALSE(keysPage.keyList()->rowLooks().empty());
    for (const ApiKeyRowLook& row : keysPage.keyList()->rowLooks()) {
        // Adding whole cents taken from the displayed text makes the result what a reader would
        // get from the list, not a sum of unrounded amounts.
        month += centsIn(row.metadataLine, QStringLiteral("Month"));
        today += centsIn(row.metadataLine, QStringLiteral("Today"));
    }
    DashboardNavigator navigator(rich.store(), nullptr);
    const OverviewPage overview(rich.store(), navigator);
    EXPECT_EQ(overview.forecast()->model().monthToDateText.toStdString(), dollars(month));
    EXPECT_EQ(overview.metrics()->tiles()[0]->valueView()->text().toStdString(), dollars(today));

    // A second harness keeps the failed state away from the pages built above. Only the activity
    // is removed and its error set; the keys stay the same, which is why the sums from the first
    // list still apply.
    PageHarness failed;
    PersistedMonitorState state = PageHarness::richState();
    state.activityItems.clear();
    state.activityError = "The OpenRouter API returned HTTP 500.";
    // The state is replaced before the page is built, so the page reads the failed activity from
    // the start.
    failed.setState(state);
    DashboardNavigator failedNavigator(failed.store(), nullptr);
    const OverviewPage withoutActivity(failed.store(), failedNavigator);
    // With no activity rows left, the month tile has to draw on the keys' own windows, and it must
    // still match the list to the cent.
    EXPECT_EQ(withoutActivity.metrics()->tiles()[2]->valueView()->text().toStdString(), dollars(month));
    EXPECT_EQ(withoutActivity.metrics()->tiles()[0]->valueView()->text().toStdString(), dollars(today));
}

}  // namespace
}  // namespace tallyglass
