/*
 * Holds the texts, colours and counts of an API key list and its health section to fixed values. A
 * row depends on two moments, the time the list was read and the present one: a day, month or
 * limit period that turned between them makes its figure unknown. The list may keep part of the
 * account's keys, so counts and notes tell apart what is shown, what is kept and what the account
 * has, and a list cut short makes totals lower bounds. key() and issue() build plain inputs, and
 * the tests change the fields under study.
 */
#include "ui/openrouter/ApiKeysModel.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestTime.hpp"
#include "ui/design/Formatting.hpp"

namespace tallyglass {
namespace {

using test::at;

const Locale english{"en_US"};
const MoneyFormatter usd{DisplayCurrency::usd, 0.8};
const MoneyFormatter gbp{DisplayCurrency::gbp, 0.8};
// Expiry dates in the tests are measured from this noon, so 2026-12-29T12:00 is exactly 14 days
// away.
const Instant now = at("2026-12-15T12:00:00Z");
// Two minutes earlier is the same day, week and month, so figures read then still hold at now. It
// is built from now and must stay below it, as globals of one file are set up in order.
const Instant fetched = now - std::chrono::minutes{2};  // the key list's

OpenRouterAPIKey key(std::string hash, std::optional<std::string> expiresAt = std::nullopt,
                     std::optional<double> limit = std::nullopt, std::optional<double> remaining = std::nullopt)
{
    OpenRouterAPIKey k;
    k.hash = hash;
    k.label = "sk-or-v1-" + hash;
    k.name = "Key " + hash;
    k.expiresAt = std::move(expiresAt);
    k.limit = limit;
    k.limitRemaining = remaining;
    return k;
}

std::vector<std::string> hashes(const std::vector<OpenRouterAPIKey>& keys)
{
    std::vector<std::string> out;
    for (const auto& k : keys) {
        out.push_back(k.hash);
    }
    return out;
}

TEST(ApiKeyExpiry, WholeDaysTruncatedTowardZero)
{
    // The division goes toward zero: 36 / 24 gives 1, -5 / 24 gives 0 and -30 / 24 gives -1.
    // Rounding down would already give -1 for the key that expired 5 hours ago.
    EXPECT_EQ(daysToExpiry(at("2026-12-17T00:00:00Z"), now), 1);   // 36 hours left
    EXPECT_EQ(daysToExpiry(at("2026-12-15T07:00:00Z"), now), 0);   // expired 5 hours ago
    EXPECT_EQ(daysToExpiry(at("2026-12-14T06:00:00Z"), now), -1);  // expired 30 hours ago
}

TEST(ApiKeyRow, StatusPillAndColourFromExpiry)
{
    struct Case {
        const char* name;
        std::optional<std::string> expiresAt;
        std::optional<QString> status;
        AdaptiveColor color;
    };
    // The pill goes by whole days, so a key is called expired once a full day has passed; 5 hours
    // after its expiry it still reads 0d left. The warning includes its limit: 14 days get a pill
    // and 15 do not. A date that can't be parsed is treated as no expiry.
    const Case cases[] = {
        {"36 hours left", "2026-12-17T00:00:00Z", QStringLiteral("1d left"), Brand::warning},
        {"expired 5 hours ago", "2026-12-15T07:00:00Z", QStringLiteral("0d left"), Brand::warning},
        {"expired 30 hours ago", "2026-12-14T06:00:00Z", QStringLiteral("Expired"), Brand::danger},
        {"exactly the warning days", "2026-12-29T12:00:00Z", QStringLiteral("14d left"), Brand::warning},
        {"one day more", "2026-12-30T12:00:00Z", std::nullopt, Brand::teal},
        {"unparsable expiry", "soon", std::nullopt, Brand::teal},
        {"no expiry", std::nullopt, std::nullopt, Brand::teal},
    };
    for (const Case& c : cases) {
        // The 1 is the largest monthly spend in the list and 14 the number of days for the expiry
        // warning.
        const auto look = apiKeyRowLook(key("h", c.expiresAt), 1, 14, usd, fetched, now, english);
        EXPECT_EQ(look.statusText, c.status) << c.name;
        EXPECT_EQ(look.statusColor, c.color) << c.name;
        // A key needs attention exactly when it has a pill here, so the row and the issues filter
        // can't disagree on expiry.
        EXPECT_EQ(keyNeedsAttention(key("h", c.expiresAt), 14, fetched, now), c.status.has_value()) << c.name;
    }
}

TEST(ApiKeyRow, LimitColourBarAndRemaining)
{
    struct Case {
        const char* name;
        std::optional<double> limit;
        std::optional<double> remaining;
        AdaptiveColor color;
        double progress;
        QString remainingText;
        QString caption;
    };
    // The bar is (limit - remaining) / limit, kept between 0 and 1: a remainder of -2 would give
    // 1.2 and one of 12 would give -0.2. The warning is there at 90 % used and not yet at 85 %.
    // Without a limit, or with a limit of 0 that can't be divided by, the bar shows the key's
    // monthly spend against the largest one, 1 / 4 = 0.25.
    const Case cases[] = {
        {"90 % used", 10.0, 1.0, Brand::warning, 0.9, QStringLiteral("$1.00"), QStringLiteral("remaining")},
        {"85 % used", 100.0, 15.0, Brand::teal, 0.85, QStringLiteral("$15.00"), QStringLiteral("remaining")},
        {"over the limit", 10.0, -2.0, Brand::warning, 1.0, QStringLiteral("$-2.00"), QStringLiteral("remaining")},
        {"refunded above the limit", 10.0, 12.0, Brand::teal, 0.0, QStringLiteral("$12.00"),
         QStringLiteral("remaining")},
        {"no limit", std::nullopt, std::nullopt, Brand::teal, 0.25, QStringLiteral("\u221E"),
         QStringLiteral("no limit")},
        {"limit 0", 0.0, 5.0, Brand::teal, 0.25, QStringLiteral("$5.00"), QStringLiteral("remaining")},
    };
    for (const Case& c : cases) {
        OpenRouterAPIKey k = key("h", std::nullopt, c.limit, c.remaining);
        k.usageMonthly = 1;  // a quarter of the largest monthly spend
        const auto look = apiKeyRowLook(k, 4, 14, usd, fetched, now, english);
        EXPECT_EQ(look.statusColor, c.color) << c.name;
        EXPECT_NEAR(look.barProgress, c.progress, 1e-9) << c.name;
        EXPECT_EQ(look.remaining, c.remainingText) << c.name;
        EXPECT_EQ(look.remainingCaption, c.caption) << c.name;
        EXPECT_EQ(look.barColors.back(), c.limit && *c.limit > 0 ? c.color : Brand::teal) << c.name;
    }
}

TEST(ApiKeyRow, DisabledKeyAndMetadataLine)
{
    // The expiry is far off and 6 of 10 are used, so neither would mark this key: the Disabled
    // status comes from the flag alone.
    OpenRouterAPIKey k = key("h", "2027-03-01T00:00:00Z", 10.0, 4.0);
    k.disabled = true;
    k.usageDaily = 0.5;
    k.byokUsageDaily = 0.25;
    k.usageMonthly = 3;
    k.byokUsageMonthly = 1;
    k.limitReset = "monthly";
    // Own and BYOK spend are shown as one sum in pounds: today (0.5 + 0.25) * 0.8 = 0.60, this
    // month (3 + 1) * 0.8 = 3.20.
    const auto look = apiKeyRowLook(k, 4, 14, gbp, fetched, now, english);
    EXPECT_EQ(look.iconSymbol, QStringLiteral("nosign"));
    EXPECT_EQ(look.statusText, QStringLiteral("Disabled"));
    EXPECT_EQ(look.statusColor, Brand::danger);
    EXPECT_EQ(look.metadataLine,
              QStringLiteral("Today £0.60 \u00B7 Month £3.20 \u00B7 Monthly reset \u00B7 Exp Mar 1, 2027"));
    EXPECT_EQ(look.remaining, QStringLiteral("£3.20"));

    OpenRouterAPIKey named = key("n");
    // An empty name is treated like a missing one, and the label stands in.
    named.name = "";
    EXPECT_EQ(apiKeyRowLook(named, 1, 14, usd, fetched, now, english).name, QStringLiteral("sk-or-v1-n"));
    // An empty reset adds no part to the line, and no dangling separator.
    named.limitReset = "";
    EXPECT_EQ(apiKeyRowLook(named, 1, 14, usd, fetched, now, english).metadataLine,
              QStringLiteral("Today $0.00 \u00B7 Month $0.00"));
}

// A row reads its list's day and month figures only while they last, and what
// was left of a limit only until the limit restarts: the list of Sunday
// 23:56 on Monday just after midnight, the list of Dec 31 on Jan 1.
TEST(ApiKeyRow, FiguresOfAnEndedPeriodAndARestartedLimitShowAsUnknown)
{
    // Gives the five keys the same spend, so differences between the cases come from the limit,
    // how often it restarts and the two moments.
    const auto withSpend = [](std::string hash, std::optional<double> limit, std::optional<double> remaining,
                              std::optional<std::string> reset) {
        OpenRouterAPIKey k = key(std::move(hash), std::nullopt, limit, remaining);
        k.usageDaily = 0.53;
        k.usageMonthly = 33.04;
        k.limitReset = std::move(reset);
        return k;
    };
    const OpenRouterAPIKey production = withSpend("p", std::nullopt, std::nullopt, std::nullopt);
    const OpenRouterAPIKey byok = withSpend("b", 250.0, 189.14, "weekly");
    const OpenRouterAPIKey laptop = withSpend("l", 50.0, 49.0, "monthly");
    const OpenRouterAPIKey eval = withSpend("e", 10.0, 0.5, "daily");
    const OpenRouterAPIKey lifetime = withSpend("t", 10.0, 0.5, std::nullopt);
    const char* sunday = "2026-12-20T23:56:00Z";
    const char* newYearsEve = "2026-12-31T23:56:00Z";
    struct Case {
        const char* name;
        const OpenRouterAPIKey& key;
        const char* readAt;
        const char* now;
        QString spend;  // the metadata line's start
        QString remaining;
        double bar;
        AdaptiveColor color;
        bool issue;
    };
    // Day, week and month turn separately. From Sunday to Monday the day and the week turn but not
    // the month, so today's spend and a weekly remainder become a dash while $33.04 and a monthly
    // remainder stay. At new year the month turns as well. An unknown remainder empties the bar
    // and takes away the warning: the daily key at (10 - 0.5) / 10 = 0.95 has neither the day
    // after. A limit without a reset keeps its remainder across the turn.
    const Case cases[] = {
        {"no limit, same day", production, sunday, "2026-12-20T23:59:00Z", "Today $0.53 · Month $33.04", "∞",
         33.04 / 40, Brand::teal, false},
        {"no limit, Monday", production, sunday, "2026-12-21T00:07:00Z", "Today — · Month $33.04", "∞", 33.04 / 40,
         Brand::teal, false},
        {"no limit, new year", production, newYearsEve, "2027-01-01T00:07:00Z", "Today — · Month —", "∞", 0,
         Brand::teal, false},
        {"weekly limit, same week", byok, sunday, "2026-12-20T23:59:00Z", "Today $0.53 · Month $33.04", "$189.14",
         60.86 / 250, Brand::teal, false},
        {"weekly limit, Monday", byok, sunday, "2026-12-21T00:07:00Z", "Today — · Month $33.04", "—", 0, Brand::teal,
         false},
        {"monthly limit, same month", laptop, sunday, "2026-12-21T00:07:00Z", "Today — · Month $33.04", "$49.00", 0.02,
         Brand::teal, false},
        {"monthly limit, new year", laptop, newYearsEve, "2027-01-01T00:07:00Z", "Today — · Month —", "—", 0,
         Brand::teal, false},
        {"daily limit near its end, same day", eval, sunday, "2026-12-20T23:59:00Z", "Today $0.53 · Month $33.04",
         "$0.50", 0.95, Brand::warning, true},
        {"daily limit, next day", eval, sunday, "2026-12-21T00:07:00Z", "Today — · Month $33.04", "—", 0, Brand::teal,
         false},
        {"a limit that never restarts", lifetime, newYearsEve, "2027-01-01T00:07:00Z", "Today — · Month —", "$0.50",
         0.95, Brand::warning, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto look = apiKeyRowLook(c.key, 40, 14, usd, at(c.readAt), at(c.now), english);
        EXPECT_TRUE(look.metadataLine.startsWith(c.spend)) << look.metadataLine.toStdString();
        EXPECT_EQ(look.remaining, c.remaining);
        EXPECT_NEAR(look.barProgress, c.bar, 1e-9);
        EXPECT_EQ(look.statusColor, c.color);
        EXPECT_EQ(keyNeedsAttention(c.key, 14, at(c.readAt), at(c.now)), c.issue);
    }

    // A list of unknown time: no period figure, and no remainder of a limit that restarts.
    const auto unknown = apiKeyRowLook(byok, 40, 14, usd, std::nullopt, now, english);
    EXPECT_TRUE(unknown.metadataLine.startsWith("Today — · Month —"));
    EXPECT_EQ(unknown.remaining, "—");
    // This limit does not restart, so its remainder holds even when the age of the list is
    // unknown.
    EXPECT_EQ(apiKeyRowLook(lifetime, 40, 14, usd, std::nullopt, now, english).remaining, "$0.50");
}

TEST(ApiKeyList, SegmentsAndSearch)
{
    OpenRouterAPIKey disabled = key("off");
    disabled.disabled = true;
    OpenRouterAPIKey unnamed = key("unnamed");
    unnamed.name = "";
    unnamed.label = "Build Bot";
    ApiKeyListInput input;
    // The keys sit around the limits of the issues filter: tenth has a tenth of its limit left and
    // counts, above has 1.001 of 10 and does not, and zero has a limit that gives no share at all.
    // unnamed has a label and no name.
    input.keys = {key("fine"),
                  disabled,
                  key("expiring", "2026-12-20T00:00:00Z"),
                  key("tenth", std::nullopt, 10.0, 1.0),
                  key("above", std::nullopt, 10.0, 1.001),
                  key("zero", std::nullopt, 0.0, 0.0),
                  unnamed};
    input.now = now;
    input.expiryWarningDays = 14;

    struct Case {
        APIKeyFilter filter;
        const char* query;
        std::vector<std::string> expected;
    };
    // The result keeps the order of the input. The query is trimmed and matched without regard to
    // case, so KEY T finds Key tenth alone. Filter and query both have to match: fine is healthy,
    // so searching for it among the issues finds nothing.
    const Case cases[] = {
        {APIKeyFilter::all, "", {"fine", "off", "expiring", "tenth", "above", "zero", "unnamed"}},
        {APIKeyFilter::active, "", {"fine", "expiring", "tenth", "above", "zero", "unnamed"}},
        {APIKeyFilter::issues, "", {"off", "expiring", "tenth"}},
        {APIKeyFilter::all, "  KEY T\n", {"tenth"}},
        {APIKeyFilter::all, "build", {"unnamed"}},  // an empty name is matched by its label
        {APIKeyFilter::issues, "fine", {}},
    };
    for (const Case& c : cases) {
        input.query = QString::fromUtf8(c.query);
        EXPECT_EQ(hashes(filteredKeys(input, c.filter)), c.expected) << c.query << static_cast<int>(c.filter);
    }
}

TEST(ApiKeyList, CountsScaleAndMessages)
{
    // Of the account's keys, not only of those the state keeps; but what the
    // filter or the search narrows is what the state keeps.
    struct Count {
        std::size_t shown;
        std::size_t kept;
        std::int64_t account;
        bool partial;
        const char* label;
        APIKeyFilter filter = APIKeyFilter::all;
        const char* query = "";
    };
    // Unfiltered, the number after "of" is the account's, or the kept one if the account's is 0.
    // When a filter or query narrows a list that lacks some of the account's keys, that number is
    // the kept one and the word kept is added: 1,000 of 12,000 becomes 1,000 of 1,000 kept under
    // the issues filter. A list that holds the whole account reads 3 of 10 either way.
    const Count counts[] = {
        {1, 1, 1, false, "1 keys"},
        {3, 10, 10, false, "3 of 10"},
        {3, 10, 10, false, "3 of 10", APIKeyFilter::issues, "prod"},
        {1'200, 1'200, 1'200, false, "1,200 keys"},
        {3, 1'200, 0, false, "3 of 1,200"},  // no totals kept: the list is the account's
        {1'000, 1'000, 12'000, false, "1,000 of 12,000"},
        {0, 1'000, 12'000, false, "0 of 1,000 kept", APIKeyFilter::all, " Laptop "},
        {1'000, 1'000, 12'000, false, "1,000 of 1,000 kept", APIKeyFilter::issues},
        {8, 8, 100'000, true, "8 of at least 100,000"},
        {4, 1'000, 100'000, true, "4 of 1,000 kept", APIKeyFilter::all, "#99"},
        {10, 10, 10, true, "10 of at least 10"},
    };
    for (const Count& c : counts) {
        ApiKeyListInput list;
        list.keys.assign(c.kept, key("k"));
        list.accountKeyCount = c.account;
        list.keyListIsPartial = c.partial;
        list.query = QString::fromUtf8(c.query);
        EXPECT_EQ(keyCountLabel(c.shown, list, c.filter, english), QString::fromUtf8(c.label)) << c.label;
    }
    // An empty list gives a tiny positive number instead of 0, because rows divide by this value
    // for their bars.
    EXPECT_DOUBLE_EQ(maxMonthlySpend({}), 0.0001);
    OpenRouterAPIKey big = key("big");
    big.byokUsageMonthly = 7;
    EXPECT_DOUBLE_EQ(maxMonthlySpend({key("a"), big}), 7);

    // A query of blanks counts as no query, so the message speaks of the filter; a real one is
    // quoted without its blanks.
    EXPECT_EQ(keyListNoMatchesMessage(QStringLiteral("  ")), QStringLiteral("No keys match the selected filter."));
    EXPECT_EQ(keyListNoMatchesMessage(QStringLiteral(" Prod ")), QStringLiteral("No keys match \u201CProd\u201D."));
    ApiKeyListInput kept;
    // The state keeps 1,000 of 12,000 keys, so a search that finds nothing says how far it looked.
    // Once the account has no more than the kept keys, below, that addition goes.
    kept.keys.assign(1'000, key("k"));
    kept.accountKeyCount = 12'000;
    kept.query = QStringLiteral("laptop");
    EXPECT_EQ(keyListNoMatchesMessage(kept, english),
              QStringLiteral("No keys match \u201Claptop\u201D among the 1,000 kept."));
    kept.query.clear();
    EXPECT_EQ(keyListNoMatchesMessage(kept, english),
              QStringLiteral("No keys match the selected filter among the 1,000 kept."));
    kept.accountKeyCount = 1'000;
    EXPECT_EQ(keyListNoMatchesMessage(kept, english), QStringLiteral("No keys match the selected filter."));

    ApiKeyListInput input;
    struct Case {
        std::optional<std::string> warning;
        bool management;
        std::optional<Instant> fetched;
        QString expected;
    };
    const std::string warning = "Account credits unavailable: 500 API key list unavailable: 403 Forbidden";
    // A warning about the key list is shown whole, even with a fetch time present. The lower-case
    // one is not, and the missing management key is named before the missing fetch. With neither
    // in the way, the fetch time tells a list not loaded yet from one that came back empty.
    const Case cases[] = {
        {warning, true, now, QString::fromStdString(warning)},
        {"api key list unavailable", false, std::nullopt,
         QStringLiteral("A management-capable key is required to list all of your API keys.")},
        {std::nullopt, true, std::nullopt, QStringLiteral("Refresh to load the API key list.")},
        {std::nullopt, true, now, QStringLiteral("No API keys were returned by the latest update.")},
    };
    for (const Case& c : cases) {
        input.warning = c.warning;
        input.usesManagementKey = c.management;
        input.lastUpdatedAt = c.fetched;
        EXPECT_EQ(keyListEmptyMessage(input), c.expected);
    }
}

// The state keeps only part of a long key list; the list says how many of
// the account's it shows, and a list cut short says its sums are partial.
TEST(ApiKeyList, SaysHowManyOfTheAccountsKeysItShows)
{
    struct Case {
        std::size_t kept;
        std::int64_t account;
        bool partial;
        std::optional<QString> note;
        APIKeyFilter filter = APIKeyFilter::all;
    };
    // No note is needed while the kept keys are the account's, nor when there are none to show. A
    // list cut short gets one even at 10 of 10, as the true total is unknown then. With 1,000 of
    // 12,000 the text depends on the filter, showing or filtering.
    const Case cases[] = {
        {3, 3, false, std::nullopt},
        {3, 3, false, std::nullopt, APIKeyFilter::issues},
        // Narrowed, it says which keys the filter looks through.
        {1000, 12000, false,
         QStringLiteral("Filtering the 1,000 of 12,000 keys Tallyglass keeps: those that need attention first, then "
                        "by monthly spend."),
         APIKeyFilter::active},
        {0, 12000, false, std::nullopt},
        {1000, 12000, false,
         QStringLiteral("Showing 1,000 of 12,000 keys: those that need attention first, then by monthly spend.")},
        {1000, 100000, true,
         QStringLiteral("Showing 1,000 of at least 100,000 keys: OpenRouter listed more than Tallyglass reads, so sums "
                        "over all keys are partial.")},
        {10, 10, true,
         QStringLiteral("Showing 10 of at least 10 keys: OpenRouter listed more than Tallyglass reads, so sums over "
                        "all keys are partial.")},
    };
    for (const Case& c : cases) {
        ApiKeysPageInput page;
        page.keys.assign(c.kept, key("h"));
        page.accountKeyCount = c.account;
        page.keyListIsPartial = c.partial;
        // The note is reached through apiKeyListInput, so this also checks that the account total
        // and the partial flag pass from the page to the list.
        EXPECT_EQ(keyListShownNote(apiKeyListInput(page, {}), c.filter, english), c.note)
            << c.kept << " of " << c.account;
    }
}

// A key list cut short counts at least what it read; the verdict, the title
// and the tiles say the same, and never "at least 0".
TEST(KeyHealth, AListCutShortCountsAtLeastWhatItRead)
{
    struct Case {
        const char* name;
        bool partial;
        bool unlistedUnknown;
        std::int64_t disabled;
        std::int64_t issues;
        QString title;
        std::array<QString, 3> tiles;
    };
    // A partial count gets a plus, but a partial 0 reads None found, as 0+ would say nothing. The
    // two flags differ in reach: a list cut short makes the three tiles uncertain, while an
    // uncounted rest touches the issues alone, so disabled stays 7 or 0. In both, the title
    // weakens from keys being healthy to no issues found.
    const Case cases[] = {
        {"whole list, no issues",
         false,
         false,
         0,
         0,
         QStringLiteral("All keys healthy"),
         {QStringLiteral("12,000"), QStringLiteral("0"), QStringLiteral("0")}},
        {"endless list, no issues",
         true,
         false,
         0,
         0,
         QStringLiteral("No issues found"),
         {QStringLiteral("100,000+"), QStringLiteral("None found"), QStringLiteral("None found")}},
        {"endless list with issues",
         true,
         false,
         7,
         3,
         QStringLiteral("At least 3 keys need attention"),
         {QStringLiteral("100,000+"), QStringLiteral("7+"), QStringLiteral("3+")}},
        // An earlier file kept part of a whole list without counting the rest's issues.
        {"uncounted rest, with issues",
         false,
         true,
         7,
         3,
         QStringLiteral("At least 3 keys need attention"),
         {QStringLiteral("12,000"), QStringLiteral("7"), QStringLiteral("3+")}},
        {"uncounted rest, no issues",
         false,
         true,
         0,
         0,
         QStringLiteral("No issues found"),
         {QStringLiteral("12,000"), QStringLiteral("0"), QStringLiteral("None found")}},
    };
    for (const Case& c : cases) {
        KeyHealthSummary summary;
        summary.totalKeys = c.partial ? 100'000 : 12'000;
        summary.disabledKeys = c.disabled;
        summary.unlistedIssueCount = c.issues;
        summary.countsAreLowerBounds = c.partial;
        summary.unlistedIssuesAreUnknown = c.unlistedUnknown;
        const auto look = keyHealthLook(summary, std::nullopt, usd, english);
        EXPECT_EQ(look.title, c.title) << c.name;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(look.tiles[i].value, c.tiles[i]) << c.name << ": " << look.tiles[i].title.toStdString();
        }
    }
}

TEST(ApiKeysPage, FreshnessFallsBackToTheSnapshotButTheListDoesNot)
{
    ApiKeysPageInput page;
    page.snapshotCapturedAt = at("2026-12-15T10:00:00Z");
    // Before a key list is read, the page takes the snapshot's time while the list reports none;
    // with the snapshot's time the list would claim an update that returned no keys. Once the list
    // has a time, that one wins.
    EXPECT_EQ(page.pageLastUpdatedAt(), page.snapshotCapturedAt);
    EXPECT_FALSE(apiKeyListInput(page, {}).lastUpdatedAt);
    page.apiKeysLastUpdatedAt = at("2026-12-15T11:00:00Z");
    EXPECT_EQ(page.pageLastUpdatedAt(), page.apiKeysLastUpdatedAt);
}

KeyHealthIssue issue(KeyHealthIssueKind kind, std::string id = "k")
{
    KeyHealthIssue i;
    i.id = std::move(id);
    i.keyName = "Prod";
    i.kind = kind;
    return i;
}

TEST(KeyHealth, Verdicts)
{
    const std::string listWarning = "Model activity unavailable: x API key list unavailable: 403";
    struct Case {
        const char* name;
        std::int64_t totalKeys;
        std::vector<KeyHealthIssueKind> issues;
        std::optional<std::string> warning;
        QString symbol;
        AdaptiveColor color;
        QString title;
        QString message;
    };
    // One expired key turns the colour to danger even from the middle of the list; the issue that
    // is merely expiring gives a warning. The list warning changes the message of a healthy
    // verdict when one key was checked, but has no effect once there are issues. The row with
    // three keys and a lower-case warning keeps the usual message.
    const Case cases[] = {
        {"nothing checked",
         0,
         {},
         std::nullopt,
         QStringLiteral("key.slash"),
         systemGrey,
         QStringLiteral("Not checked yet"),
         QStringLiteral("Add an API key in Settings, then refresh to check key health.")},
        {"healthy, list missing",
         1,
         {},
         listWarning,
         QStringLiteral("checkmark.shield.fill"),
         Brand::positive,
         QStringLiteral("All keys healthy"),
         QStringLiteral("Only the current key could be checked because the key list was unavailable.")},
        {"healthy",
         3,
         {},
         std::string{"api key list unavailable"},
         QStringLiteral("checkmark.shield.fill"),
         Brand::positive,
         QStringLiteral("All keys healthy"),
         QStringLiteral("No expiring, expired or near-limit keys detected.")},
        {"one expiring",
         3,
         {KeyHealthIssueKind::expiringSoon},
         std::nullopt,
         QStringLiteral("exclamationmark.shield.fill"),
         Brand::warning,
         QStringLiteral("1 key needs attention"),
         QStringLiteral("Review the keys below before they interrupt your requests.")},
        {"one expired of three",
         3,
         {KeyHealthIssueKind::nearLimit, KeyHealthIssueKind::expired, KeyHealthIssueKind::expiringSoon},
         listWarning,
         QStringLiteral("exclamationmark.shield.fill"),
         Brand::danger,
         QStringLiteral("3 keys need attention"),
         QStringLiteral("Review the keys below before they interrupt your requests.")},
    };
    for (const Case& c : cases) {
        KeyHealthSummary summary;
        summary.totalKeys = c.totalKeys;
        for (std::size_t i = 0; i < c.issues.size(); ++i) {
            summary.issues.push_back(issue(c.issues[i], std::to_string(i)));
        }
        const auto look = keyHealthLook(summary, c.warning, usd, english);
        EXPECT_EQ(look.symbol, c.symbol) << c.name;
        EXPECT_EQ(look.color, c.color) << c.name;
        EXPECT_EQ(look.title, c.title) << c.name;
        EXPECT_EQ(look.message, c.message) << c.name;
    }
}

TEST(KeyHealth, TilesAndAtMostSixRows)
{
    // Nothing read: "Not checked yet" above tiles that count nothing either,
    // in the sign every unread value shows.
    KeyHealthSummary empty;
    const auto none = keyHealthLook(empty, std::nullopt, usd, english);
    EXPECT_EQ(none.title, QStringLiteral("Not checked yet"));
    EXPECT_EQ(none.tiles[0],
              (HealthTile{QStringLiteral("Monitored"), missingValueText, QStringLiteral("key.fill"), Brand::teal}));
    // This takes in the fourth tile too, so a reset cadence that was not read shows the same sign
    // as the counts.
    for (const HealthTile& tile : none.tiles) {
        EXPECT_EQ(tile.value, missingValueText) << tile.title.toStdString();
    }
    EXPECT_EQ(none.tiles[1].tint, SystemColors::secondaryLabel);
    EXPECT_EQ(none.tiles[2].tint, SystemColors::secondaryLabel);
    EXPECT_TRUE(none.rows.empty());
    // A known cadence changes nothing while no key is counted: the tile still reads as missing.
    empty.currentResetCadence = "daily";
    EXPECT_EQ(keyHealthLook(empty, std::nullopt, usd, english).tiles[3].value, missingValueText);

    KeyHealthSummary many;
    // Eight issues against six rows: the list is cut, while the tile and the title keep the full
    // 8.
    many.totalKeys = 1200;
    many.disabledKeys = 1;
    many.currentResetCadence = "";
    for (int i = 0; i < 8; ++i) {
        many.issues.push_back(issue(KeyHealthIssueKind::expiringSoon, std::to_string(i)));
    }
    const auto look = keyHealthLook(many, std::nullopt, usd, english);
    EXPECT_EQ(look.tiles[0].value, QStringLiteral("1,200"));
    EXPECT_EQ(look.tiles[1].tint, Brand::danger);
    EXPECT_EQ(look.tiles[2].value, QStringLiteral("8"));
    EXPECT_EQ(look.tiles[2].tint, Brand::warning);
    EXPECT_EQ(look.tiles[3].value, QStringLiteral("None"));  // present but empty
    EXPECT_EQ(look.rows.size(), 6u);
    EXPECT_EQ(look.title, QStringLiteral("8 keys need attention"));
    KeyHealthSummary crowded = many;
    // Fills up to 1,200 with copies of one issue, which shows that the title groups its digits.
    // The issue comes from many, a separate list that this resize leaves alone.
    crowded.issues.resize(1'200, many.issues.front());
    EXPECT_EQ(keyHealthLook(crowded, std::nullopt, usd, english).title, QStringLiteral("1,200 keys need attention"));

    many.currentResetCadence = "daily";
    EXPECT_EQ(keyHealthLook(many, std::nullopt, usd, english).tiles[3].value, QStringLiteral("Daily"));
}

// The issues of keys the state does not keep count in the verdict, the tile
// and the title, though only the listed ones have rows; a list cut short
// counts at least that many.
TEST(KeyHealth, CountsTheIssuesOfKeysNotKept)
{
    KeyHealthSummary summary;
    summary.totalKeys = 12'000;
    for (int i = 0; i < 1'000; ++i) {
        summary.issues.push_back(issue(KeyHealthIssueKind::nearLimit, std::to_string(i)));
    }
    // Added to the listed ones: 1,000 + 2,000 = 3,000. The rows can come from the listed part
    // alone and stop at six.
    summary.unlistedIssueCount = 2'000;
    const auto look = keyHealthLook(summary, std::nullopt, usd, english);
    EXPECT_EQ(look.title, QStringLiteral("3,000 keys need attention"));
    EXPECT_EQ(look.tiles[2].value, QStringLiteral("3,000"));
    EXPECT_EQ(look.rows.size(), 6u);

    summary.countsAreLowerBounds = true;
    const auto partial = keyHealthLook(summary, std::nullopt, usd, english);
    EXPECT_EQ(partial.title, QStringLiteral("At least 3,000 keys need attention"));
    EXPECT_EQ(partial.tiles[2].value, QStringLiteral("3,000+"));

    // Only unlisted issues: still a verdict of issues, with no rows to show.
    KeyHealthSummary unlisted;
    // The verdict goes by the sum of listed and unlisted issues, so an empty list is not taken for
    // healthy. With a sum of 1 the title is in the singular.
    unlisted.totalKeys = 5'000;
    unlisted.unlistedIssueCount = 1;
    const auto one = keyHealthLook(unlisted, std::nullopt, usd, english);
    EXPECT_EQ(one.title, QStringLiteral("1 key needs attention"));
    EXPECT_EQ(one.color, Brand::warning);
    EXPECT_TRUE(one.rows.empty());
}

TEST(KeyHealth, IssueRowDetails)
{
    struct Case {
        KeyHealthIssueKind kind;
        std::optional<std::int64_t> days;
        QString detail;
        QString pill;
    };
    // Missing numbers read as 0: without a day count the text is Expires in 0 days, the same as
    // for a true 0, and without a remainder it is $0.00.
    const Case cases[] = {
        {KeyHealthIssueKind::expired, std::nullopt, QStringLiteral("This key no longer works"),
         QStringLiteral("Expired")},
        {KeyHealthIssueKind::expiringSoon, std::nullopt, QStringLiteral("Expires in 0 days"),
         QStringLiteral("Expiring")},
        {KeyHealthIssueKind::expiringSoon, 0, QStringLiteral("Expires in 0 days"), QStringLiteral("Expiring")},
        {KeyHealthIssueKind::expiringSoon, 1, QStringLiteral("Expires in 1 days"), QStringLiteral("Expiring")},
        {KeyHealthIssueKind::nearLimit, std::nullopt, QStringLiteral("$0.00 remaining"), QStringLiteral("Near limit")},
    };
    for (const Case& c : cases) {
        KeyHealthIssue i = issue(c.kind);
        i.daysRemaining = c.days;
        const auto row = healthIssueRow(i, usd, english);
        EXPECT_EQ(row.detail, c.detail);
        EXPECT_EQ(row.pill, c.pill);
    }
    KeyHealthIssue near = issue(KeyHealthIssueKind::nearLimit);
    // 2.5 * 0.8 = £2.00, and the cadence is appended with a capital after the remainder; the
    // near-limit case above has none and ends without it.
    near.limitRemaining = 2.5;
    near.resetCadence = "monthly";
    EXPECT_EQ(healthIssueRow(near, gbp, english).detail, QStringLiteral("£2.00 remaining \u00B7 Monthly reset"));
}

}  // namespace
}  // namespace tallyglass
