/*
 * Exercises UsageSnapshot from building through to storage: a key response and optional credits go
 * into make, and the result is checked for derived balances, credit retention, expiry parsing and
 * its JSON form. Most tests start from keyResponse and the fixed capture time kCaptured;
 * withCredits then overwrites the credit fields to reach states that make is not shown producing.
 * Retention is the subtle part, because a snapshot without a complete credits pair takes one from
 * an earlier snapshot and marks it stale. The JSON tests check that encoding and decoding return
 * an equal snapshot, and that damaged input throws instead of being defaulted.
 */
#include "core/model/UsageSnapshot.hpp"

#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// Within each group of four usage figures the values differ, so a mix-up between all-time, daily,
// weekly and monthly fails a comparison.
OpenRouterKeyResponse keyResponse()
{
    OpenRouterKeyData k;
    k.label = "sk-or-v1-abc...";
    k.limit = 50;
    k.limitRemaining = 20;
    k.limitReset = "monthly";
    k.includeBYOKInLimit = true;
    k.usage = 30;
    k.usageDaily = 1;
    k.usageWeekly = 5;
    k.usageMonthly = 12;
    k.byokUsage = 3;
    k.byokUsageDaily = 0.5;
    k.byokUsageWeekly = 1;
    k.byokUsageMonthly = 2;
    k.isFreeTier = true;
    k.isManagementKey = true;
    k.expiresAt = "2026-01-15T00:00:00Z";
    return {k};
}

const Instant kCaptured = at("2026-12-15T10:00:00Z");

// Assigns the three credit fields directly after make, which allows half-filled pairs and metadata
// that disagrees with the values.
UsageSnapshot withCredits(std::optional<double> credits, std::optional<double> spend,
                          std::optional<CreditsMetadata> metadata = std::nullopt)
{
    UsageSnapshot s = UsageSnapshot::make(keyResponse(), std::nullopt, kCaptured);
    s.totalCredits = credits;
    s.accountTotalUsage = spend;
    s.creditsMetadata = std::move(metadata);
    return s;
}

TEST(UsageSnapshot, MakeCopiesTheKeyAndCredits)
{
    const UsageSnapshot s = UsageSnapshot::make(keyResponse(), OpenRouterCreditsResponse{{10, 2.5}}, kCaptured);
    EXPECT_EQ(s.capturedAt, kCaptured);
    EXPECT_EQ(s.keyLabel, "sk-or-v1-abc...");
    EXPECT_EQ(s.keyLimit, 50);
    EXPECT_EQ(s.keyLimitRemaining, 20);
    EXPECT_EQ(s.keyLimitReset, "monthly");
    EXPECT_EQ(s.keyExpiresAt, "2026-01-15T00:00:00Z");
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside std::array{...} would otherwise split the macro's arguments.
    EXPECT_EQ((std::array{s.usageAllTime, s.usageDaily, s.usageWeekly, s.usageMonthly}),
              (std::array{30.0, 1.0, 5.0, 12.0}));
    EXPECT_EQ((std::array{s.byokUsageAllTime, s.byokUsageDaily, s.byokUsageWeekly, s.byokUsageMonthly}),
              (std::array{3.0, 0.5, 1.0, 2.0}));
    // Each total adds the BYOK figure for the same period: 30 + 3, 1 + 0.5, 5 + 1 and 12 + 2.
    // These values are exact in binary, so plain equality is enough.
    EXPECT_EQ(s.usageAllTimeIncludingBYOK(), 33);
    EXPECT_EQ(s.usageDailyIncludingBYOK(), 1.5);
    EXPECT_EQ(s.usageWeeklyIncludingBYOK(), 6);
    EXPECT_EQ(s.usageMonthlyIncludingBYOK(), 14);
    EXPECT_EQ(s.totalCredits, 10);
    EXPECT_EQ(s.accountTotalUsage, 2.5);
    // With no fetch time passed, the capture time stands in for it. The next check passes one two
    // seconds earlier and expects that instead.
    EXPECT_EQ(s.creditsMetadata, (CreditsMetadata{kCaptured, false, std::nullopt}));

    const Instant fetched = at("2026-12-15T09:59:58Z");
    EXPECT_EQ(
        UsageSnapshot::make(keyResponse(), OpenRouterCreditsResponse{{10, 2.5}}, kCaptured, fetched).creditsMetadata,
        (CreditsMetadata{fetched, false, std::nullopt}));

    // A fetch time alone creates no metadata: without a credits response all three credit fields
    // stay empty, and so do the values derived from them.
    const UsageSnapshot bare = UsageSnapshot::make(keyResponse(), std::nullopt, kCaptured, fetched);
    EXPECT_FALSE(bare.totalCredits);
    EXPECT_FALSE(bare.accountTotalUsage);
    EXPECT_FALSE(bare.creditsMetadata);
    EXPECT_FALSE(bare.accountRemainingCredits());
    EXPECT_FALSE(bare.accountPercentRemaining());
}

