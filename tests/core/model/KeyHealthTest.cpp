/*
 * Checks how KeyHealthSummary::make turns the current key's usage snapshot and a list of keys into
 * ordered issues and key counts, and that hasKeyHealthIssue agrees for a single key. The calls
 * pass the snapshot, the listed keys, the time the list was fetched, the warning days, the
 * near-limit ratio and the present moment. Small builders give keys and snapshots with no issue of
 * their own, and a test adds just the expiry or limit it needs. Time is always an argument, so
 * results don't depend on the day the tests run.
 */
#include "core/model/KeyHealth.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::at;

// Most tests pass this both as the list's fetch time and as the present, so no limit can restart
// in between. Expiries are mostly written as offsets from it.
const Instant kNow = at("2026-12-15T12:00:00Z");

// With the defaults the key has neither expiry nor limit and so raises no issue. The label is
// built from the stored hash, since the parameter has been moved from by then.
OpenRouterAPIKey key(std::string hash, std::optional<std::string> expiresAt = std::nullopt,
                     std::optional<double> limit = std::nullopt, std::optional<double> remaining = std::nullopt)
{
    OpenRouterAPIKey k;
    k.hash = std::move(hash);
    k.label = "label-" + k.hash;
    k.expiresAt = std::move(expiresAt);
    k.limit = limit;
    k.limitRemaining = remaining;
    return k;
}

// Has no limit and no expiry, so it adds a current key to a summary without adding an issue.
UsageSnapshot current()
{
    UsageSnapshot s;
    s.capturedAt = kNow;
    s.keyLabel = "sk-or-v1-cur";
    return s;
}

// Gives the expiry as text, because that is how a key holds it and make has to parse it. The
// offsets passed are whole seconds.
std::string expiryIn(std::chrono::milliseconds offset)
{
    return formatInternetDateTime(kNow + offset);
}

TEST(KeyHealth, EmptyInputs)
{
    EXPECT_EQ(KeyHealthSummary::make(std::nullopt, {}, kNow, 14, 0.1, kNow),
              (KeyHealthSummary{{}, 0, 0, std::nullopt}));
    UsageSnapshot s = current();
    s.keyLimitReset = "monthly";
    // With an empty list the snapshot alone counts as one key, and its reset cadence is passed on
    // although it has no limit.
    EXPECT_EQ(KeyHealthSummary::make(s, {}, kNow, 14, 0.1, kNow), (KeyHealthSummary{{}, 1, 0, "monthly"}));
}

TEST(KeyHealth, ExpiryWindow)
{
    using namespace std::chrono;
    // An empty kind means that no issue is expected, and days is then not looked at.
    struct Case {
        const char* name;
        milliseconds offset;
        std::int64_t warningDays;
        std::optional<KeyHealthIssueKind> kind;
        std::int64_t days;
    };
    const auto none = std::nullopt;
    // Days left are whole days cut toward zero: 36 hours gives 1, 12 hours ago gives 0, 25 hours
    // ago gives -1. A key is expired from -1 down, so one that passed less than a day ago still
    // counts as expiring with 0 days. The warning period is inclusive: 15 days less a second is
    // cut to 14 and is reported at 14. A negative warning silences expiring keys but not expired
    // ones.
    const Case cases[] = {
        {"exactly the warning period", days{14}, 14, KeyHealthIssueKind::expiringSoon, 14},
        {"just inside the last warning day", days{15} - milliseconds{1000}, 14, KeyHealthIssueKind::expiringSoon, 14},
        {"one day more", days{15}, 14, none, 0},
        {"36 hours ahead", hours{36}, 14, KeyHealthIssueKind::expiringSoon, 1},
        {"passed 12 hours ago", -hours{12}, 14, KeyHealthIssueKind::expiringSoon, 0},
        {"passed just under a day ago", -hours{24} + seconds{1}, 14, KeyHealthIssueKind::expiringSoon, 0},
        {"passed a day ago", -hours{24}, 14, KeyHealthIssueKind::expired, -1},
        {"passed 25 hours ago", -hours{25}, 14, KeyHealthIssueKind::expired, -1},
        {"warning 0, within a day", hours{23}, 0, KeyHealthIssueKind::expiringSoon, 0},
        {"warning 0, a day ahead", hours{24}, 0, none, 0},
        {"negative warning, expired", -days{3}, -1, KeyHealthIssueKind::expired, -3},
        {"negative warning, today", hours{2}, -1, none, 0},
    };
    for (const auto& c : cases) {
        const auto summary =
            KeyHealthSummary::make(std::nullopt, {key("h", expiryIn(c.offset))}, kNow, c.warningDays, 0.1, kNow);
        if (!c.kind) {
            EXPECT_TRUE(summary.issues.empty()) << c.name;
            continue;
        }
        // Stops the test on a wrong count, since the next line indexes the first issue.
        ASSERT_EQ(summary.issues.size(), 1U) << c.name;
        const KeyHealthIssue& issue = summary.issues[0];
        EXPECT_EQ(issue.kind, *c.kind) << c.name;
        EXPECT_EQ(issue.daysRemaining, c.days) << c.name;
        // The id joins the key's hash to a suffix for the kind, so it holds nothing that changes
        // from day to day.
        EXPECT_EQ(issue.id, *c.kind == KeyHealthIssueKind::expired ? "h-expired" : "h-expiring") << c.name;
        EXPECT_FALSE(issue.limit || issue.limitRemaining || issue.resetCadence) << c.name;
    }
}

