/*
 * Pins down how the OpenRouter response records are read from JSON, written back and turned into
 * derived values. Bodies enter as text through decodeJson, or as parsed Json through json::decode,
 * and one that breaks a rule throws DecodingError instead of giving a partly filled record.
 * Prices, dates and totals are checked on records built by hand, where an empty optional is the
 * answer to text that cannot be read. The tests share one constant body and no mutable state, so
 * their order does not matter.
 */
#include "core/model/OpenRouterRecords.hpp"

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// Three tests read this body, so an edit here reaches all of them. The null limit and the unknown
// extra key are deliberate: the first must decode as absent, the second must not make decoding
// fail.
constexpr const char* kKeyBody = R"({"data": {
    "label": "sk-or-v1-abc...", "limit": null, "limit_remaining": 4.5, "limit_reset": "monthly",
    "include_byok_in_limit": false, "usage": 12.5, "usage_daily": 1, "usage_weekly": 2.5,
    "usage_monthly": 7, "byok_usage": 0.5, "byok_usage_daily": 0.1, "byok_usage_weekly": 0.2,
    "byok_usage_monthly": 0.3, "is_free_tier": false, "expires_at": "2026-01-15T00:00:00Z",
    "unknown_extra": [1, 2]}})";

TEST(OpenRouterRecords, CurrentKeyDecodesOptionalsAsAbsent)
{
    const auto key = decodeJson<OpenRouterKeyResponse>(kKeyBody).data;
    EXPECT_EQ(key.label, "sk-or-v1-abc...");
    // The body gives limit as null and has no management flag at all; neither is an error.
    EXPECT_FALSE(key.limit);
    EXPECT_FALSE(key.isManagementKey);
    EXPECT_EQ(key.limitRemaining, 4.5);
    EXPECT_EQ(key.usageDaily, 1.0);  // a JSON integer where a number is expected
    EXPECT_EQ(key.expiresAt, "2026-01-15T00:00:00Z");
}

TEST(OpenRouterRecords, RequiredKeysAndTypesFailTheWholeBody)
{
    Json body = json::parse(kKeyBody);
    // Breaks one key under "data" and expects decoding to throw; the key's name is printed if it
    // does not.
    const auto failsWith = [&](const char* key, const Json& value) {
        // Works on a copy, so that each call breaks exactly one key of an otherwise valid body.
        Json broken = body;
        // A discarded value means "remove the key". Null cannot serve for that, because a null is
        // itself one of the wrong values tried below.
        if (value.is_discarded()) {
            broken["data"].erase(key);
        } else {
            broken["data"][key] = value;
        }
        EXPECT_THROW((void)json::decode<OpenRouterKeyResponse>(broken), DecodingError) << key;
    };
    failsWith("include_byok_in_limit", Json(Json::value_t::discarded));
    failsWith("is_free_tier", nullptr);
    // A number in quotes is not converted, even though its text would parse.
    failsWith("usage", "12.5");
    failsWith("limit", "10");  // optional, but still typed
    // The fields must sit under "data"; the same kind of object at the top level is refused.
    EXPECT_THROW((void)json::decode<OpenRouterKeyResponse>(json::parse(R"({"label": "x"})")), DecodingError);

    // The key list's entries have no free-tier flag and an optional BYOK flag.
    const auto keys = decodeJson<OpenRouterAPIKeysResponse>(R"({"data": [{
        "hash": "h1", "label": "L", "disabled": true, "usage": 1, "usage_daily": 0, "usage_weekly": 0,
        "usage_monthly": 0, "byok_usage": 0, "byok_usage_daily": 0, "byok_usage_weekly": 0,
        "byok_usage_monthly": 0}]})");
    // Stops the test here on a wrong size, since the lines below index the first entry.
    ASSERT_EQ(keys.data.size(), 1U);
    EXPECT_FALSE(keys.data[0].includeBYOKInLimit);
    EXPECT_EQ(keys.data[0].id(), "h1");
}

TEST(OpenRouterRecords, CatalogIsAllOrNothing)
{
    // The first entry is valid and the second lacks pricing. The good one is not salvaged: the
    // whole list throws.
    EXPECT_THROW((void)decodeJson<OpenRouterModelsResponse>(
                     R"({"data": [{"id": "a/b", "name": "B", "pricing": {}}, {"id": "c/d", "name": "D"}]})"),
                 DecodingError);
    const auto models = decodeJson<OpenRouterModelsResponse>(
        R"({"data": [{"id": "a/b", "name": "B", "pricing": {}, "context_length": 8192}]})");
    ASSERT_EQ(models.data.size(), 1U);
    // An empty pricing object is enough for an entry to decode, and it leaves each price as in a
    // default record.
    EXPECT_EQ(models.data[0].pricing, OpenRouterModelPricing{});
    EXPECT_EQ(models.data[0].contextLength, 8192);
    // A context length with a fraction is refused rather than cut to 8192.
    EXPECT_THROW((void)decodeJson<OpenRouterModelsResponse>(
                     R"({"data": [{"id": "a/b", "name": "B", "pricing": {}, "context_length": 8192.5}]})"),
                 DecodingError);
}

