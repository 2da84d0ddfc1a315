/*
 * Checks the functions that turn tracked rows, catalog entries and catalog changes into the texts,
 * colors and flags of the price watch views. The tests build plain values, call one of these
 * functions and compare the returned struct or text, so no widget is created. Clock, locale and
 * currency are passed in as arguments, which keeps the expected texts fixed. Two small builders
 * fill in a catalog entry and a change, and the tests then set or clear the optional fields whose
 * effect they look at. The one outside condition is the time zone, which the local-day expectation
 * in the change feed depends on.
 */
#include "ui/openrouter/PriceWatchModel.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

const Locale english{"en_US"};
// The fixed present for the tests below; expected texts such as "1 hour ago" and "Expires Dec 20,
// 2026" are worked out from this noon in UTC, so moving it changes them.
const Instant now = at("2026-12-15T12:00:00Z");
// Carries the same 0.8 rate as the pound formatter, yet 3 must still read "$3.00": dollar amounts
// are not converted.
const MoneyFormatter usd{DisplayCurrency::usd, 0.8};
// At 0.8 pounds to the dollar, 3 becomes "£2.40".
const MoneyFormatter gbp{DisplayCurrency::gbp, 0.8};

// Prices go in as the catalog's decimal strings, in dollars per single token: "0.000003" comes out
// as "$3.00" per million. An empty optional means the catalog gives no price, which is different
// from "0".
OpenRouterModel catalogModel(std::string id, std::string name, std::optional<std::string> prompt,
                             std::optional<std::string> completion)
{
    OpenRouterModel m;
    m.id = std::move(id);
    m.name = std::move(name);
    m.pricing.prompt = std::move(prompt);
    m.pricing.completion = std::move(completion);
    return m;
}

// ---- Tracked prices card

TEST(TrackedPricesModelTest, HeaderFollowsRowsRefreshAndError)
{
    const std::vector<TrackedModelPricingRow> none;
    // A watched ID without a catalog entry still counts as a row: it ends the empty state and
    // allows a refresh.
    const std::vector<TrackedModelPricingRow> one{{"openai/gpt-4o", std::nullopt}};

    // With nothing tracked there is nothing to fetch, so refresh is off although none is running.
    auto model = trackedPricesModel(none, std::nullopt, false, usd);
    EXPECT_EQ(model.subtitle, "USD per million tokens");
    EXPECT_TRUE(model.showsEmptyState);
    EXPECT_FALSE(model.refreshEnabled);
    EXPECT_EQ(model.refreshTitle, "Refresh");
    EXPECT_FALSE(model.errorText);

    model = trackedPricesModel(one, std::string{}, false, gbp);
    EXPECT_EQ(model.subtitle, "GBP per million tokens");
    EXPECT_FALSE(model.showsEmptyState);
    EXPECT_TRUE(model.refreshEnabled);
    // Even an empty error text is shown as a banner.
    ASSERT_TRUE(model.errorText);
    // Dereferencing is valid only because the assertion before it stops the test when the optional
    // is empty.
    EXPECT_EQ(*model.errorText, "");

    // A running refresh disables the button even though there is a row to refresh.
    model = trackedPricesModel(one, std::nullopt, true, usd);
    EXPECT_EQ(model.refreshTitle, "Refreshing…");
    EXPECT_FALSE(model.refreshEnabled);
}