TEST(KeyHealth, ExpiryTextsThatDoNotParse)
{
    // A listed key's expiry must be a date-time; the current key also takes a bare day.
    UsageSnapshot s = current();
    s.keyExpiresAt = "2026-12-20";
    // Key b is a date-time with fractional seconds and is expected to give no issue, just like the
    // bare day and the word.
    const auto summary = KeyHealthSummary::make(
        s, {key("a", "2026-12-20"), key("b", "2026-12-20T00:00:00.000Z"), key("c", "soon")}, kNow, 14, 0.1, kNow);
    ASSERT_EQ(summary.issues.size(), 1U);
    EXPECT_EQ(summary.issues[0].id, "current-expiring");
    EXPECT_EQ(summary.issues[0].keyName, "sk-or-v1-cur");
    // The bare day is read as its midnight in UTC: from noon on the 15th to the start of the 20th
    // is four and a half days, cut to 4. Its end would give 5.
    EXPECT_EQ(summary.issues[0].daysRemaining, 4);
}

TEST(KeyHealth, NearLimitBoundaries)
{
    struct Case {
        std::optional<double> limit;
        std::optional<double> remaining;
        double ratio;
        bool near;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The bound is inclusive: with 100 and a ratio of 0.1, 10 left is near and 10.01 is not.
    // Nothing left is near even under a negative ratio. A limit of zero or less, a missing limit
    // or remainder, or a NaN ratio gives no issue.
    const Case cases[] = {
        {100.0, 10.0, 0.1, true},  {100.0, 10.01, 0.1, false},      {100.0, 0.0, 0.1, true},
        {100.0, -5.0, 0.1, true},  {100.0, 0.0, -1.0, true},        {0.0, 0.0, 0.1, false},
        {-10.0, -5.0, 0.1, false}, {std::nullopt, 1.0, 0.1, false}, {100.0, std::nullopt, 0.1, false},
        {100.0, 50.0, 0.5, true},  {100.0, 5.0, nan, false},
    };
    for (const auto& c : cases) {
        OpenRouterAPIKey k = key("h", std::nullopt, c.limit, c.remaining);
        k.limitReset = "daily";
        const auto summary = KeyHealthSummary::make(std::nullopt, {k}, kNow, 14, c.ratio, kNow);
        // The -1 stands for an absent value in the failure message only.
        const std::string label = std::to_string(c.limit.value_or(-1)) + " " + std::to_string(c.remaining.value_or(-1));
        if (!c.near) {
            EXPECT_TRUE(summary.issues.empty()) << label;
            continue;
        }
        ASSERT_EQ(summary.issues.size(), 1U) << label;
        // The remainder comes before the limit in this initializer. Both are doubles, so swapping
        // them would still compile.
        EXPECT_EQ(summary.issues[0], (KeyHealthIssue{"h-near-limit", "label-h", KeyHealthIssueKind::nearLimit,
                                                     std::nullopt, c.remaining, c.limit, "daily"}))
            << label;
    }
}

// What was left of a limit when it was read says nothing once the limit has
// restarted: the current key's since its capture, a listed key's since its
// list was fetched.
TEST(KeyHealth, ALimitThatRestartedSinceItWasReadIsNotNearIt)
{
    struct Case {
        std::optional<std::string> cadence;
        const char* readAt;
        std::optional<const char*> listFetchedAt;
        const char* now;
        bool near;
    };
    // Periods restart at midnight UTC: the day's, the first of the month's, and Monday's for a
    // week, so a Tuesday read holds through Sunday the 20th and ends on the 21st. Without a
    // cadence a read 36 days old still counts.
    const Case cases[] = {
        {"monthly", "2026-12-31T23:50:00Z", "2026-12-31T23:50:00Z", "2026-12-31T23:59:00Z", true},
        {"monthly", "2026-12-31T23:50:00Z", "2026-12-31T23:50:00Z", "2027-01-01T00:05:00Z", false},
        {"daily", "2026-12-15T08:00:00Z", "2026-12-15T08:00:00Z", "2026-12-16T00:00:00Z", false},
        {"weekly", "2026-12-15T08:00:00Z", "2026-12-15T08:00:00Z", "2026-12-20T23:00:00Z", true},
        {"weekly", "2026-12-15T08:00:00Z", "2026-12-15T08:00:00Z", "2026-12-21T00:00:00Z", false},
        {std::nullopt, "2026-11-15T08:00:00Z", "2026-11-15T08:00:00Z", "2026-12-21T00:00:00Z", true},
        {"monthly", "2026-12-15T08:00:00Z", std::nullopt, "2026-12-15T09:00:00Z", false},  // list of unknown time
    };
    for (const auto& c : cases) {
        const std::string label = c.cadence.value_or("none") + " read " + c.readAt + " at " + c.now;
        UsageSnapshot s = current();
        s.capturedAt = at(c.readAt);
        s.keyLimit = 10;
        // 0.5 of 10 is below the bound of 1, so only a restart or an unknown fetch time can keep
        // the issue away.
        s.keyLimitRemaining = 0.5;
        s.keyLimitReset = c.cadence;
        OpenRouterAPIKey listed = key("h", std::nullopt, 10.0, 0.5);
        listed.limitReset = c.cadence;
        const auto fetchedAt = c.listFetchedAt ? std::optional{at(*c.listFetchedAt)} : std::nullopt;
        const auto summary = KeyHealthSummary::make(s, {listed}, fetchedAt, 14, 0.1, at(c.now));
        std::vector<std::string> ids;
        for (const auto& issue : summary.issues) {
            ids.push_back(issue.id);
        }
        std::vector<std::string> expected;
        // In the row without a fetch time the listed key gives no issue, while the current key,
        // dated by its own capture, still does.
        if (c.near) {
            expected = {"current-near-limit", "h-near-limit"};
        } else if (!c.listFetchedAt) {
            expected = {"current-near-limit"};
        }
        EXPECT_EQ(ids, expected) << label;
        // The single-key check must give the same answer as the summary for the listed key.
        EXPECT_EQ(hasKeyHealthIssue(listed, 14, 0.1, fetchedAt, at(c.now)), c.near && c.listFetchedAt) << label;
    }
}

TEST(KeyHealth, OrderIdsAndCounts)
{
    using namespace std::chrono;
    UsageSnapshot s = current();
    s.keyLimit = 10;
    s.keyLimitRemaining = 0.5;
    s.keyExpiresAt = expiryIn(days{3});
    OpenRouterAPIKey named = key("h2", std::nullopt, 50.0, 1.0);
    named.name = "";  // empty name: the label
    // Both expired and fully spent, yet it may appear only in the counts, as a disabled key raises
    // no issues.
    OpenRouterAPIKey disabled = key("h3", expiryIn(-days{10}), 10.0, 0.0);
    disabled.disabled = true;
    // Meets two conditions at once, expired and 1 left of 20, and so must give two issues.
    OpenRouterAPIKey prod = key("h4", expiryIn(-days{2}), 20.0, 1.0);
    prod.name = "Prod";
    const auto summary =
        KeyHealthSummary::make(s, {key("h1", expiryIn(-days{5})), named, disabled, prod}, kNow, 14, 0.1, kNow);

    std::vector<std::string> ids;
    for (const auto& issue : summary.issues) {
        ids.push_back(issue.id);
    }
    // Issues are grouped by kind, expired, then expiring, then near limit, and not by key, which
    // is why h4 appears twice. Within the last group the current key leads and the listed keys
    // follow in list order.
    EXPECT_EQ(ids, (std::vector<std::string>{"h1-expired", "h4-expired", "current-expiring", "current-near-limit",
                                             "h2-near-limit", "h4-near-limit"}));
    EXPECT_EQ(summary.issues[4].keyName, "label-h2");
    EXPECT_EQ(summary.issues[5].keyName, "Prod");
    // The total is the length of the list, disabled keys included; the current key is not added
    // when a list is there.
    EXPECT_EQ(summary.totalKeys, 4);
    EXPECT_EQ(summary.disabledKeys, 1);

    // The same conditions give the same ids an hour later, though the days left change.
    const auto later = KeyHealthSummary::make(s, {key("h1", expiryIn(-days{5})), named, disabled, prod}, kNow, 14, 0.1,
                                              kNow + hours{1});
    ASSERT_EQ(later.issues.size(), summary.issues.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(later.issues[i].id, ids[i]);
    }
    // Exactly three days gives 3; an hour later two days and 23 hours are left, cut to 2.
    EXPECT_EQ(summary.issues[2].daysRemaining, 3);
    EXPECT_EQ(later.issues[2].daysRemaining, 2);
}

// Both keys have the same limit and remainder, with 1 of 10 right on the bound. They are still
// reported separately, since nothing links the snapshot to a listed key.
TEST(KeyHealth, CurrentKeyIsNotMatchedAgainstTheList)
{
    UsageSnapshot s = current();
    s.keyLimit = 10;
    s.keyLimitRemaining = 1;
    const auto summary = KeyHealthSummary::make(s, {key("h", std::nullopt, 10.0, 1.0)}, kNow, 14, 0.1, kNow);
    ASSERT_EQ(summary.issues.size(), 2U);
    EXPECT_EQ(summary.issues[0].id, "current-near-limit");
    EXPECT_EQ(summary.issues[1].id, "h-near-limit");
    EXPECT_EQ(summary.totalKeys, 1);
}

TEST(KeyHealth, JsonForms)
{
    const KeyHealthSummary summary{
        {KeyHealthIssue{"h-expired", "Prod", KeyHealthIssueKind::expired, -2, {}, {}, {}},
         KeyHealthIssue{"current-near-limit", "cur", KeyHealthIssueKind::nearLimit, {}, 1.5, 10.0, "monthly"}},
        3,
        1,
        std::nullopt};
    const Json encoded = json::encode(summary);
    // The whole object is compared, so optional fields without a value must be left out and not
    // written as null.
    EXPECT_EQ(encoded["issues"][0], json::parse(R"({"id": "h-expired", "keyName": "Prod", "kind": "expired",
                                                     "daysRemaining": -2})"));
    EXPECT_EQ(encoded["issues"][1]["kind"], "nearLimit");
    EXPECT_FALSE(encoded.contains("currentResetCadence"));
    EXPECT_EQ(json::decode<KeyHealthSummary>(encoded), summary);

    // Each broken form starts from a copy of the valid one, so its single change must be what
    // makes decoding throw. One unknown kind rejects the whole summary.
    Json unknownKind = encoded;
    unknownKind["issues"][0]["kind"] = "revoked";
    EXPECT_THROW((void)json::decode<KeyHealthSummary>(unknownKind), DecodingError);
    Json missingCount = encoded;
    missingCount.erase("disabledKeys");
    EXPECT_THROW((void)json::decode<KeyHealthSummary>(missingCount), DecodingError);
    // The one kind that the summary above doesn't contain.
    EXPECT_EQ(EnumRaw<KeyHealthIssueKind>::fromRaw("expiringSoon"), KeyHealthIssueKind::expiringSoon);
}

}  // namespace
}  // namespace tallyglass