TEST(OpenRouterRecords, DisplayNameAndTotals)
{
    OpenRouterAPIKey key;
    key.label = "Label";
    EXPECT_EQ(key.displayName(), "Label");
    // An empty name falls back to the label just as an absent one does, but the test is for
    // emptiness only: two spaces count as a name and are shown untrimmed.
    key.name = "";
    EXPECT_EQ(key.displayName(), "Label");
    key.name = "  ";
    EXPECT_EQ(key.displayName(), "  ");
    key.name = "Prod";
    EXPECT_EQ(key.displayName(), "Prod");

    // Each total is the plain usage plus the BYOK usage of the same window, for example 2 + 0.25 =
    // 2.25 for the day. The four sums differ, so a total that mixed up windows would show. The
    // amounts are exact in binary, which lets the doubles be compared with EXPECT_EQ.
    key.usage = 1;
    key.byokUsage = 0.5;
    key.usageDaily = 2;
    key.byokUsageDaily = 0.25;
    key.usageWeekly = 3;
    key.byokUsageWeekly = 1;
    key.usageMonthly = 4;
    key.byokUsageMonthly = 2;
    EXPECT_EQ(key.totalUsage(), 1.5);
    EXPECT_EQ(key.totalUsageDaily(), 2.25);
    EXPECT_EQ(key.totalUsageWeekly(), 4);
    EXPECT_EQ(key.totalUsageMonthly(), 6);
}