TEST(TrackedPricesModelTest, PopoverQueryTrimsAndHints)
{
    struct Case {
        QString query;
        std::size_t suggestions;
        QString trimmed;
        bool addEnabled;
        std::optional<QString> hint;
    };
    // The hint depends on both inputs: a blank query asks for a search, a query without
    // suggestions points to Add, and one with suggestions needs no hint. Whitespace of any of
    // these kinds is trimmed at the ends, while the letter case is kept.
    const std::vector<Case> cases{
        {"", 0, "", false, "Search the OpenRouter catalog or enter an exact provider/model ID."},
        {" \t\n ", 0, "", false, "Search the OpenRouter catalog or enter an exact provider/model ID."},
        {"  Acme/Model-X \n", 0, "Acme/Model-X", true, QStringLiteral("Press Add to track “Acme/Model-X”.")},
        {"claude", 3, "claude", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const auto model = addModelPopoverModel(c.query, c.suggestions);
        EXPECT_EQ(model.trimmedQuery, c.trimmed);
        EXPECT_EQ(model.addEnabled, c.addEnabled);
        EXPECT_EQ(model.hint, c.hint);
    }
}

// ---- Model price card

TEST(ModelPriceCardModelTest, PerMillionPrices)
{
    struct Case {
        std::optional<double> price;
        // A reference is enough here, since the formatters live at namespace scope and outlast the
        // cases.
        const MoneyFormatter& formatter;
        QString text;
        AdaptiveColor color;
    };
    // Amounts below 0.01 get four decimals, others two, and the choice is made after conversion:
    // 0.012 dollars is above the limit but becomes 0.0096 pounds, hence "£0.0096". The size
    // without the sign decides, so -0.004 also gets four. Just an exact zero reads "Free"; a
    // missing price is a dash.
    const std::vector<Case> cases{
        {std::nullopt, usd, "—", SystemColors::primaryLabel},
        {0.0, usd, "Free", Brand::positive},
        {0.005, usd, "$0.0050", SystemColors::primaryLabel},
        {0.01, usd, "$0.01", SystemColors::primaryLabel},
        {3, usd, "$3.00", SystemColors::primaryLabel},
        {3, gbp, "£2.40", SystemColors::primaryLabel},
        {0.012, gbp, "£0.0096", SystemColors::primaryLabel},
        // The router's own "auto" model lists negative prices.
        {-1'000'000, usd, "$-1,000,000.00", SystemColors::primaryLabel},
        {-0.004, usd, "$-0.0040", SystemColors::primaryLabel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(perMillionPriceLook(c.price, c.formatter, english), (PriceTextLook{c.text, c.color}));
    }
}

// The stored ID is shown untouched, leading space included, so the accessible name below has two
// spaces in a row.
TEST(ModelPriceCardModelTest, UntrackedCatalogEntryShowsTheStoredID)
{
    const auto card = modelPriceCardModel({" Acme/Gone-Model", std::nullopt}, usd, now, english);
    EXPECT_EQ(card.displayID, " Acme/Gone-Model");
    EXPECT_EQ(card.displayName, " Acme/Gone-Model");
    EXPECT_EQ(card.secondLine, "Not in the latest catalog");
    EXPECT_EQ(card.secondLineColor, Brand::warning);
    EXPECT_EQ(card.input, (PriceTextLook{"—", SystemColors::primaryLabel}));
    EXPECT_EQ(card.output, (PriceTextLook{"—", SystemColors::primaryLabel}));
    EXPECT_FALSE(card.contextText);
    EXPECT_FALSE(card.showsFooter);
    EXPECT_EQ(card.stopAccessibleName, "Stop tracking  Acme/Gone-Model");
}

// What a card without a catalog entry says turns on whether a read has
// looked its identifier up: until one has, it is on its way, not missing.
TEST(ModelPriceCardModelTest, WithoutAnEntryTheCardSaysWhetherAReadLookedItUp)
{
    const auto entry = catalogModel("vendor/a", "Vendor A", "0.000001", "0.000002");
    struct Case {
        const char* name;
        TrackedModelPricingRow row;
        QString secondLine;
        AdaptiveColor color;
        QString accessibleName;
    };
    // While the read is pending the accessible name says "Syncing" in place of the prices; once a
    // read has answered, missing prices are spoken as dashes.
    const Case cases[] = {
        {"not read yet",
         {"vendor/a", std::nullopt, true},
         "Syncing",
         SystemColors::secondaryLabel,
         "vendor/a, Syncing"},
        {"read and missing",
         {"vendor/a", std::nullopt, false},
         "Not in the latest catalog",
         Brand::warning,
         "vendor/a, input —, output —"},
        {"read and found",
         {"vendor/a", entry, false},
         "vendor/a",
         SystemColors::secondaryLabel,
         "Vendor A, input $1.00, output $2.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto card = modelPriceCardModel(c.row, usd, now, english);
        EXPECT_EQ(card.secondLine, c.secondLine);
        EXPECT_EQ(card.secondLineColor, c.color);
        EXPECT_EQ(card.accessibleName, c.accessibleName);
        // Both unread and missing rows have no entry and so show a dash; the found one gives
        // 0.000001 × 1,000,000 = $1.00.
        EXPECT_EQ(card.input.text, c.row.model ? "$1.00" : "—");
        EXPECT_EQ(card.stopAccessibleName, "Stop tracking " + card.displayName);
    }
}

TEST(ModelPriceCardModelTest, CatalogEntryWithContextCacheAndExpiry)
{
    auto entry = catalogModel("anthropic/claude-sonnet-4", "Claude Sonnet 4", "0.000003", "0.000015");
    entry.contextLength = 200'000;
    entry.pricing.inputCacheRead = "0.0000003";
    // The row's ID differs from the entry's in letter case, and the card must show the catalog's
    // spelling.
    auto card = modelPriceCardModel({"Anthropic/Claude-Sonnet-4", entry}, usd, now, english);
    EXPECT_EQ(card.displayID, "anthropic/claude-sonnet-4");
    EXPECT_EQ(card.displayName, "Claude Sonnet 4");
    EXPECT_EQ(card.secondLine, "anthropic/claude-sonnet-4");
    EXPECT_EQ(card.secondLineColor, SystemColors::secondaryLabel);
    EXPECT_EQ(card.input.text, "$3.00");
    EXPECT_EQ(card.output.text, "$15.00");
    EXPECT_EQ(card.contextText, "200K");
    EXPECT_TRUE(card.showsFooter);
    // 0.0000003 per token times a million is 0.30.
    EXPECT_EQ(card.cacheReadText, "Cache read $0.30");
    EXPECT_FALSE(card.expiry);

    // An expiry alone is enough for the footer.
    entry.pricing.inputCacheRead.reset();
    entry.expirationDate = "2026-12-20";
    // The row ID "x" does not match the entry: the card takes the pairing as given and draws its
    // texts from the entry.
    card = modelPriceCardModel({"x", entry}, usd, now, english);
    EXPECT_TRUE(card.showsFooter);
    EXPECT_FALSE(card.cacheReadText);
    EXPECT_EQ(card.expiry, (ExpiryPillModel{"Expires Dec 20, 2026", Brand::warning}));

    entry.expirationDate.reset();
    entry.contextLength.reset();
    card = modelPriceCardModel({"x", entry}, usd, now, english);
    // With neither a cache price nor an expiry left, the footer goes away.
    EXPECT_FALSE(card.showsFooter);
    EXPECT_FALSE(card.contextText);

    const auto free = modelPriceCardModel({"x", catalogModel("m/free", "Free", "0", "0")}, usd, now, english);
    EXPECT_EQ(free.input, (PriceTextLook{"Free", Brand::positive}));
    EXPECT_EQ(free.output, (PriceTextLook{"Free", Brand::positive}));
}

TEST(ModelPriceCardModelTest, ExpiryBeforeAndAfterTheMoment)
{
    const Instant expiry = at("2026-12-15T12:00:00Z");
    // The boundary is strict: one second past the moment is expired, while the exact moment in the
    // next check still counts as to come.
    EXPECT_EQ(expiryPillModel(expiry, expiry + std::chrono::seconds{1}, english),
              (ExpiryPillModel{"Expired", Brand::danger}));
    EXPECT_EQ(expiryPillModel(expiry, expiry, english), (ExpiryPillModel{"Expires Dec 15, 2026", Brand::warning}));
    // The UTC day, whatever the machine's zone (the tests run fourteen hours ahead).
    EXPECT_EQ(expiryPillModel(at("2026-12-31T23:30:00Z"), now, english),
              (ExpiryPillModel{"Expires Dec 31, 2026", Brand::warning}));
}

// ---- Change feed

ModelCatalogChange change(ModelCatalogChangeKind kind, Instant detectedAt = now - std::chrono::hours{3})
{
    // Leaves prices, context lengths and expiry unset, so each test fills just what its kind
    // needs. The random ID keeps changes apart even when everything else is equal.
    ModelCatalogChange c;
    c.id = Uuid::random();
    c.modelID = "anthropic/claude-sonnet-4";
    c.modelName = "Claude Sonnet 4";
    c.kind = kind;
    c.detectedAt = detectedAt;
    return c;
}

TEST(ModelChangeFeedModelTest, DetailTextForEachKind)
{
    using Kind = ModelCatalogChangeKind;
    // Change prices are numbers already per million, unlike the per-token strings of a catalog
    // entry. The output price stays at 15 on both sides and is still listed, because a side with a
    // known price is shown whether or not it moved.
    auto rise = change(Kind::priceIncreased);
    rise.previousPromptPrice = 3;
    rise.currentPromptPrice = 3.5;
    rise.previousCompletionPrice = 15;
    rise.currentCompletionPrice = 15;
    // Only the new output price is set: the input part drops out, the unknown old price becomes a
    // dash, and zero reads "£0.00" here rather than "Free".
    auto fallFromNothing = change(Kind::priceDecreased);
    fallFromNothing.currentCompletionPrice = 0;
    auto repriced = change(Kind::pricingChanged);
    auto context = change(Kind::contextChanged);
    context.currentContextLength = 128'000;
    auto context2 = change(Kind::contextChanged);
    // 32,768 rounds to "33K", which differs from "1M", so the compact forms are kept.
    context2.previousContextLength = 32'768;
    context2.currentContextLength = 1'000'000;
    auto sameCompact = change(Kind::contextChanged);
    sameCompact.previousContextLength = 1'000'000;
    sameCompact.currentContextLength = 1'048'576;
    // Equal lengths stay compact, as writing out the digits would show no difference either.
    auto unchanged = change(Kind::contextChanged);
    unchanged.previousContextLength = 200'000;
    unchanged.currentContextLength = 200'000;
    auto expiring = change(Kind::expirationScheduled);
    // Noon UTC on January 31 is February 1 only in zones at least twelve hours ahead, so this
    // expectation fails if the tests run in another zone.
    expiring.expirationDate = at("2027-01-31T12:00:00Z");
    // No date is set, which gives the "soon" wording.
    auto expiringSoon = change(Kind::expirationScheduled);
    auto gone = change(Kind::unavailable);

    struct Case {
        // Refers to the changes declared above, which must stay alive until the loop ends.
        const ModelCatalogChange& change;
        const MoneyFormatter& formatter;
        QString detail;
    };
    const std::vector<Case> cases{
        {rise, usd, "Input $3.00 → $3.50 / 1M · Output $15.00 → $15.00 / 1M"},
        {rise, gbp, "Input £2.40 → £2.80 / 1M · Output £12.00 → £12.00 / 1M"},
        {fallFromNothing, gbp, "Output — → £0.00 / 1M"},
        {repriced, usd, ""},
        {context, usd, "Context — → 128K"},
        {context2, usd, "Context 33K → 1M"},
        // Both round to "1M": the digits that differ show.
        {sameCompact, usd, "Context 1,000,000 → 1,048,576"},
        {unchanged, usd, "Context 200K → 200K"},
        // The local calendar day: in the tests' zone it is already the 1st.
        {expiring, usd, "Scheduled to expire Feb 1, 2027"},
        {expiringSoon, usd, "Scheduled to expire soon"},
        {gone, usd, "No longer present in the latest OpenRouter catalog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        EXPECT_EQ(changeDetailText(c.change, c.formatter, english), c.detail);
    }
}

TEST(ModelChangeFeedModelTest, KindLooks)
{
    using Kind = ModelCatalogChangeKind;
    EXPECT_EQ(changeKindLook(Kind::priceIncreased).systemImage, "arrow.up.right");
    EXPECT_EQ(changeKindLook(Kind::priceIncreased).tint, Brand::warning);
    EXPECT_EQ(changeKindLook(Kind::priceDecreased).tint, Brand::positive);
    EXPECT_EQ(changeKindLook(Kind::pricingChanged).systemImage, "dollarsign.arrow.circlepath");
    EXPECT_EQ(changeKindLook(Kind::contextChanged).tint, Brand::sky);
    EXPECT_EQ(changeKindLook(Kind::expirationScheduled).systemImage, "calendar.badge.exclamationmark");
    EXPECT_EQ(changeKindLook(Kind::unavailable).systemImage, "exclamationmark.triangle.fill");
}

TEST(ModelChangeFeedModelTest, StatesCountAndLastRow)
{
    std::vector<ModelCatalogChange> changes;
    for (int i = 0; i < 9; ++i) {
        // Newest first, one to nine hours back: one more than the feed shows.
        changes.push_back(change(ModelCatalogChangeKind::unavailable, now - std::chrono::hours{i + 1}));
    }

    // Nothing watched hides stored changes and the count.
    auto feed = changeFeedModel(0, false, changes, usd, now, english);
    EXPECT_EQ(feed.state, ChangeFeedState::nothingWatched);
    EXPECT_FALSE(feed.watchedText);
    EXPECT_TRUE(feed.rows.empty());

    feed = changeFeedModel(3, false, {}, usd, now, english);
    EXPECT_EQ(feed.state, ChangeFeedState::noChanges);
    EXPECT_EQ(feed.watchedText, "3 watched");
    // Until a catalog read answers no change is known either way; changes
    // stored before still show.
    feed = changeFeedModel(3, true, {}, usd, now, english);
    EXPECT_EQ(feed.state, ChangeFeedState::syncing);
    EXPECT_EQ(feed.watchedText, "3 watched");
    // Watching nothing takes precedence over a pending read.
    EXPECT_EQ(changeFeedModel(0, true, {}, usd, now, english).state, ChangeFeedState::nothingWatched);
    // Stored changes take precedence over the syncing state too.
    EXPECT_EQ(changeFeedModel(2, true, changes, usd, now, english).state, ChangeFeedState::rows);
    EXPECT_EQ(changeFeedModel(1'200, false, {}, usd, now, english).watchedText, "1,200 watched");

    feed = changeFeedModel(2, false, changes, usd, now, english);
    EXPECT_EQ(feed.state, ChangeFeedState::rows);
    // Nine changes go in and eight rows come out; asserting the size first keeps the indexing
    // below in range.
    ASSERT_EQ(feed.rows.size(), 8U);
    for (std::size_t i = 0; i < 8; ++i) {
        // The last flag belongs to the last row shown, index 7, not to the ninth change that was
        // cut off.
        EXPECT_EQ(feed.rows[i].isLast, i == 7) << i;
        // Matching IDs by index proves that the feed keeps the given order and drops from the end.
        EXPECT_EQ(feed.rows[i].id, QString::fromStdString(changes[i].id.uuidString()));
    }
    EXPECT_EQ(feed.rows[0].relativeTime, "1 hour ago");
    EXPECT_EQ(feed.rows[0].modelName, "Claude Sonnet 4");

    feed = changeFeedModel(1, false, {change(ModelCatalogChangeKind::priceDecreased, now - std::chrono::hours{30})},
                           usd, now, english);
    ASSERT_EQ(feed.rows.size(), 1U);
    EXPECT_TRUE(feed.rows[0].isLast);
    // Thirty hours back is more than one day and less than two, and reads as a day rather than as
    // hours.
    EXPECT_EQ(feed.rows[0].relativeTime, "yesterday");
    EXPECT_EQ(feed.rows[0].tint, Brand::positive);

    // Found while the clock was two weeks ahead: no time, neither to come nor now.
    feed = changeFeedModel(1, false, {change(ModelCatalogChangeKind::priceDecreased, now + std::chrono::days{14})}, usd,
                           now, english);
    ASSERT_EQ(feed.rows.size(), 1U);
    // The row itself stays in the feed; just its time text is empty.
    EXPECT_EQ(feed.rows[0].relativeTime, "");
}

}  // namespace
}  // namespace tallyglass