TEST(UsageSnapshot, RemainingCreditsAndShare)
{
    struct Case {
        std::optional<double> credits;
        std::optional<double> spend;
        std::optional<double> remaining;
        std::optional<double> share;
    };
    // The remainder is credits minus spend and may go negative, as in 10 - 12 = -2. The share is
    // remainder over credits, held to 0..1: 7.5 / 10 gives 0.75, -2 / 10 becomes 0 and 15 / 10
    // becomes 1. Zero or negative credits give a remainder but no share, and a missing operand
    // gives neither.
    const Case cases[] = {
        {10.0, 2.5, 7.5, 0.75},
        {10.0, 12.0, -2.0, 0.0},
        {10.0, -5.0, 15.0, 1.0},
        {0.0, 3.0, -3.0, std::nullopt},
        {-4.0, 1.0, -5.0, std::nullopt},
        {10.0, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, 2.0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const UsageSnapshot s = withCredits(c.credits, c.spend);
        EXPECT_EQ(s.accountRemainingCredits(), c.remaining) << c.credits.value_or(-1) << " " << c.spend.value_or(-1);
        EXPECT_EQ(s.accountPercentRemaining(), c.share) << c.credits.value_or(-1) << " " << c.spend.value_or(-1);
    }
}

TEST(UsageSnapshot, RetainingCredits)
{
    const Instant t0 = at("2026-12-14T08:00:00Z");
    const Instant t1 = at("2026-12-15T09:00:00Z");
    const Instant earlierCapture = at("2026-12-14T08:05:00Z");
    // Gives the earlier snapshot its own capture time and key label, so that anything beyond the
    // credits leaking into the result can be seen.
    const auto earlier = [&](std::optional<double> credits, std::optional<double> spend,
                             std::optional<CreditsMetadata> metadata) {
        UsageSnapshot e = withCredits(credits, spend, std::move(metadata));
        e.capturedAt = earlierCapture;
        e.keyLabel = "older key";
        return e;
    };
    struct Case {
        const char* name;
        UsageSnapshot self;
        std::optional<UsageSnapshot> earlier;
        std::optional<std::string> error;
        std::optional<double> credits;
        std::optional<double> spend;
        std::optional<Instant> fetchedAt;
    };
    const auto none = std::nullopt;
    // Credits and spend move only as a pair. A complete pair of the snapshot's own wins over the
    // earlier one; half a pair is discarded, so own spend 3 with an earlier 20 and 5 yields 20 and
    // 5. The fetch time comes from the metadata of whichever snapshot supplied the pair, or
    // failing that from its capture time: 08:05 for the earlier one, kCaptured for this one. With
    // no complete pair there is no time either.
    const Case cases[] = {
        {"nothing to retain", withCredits(none, none), none, "E", none, none, none},
        {"from earlier metadata", withCredits(none, none), earlier(20.0, 5.0, CreditsMetadata{t0, false, none}), "E",
         20.0, 5.0, t0},
        {"earlier without metadata", withCredits(none, none), earlier(20.0, 5.0, none), "E", 20.0, 5.0, earlierCapture},
        {"earlier metadata without fetch time", withCredits(none, none),
         earlier(20.0, 5.0, CreditsMetadata{none, true, "old"}), "E", 20.0, 5.0, earlierCapture},
        {"earlier holds only credits", withCredits(none, none), earlier(20.0, none, none), "E", none, none, none},
        {"own single value is dropped", withCredits(7.0, none), earlier(20.0, none, none), "E", none, none, none},
        {"own single value, earlier pair", withCredits(none, 3.0), earlier(20.0, 5.0, none), none, 20.0, 5.0,
         earlierCapture},
        {"stale own values keep their time", withCredits(9.0, 4.0, CreditsMetadata{t1, true, "A"}),
         earlier(20.0, 5.0, none), "B", 9.0, 4.0, t1},
        {"stale own values without time", withCredits(9.0, 4.0, CreditsMetadata{none, true, "A"}), none, none, 9.0, 4.0,
         kCaptured},
    };
    for (const auto& c : cases) {
        const UsageSnapshot r = c.self.retainingCredits(c.earlier, c.error);
        EXPECT_EQ(r.totalCredits, c.credits) << c.name;
        EXPECT_EQ(r.accountTotalUsage, c.spend) << c.name;
        // The stale flag is set in every row, even when nothing was retained. The error is
        // replaced by the argument, so an old "A" becomes "B", or disappears when no error is
        // passed.
        EXPECT_EQ(r.creditsMetadata, (CreditsMetadata{c.fetchedAt, true, c.error})) << c.name;
        // Everything but the credits stays this snapshot's own.
        UsageSnapshot rest = r;
        // Putting the three credit fields back lets one whole-object comparison cover all the
        // others, including the capture time and the label.
        rest.totalCredits = c.self.totalCredits;
        rest.accountTotalUsage = c.self.accountTotalUsage;
        rest.creditsMetadata = c.self.creditsMetadata;
        EXPECT_EQ(rest, c.self) << c.name;
    }
}

TEST(UsageSnapshot, FreshCreditsAreKeptWhateverTheArguments)
{
    // A complete pair counts as fresh when its metadata is absent or not flagged stale. The second
    // snapshot carries an error text yet is still returned unchanged, so the flag decides and not
    // the error.
    const UsageSnapshot other = withCredits(99.0, 1.0);
    for (const UsageSnapshot& s :
         {withCredits(10.0, 2.0), withCredits(10.0, 2.0, CreditsMetadata{kCaptured, false, "x"})}) {
        EXPECT_EQ(s.retainingCredits(other, "E"), s);
        EXPECT_EQ(s.retainingCredits(std::nullopt, std::nullopt), s);
    }
}

TEST(UsageSnapshot, KeyExpirationDate)
{
    struct Case {
        std::optional<std::string> text;
        std::optional<Instant> date;
    };
    // Offsets are converted to UTC, so 12:00 at -03:00 is 15:00Z. A bare date means midnight UTC,
    // a fraction of a second is dropped, and text that is no date gives no value.
    const Case cases[] = {
        {"2026-01-15T00:00:00Z", at("2026-01-15T00:00:00Z")},
        {"2026-01-15T12:00:00-03:00", at("2026-01-15T15:00:00Z")},
        {"2026-01-15", at("2026-01-15T00:00:00Z")},
        {"2026-01-15T00:00:00.5Z", at("2026-01-15T00:00:00Z")},
        {"never", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        UsageSnapshot s = withCredits(std::nullopt, std::nullopt);
        s.keyExpiresAt = c.text;
        EXPECT_EQ(s.keyExpirationDate(), c.date) << c.text.value_or("(absent)");
    }
}

TEST(UsageSnapshot, JsonFormOmitsAbsentOptionalsAndRoundTrips)
{
    UsageSnapshot bare = UsageSnapshot::make(keyResponse(), std::nullopt, kCaptured);
    bare.keyLimit.reset();
    bare.keyExpiresAt.reset();
    const Json encoded = json::encode(bare);
    // An absent optional must leave its key out altogether; a key holding null would fail this
    // check.
    for (const char* key : {"totalCredits", "accountTotalUsage", "creditsMetadata", "keyLimit", "keyExpiresAt"}) {
        EXPECT_FALSE(encoded.contains(key)) << key;
    }
    EXPECT_EQ(encoded["capturedAt"], "2026-12-15T10:00:00Z");
    EXPECT_EQ(json::decode<UsageSnapshot>(encoded), bare);

    // Retaining on fresh credits changes nothing, so this one keeps its fetch time and a false
    // stale flag. The stale one below has no fetch time, which covers omission inside the nested
    // metadata as well.
    const UsageSnapshot full = UsageSnapshot::make(keyResponse(), OpenRouterCreditsResponse{{10, 2.5}}, kCaptured)
                                   .retainingCredits(std::nullopt, std::nullopt);
    const UsageSnapshot stale = withCredits(std::nullopt, std::nullopt).retainingCredits(std::nullopt, "timed out");
    EXPECT_EQ(json::encode(stale)["creditsMetadata"], json::parse(R"({"isStale": true, "error": "timed out"})"));
    for (const UsageSnapshot& s : {full, stale}) {
        EXPECT_EQ(json::decode<UsageSnapshot>(json::encode(s)), s);
    }
}

TEST(UsageSnapshot, DecodingIsStrict)
{
    const Json good = json::encode(UsageSnapshot::make(keyResponse(), OpenRouterCreditsResponse{{10, 2.5}}, kCaptured));
    // Reading is more lenient than writing here: an explicit null in an optional field is accepted
    // and means absent.
    Json nulls = good;
    nulls["keyLimit"] = nullptr;
    nulls["creditsMetadata"]["error"] = nullptr;
    EXPECT_FALSE(json::decode<UsageSnapshot>(nulls).keyLimit);

    // Each entry does one kind of damage: a required key missing or null, a number given as text,
    // an unreadable date, or a fault inside the nested metadata. Being optional does not excuse a
    // wrong type, as totalCredits shows.
    const std::function<void(Json&)> breaks[] = {
        [](Json& j) { j.erase("capturedAt"); },
        [](Json& j) { j["keyLabel"] = nullptr; },
        [](Json& j) { j.erase("byokUsageMonthly"); },
        [](Json& j) { j["usageDaily"] = "1"; },
        [](Json& j) { j["totalCredits"] = "10"; },
        [](Json& j) { j["capturedAt"] = "yesterday"; },
        [](Json& j) { j["creditsMetadata"].erase("isStale"); },
        [](Json& j) { j["creditsMetadata"]["fetchedAt"] = 5; },
    };
    for (const auto& breakIt : breaks) {
        // Every break starts from a new copy of the good document, so a throw can be put down to
        // that single change.
        Json broken = good;
        breakIt(broken);
        EXPECT_THROW((void)json::decode<UsageSnapshot>(broken), DecodingError) << broken.dump();
    }
}

}  // namespace
}  // namespace tallyglass
