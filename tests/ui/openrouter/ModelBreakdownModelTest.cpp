/*
 * Checks the text, numbers, colours and ordering that the OpenRouter model breakdown shows,
 * without creating a widget. Tests either fill a ModelsPageInput and turn it into a
 * ModelBreakdownInput with modelBreakdownInput, or fill the latter directly, then pass it to the
 * functions for the donut, the rows, the counts and the empty states. The fixtures at the top are
 * constants shared by the tests, and expected figures are worked out from their sums, so changing
 * one number there changes expectations in several tests. The later tests use activity in which
 * many models were folded into one row, and check that its figures still count while it is not
 * treated as a model.
 */
#include "ui/openrouter/ModelBreakdownModel.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/ActivityRowsKept.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "ui/design/Formatting.hpp"
#include "ui/openrouter/OverviewModel.hpp"

namespace tallyglass {
namespace {

const Locale english{"en_US"};
// The rate of 0.8 leaves dollar amounts alone: a usage of 10 is expected as "$10.00" below. It
// takes effect once a test switches the currency.
const MoneyFormatter usd{DisplayCurrency::usd, 0.8};

// The tokens go into promptTokens alone, so completion and reasoning counts keep their defaults. A
// test that needs those sets them afterwards. The empty default provider is what a row shows as
// "Unknown provider".
ModelUsageSummary model(std::string id, double usage, std::int64_t requests, std::int64_t tokens = 0,
                        std::string provider = "")
{
    ModelUsageSummary m;
    m.model = std::move(id);
    m.providerName = std::move(provider);
    m.usage = usage;
    m.requests = requests;
    m.promptTokens = tokens;
    return m;
}

// Keeps the order of the models, so comparing the result checks the sequence as well as the
// membership.
std::vector<std::string> ids(const std::vector<ModelUsageSummary>& models)
{
    std::vector<std::string> out;
    for (const auto& m : models) {
        out.push_back(m.model);
    }
    return out;
}

// Sums to a usage of 10, 40 requests and 500 tokens, which the overview test relies on. The order
// matters too, since ranks and slice indices are positions in this list. The last two entries have
// equal figures.
const std::vector<ModelUsageSummary> catalog{
    model("openai/gpt-4o", 5, 10, 100, "OpenAI"),
    model("anthropic/claude-sonnet", 3, 20, 300, "Anthropic"),
    model("meta/llama 3", 1, 5, 50, "Together"),
    model("mistral/small", 1, 5, 50, "Mistral"),
};

// Trimming applies to the ends of the query alone: "llama 3" matches with its inner space, while
// "llama3" finds nothing. A query that is blank after trimming keeps the whole list.
TEST(ModelFilter, MatchesIdentifierOrProviderAfterTrimmingAndFolding)
{
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    // For "O", the OpenAI and Anthropic models match and meta comes in through its provider, but
    // neither "mistral/small" nor "Mistral" contains the letter, so that model drops out.
    const Case cases[] = {
        {"", ids(catalog)},
        {"   \n", ids(catalog)},
        {"  GPT ", {"openai/gpt-4o"}},
        {"anthropic/", {"anthropic/claude-sonnet"}},
        {"together", {"meta/llama 3"}},  // the provider name alone
        {"llama 3", {"meta/llama 3"}},
        {"llama3", {}},
        {"O", {"openai/gpt-4o", "anthropic/claude-sonnet", "meta/llama 3"}},  // "Together" serves meta
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(filteredModels(catalog, QString::fromUtf8(c.query))), c.expected) << c.query;
    }
}

// A tie on cost is settled by requests, and a tie on requests or tokens by cost. The tie-break
// turns round with the direction, so each ascending result is the exact reverse of the descending
// one: cost gives c, b, a, d and then d, a, b, c.
TEST(ModelSort, EveryKeyAndDirectionWithTies)
{
    // a and b tie on cost (b has more requests); b and c tie on requests (c spent more);
    // a and d tie on tokens (a spent more).
    const std::vector<ModelUsageSummary> models{model("a", 2, 1, 40), model("b", 2, 5, 10), model("c", 3, 5, 20),
                                                model("d", 1, 9, 40)};
    struct Case {
        ModelSortKey key;
        bool descending;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {ModelSortKey::cost, true, {"c", "b", "a", "d"}},     {ModelSortKey::cost, false, {"d", "a", "b", "c"}},
        {ModelSortKey::requests, true, {"d", "c", "b", "a"}}, {ModelSortKey::requests, false, {"a", "b", "c", "d"}},
        {ModelSortKey::tokens, true, {"a", "d", "c", "b"}},   {ModelSortKey::tokens, false, {"b", "c", "d", "a"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(sortedModels(models, {c.key, c.descending})), c.expected)
            << static_cast<int>(c.key) << c.descending;
    }
    // Equal on both keys: the given order stays, in both directions.
    const std::vector<ModelUsageSummary> same{model("x", 1, 1), model("y", 1, 1)};
    // Here the ascending order is not the reverse of the descending one. With nothing left to tell
    // x and y apart the sort has to be stable, so sorting by descending and then reversing the
    // list would break the second check.
    EXPECT_EQ(ids(sortedModels(same, {ModelSortKey::cost, true})), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(ids(sortedModels(same, {ModelSortKey::cost, false})), (std::vector<std::string>{"x", "y"}));
}

// Choosing the column already in use flips its direction, while moving to another column starts at
// descending whatever the old direction was.
TEST(ModelSort, ActiveColumnTogglesAnotherStartsDescending)
{
    // The default state sorts by cost, descending: selecting cost once turns it to ascending.
    const ModelSortState start{};
    EXPECT_EQ(selectingSort(start, ModelSortKey::cost), (ModelSortState{ModelSortKey::cost, false}));
    EXPECT_EQ(selectingSort({ModelSortKey::cost, false}, ModelSortKey::cost),
              (ModelSortState{ModelSortKey::cost, true}));
    EXPECT_EQ(selectingSort({ModelSortKey::cost, false}, ModelSortKey::tokens),
              (ModelSortState{ModelSortKey::tokens, true}));

    // The chevron shows the direction of the active column, down for descending and up for
    // ascending. An inactive column has none, so the value is optional rather than an empty name.
    const auto active = sortButtonLook(QStringLiteral("Cost"), ModelSortKey::cost, {ModelSortKey::cost, true});
    EXPECT_EQ(active.chevron, QStringLiteral("chevron.down"));
    EXPECT_EQ(active.accessibleName, QStringLiteral("Sort by Cost"));
    EXPECT_EQ(sortButtonLook(QStringLiteral("Req"), ModelSortKey::requests, {ModelSortKey::requests, false}).chevron,
              QStringLiteral("chevron.up"));
    EXPECT_FALSE(sortButtonLook(QStringLiteral("Req"), ModelSortKey::requests, start).chevron);
}

// The donut names at most five models and adds a sixth slice for the rest if that rest has spent
// something.
TEST(ModelDonut, FiveSlicesThenOtherModelsWhenTheRestSpent)
{
    std::vector<ModelUsageSummary> five;
    for (int i = 0; i < 5; ++i) {
        // Usage falls 5, 4, 3, 2, 1, so the list is already in order of spend.
        five.push_back(model("m" + std::to_string(i), 5.0 - i, 1));
    }
    EXPECT_EQ(donutSlices(five).size(), 5u);

    auto sixZero = five;
    // A sixth model with no spend would give a slice of zero width, so no "Other models" slice is
    // expected.
    sixZero.push_back(model("zero", 0, 1));
    EXPECT_EQ(donutSlices(sixZero).size(), 5u);

    auto seven = five;
    seven.push_back(model("f", 0.5, 1));
    seven.push_back(model("g", 0.25, 1));
    const auto slices = donutSlices(seven);
    ASSERT_EQ(slices.size(), 6u);
    // The rest is 0.5 + 0.25 = 0.75, under a reserved identifier and with index 5.
    EXPECT_EQ(slices[5], (ModelSlice{"__other", "Other models", 0.75, 5}));
    // Index 5 must not be read as a series colour here. The rest has a colour of its own, while
    // named slices take the series colour of their index.
    EXPECT_NE(sliceColor(slices[5]), Brand::seriesColor(5));
    EXPECT_EQ(sliceColor(slices[1]), Brand::seriesColor(1));
}

// The angle is measured in the same units as the slice values, not in degrees. Slices of 2 and 3
// end at running sums of 2 and 5.
TEST(ModelDonut, SelectionWalksTheRunningSum)
{
    const std::vector<ModelSlice> slices{{"a", "a", 2, 0}, {"b", "b", 3, 1}};
    struct Case {
        std::optional<double> angle;
        std::optional<std::size_t> expected;
    };
    // A value on a boundary belongs to the slice that ends there: 2 picks the first slice and 2.01
    // the second. Past the full sum, as at 5.01, nothing is selected, and no angle gives no
    // selection.
    const Case cases[] = {
        {std::nullopt, std::nullopt}, {0, 0}, {2, 0}, {2.01, 1}, {5, 1}, {5.01, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(selectedSlice(slices, c.angle), c.expected) << c.angle.value_or(-1);
    }
    // The middle of a slice, fed back as an angle, has to select that same slice. For the second
    // one it must lie above 2 and no higher than 5.
    EXPECT_EQ(selectedSlice(slices, sliceMidAngle(slices, 1)), 1u);
}

// The search narrows the list but must leave the donut and its statistics alone.
TEST(ModelOverview, CentreStatisticsAndLegendFollowTheFullList)
{
    ModelsPageInput page;
    page.allModelSummaries = catalog;
    page.totalModelUsageUSD = 10;
    page.formatter = usd;
    // "gpt" matches one model of the four, yet the figures below are those of the whole catalog: 4
    // models, 10 + 20 + 5 + 5 = 40 requests and 100 + 300 + 50 + 50 = 500 tokens.
    const auto input = modelBreakdownInput(page, QStringLiteral("gpt"));

    const auto idle = breakdownOverview(input, std::nullopt, english);
    EXPECT_TRUE(idle.visible);
    EXPECT_EQ(idle.centerAmount, QStringLiteral("$10.00"));
    EXPECT_EQ(idle.centerCaption, QStringLiteral("total spend"));
    EXPECT_EQ(idle.modelsUsed, QStringLiteral("4"));
    EXPECT_EQ(idle.requests, QStringLiteral("40"));
    EXPECT_EQ(idle.tokens, QStringLiteral("500"));
    ASSERT_EQ(idle.legend.size(), 4u);
    EXPECT_EQ(idle.legend[0],
              (LegendRow{QStringLiteral("openai/gpt-4o"), QStringLiteral("50%"), Brand::seriesColor(0), 1.0}));

    // Pointing into the second slice: its amount and short name, the others dimmed.
    const auto picked = breakdownOverview(input, 6.0, english);
    EXPECT_EQ(picked.selected, 1u);
    EXPECT_EQ(picked.centerAmount, QStringLiteral("$3.00"));
    EXPECT_EQ(picked.centerCaption, QStringLiteral("claude-sonnet"));
    EXPECT_EQ(picked.legend[0].opacity, 0.45);
    EXPECT_EQ(picked.legend[1].opacity, 1.0);
}

// Totals and maxima are used as divisors, so they are held at 0.001 or more. With both models at
// zero a share is 0 / 0.001 = 0%, where 0 / 0 would not be a number.
TEST(ModelOverview, AllSpendZeroUsesTheFloor)
{
    ModelBreakdownInput input;
    input.models = {model("a", 0, 1), model("b", 0, 1)};
    input.formatter = usd;
    EXPECT_DOUBLE_EQ(input.totalUsage(), 0.001);
    EXPECT_DOUBLE_EQ(input.maxUsage(), 0.001);
    const auto overview = breakdownOverview(input, std::nullopt, english);
    // The floor must not show as spend: it is too small to reach the two decimals displayed.
    EXPECT_EQ(overview.centerAmount, QStringLiteral("$0.00"));
    EXPECT_EQ(overview.legend[0].share, QStringLiteral("0%"));
}

// Both shares fall exactly on a half, 1/8 = 12.5% and 7/8 = 87.5%, which tells this rounding apart
// from rounding halves up. The reasoning percentage in a row's statistics follows a different rule
// and turns 12.5 into 13.
TEST(ModelOverview, LegendShareUsesTheLocaleRounding)
{
    ModelBreakdownInput input;
    input.models = {model("a", 1, 1), model("b", 7, 1)};
    input.totalUsageUSD = 8;
    const auto overview = breakdownOverview(input, std::nullopt, english);
    EXPECT_EQ(overview.legend[0].share, QStringLiteral("12%"));  // 12.5, halves to even
    EXPECT_EQ(overview.legend[1].share, QStringLiteral("88%"));  // 87.5
}

// Counts that add up beyond 64 bits read the largest count, never a negative one.
TEST(ModelOverview, CountsStayAtTheLargestValue)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    ModelBreakdownInput input;
    // Two counts at the maximum cannot be added with a plain signed addition, since overflow there
    // is undefined behaviour in C++. The sums have to stop at the limit instead, for requests and
    // tokens alike.
    input.models = {model("a", 2, largest, largest), model("b", 1, largest, largest)};
    input.formatter = usd;
    const auto overview = breakdownOverview(input, std::nullopt, english);
    EXPECT_EQ(overview.requests, QStringLiteral("9,223,372,036,854,775,807"));
    EXPECT_EQ(overview.tokens, compactCountText(largest, english));
}

// A trailing slash leaves an empty last piece, which is skipped, so "a/b/" gives "b". If no piece
// has any text, as in "//", the name comes back unchanged rather than empty.
TEST(ModelShortName, LastNonEmptyPathPiece)
{
    EXPECT_EQ(shortModelName("openai/gpt-4o"), QStringLiteral("gpt-4o"));
    EXPECT_EQ(shortModelName("a/b/"), QStringLiteral("b"));
    EXPECT_EQ(shortModelName("Other models"), QStringLiteral("Other models"));
    EXPECT_EQ(shortModelName("//"), QStringLiteral("//"));
}

// Covers the header count with and without a query, and the two different reasons for an empty
// list: a search that matched nothing, and no activity at all.
TEST(ModelList, CountTextAndEmptyStates)
{
    ModelsPageInput page;
    page.allModelSummaries = catalog;

    EXPECT_EQ(breakdownCountText(modelBreakdownInput(page, {})), QStringLiteral("4 models"));
    // A query of spaces filters nothing out, but since it is not empty the count still takes its
    // "of" form.
    EXPECT_EQ(breakdownCountText(modelBreakdownInput(page, QStringLiteral("  "))), QStringLiteral("4 of 4"));
    EXPECT_EQ(breakdownCountText(modelBreakdownInput(page, QStringLiteral("GPT"))), QStringLiteral("1 of 4"));
    ModelBreakdownInput many;
    // allModels is not set yet, so the full count has to come from the listed models themselves.
    many.models.assign(1'500, catalog.front());
    EXPECT_EQ(breakdownCountText(many, english), QStringLiteral("1,500 models"));
    // From here on the full list and the listed one differ, 1,500 against 1,200, and both numbers
    // need the locale's grouping.
    many.allModels = many.models;
    many.models.resize(1'200);
    many.query = QStringLiteral("gpt");
    EXPECT_EQ(breakdownCountText(many, english), QStringLiteral("1,200 of 1,500"));
    EXPECT_FALSE(breakdownEmptyState(modelBreakdownInput(page, QStringLiteral("GPT"))));

    // The filter trims the query, but the message quotes it as typed, so the leading space appears
    // inside the quotation marks.
    const auto noMatch = modelBreakdownInput(page, QStringLiteral(" zzz"));
    EXPECT_FALSE(breakdownCountText(noMatch));
    const auto state = breakdownEmptyState(noMatch);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->title, QStringLiteral("No matches"));
    EXPECT_EQ(state->message, QStringLiteral("No models match \u201C zzz\u201D."));

    page.allModelSummaries.clear();
    // The query is still "gpt", yet with no models in the account the answer is about missing
    // activity, not about matches. The warning mentions model activity partway through its text,
    // and it is shown whole.
    page.lastRefreshError = "Account credits unavailable: 500 Model activity unavailable: timed out";
    const auto none = breakdownEmptyState(modelBreakdownInput(page, QStringLiteral("gpt")));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->title, QStringLiteral("No model activity"));
    EXPECT_EQ(none->message, QString::fromStdString(*page.lastRefreshError));
}

// The warning is recognised by its exact capitals: the lower-case text here does not count as one,
// so the general message is given. In the second call, with no warning and the first flag false,
// the advice about the key appears.
TEST(ModelList, EmptyMessageByWarningAndKey)
{
    EXPECT_EQ(modelActivityEmptyMessage(std::string{"model activity unavailable"}, true, false),
              QStringLiteral("No model activity returned for the recent UTC days."));
    EXPECT_EQ(
        modelActivityEmptyMessage(std::nullopt, false, false),
        QStringLiteral("Enable a management-capable key in Settings to fetch OpenRouter activity grouped by model."));
}

// An activity request that failed must not read as an account without activity, unless the key
// could not have fetched it anyway.
TEST(ModelList, AnActivityFetchThatFailedIsNotCalledEmpty)
{
    const std::string warning = "Model activity unavailable: Server error (500)";
    const QString noAccess =
        QStringLiteral("Enable a management-capable key in Settings to fetch OpenRouter activity grouped by model.");
    // The outcomes depend on three things. Without a management key the advice about the key comes
    // first, even after a server error. With one, a server error changes the title, and the
    // message is the warning if that speaks of model activity, else a general sentence. A
    // forbidden answer does not count as a failed load and reads as no activity.
    const struct {
        std::optional<std::string> activityError;
        std::optional<std::string> warning;
        bool managementKey;
        QString title;
        QString message;
    } cases[] = {
        // The whole refresh failed after it: the warning is gone, the activity error stays.
        {OpenRouterClientError::serverError(500).errorDescription(), "Could not connect to server", true,
         "Model activity unavailable", "Model activity could not be loaded."},
        {OpenRouterClientError::serverError(500).errorDescription(), warning, true, "Model activity unavailable",
         QString::fromStdString(warning)},
        {OpenRouterClientError::forbidden().errorDescription(), std::nullopt, true, "No model activity",
         "No model activity returned for the recent UTC days."},
        {std::nullopt, std::nullopt, true, "No model activity", "No model activity returned for the recent UTC days."},
        {OpenRouterClientError::serverError(500).errorDescription(), std::nullopt, false, "No model activity",
         noAccess},
    };
    for (const auto& c : cases) {
        ModelsPageInput page;
        // The failure is worked out from the error's text, so the cases build that text with the
        // client's own error type rather than writing it out. The two flags differ for the
        // forbidden error, which is an error but not a load failure.
        page.activityLoadFailed = isLoadFailure(c.activityError);
        page.hasActivityError = c.activityError.has_value();
        page.lastRefreshError = c.warning;
        page.isManagementKey = c.managementKey;
        const auto empty = breakdownEmptyState(modelBreakdownInput(page, {}));
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->title, c.title) << c.activityError.value_or("none");
        EXPECT_EQ(empty->message, c.message) << c.activityError.value_or("none");
    }
}

// Ranks count from zero in the full list. An absent model also gets 0, the rank of the first
// model, so the result cannot be used to tell whether a model is listed.
TEST(ModelRow, RankComesFromTheFullList)
{
    EXPECT_EQ(modelRank(catalog, "meta/llama 3"), 2);
    EXPECT_EQ(modelRank(catalog, "absent"), 0);
}

// Looks at one row untracked, with reasoning tokens and no requests, and at another tracked, with
// requests but no reasoning tokens.
TEST(ModelRow, TextsTrackButtonAndStatistics)
{
    ModelUsageSummary m = model("x/y", 2, 0, 0);
    m.promptTokens = 1;
    m.reasoningTokens = 1;
    m.completionTokens = 6;  // 1 of 8 reasoning: 12.5 rounds away from zero
    // Rank 7, a largest spend of 4 and a total of 8 are passed in. A usage of 2 therefore fills
    // 2/4 of the bar and is 2/8 = 25% of the spend, while the rank decides the badge's colour.
    const auto look = modelRowLook(m, 7, 4, 8, usd, false, english);
    EXPECT_EQ(look.provider, QStringLiteral("Unknown provider"));
    EXPECT_EQ(look.cost, QStringLiteral("$2.00"));
    EXPECT_DOUBLE_EQ(look.barProgress, 0.5);
    EXPECT_EQ(look.badgeTint, Brand::seriesColor(7));
    EXPECT_EQ(look.shareText, QStringLiteral("25%"));
    EXPECT_EQ(look.trackSymbol, QStringLiteral("plus.circle"));
    EXPECT_EQ(look.trackOpacity, 0.55);
    EXPECT_EQ(look.trackAccessibleName, QStringLiteral("Track price for x/y"));
    EXPECT_TRUE(look.offersTrackMenuEntry);
    // All three token kinds add up to 1 + 6 + 1 = 8. With zero requests neither average may divide
    // by zero: the cost per thousand reads $0.00.
    const std::vector<ModelStat> stats{
        {QStringLiteral("Input tokens"), QStringLiteral("1")},
        {QStringLiteral("Output tokens"), QStringLiteral("6")},
        {QStringLiteral("Reasoning"), QStringLiteral("1 (13%)")},
        {QStringLiteral("Cost / 1K req"), QStringLiteral("$0.00")},
        {QStringLiteral("Avg tokens / req"), QStringLiteral("8")},  // 0 requests: the total itself
    };
    EXPECT_EQ(look.stats, stats);

    ModelUsageSummary plain = model("openai/gpt", 1, 2, 7, "OpenAI");
    const auto tracked = modelRowLook(plain, 0, 1, 1, usd, true, english);
    EXPECT_EQ(tracked.trackSymbol, QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(tracked.trackColor, Brand::positive);
    EXPECT_FALSE(tracked.trackEnabled);
    EXPECT_FALSE(tracked.offersTrackMenuEntry);
    EXPECT_EQ(tracked.trackAccessibleName, QStringLiteral("Already tracking openai/gpt"));
    // The reasoning entry is left out rather than shown as zero, so the entries after it move up
    // by one and the cost is now at index 2.
    ASSERT_EQ(tracked.stats.size(), 4u);  // no reasoning tokens
    // A cost of 1 over 2 requests is 0.50 a request, or $500.00 a thousand. In the next check 7 /
    // 2 = 3.5 tokens is cut down to 3.
    EXPECT_EQ(tracked.stats[2].value, QStringLiteral("$500.00"));
    EXPECT_EQ(tracked.stats[3].value, QStringLiteral("3"));  // 7 over 2 requests
}

// The looks as built afresh for every listed model, without the statistics
// only an expanded row shows.
std::vector<ModelRowLook> freshLooks(const ModelBreakdownInput& input)
{
    std::vector<ModelRowLook> looks;
    for (const ModelUsageSummary& m : input.models) {
        // The rank comes from the full list and not from the loop position, which would differ
        // under a search. The tracked set holds lower-case identifiers, so the model's own is
        // lowered before the lookup.
        looks.push_back(modelRowLook(
            m, modelRank(input.fullList(), m.model), input.maxUsage(), input.totalUsage(), input.formatter,
            input.trackedModelIDs.contains(QString::fromStdString(m.model).toLower().toStdString()), english));
        // The kept looks carry no statistics, so these are removed to make the two comparable. No
        // row is added for folded models, so this suits inputs without a fold.
        looks.back().stats.clear();
    }
    return looks;
}

// Looks kept from one input to the next are those a fresh build gives, and
// the columns are measured again only when a measured text changed.
TEST(ModelRow, LooksKeptAcrossInputsMatchAFreshBuild)
{
    ModelBreakdownInput input;
    input.models = catalog;
    input.allModels = catalog;
    input.formatter = usd;
    ModelRowLooks looks{english};
    // The first update starts from nothing, so it has to report changed texts.
    ASSERT_TRUE(looks.update(input));
    ASSERT_EQ(looks.looks(), freshLooks(input));

    struct Case {
        const char* change;
        std::function<void(ModelBreakdownInput&)> apply;
        bool textsChanged;
    };
    // The flag says whether a measured text changed, not whether a look did. Tracking, a
    // provider's name and a rank alter the look but must return false. Raising the spend in
    // allModels leaves the listed amounts as they were, but their shares change. The last case
    // swaps in a model with the same figures as the one it replaces, so the identifier is the
    // measured text that differs.
    const Case cases[] = {
        {"nothing", [](ModelBreakdownInput&) {}, false},
        {"a model tracked", [](ModelBreakdownInput& in) { in.trackedModelIDs.insert("meta/llama 3"); }, false},
        {"a provider renamed", [](ModelBreakdownInput& in) { in.models[1].providerName = "Bedrock"; }, false},
        {"a model's requests", [](ModelBreakdownInput& in) { in.models[2].requests = 12345; }, true},
        {"the currency",
         [](ModelBreakdownInput& in) {
             in.formatter = {DisplayCurrency::gbp, 0.8};
         },
         true},
        {"the largest spend", [](ModelBreakdownInput& in) { in.allModels->front().usage = 50; }, true},
        {"a search", [](ModelBreakdownInput& in) { in.models.erase(in.models.begin()); }, true},
        {"the ranks", [](ModelBreakdownInput& in) { std::swap((*in.allModels)[2], (*in.allModels)[3]); }, false},
        {"a model gone and another come",
         [](ModelBreakdownInput& in) { in.models.back() = model("new/one", 1, 5, 50); }, true},
    };
    // The changes pile up on one input, so the order of the cases matters: each is compared with
    // the state the previous one left behind.
    for (const Case& c : cases) {
        c.apply(input);
        EXPECT_EQ(looks.update(input), c.textsChanged) << c.change;
        EXPECT_EQ(looks.looks(), freshLooks(input)) << c.change;
    }
}

TEST(ModelsPage, TrackedIdentifiersAreLowerCasedAndCachedFollowsTheError)
{
    ModelsPageInput page;
    page.trackedModelIDs = {"OpenAI/GPT-4o "};
    const auto input = modelBreakdownInput(page, {});
    // Case is folded but nothing is trimmed, so the trailing space is still part of the
    // identifier.
    EXPECT_EQ(input.trackedModelIDs, (std::set<std::string>{"openai/gpt-4o "}));

    // With the first argument true the page counts as cached even while connected. Otherwise the
    // state decides: offline is cached, partial data is not, and refreshing follows the last
    // argument.
    EXPECT_TRUE(pageIsCached(true, MonitorConnectionState::connected, false));
    EXPECT_FALSE(pageIsCached(false, MonitorConnectionState::partialData, false));
    EXPECT_FALSE(pageIsCached(false, MonitorConnectionState::refreshing, false));
    EXPECT_TRUE(pageIsCached(false, MonitorConnectionState::refreshing, true));
    EXPECT_TRUE(pageIsCached(false, MonitorConnectionState::offline, false));
}

// A long activity list the bounded state folded: the four costliest models
// kept by name, the 36 others (spend 1 to 36, more than the four) in one row.
std::vector<OpenRouterActivityItem> foldedActivity()
{
    std::vector<OpenRouterActivityItem> rows;
    // Spend runs 40, 39, 38, 37, a sum of 154, and together with the folded 666 the account comes
    // to 820. The providers alternate, so "Even" has 40 + 38 = 78 and "Odd" 39 + 37 = 76.
    for (int i = 0; i < 4; ++i) {
        OpenRouterActivityItem row;
        row.date = "2026-12-14 00:00:00";
        row.endpointID = "e" + std::to_string(i);
        row.model = "vendor/m" + std::to_string(i);
        row.providerName = i % 2 == 0 ? "Even" : "Odd";
        row.usage = 40 - i;
        row.requests = 1;
        row.promptTokens = 10;
        rows.push_back(row);
    }
    OpenRouterActivityItem folded;
    folded.date = "2026-12-14 00:00:00";
    folded.endpointID = "other";
    // These reserved names mark the row as folded. A later test leaves the endpoint out and the
    // row is still recognised.
    folded.model = otherModelsName;
    folded.providerName = otherProvidersName;
    // The sum of 1 to 36 is 36 × 37 / 2 = 666.
    folded.usage = 666;
    folded.requests = 36;
    folded.promptTokens = 360;
    rows.push_back(folded);
    return rows;
}

// What was folded stands for no one model or provider: never ranked, given a
// slice of its own or offered to track, while its spend, requests and tokens
// still count, in the donut's rest and in the list's last row.
TEST(ModelsPage, FoldedActivityIsNoModel)
{
    const auto kept = foldedActivity();
    ModelsPageInput page;
    page.allModelSummaries = ModelUsageSummary::aggregate(kept);
    page.totalModelUsageUSD = 820;
    page.formatter = usd;
    const std::vector<std::string> named{"vendor/m0", "vendor/m1", "vendor/m2", "vendor/m3"};

    const auto input = modelBreakdownInput(page, {});
    EXPECT_EQ(ids(input.models), named);
    EXPECT_EQ(ids(input.fullList()), named);
    EXPECT_EQ(modelRank(input.fullList(), "vendor/m0"), 0);
    // The folded 666 must not set the scale, or the bars of the named models would shrink to
    // almost nothing.
    EXPECT_DOUBLE_EQ(input.maxUsage(), 40);
    const auto overview = breakdownOverview(input, std::nullopt, english);
    EXPECT_EQ(overview.requests, QStringLiteral("40"));
    EXPECT_EQ(overview.tokens, QStringLiteral("400"));
    ASSERT_EQ(overview.slices.size(), 5u);
    EXPECT_EQ(overview.slices[0], (ModelSlice{"vendor/m0", "vendor/m0", 40, 0}));
    // The rest keeps index 5 although it is the fifth slice here, at position 4. The index marks
    // it as the rest and does not follow from its place.
    EXPECT_EQ(overview.slices[4], (ModelSlice{otherModelsSliceID, "Other models", 666, 5}));

    const auto top =
        topModelsModel(page.allModelSummaries, 820, true, false, FirstReading::none, std::nullopt, usd, english);
    ASSERT_EQ(top.rows.size(), 4u);
    // The folded row is not listed among the top models, but its spend stays in the divisor of
    // 820.
    EXPECT_EQ(top.rows[0], (TopModelRow{"vendor/m0", "$40.00", 40.0 / 820, 0}));

    const auto providers = inferenceProviderRows(InferenceProviderSummary::aggregate(kept), usd, english);
    ASSERT_EQ(providers.size(), 2u);
    EXPECT_EQ(providers[0].name, QStringLiteral("Even"));
    EXPECT_EQ(providers[0].share, QStringLiteral("10%"));  // 78 of all 820
    EXPECT_DOUBLE_EQ(providers[0].progress, 1);            // the largest named, not the folded row
    EXPECT_EQ(providers[1].name, QStringLiteral("Odd"));
}

// The list ends with one row for the models folded together, holding their
// sums: as a model's row shows them, with nothing to track or copy.
TEST(ModelsPage, TheFoldedModelsRowHoldsTheirSums)
{
    ModelsPageInput page;
    page.allModelSummaries = ModelUsageSummary::aggregate(foldedActivity());
    page.totalModelUsageUSD = 820;
    page.accountModelCount = 2'100;
    page.formatter = usd;
    ModelBreakdownInput input = modelBreakdownInput(page, {});
    // Adds 40 reasoning tokens to the folded 360, which gives the 400 tokens and the 10% expected
    // below.
    input.folded->reasoningTokens = 40;

    const auto row = foldedRowLook(input, english);
    ASSERT_TRUE(row);
    // The account has 2,100 models and four are named, which leaves 2,096.
    EXPECT_EQ(row->identifier, QStringLiteral("Other models (2,096)"));
    EXPECT_EQ(row->provider, QStringLiteral("Not listed one by one"));
    EXPECT_EQ(row->requests, QStringLiteral("36"));
    EXPECT_EQ(row->tokens, QStringLiteral("400"));
    EXPECT_EQ(row->cost, QStringLiteral("$666.00"));
    EXPECT_EQ(row->shareText, QStringLiteral("81%"));  // 666 of 820
    // 666 against a largest model of 40 would be far more than a full bar, so the progress is
    // capped at 1.
    EXPECT_DOUBLE_EQ(row->barProgress, 1);             // more than the largest model alone
    EXPECT_TRUE(row->isFolded);
    EXPECT_FALSE(row->trackEnabled);
    EXPECT_FALSE(row->offersTrackMenuEntry);
    EXPECT_TRUE(row->trackSymbol.isEmpty());
    // The row and the donut's last slice stand for the same models, so they have to share a
    // colour.
    EXPECT_EQ(row->barColors.back(), sliceColor(breakdownOverview(input, std::nullopt).slices.back()));
    // Expanded, it shows the group's own figures.
    const auto stats = modelRowStats(*input.folded, usd, english);
    EXPECT_EQ(stats[2], (ModelStat{"Reasoning", "40 (10%)"}));
    // 666 over 36 requests is 18.50 a request, or $18,500.00 a thousand.
    EXPECT_EQ(stats[3], (ModelStat{"Cost / 1K req", "$18,500.00"}));

    // Last among the looks the card lists, after every model.
    ModelRowLooks looks{english};
    EXPECT_TRUE(looks.update(input));
    ASSERT_EQ(looks.looks().size(), 5u);
    EXPECT_EQ(looks.looks().back(), *row);
    // A change in the folded sums alone must refresh the kept row, not just changes in the named
    // models.
    input.folded->requests = 37;
    EXPECT_TRUE(looks.update(input));
    EXPECT_EQ(looks.looks().back().requests, QStringLiteral("37"));
    EXPECT_EQ(looks.looks().back(), *foldedRowLook(input, english));
    // The sums are still in the input. Clearing this flag is enough to take the row out of the
    // list.
    input.foldedListed = false;
    EXPECT_TRUE(looks.update(input));
    EXPECT_EQ(looks.looks().size(), 4u);
    EXPECT_FALSE(foldedRowLook(input, english));

    // No fold, no row.
    ModelsPageInput plain;
    plain.allModelSummaries = catalog;
    EXPECT_FALSE(modelBreakdownInput(plain, {}).foldedListed);
    EXPECT_FALSE(foldedRowLook(modelBreakdownInput(plain, {}), english));
}

// One count on the page: "Models used" and the list's header count every
// model used, the named rows and the folded row's count add up to it, and
// the donut's "Other models" holds all but its five named slices; in the
// user's own figures.
TEST(ModelsPage, TheFoldedModelsCountAgreesEverywhere)
{
    ModelsPageInput page;
    page.allModelSummaries = ModelUsageSummary::aggregate(foldedActivity());
    page.formatter = usd;
    const Locale german{"de_DE"};
    const struct {
        std::optional<std::int64_t> counted;
        // Held by reference, so both locales have to outlive the table.
        const Locale& locale;
        const char* used;
        const char* header;
        const char* row;
    } cases[] = {
        {2'100, english, "2,100", "2,100 models", "Other models (2,096)"},
        {2'100, german, "2.100", "2.100 models", "Other models (2.096)"},
        // Not counted when folded: at least one model, and so at least five.
        {std::nullopt, english, "5+", "5+ models", "Other models (1+)"},
        // A count below those named is none the state could have kept.
        {3, english, "5+", "5+ models", "Other models (1+)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        page.accountModelCount = c.counted;
        const auto input = modelBreakdownInput(page, {});
        const auto shown = breakdownOverview(input, std::nullopt, c.locale);
        EXPECT_EQ(shown.modelsUsed, QString::fromUtf8(c.used));
        EXPECT_EQ(breakdownCountText(input, c.locale), QString::fromUtf8(c.header));
        EXPECT_EQ(foldedModelsTitle(input, c.locale), QString::fromUtf8(c.row));
        EXPECT_EQ(foldedRowLook(input, c.locale)->identifier, QString::fromUtf8(c.row));
        // Four named slices: the rest is the folded models alone.
        ASSERT_EQ(shown.legend.size(), 5u);
        EXPECT_EQ(shown.legend[4].name, QString::fromUtf8(c.row));
        const ModelCount used = usedModelCount(input);
        const ModelCount folded = foldedModelCount(input);
        // The sum must hold in the uncertain cases too: 4 named and at least 1 folded make at
        // least 5, and both counts carry the same mark of being a minimum.
        EXPECT_EQ(static_cast<std::int64_t>(input.models.size()) + folded.count, used.count);
        EXPECT_EQ(folded.atLeast, used.atLeast);
    }

    // More named models than the donut's five: its rest holds the sixth on
    // as well, the row only what was folded.
    std::vector<ModelUsageSummary> many;
    for (int i = 0; i < 9; ++i) {
        many.push_back(model("vendor/n" + std::to_string(i), 100 - i, 1));
    }
    // Copies the folded summary out before the list it comes from is replaced on the next line.
    many.push_back(*std::ranges::find_if(page.allModelSummaries, &ModelUsageSummary::isFolded));
    page.allModelSummaries = many;
    page.accountModelCount = 2'100;
    const auto input = modelBreakdownInput(page, {});
    EXPECT_EQ(breakdownCountText(input, english), QStringLiteral("2,100 models"));
    // The row stands for 2,100 − 9 = 2,091 models, while the donut's rest also takes in the four
    // named models beyond its five slices, 2,100 − 5 = 2,095.
    EXPECT_EQ(foldedModelsTitle(input, english), QStringLiteral("Other models (2,091)"));
    EXPECT_EQ(breakdownOverview(input, std::nullopt, english).legend.back().name,
              QStringLiteral("Other models (2,095)"));
}

// A search finds the folded models' row by its name, as it finds a model by
// its identifier, and counts every model the row holds; the row has no
// provider to be found by.
TEST(ModelsPage, ASearchFindsTheFoldedModelsByTheirName)
{
    ModelsPageInput page;
    page.allModelSummaries = ModelUsageSummary::aggregate(foldedActivity());
    page.accountModelCount = 2'100;
    const struct {
        const char* query;
        std::vector<std::string> models;
        bool folded;
        std::optional<QString> count;
    } cases[] = {
        {"", {"vendor/m0", "vendor/m1", "vendor/m2", "vendor/m3"}, true, "2,100 models"},
        {"Other", {}, true, "2,096 of 2,100"},
        {"  other MODELS\n", {}, true, "2,096 of 2,100"},
        {"models", {}, true, "2,096 of 2,100"},
        {"m1", {"vendor/m1"}, false, "1 of 2,100"},
        {"/m", {"vendor/m0", "vendor/m1", "vendor/m2", "vendor/m3"}, false, "4 of 2,100"},
        {"o", {"vendor/m0", "vendor/m1", "vendor/m2", "vendor/m3"}, true, "2,100 of 2,100"},
        {"even", {"vendor/m0", "vendor/m2"}, false, "2 of 2,100"},  // a provider's models
        {"other providers", {}, false, std::nullopt},               // the folded rows' provider
        {"zzz", {}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto input = modelBreakdownInput(page, QString::fromUtf8(c.query));
        EXPECT_EQ(ids(input.models), c.models);
        EXPECT_EQ(input.foldedListed, c.folded);
        EXPECT_EQ(breakdownCountText(input, english), c.count);
        // The header count and the empty state exclude each other: exactly one of them is present
        // for any query here.
        EXPECT_EQ(breakdownEmptyState(input).has_value(), !c.count);
        if (const auto empty = breakdownEmptyState(input)) {
            EXPECT_EQ(empty->title, QStringLiteral("No matches"));
        }
        // The donut keeps the whole account whatever the search.
        EXPECT_EQ(breakdownOverview(input, std::nullopt, english).slices.size(), 5u);
    }
}

// An account whose every row was folded lists the one row and its donut one
// slice, rather than telling of no activity.
TEST(ModelsPage, EverythingFoldedStillShowsTheSpend)
{
    OpenRouterActivityItem folded;
    folded.date = "2026-12-14 00:00:00";
    folded.model = otherModelsName;
    folded.providerName = otherProvidersName;
    folded.usage = 12;
    folded.requests = 3;
    ModelsPageInput page;
    page.allModelSummaries = ModelUsageSummary::aggregate({folded});
    // With no model named, the folded row stands for the full 40, with nothing to subtract.
    page.accountModelCount = 40;
    page.formatter = usd;
    const auto input = modelBreakdownInput(page, {});
    EXPECT_FALSE(breakdownEmptyState(input));
    EXPECT_EQ(breakdownCountText(input, english), QStringLiteral("40 models"));
    EXPECT_EQ(foldedRowLook(input, english)->identifier, QStringLiteral("Other models (40)"));
    const auto overview = breakdownOverview(input, std::nullopt, english);
    EXPECT_TRUE(overview.visible);
    ASSERT_EQ(overview.legend.size(), 1u);
    EXPECT_EQ(overview.legend[0].name, QStringLiteral("Other models (40)"));
    // The account does have activity, so a search that misses the folded row reports no matches
    // rather than no model activity.
    const auto none = breakdownEmptyState(modelBreakdownInput(page, QStringLiteral("gpt")));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->title, QStringLiteral("No matches"));
}

// A provider's models count those folded into "Other models": exactly where
// one provider served them all, else at least one more than it names.
TEST(ModelsPage, ProvidersCountTheirFoldedModels)
{
    // Gives each row a spend of 1, so a provider's place in the result depends on how many rows it
    // has.
    const auto row = [](std::string model, std::string provider) {
        OpenRouterActivityItem item;
        item.date = "2026-12-14 00:00:00";
        item.model = std::move(model);
        item.providerName = std::move(provider);
        item.usage = 1;
        return item;
    };
    const std::string other{otherModelsName};
    // P has three rows against one for Q and so comes first. It names two models and alone holds
    // the folded row, so its count is 2 + 98 = 100, or at least 2 + 1 = 3 when the folded number
    // is unknown.
    const std::vector<OpenRouterActivityItem> oneFolds{row("a/1", "P"), row("a/2", "P"), row(other, "P"),
                                                       row("b/1", "Q")};
    // Both providers name one model and have folded rows. How the 98 divide between them cannot be
    // told, so each shows 1 + 1 = 2 as a minimum even though the total is known.
    const std::vector<OpenRouterActivityItem> twoFold{row("a/1", "P"), row(other, "P"), row("b/1", "Q"),
                                                      row(other, "Q")};
    const struct {
        const char* name;
        const std::vector<OpenRouterActivityItem>& rows;
        std::optional<std::int64_t> folded;
        std::vector<QString> models;  // in the order of spend
    } cases[] = {
        {"one provider served every folded model", oneFolds, 98, {"100 models", "1 model"}},
        {"how many were folded is not known", oneFolds, std::nullopt, {"3+ models", "1 model"}},
        {"two providers share them", twoFold, 98, {"2+ models", "2+ models"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summaries = InferenceProviderSummary::aggregate(c.rows);
        const auto rows = inferenceProviderRows(summaries, usd, english, c.folded);
        std::vector<QString> models;
        for (const auto& r : rows) {
            models.push_back(r.models);
        }
        EXPECT_EQ(models, c.models);
    }
}

}  // namespace
}  // namespace tallyglass