TEST(OpenRouterRecords, PerMillionPrices)
{
    struct Case {
        const char* text;
        std::optional<double> perMillion;
    };
    // The whole text must be a plain decimal number: a sign, a bare leading point and an exponent
    // are fine, while surrounding spaces and thousands separators are not. Negative prices pass
    // through, so "-1" gives -1,000,000. The last row reads as 1e303, but times a million it would
    // be 1e309, beyond the range of a double.
    const Case cases[] = {
        {"0.000003", 3.0},
        {"0", 0.0},
        {"-1", -1'000'000.0},
        {"1e-6", 1.0},
        {"+0.5", 500'000.0},
        {".5", 500'000.0},
        {" 0.1", std::nullopt},
        {"0.1 ", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"1,000", std::nullopt},
        // strtod would read these, but none of them is a finite price
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"infinity", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1e400", std::nullopt},
        // finite as read, infinite once scaled to a million tokens
        {"1e303", std::nullopt},
    };
    for (const auto& c : cases) {
        // The two middle prices are "1", which would scale to 1,000,000. No row expects that, so
        // an accessor that read the wrong field would fail.
        const OpenRouterModelPricing pricing{c.text, c.text, "1", "1", c.text};
        EXPECT_EQ(pricing.promptPricePerMillion(), c.perMillion) << '"' << c.text << '"';
        EXPECT_EQ(pricing.completionPricePerMillion(), c.perMillion) << '"' << c.text << '"';
        EXPECT_EQ(pricing.cacheReadPricePerMillion(), c.perMillion) << '"' << c.text << '"';
    }
    // A price that was not given stays absent and does not become zero, which would mean free.
    EXPECT_FALSE(OpenRouterModelPricing{}.promptPricePerMillion());
}

TEST(OpenRouterRecords, DerivedDates)
{
    struct Case {
        const char* text;
        std::optional<Instant> keyExpiry;    // date-time only
        std::optional<Instant> modelExpiry;  // date-time, else the day
    };
    const Instant day = at("2026-01-15T00:00:00Z");
    // The two readers differ on purpose. A key's expiry needs a full date-time without fractional
    // seconds, while a model's falls back to midnight UTC of the leading date, so "2026-01-15
    // 10:00" loses its time. The offset row is the same instant, since 02:00 at +02:00 is 00:00
    // UTC. A day that is not in the calendar gives neither.
    const Case cases[] = {
        {"2026-01-15T00:00:00Z", day, day},
        {"2026-01-15T02:00:00+02:00", day, day},
        {"2026-01-15T00:00:00.000Z", std::nullopt, day},
        {"2026-01-15", std::nullopt, day},
        {"2026-01-15 10:00", std::nullopt, day},
        {"letters", std::nullopt, std::nullopt},
        {"2026-02-30", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        OpenRouterAPIKey key;
        key.expiresAt = c.text;
        OpenRouterModel model;
        model.expirationDate = c.text;
        EXPECT_EQ(key.expirationDate(), c.keyExpiry) << c.text;
        EXPECT_EQ(model.expirationDateValue(), c.modelExpiry) << c.text;
    }
    EXPECT_FALSE(OpenRouterAPIKey{}.expirationDate());
    EXPECT_FALSE(OpenRouterModel{}.expirationDateValue());
}

TEST(OpenRouterRecords, ActivityRowDerivedMembers)
{
    OpenRouterActivityItem row;
    row.date = "2025-03-04 00:00:00";
    row.endpointID = "e1";
    row.model = "m/x";
    row.providerName = "P";
    row.usage = 1.5;
    row.byokUsageInference = 0.25;
    row.promptTokens = 10;
    row.completionTokens = 20;
    row.reasoningTokens = 5;
    EXPECT_EQ(row.activityDate(), at("2025-03-04T00:00:00Z"));
    // The id joins date, endpoint, model and provider with the date text as received, so the same
    // day written in two forms gives two ids.
    EXPECT_EQ(row.id(), "2025-03-04 00:00:00-e1-m/x-P");
    row.date = "2025-03-04";
    EXPECT_EQ(row.id(), "2025-03-04-e1-m/x-P");
    EXPECT_EQ(row.totalUsage(), 1.75);
    EXPECT_EQ(row.totalTokens(), 35);
    // With 25 other tokens the sum would pass the top of the range; it stays at the maximum
    // instead of overflowing.
    row.promptTokens = INT64_MAX;
    EXPECT_EQ(row.totalTokens(), INT64_MAX);
    row.date = "yesterday";
    EXPECT_FALSE(row.activityDate());
}

TEST(OpenRouterRecords, EncodingOmitsAbsentOptionalsAndRoundTrips)
{
    OpenRouterAPIKey key;
    key.hash = "h";
    key.label = "L";
    key.usage = 2.5;
    const Json encoded = json::encode(key);
    EXPECT_FALSE(encoded.contains("name"));
    EXPECT_FALSE(encoded.contains("expires_at"));
    EXPECT_FALSE(encoded.contains("include_byok_in_limit"));
    EXPECT_EQ(json::decode<OpenRouterAPIKey>(encoded), key);

    const auto keyResponse = decodeJson<OpenRouterKeyResponse>(kKeyBody);
    // The null limit of the body is not written back as null. The round trip is therefore compared
    // on records, not on JSON text.
    EXPECT_FALSE(json::encode(keyResponse)["data"].contains("limit"));
    EXPECT_EQ(json::decode<OpenRouterKeyResponse>(json::encode(keyResponse)), keyResponse);

    const auto activity = decodeJson<OpenRouterActivityResponse>(R"({"data": [{
        "byok_usage_inference": 0, "completion_tokens": 3, "date": "2025-03-04", "endpoint_id": "e",
        "model": "m", "prompt_tokens": 1, "provider_name": "P", "reasoning_tokens": 0, "requests": 2,
        "usage": 0.5}]})");
    const Json row = json::encode(activity)["data"][0];
    EXPECT_FALSE(row.contains("model_permaslug"));
    // Counts must stay JSON integers and not turn into 2.0.
    EXPECT_TRUE(row["requests"].is_number_integer());
    EXPECT_EQ(json::decode<OpenRouterActivityResponse>(json::encode(activity)), activity);

    const auto models = decodeJson<OpenRouterModelsResponse>(R"({"data": [{"id": "a/b", "name": "B",
        "canonical_slug": "a/b-1", "pricing": {"prompt": "0.000001", "input_cache_read": "0"},
        "created": 1700000000, "expiration_date": "2026-01-15"}]})");
    // Comparing the whole object also catches absent prices being written, and shows that prices
    // stay strings with their digits unchanged.
    const Json pricing = json::encode(models)["data"][0]["pricing"];
    EXPECT_EQ(pricing, json::parse(R"({"prompt": "0.000001", "input_cache_read": "0"})"));
    EXPECT_EQ(json::decode<OpenRouterModelsResponse>(json::encode(models)), models);

    const auto credits =
        decodeJson<OpenRouterCreditsResponse>(R"({"data": {"total_credits": 10, "total_usage": 2.5}})");
    EXPECT_EQ(credits.data.totalUsage, 2.5);
    EXPECT_EQ(json::decode<OpenRouterCreditsResponse>(json::encode(credits)), credits);
}

}  // namespace
}  // namespace tallyglass
