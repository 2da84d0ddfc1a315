/*
 * Checks ModelCatalogChangeDetector::detect, which looks up each tracked id in a previous and a
 * current model list and reports what changed in price, context length, expiry or availability.
 * Prices go in as text per token and come out as numbers per million tokens. The local detect
 * wrapper fixes the detection time and numbers the identifiers from one, so that whole records can
 * be compared. Later tests cover how ids and slugs are matched, models that come or go, and the
 * JSON form.
 */
#include "core/model/ModelCatalogChanges.hpp"

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;
using Kind = ModelCatalogChangeKind;

const Instant kDetected = at("2026-12-15T09:00:00Z");

// Identifiers 00000000-0000-0000-0000-000000000001, ...02, ... in call order.
UuidGenerator counter()
{
    // The count lives in the returned closure, so each generator starts afresh and the first
    // identifier of every wrapped detect call ends in 01. Being 8 bits wide, it gives 256 distinct
    // identifiers before it repeats.
    return [n = std::uint8_t{0}]() mutable {
        Uuid::Bytes bytes{};
        bytes[15] = ++n;
        return Uuid{bytes};
    };
}

// The default context and the absent expiry are equal on both sides of a comparison, so tests that
// vary only prices get only price changes. The name is derived from the id, which lets a test tell
// which model a record came from.
OpenRouterModel model(std::string id, std::optional<std::string> prompt, std::optional<std::string> completion,
                      std::optional<std::int64_t> context = 128'000, std::optional<std::string> expiration = {})
{
    OpenRouterModel m;
    m.id = std::move(id);
    m.name = "Name of " + m.id;
    m.pricing.prompt = std::move(prompt);
    m.pricing.completion = std::move(completion);
    m.contextLength = context;
    m.expirationDate = std::move(expiration);
    return m;
}

// Most tests use the id a/m and can leave the tracked list out.
std::vector<ModelCatalogChange> detect(const std::vector<OpenRouterModel>& previous,
                                       const std::vector<OpenRouterModel>& current,
                                       const std::vector<std::string>& tracked = {"a/m"})
{
    return ModelCatalogChangeDetector::detect(previous, current, tracked, kDetected, counter());
}

// Keeps the order, so comparing kinds also checks the sequence in which changes are reported.
std::vector<Kind> kinds(const std::vector<ModelCatalogChange>& changes)
{
    std::vector<Kind> out;
    for (const auto& c : changes) {
        out.push_back(c.kind);
    }
    return out;
}

TEST(ModelCatalogChanges, WorkedExample)
{
    // Per token 0.000002 becomes 2 per million and 0.0000025 becomes 2.5. The tracked id differs
    // from the listed one in case and by a trailing space, and must still match.
    const auto changes = detect({model("openai/gpt-x", "0.000002", "0.000008", 128'000)},
                                {model("openai/gpt-x", "0.0000025", "0.000008", 200'000)}, {"OpenAI/GPT-X "});
    ASSERT_EQ(changes.size(), 2U);
    ModelCatalogChange price;
    price.id = *Uuid::fromString("00000000-0000-0000-0000-000000000001");
    // The record carries the tracked id exactly as it was given, while the name comes from the
    // catalog.
    price.modelID = "OpenAI/GPT-X ";
    price.modelName = "Name of openai/gpt-x";
    price.kind = Kind::priceIncreased;
    price.detectedAt = kDetected;
    // A price record holds all four prices, including the completion price that stayed the same.
    price.previousPromptPrice = 2;
    price.currentPromptPrice = 2.5;
    price.previousCompletionPrice = 8;
    price.currentCompletionPrice = 8;
    EXPECT_EQ(changes[0], price);
    // The context change is a record of its own with the next identifier, and its price fields
    // stay empty.
    ModelCatalogChange context;
    context.id = *Uuid::fromString("00000000-0000-0000-0000-000000000002");
    context.modelID = "OpenAI/GPT-X ";
    context.modelName = "Name of openai/gpt-x";
    context.kind = Kind::contextChanged;
    context.detectedAt = kDetected;
    context.previousContextLength = 128'000;
    context.currentContextLength = 200'000;
    EXPECT_EQ(changes[1], context);
}

TEST(ModelCatalogChanges, PriceComparisons)
{
    struct Case {
        const char* name;
        std::optional<std::string> oldPrompt;
        std::optional<std::string> newPrompt;
        std::optional<std::string> oldCompletion;
        std::optional<std::string> newCompletion;
        std::optional<Kind> kind;
    };
    const auto none = std::nullopt;
    // The direction comes from the sum of both prices, an absent one adding nothing: losing a
    // prompt price of 3 beside a completion price of 3 takes 6 to 3, a decrease. If a price moved
    // but the sum did not, as in 3 and 3 to 4 and 2, the kind is pricingChanged. A prompt price
    // rising by 0.00009 of itself is ignored, one rising by 0.00011 is reported. Scaled by a
    // million, 1e303 passes the range of a double; 1e302 fits, but 1.5e308 plus 1e308 does not.
    const Case cases[] = {
        {"within the relative tolerance", "0.00001", "0.0000100009", "0.00001", "0.00001", none},
        {"just past it", "0.00001", "0.0000100011", "0.00001", "0.00001", Kind::priceIncreased},
        {"within the absolute floor", "0", "0.0000000000009", "0", "0", none},
        {"cut", "0.00001", "0.000005", "0.00001", "0.00001", Kind::priceDecreased},
        {"appearing at 0", none, "0", "0.00001", "0.00001", Kind::pricingChanged},
        {"up one, down one", "0.000003", "0.000004", "0.000003", "0.000002", Kind::pricingChanged},
        // 0.15 + 0.6 and 0.25 + 0.5 are the same double, though not the same wider sum.
        {"shifted between prompt and completion", "0.00000015", "0.00000025", "0.0000006", "0.0000005",
         Kind::pricingChanged},
        {"disappearing", "0.000003", none, "0.000003", "0.000003", Kind::priceDecreased},
        {"unreadable both times", "n/a", "free", "0.000001", "0.000001", none},
        {"becoming unreadable", "0.000001", "n/a", "0.000001", "0.000001", Kind::priceDecreased},
        // Not finite, or not finite once scaled: absent, so no change on every refresh.
        {"infinite both times", "inf", "inf", "0.000001", "0.000001", none},
        {"nan both times", "nan", "nan", "0.000001", "0.000001", none},
        {"overflowing both times", "1e303", "1e303", "0.000001", "0.000001", none},
        {"overflowing, then absent", "1e303", none, "0.000001", "0.000001", none},
        {"hexadecimal", "0x1p3", "0x1p3", "0.000001", "0.000001", none},
        // Totals that would overflow a double still say which way the price went.
        {"huge totals", "1e302", "1.5e302", "1e302", "1e302", Kind::priceIncreased},
        {"huge opposite prices", "-1e302", "1e302", "0", "0", Kind::priceIncreased},
    };
    for (const auto& c : cases) {
        const auto changes =
            detect({model("a/m", c.oldPrompt, c.oldCompletion)}, {model("a/m", c.newPrompt, c.newCompletion)});
        if (!c.kind) {
            EXPECT_TRUE(changes.empty()) << c.name;
            continue;
        }
        // Two prices moving together still make one record, not one for each price.
        ASSERT_EQ(changes.size(), 1U) << c.name;
        EXPECT_EQ(changes[0].kind, *c.kind) << c.name;
        // JSON has no number for infinity or NaN, so a price in a record must be either absent or
        // finite.
        for (const auto& price : {changes[0].previousPromptPrice, changes[0].currentPromptPrice,
                                  changes[0].previousCompletionPrice, changes[0].currentCompletionPrice}) {
            EXPECT_TRUE(!price || std::isfinite(*price)) << c.name;
        }
        EXPECT_NO_THROW((void)json::encode(changes[0])) << c.name;
    }
    const auto both = detect({model("a/m", "0.000003", "0.000003")}, {model("a/m", "0.000004", "0.000002")});
    ASSERT_EQ(both.size(), 1U);
    EXPECT_EQ(both[0].previousPromptPrice, 3);
    EXPECT_EQ(both[0].currentPromptPrice, 4);
    EXPECT_EQ(both[0].previousCompletionPrice, 3);
    EXPECT_EQ(both[0].currentCompletionPrice, 2);
    // Fields that belong to the other kinds stay empty in a price record.
    EXPECT_FALSE(both[0].previousContextLength || both[0].currentContextLength || both[0].expirationDate);
    const auto appearing = detect({model("a/m", std::nullopt, "0.00001")}, {model("a/m", "0", "0.00001")});
    ASSERT_EQ(appearing.size(), 1U);
    // Absent and zero are told apart: the earlier price stays empty while the new one is a real 0,
    // even though both add the same to the total.
    EXPECT_FALSE(appearing[0].previousPromptPrice);
    EXPECT_EQ(appearing[0].currentPromptPrice, 0);
}

TEST(ModelCatalogChanges, ContextAndExpiration)
{
    struct Case {
        const char* name;
        std::optional<std::int64_t> oldContext;
        std::optional<std::int64_t> newContext;
        std::optional<std::string> oldExpiry;
        std::optional<std::string> newExpiry;
        std::vector<Kind> kinds;
    };
    const auto none = std::nullopt;
    // A context change counts in either direction, also to or from absent. An expiry is reported
    // only when the earlier list had no readable date and the current one has; moving or
    // withdrawing a date is silent, and unreadable text counts as no date.
    const Case cases[] = {
        {"context appears", none, 8192, none, none, {Kind::contextChanged}},
        {"context disappears", 8192, none, none, none, {Kind::contextChanged}},
        {"context unchanged", 8192, 8192, none, none, {}},
        {"both absent", none, none, none, none, {}},
        {"expiry scheduled", 8192, 8192, none, "2027-01-31", {Kind::expirationScheduled}},
        {"expiry moved later", 8192, 8192, "2027-01-31", "2027-02-28", {}},
        {"expiry withdrawn", 8192, 8192, "2027-01-31", none, {}},
        {"unreadable expiry becomes readable", 8192, 8192, "soon", "2027-01-31T12:00:00Z", {Kind::expirationScheduled}},
        {"unreadable expiry appears", 8192, 8192, none, "soon", {}},
    };
    for (const auto& c : cases) {
        const auto changes = detect({model("a/m", "0.000001", "0.000001", c.oldContext, c.oldExpiry)},
                                    {model("a/m", "0.000001", "0.000001", c.newContext, c.newExpiry)});
        EXPECT_EQ(kinds(changes), c.kinds) << c.name;
    }
    const auto context = detect({model("a/m", "1", "1", std::nullopt)}, {model("a/m", "1", "1", 8192)});
    ASSERT_EQ(context.size(), 1U);
    // The absent side stays empty and is not written as 0.
    EXPECT_FALSE(context[0].previousContextLength);
    EXPECT_EQ(context[0].currentContextLength, 8192);
    const auto expiry = detect({model("a/m", "1", "1")}, {model("a/m", "1", "1", 128'000, "2027-01-31")});
    ASSERT_EQ(expiry.size(), 1U);
    // A bare day is taken as its midnight in UTC.
    EXPECT_EQ(expiry[0].expirationDate, at("2027-01-31T00:00:00Z"));
}

TEST(ModelCatalogChanges, AllThreeInOrder)
{
    const auto changes = detect({model("a/m", "0.000001", "0.000001", 8192)},
                                {model("a/m", "0.000002", "0.000001", 16384, "2027-01-31")});
    // Price comes before context, and context before expiry, whatever the mix.
    EXPECT_EQ(kinds(changes), (std::vector{Kind::priceIncreased, Kind::contextChanged, Kind::expirationScheduled}));
    // Identifiers are drawn once for each reported change and in the order of the list, so the
    // third change has the third one.
    EXPECT_EQ(changes[2].id.uuidString(), "00000000-0000-0000-0000-000000000003");
    for (const auto& c : changes) {
        EXPECT_EQ(c.detectedAt, kDetected);
    }
}

TEST(ModelCatalogChanges, MatchingTrackedIds)
{
    // The id and the canonical slug differ, so the cases can show that a tracked id may match
    // either, ignoring case and surrounding white space.
    OpenRouterModel slugged = model("vendor/model-2026-01-01", "0.000001", "0.000001");
    slugged.canonicalSlug = "Vendor/Model";
    OpenRouterModel sluggedNow = slugged;
    // The only difference between the two lists, from 128000 to 1, so one change means the tracked
    // id was found and none means it was not.
    sluggedNow.contextLength = 1;

    struct Case {
        const char* tracked;
        std::size_t changes;
    };
    const Case cases[] = {
        {"vendor/model", 1},
        {"  VENDOR/MODEL\n", 1},
        {"vendor/model-2026-01-01", 1},
        {"Vendor/Model-2026-01-01 ", 1},
        {"vendor/other", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        const auto changes = detect({slugged}, {sluggedNow}, {c.tracked});
        // The quotes make blanks and line breaks in a tracked id visible when a case fails.
        ASSERT_EQ(changes.size(), c.changes) << '"' << c.tracked << '"';
        if (c.changes > 0) {
            EXPECT_EQ(changes[0].modelID, c.tracked);
        }
    }
    // A tracked id given twice is reported twice; an empty list reports nothing.
    EXPECT_EQ(detect({slugged}, {sluggedNow}, {"vendor/model", "vendor/model"}).size(), 2U);
    EXPECT_TRUE(detect({slugged}, {sluggedNow}, {}).empty());
}

TEST(ModelCatalogChanges, FirstListedModelWinsAKey)
{
    // Both ids become the same key once case is ignored. The contexts 100 and 200 reveal which
    // model was used.
    OpenRouterModel first = model("A/M", "0.000001", "0.000001", 100);
    OpenRouterModel second = model("a/m", "0.000001", "0.000001", 200);
    // The first model in the current list has the same context as before.
    EXPECT_TRUE(detect({first, second}, {first, second}).empty());
    // Each list resolves the key on its own: the earlier one yields 100 and the swapped one 200,
    // so the order of a list alone can produce a change.
    EXPECT_EQ(kinds(detect({first, second}, {second, first})), (std::vector{Kind::contextChanged}));
    // An id is indexed before a slug of the same model, and any key of an earlier model stays.
    OpenRouterModel slugOnly = model("x/other", "0.000001", "0.000001", 300);
    // This slug claims the key a/m before the model whose id it is, because its model is listed
    // earlier.
    slugOnly.canonicalSlug = "a/m";
    const auto changes = detect({slugOnly, first}, {first});
    ASSERT_EQ(changes.size(), 1U);
    // 300 shows that the earlier model's slug was used; going by ids first would have given 100 on
    // both sides and no change.
    EXPECT_EQ(changes[0].previousContextLength, 300);
}

TEST(ModelCatalogChanges, NewAndVanishedModels)
{
    const OpenRouterModel m = model("a/m", "0.000001", "0.000001");
    OpenRouterModel changed = m;
    changed.pricing.prompt = "0.5";
    changed.contextLength = 1;
    EXPECT_TRUE(detect({}, {m}).empty());                        // first load
    EXPECT_TRUE(detect({model("b/m", "1", "1")}, {m}).empty());  // new model
    // Only a/m is missing from the current list; b/m is tracked too but unchanged, so it adds
    // nothing.
    const auto gone = detect({changed, model("b/m", "1", "1")}, {model("b/m", "1", "1")}, {"a/m", "b/m"});
    ASSERT_EQ(gone.size(), 1U);
    EXPECT_EQ(gone[0].kind, Kind::unavailable);
    // The name has to come from the previous list, as the current one no longer has the model.
    EXPECT_EQ(gone[0].modelName, "Name of a/m");
    // The record says only that the model is gone; its last known prices and context are not
    // copied into it.
    EXPECT_FALSE(gone[0].previousPromptPrice || gone[0].currentPromptPrice || gone[0].previousContextLength ||
                 gone[0].expirationDate);
    // An empty current list makes every tracked model that was listed before unavailable, while an
    // empty previous list reports nothing.
    EXPECT_EQ(kinds(detect({m, model("b/m", "1", "1")}, {}, {"b/m", "a/m"})),
              (std::vector{Kind::unavailable, Kind::unavailable}));
}

TEST(ModelCatalogChanges, JsonForm)
{
    // The context goes from 8192 to absent, so the JSON checks also cover a change with one side
    // missing.
    const auto changes = detect({model("a/m", "0.000001", "0.000001", 8192)},
                                {model("a/m", "0.000002", "0.000001", std::nullopt, "2027-01-31")});
    ASSERT_EQ(changes.size(), 3U);
    const Json price = json::encode(changes[0]);
    // Comparing the whole object also proves that the unused context and expiry fields are left
    // out and not written as null.
    EXPECT_EQ(price, json::parse(R"({"id": "00000000-0000-0000-0000-000000000001", "modelID": "a/m",
        "modelName": "Name of a/m", "kind": "priceIncreased", "detectedAt": "2026-12-15T09:00:00Z",
        "previousPromptPrice": 1.0, "currentPromptPrice": 2.0, "previousCompletionPrice": 1.0,
        "currentCompletionPrice": 1.0})"));
    const Json context = json::encode(changes[1]);
    EXPECT_FALSE(context.contains("currentContextLength"));
    EXPECT_EQ(context["previousContextLength"], 8192);
    EXPECT_EQ(json::encode(changes[2])["expirationDate"], "2027-01-31T00:00:00Z");
    // All three records leave some optional fields empty, so decoding must accept their absence
    // and give back an equal record.
    for (const auto& c : changes) {
        EXPECT_EQ(json::decode<ModelCatalogChange>(json::encode(c)), c);
    }

    Json lower = price;
    // Lower-case hexadecimal is accepted on reading and comes out in upper case.
    lower["id"] = "0000000a-0000-0000-0000-00000000000b";
    EXPECT_EQ(json::decode<ModelCatalogChange>(lower).id.uuidString(), "0000000A-0000-0000-0000-00000000000B");
    // These five are required in every record, whatever its kind. Each pass removes one of them
    // from a fresh copy.
    for (const char* key : {"id", "modelID", "modelName", "kind", "detectedAt"}) {
        Json missing = price;
        missing.erase(key);
        EXPECT_THROW((void)json::decode<ModelCatalogChange>(missing), DecodingError) << key;
    }
    // An unknown kind must throw and not fall back to one of the known kinds.
    Json unknown = price;
    unknown["kind"] = "priceChanged";
    EXPECT_THROW((void)json::decode<ModelCatalogChange>(unknown), DecodingError);
    // Includes the kinds that the records above don't contain. The list is written by hand, so a
    // new kind has to be added here to be checked.
    for (const auto kind : {Kind::priceIncreased, Kind::priceDecreased, Kind::pricingChanged, Kind::contextChanged,
                            Kind::expirationScheduled, Kind::unavailable}) {
        EXPECT_EQ(EnumRaw<Kind>::fromRaw(EnumRaw<Kind>::toRaw(kind)), kind);
    }
}

TEST(ModelCatalogChanges, RandomIdentifiersByDefault)
{
    // Leaves the generator argument out to use the default one. Prompt price and context both
    // change, which gives the two records needed to compare identifiers.
    const auto changes = ModelCatalogChangeDetector::detect({model("a/m", "1", "1", 1)}, {model("a/m", "2", "1", 2)},
                                                            {"a/m"}, kDetected);
    ASSERT_EQ(changes.size(), 2U);
    // With random identifiers only their difference can be checked, not their values.
    EXPECT_NE(changes[0].id, changes[1].id);
}

}  // namespace
}  // namespace tallyglass
