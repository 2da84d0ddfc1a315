/*
 * Checks how a DeepSeek client turns API replies into balances, model names, money text and usage
 * snapshots. The static parsing and formatting functions run straight from tables of cases, with
 * no server. The fixture tests send real HTTP through the curl transport to a loopback server, so
 * they also cover headers, status handling, cancellation and refused connections. The snapshot
 * tests pass parsed balances and a fixed instant to the snapshot builder, which keeps the history
 * figures independent of the clock. Table rows carry a name or text that is printed when a check
 * fails.
 */
#include "core/services/DeepSeekClient.hpp"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::LoopbackServer;

// The raw string holds a real line break between two fields, which JSON accepts as whitespace. Its
// amounts are text, and the fixture tests expect them to be read as 110, 10 and 100.
constexpr const char* balanceBody =
    R"({"is_available":true,"balance_infos":[{"currency":"CNY","total_balance":"110.00",
    "granted_balance":"10.00","topped_up_balance":"100.00"}]})";

TEST(DeepSeekClient, ParsesBalances)
{
    // Wraps the entries in a body whose availability is false. The loop below expects false from
    // whatever parses, so a new row with true that parses would fail there.
    const auto infos = [](const std::string& entries) {
        return R"({"is_available":false,"balance_infos":[)" + entries + "]}";
    };
    using Infos = std::vector<DeepSeekBalanceInfo>;
    struct Case {
        const char* name;
        std::string body;
        std::optional<Infos> expected;  // absent: decodingError
    };
    // Amounts may be JSON numbers or text. In a raw string the \t of "12\t" reaches the parser as
    // a JSON escape, becomes a tab and is trimmed, leaving 12. Currency codes come out in upper
    // case and entries keep their order. One bad entry fails the whole body instead of being
    // skipped, while an empty list is a valid answer.
    const Case cases[] = {
        {"numbers", infos(R"({"currency":"usd","total_balance":3.5,"granted_balance":0,"topped_up_balance":3.5})"),
         Infos{{"USD", 3.5, 0, 3.5}}},
        {"padded strings",
         infos(R"({"currency":"USD","total_balance":" 12.50 ","granted_balance":"\n0.5","topped_up_balance":"12\t"})"),
         Infos{{"USD", 12.5, 0.5, 12}}},
        {"several currencies in order",
         infos(R"({"currency":"CNY","total_balance":"7","granted_balance":"0","topped_up_balance":"7"},)"
               R"({"currency":"USD","total_balance":1,"granted_balance":1,"topped_up_balance":0})"),
         Infos{{"CNY", 7, 0, 7}, {"USD", 1, 1, 0}}},
        {"empty list", infos(""), Infos{}},
        {"null amount", infos(R"({"currency":"USD","total_balance":null,"granted_balance":0,"topped_up_balance":0})"),
         std::nullopt},
        {"missing amount", infos(R"({"currency":"USD","granted_balance":0,"topped_up_balance":0})"), std::nullopt},
        {"object amount", infos(R"({"currency":"USD","total_balance":{},"granted_balance":0,"topped_up_balance":0})"),
         std::nullopt},
        {"unparsable text",
         infos(R"({"currency":"USD","total_balance":"12,50","granted_balance":0,"topped_up_balance":0})"),
         std::nullopt},
        {"infinite text",
         infos(R"({"currency":"USD","total_balance":"inf","granted_balance":0,"topped_up_balance":0})"), std::nullopt},
        {"not a number text",
         infos(R"({"currency":"USD","total_balance":"NaN","granted_balance":0,"topped_up_balance":0})"), std::nullopt},
        {"overflowing number",
         infos(R"({"currency":"USD","total_balance":1e400,"granted_balance":0,"topped_up_balance":0})"), std::nullopt},
        // The history adds up the drops between balances: none may be too
        // large to add up. A trillion either way still reads.
        {"number too large to add up",
         infos(R"({"currency":"USD","total_balance":1e308,"granted_balance":0,"topped_up_balance":0})"), std::nullopt},
        {"text too large to add up",
         infos(R"({"currency":"USD","total_balance":1,"granted_balance":"-1e13","topped_up_balance":0})"),
         std::nullopt},
        {"a trillion either way",
         infos(R"({"currency":"USD","total_balance":1e12,"granted_balance":"-1e12","topped_up_balance":0})"),
         Infos{{"USD", 1e12, -1e12, 0}}},
        {"currency not text", infos(R"({"currency":1,"total_balance":1,"granted_balance":0,"topped_up_balance":0})"),
         std::nullopt},
        {"element not an object", infos("1"), std::nullopt},
        {"availability not a flag", R"({"is_available":"yes","balance_infos":[]})", std::nullopt},
        {"no balance list", R"({"is_available":true})", std::nullopt},
        {"top level array", "[]", std::nullopt},
        {"not json", "oops", std::nullopt},
    };
    for (const Case& c : cases) {
        try {
            const DeepSeekBalanceResponse response = DeepSeekClient::parseBalance(c.body);
            // Guards the dereference two lines down: a body that parses although an error was
            // expected ends the test here. The catch branch makes the opposite check, so neither
            // outcome can pass for the other.
            ASSERT_TRUE(c.expected) << c.name;
            EXPECT_FALSE(response.isAvailable) << c.name;
            EXPECT_EQ(response.balanceInfos, *c.expected) << c.name;
        } catch (const DeepSeekAPIError& error) {
            EXPECT_FALSE(c.expected) << c.name;
            EXPECT_EQ(error, DeepSeekAPIError::decodingError()) << c.name;
        }
    }
}

// Entries with a missing or non-text id are skipped, and duplicates are kept: b, a, a becomes a,
// a, b. An element that is not an object empties the whole list, even when a good id came before
// it. Nothing here throws, unlike the balance parser.
TEST(DeepSeekClient, ModelIDsAreSortedAndUnreadableListsAreEmpty)
{
    struct Case {
        const char* body;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {R"({"data":[{"id":"b"},{"object":"model"},{"id":"a"},{"id":3},{"id":"a"}]})", {"a", "a", "b"}},
        {R"({"data":[]})", {}},
        {R"({"data":[{"id":"a"},1]})", {}},
        {R"({"data":{}})", {}},
        {R"([])", {}},
        {"not json", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeepSeekClient::parseModelIDs(c.body), c.ids) << c.body;
    }
}

TEST(DeepSeekClient, FormatsAmounts)
{
    struct Case {
        double amount;
        const char* currency;
        const char* text;
    };
    // This form has no thousands marks and puts the minus sign after the symbol. 0.125 is exact in
    // binary, so it is a true tie and rounds to the even digit, giving 0.12. An empty currency
    // still leaves the separating space in front of the number.
    const Case cases[] = {
        {3.5, "eur", "EUR 3.50"}, {1234.5, "USD", "$1234.50"}, {-2, "CNY", "\u00A5-2.00"}, {0.125, "usd", "$0.12"},
        {0, "", " 0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeepSeekClient::formatAmount(c.amount, c.currency), c.text) << c.text;
    }
}

// US dollars follow the display currency; a currency without a known rate keeps its own form.
TEST(DeepSeekClient, BalanceAmountsBesideTheRestOfTheMoney)
{
    const Locale english{"en_US"};
    const MoneyFormatter pounds{DisplayCurrency::gbp, 0.8};
    const MoneyFormatter dollars{DisplayCurrency::usd, 0.8};
    // The formatter is held by reference, so both formatters must be declared before the table and
    // outlive it.
    struct Case {
        double amount;
        const char* currency;
        const MoneyFormatter& display;
        const char* text;
    };
    // Only the dollar rows go through the rate: 18.42 × 0.8 = 14.736, shown as £14.74. Yuan and
    // euros keep their amount even when the display currency is pounds. Unlike formatAmount, this
    // form groups thousands, so 1234.5 becomes $1,234.50.
    const Case cases[] = {
        {18.42, "USD", pounds, "\u00A314.74"}, {18.42, "usd", dollars, "$18.42"}, {1234.5, "USD", dollars, "$1,234.50"},
        {3.5, "CNY", pounds, "\u00A53.50"},    {3.5, "EUR", pounds, "EUR 3.50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeepSeekClient::formatBalanceAmount(c.amount, c.currency, c.display, english), c.text) << c.text;
    }
    // Every currency's number takes the region's marks, as the dollars beside it do.
    const Locale german{"de_DE"};
    // The locale changes the decimal and grouping marks but not the place of the symbol or code,
    // which stays in front.
    EXPECT_EQ(DeepSeekClient::formatBalanceAmount(18.42, "USD", dollars, german), "$18,42");
    EXPECT_EQ(DeepSeekClient::formatBalanceAmount(1234.5, "CNY", dollars, german), "\u00A51.234,50");
    EXPECT_EQ(DeepSeekClient::formatBalanceAmount(3.5, "EUR", dollars, german), "EUR 3,50");
}

TEST(DeepSeekBalanceResponse, StoredFormUsesFieldNames)
{
    const DeepSeekBalanceResponse response{true, {{"USD", 1.5, 0.5, 1}}};
    const Json encoded = json::encode(response);
    // The stored keys are camelCase, unlike the snake_case of the API body. Pinning them matters
    // because the round trip below would still pass if a key were renamed in both directions at
    // once.
    EXPECT_EQ(encoded, json::parse(R"({"isAvailable":true,"balanceInfos":[{"currency":"USD","totalBalance":1.5,
      "grantedBalance":0.5,"toppedUpBalance":1}]})"));
    EXPECT_EQ(json::decode<DeepSeekBalanceResponse>(encoded), response);
}

// GoogleTest builds a new fixture for each test, so replies and recorded requests do not carry
// over from one test to the next.
class DeepSeekClientServerTest : public ::testing::Test {
protected:
    // Turns a thrown API error into a value that tables can compare, with nullopt for success.
    // Other exceptions pass through, which the cancellation test relies on. The default stop token
    // can never be triggered.
    std::optional<DeepSeekAPIError> balanceError(const std::string& key = "sk-ds", std::stop_token stop = {})
    {
        try {
            (void)client.fetchBalance(key, stop);
        } catch (const DeepSeekAPIError& error) {
            return error;
        }
        return std::nullopt;
    }

    // Must stay above the client: members are initialised in declaration order, and the client's
    // initialiser asks the server for its origin.
    LoopbackServer server;
    DeepSeekClient client{std::make_shared<CurlHttpTransport>(), server.origin()};
};

TEST_F(DeepSeekClientServerTest, SendsTheTrimmedKeyToBothEndpoints)
{
    server.reply("/user/balance", 200, balanceBody);
    server.reply("/models", 200, R"({"data":[{"id":"deepseek-reasoner"},{"id":"deepseek-chat"}]})");
    const auto balance = client.fetchBalance("\n sk-ds \t", {});
    EXPECT_TRUE(balance.isAvailable);
    EXPECT_EQ(balance.balanceInfos, (std::vector<DeepSeekBalanceInfo>{{"CNY", 110, 10, 100}}));
    EXPECT_EQ(client.fetchModels(" sk-ds", {}), (std::vector<std::string>{"deepseek-chat", "deepseek-reasoner"}));

    const auto requests = server.requests();
    // Stops the test before the indexing below if a request is missing or an extra one was sent.
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].path, "/user/balance");
    EXPECT_EQ(requests[1].path, "/models");
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("Authorization"), "Bearer sk-ds") << r.path;
        EXPECT_EQ(r.header("Accept"), "application/json") << r.path;
        // The full list of names is compared, so a header added by the client or the transport
        // fails here even if the two values above are right.
        EXPECT_EQ(r.headerNames(), (std::vector<std::string>{"accept", "authorization", "host"})) << r.path;
    }
}

TEST_F(DeepSeekClientServerTest, UnusableKeySendsNothing)
{
    // The keys are empty, blank after trimming, or hold control characters inside, where trimming
    // cannot remove them. A line break inside the key would otherwise end the Authorization header
    // and start another one.
    for (const char* key : {"", " \n\t", "sk\r\nX-Injected: 1", "sk\x01"}) {
        EXPECT_EQ(balanceError(key), DeepSeekAPIError::invalidAPIKey()) << key;
        EXPECT_THROW((void)client.fetchModels(key, {}), DeepSeekAPIError) << key;
    }
    // Checked after the loop, so it covers both endpoints for all the keys: the refusal has to
    // come before anything is sent.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(DeepSeekAPIError::invalidAPIKey().errorDescription(), "Enter a DeepSeek API key.");
}

TEST_F(DeepSeekClientServerTest, BalanceStatusesMapToTheirErrors)
{
    // 400 characters make 800 bytes. The expected text is the first 600 bytes, which is 300
    // characters, so the limit counts characters and never splits one. The space in front has to
    // be trimmed before the cut, or only 299 accents would fit.
    std::string accents;
    for (int i = 0; i < 400; ++i) {
        accents += "\u00E9";  // two bytes each
    }
    // Ten megabytes of lines, kept as their first characters on one line.
    std::string hugeBody;
    while (hugeBody.size() < (std::size_t{10} << 20)) {
        hugeBody += "<p>Service unavailable</p>\n\n";
    }
    // The double line breaks of the huge body collapse to one space, so each repeat takes 27
    // characters. The loop stops at 12 repeats, 324 characters, and the cut to 300 leaves 11
    // repeats plus "<p>".
    std::string hugeText;
    while (hugeText.size() < 300) {
        hugeText += "<p>Service unavailable</p> ";
    }
    hugeText.resize(300);
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<DeepSeekAPIError> expected;
        std::string text;
    };
    using E = DeepSeekAPIError;
    // 403 shares the error of 401, including its text. A body that is not UTF-8 is dropped as
    // nullopt, whereas an empty or blank one is kept as an empty string; the two errors differ
    // although their messages have the same form. In the bad body, \xC3 opens a two-byte character
    // that "(" cannot complete.
    const Case cases[] = {
        {"ok", 200, balanceBody, std::nullopt, ""},
        {"unauthorized", 401, "{}", E::unauthorized(), "DeepSeek API key was rejected (401 Unauthorized)."},
        {"forbidden", 403, "{}", E::unauthorized(), "DeepSeek API key was rejected (401 Unauthorized)."},
        {"server error with body", 500, "oops\n", E::httpError(500, "oops"), "DeepSeek API returned HTTP 500: oops"},
        {"empty body", 502, "", E::httpError(502, ""), "DeepSeek API returned HTTP 502."},
        {"blank body", 502, " \n", E::httpError(502, ""), "DeepSeek API returned HTTP 502."},
        {"long body cut between characters", 503, " " + accents + " ", E::httpError(503, accents.substr(0, 600)),
         "DeepSeek API returned HTTP 503: " + accents.substr(0, 600)},
        {"body not UTF-8", 500, "bad \xC3(", E::httpError(500, std::nullopt), "DeepSeek API returned HTTP 500."},
        {"blank runs collapsed", 502, "\n  upstream\r\n\r\n  timed\t\tout \n", E::httpError(502, "upstream timed out"),
         "DeepSeek API returned HTTP 502: upstream timed out"},
        {"huge body", 500, hugeBody, E::httpError(500, hugeText), "DeepSeek API returned HTTP 500: " + hugeText},
        {"redirect without target", 302, "", E::httpError(302, ""), "DeepSeek API returned HTTP 302."},
        {"ok but not the record", 200, R"({"is_available":true})", E::decodingError(),
         "Unexpected response format from DeepSeek balance endpoint."},
    };
    for (const Case& c : cases) {
        // Sets the reply for the same path again on each pass, so every row gets its own status
        // and body.
        server.reply("/user/balance", c.status, c.body);
        const auto error = balanceError();
        EXPECT_EQ(error, c.expected) << c.name;
        if (error) {
            EXPECT_EQ(error->errorDescription(), c.text) << c.name;
        }
    }
}

TEST_F(DeepSeekClientServerTest, ModelListNeverFailsOnStatusOrContent)
{
    for (const int status : {401, 403, 404, 500}) {
        // The body is a readable list on purpose: an empty result then shows that the status alone
        // decided it.
        server.reply("/models", status, R"({"data":[{"id":"a"}]})");
        EXPECT_TRUE(client.fetchModels("sk", {}).empty()) << status;
    }
    server.reply("/models", 200, "not json");
    EXPECT_TRUE(client.fetchModels("sk", {}).empty());
}

TEST_F(DeepSeekClientServerTest, TransportFailureAndCancellation)
{
    server.hold("/user/balance", 200, balanceBody);
    // Declared before the future, because the lambda uses it by reference and the future's
    // destructor waits for the thread to finish.
    std::stop_source stop;
    auto call = std::async(std::launch::async, [&] { return balanceError("sk", stop.get_token()); });
    // Waits until the request has reached the server, so the stop interrupts a call in flight and
    // not one that has yet to begin.
    ASSERT_TRUE(server.waitForRequests(1));
    stop.request_stop();
    EXPECT_THROW((void)call.get(), CancellationError);

    // The port is read while the server still runs. Once it has stopped, a connection to that port
    // is refused, which gives a transport failure without any HTTP status. Here fetchModels does
    // throw, though it returns an empty list for bad statuses.
    const int port = server.port();
    server.stop();
    DeepSeekClient closed{std::make_shared<CurlHttpTransport>(), "http://127.0.0.1:" + std::to_string(port)};
    try {
        (void)closed.fetchModels("sk", {});
        FAIL() << "no error";
    } catch (const DeepSeekAPIError& error) {
        EXPECT_EQ(error.errorCase(), DeepSeekAPIError::Case::networkError);
        EXPECT_EQ(error.errorDescription(), "The server refused the connection.");
    }
}

}  // namespace
}  // namespace tallyglass

namespace tallyglass {
namespace {

TEST(DeepSeekClientSnapshot, ChoosesTheEntryAndWritesTheDetail)
{
    const Instant now = test::at("2026-12-15T23:30:00Z");
    const DeepSeekBalanceInfo cny{"CNY", 70, 5, 65};
    const DeepSeekBalanceInfo usd{"USD", 1.5, 0.5, 1};
    struct Case {
        const char* name;
        DeepSeekBalanceResponse response;
        double balance;
        const char* currency;
        const char* detail;
        std::optional<double> toppedUp, granted;
    };
    // A USD entry wins even when another currency comes first; a lone CNY entry is used as it is.
    // With no entries the balance falls back to 0 USD, but the topped-up and granted figures stay
    // absent, not zero. The status remains active even when the balance is unavailable, which
    // shows only in the flag and the detail.
    const Case cases[] = {
        {"USD chosen over an earlier CNY",
         {true, {cny, usd}},
         1.5,
         "USD",
         "Topped up $1.00 \u00B7 Granted $0.50",
         1,
         0.5},
        {"CNY alone", {true, {cny}}, 70, "CNY", "Topped up \u00A565.00 \u00B7 Granted \u00A55.00", 65, 5},
        {"not available",
         {false, {usd}},
         1.5,
         "USD",
         "Unavailable \u00B7 Topped up $1.00 \u00B7 Granted $0.50",
         1,
         0.5},
        {"no entries, available", {true, {}}, 0, "USD", "Available", std::nullopt, std::nullopt},
        {"no entries, not available", {false, {}}, 0, "USD", "Balance unavailable", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ProviderUsageSnapshot s = DeepSeekClient::makeSnapshot(c.response, {"deepseek-chat"}, {}, now);
        EXPECT_EQ(s.balanceUSD, c.balance) << c.name;
        EXPECT_EQ(s.balanceCurrencyCode, c.currency) << c.name;
        EXPECT_EQ(s.balanceDetail, c.detail) << c.name;
        EXPECT_EQ(s.isBalanceAvailable, c.response.isAvailable) << c.name;
        EXPECT_EQ(s.status, ProviderStatus::active) << c.name;
        ASSERT_TRUE(s.insights) << c.name;
        EXPECT_EQ(s.insights->toppedUpBalance, c.toppedUp) << c.name;
        EXPECT_EQ(s.insights->grantedBalance, c.granted) << c.name;
    }
}

TEST(DeepSeekClientSnapshot, EveryOtherFieldAndTheHistoryFigures)
{
    const Instant now = test::at("2026-12-15T23:30:00Z");
    // The dollar readings fall from 12 to 10, which gives the spend of 2 checked below. The
    // lower-case code has to match USD, and the yuan reading between them has to be left out, or
    // the drop would be measured from the wrong amount.
    const std::vector<DeepSeekBalanceSample> history{
        {test::at("2026-12-13T23:30:00Z"), "usd", 12, 12, 0},
        {test::at("2026-12-15T10:00:00Z"), "CNY", 1, 1, 0},
        {test::at("2026-12-15T22:30:00Z"), "USD", 10, 10, 0},
    };
    const DeepSeekHistorySummary summary = ProviderHistoryAnalytics::summarizeDeepSeekHistory(history, "USD", now);
    ASSERT_EQ(summary.todaySpend, 2.0);  // the fixture spends something, or the check below proves nothing

    ProviderInsightMetrics insights;
    insights.availableModels = {"deepseek-chat", "deepseek-reasoner"};
    insights.toppedUpBalance = 1;
    insights.grantedBalance = 0.5;
    // These figures come from the same analytics function, so the test shows that the snapshot
    // carries them over, not that their arithmetic is right. They rest on the history alone: the
    // response's own balance of 1.5 is not counted as a further drop from 10.
    insights.dailySpendFromHistoryUSD = summary.todaySpend;
    insights.last7DaysSpendFromHistoryUSD = summary.last7DaysSpend;
    insights.estimatedRunwayDays = summary.estimatedRunwayDays;
    // Whole snapshots are compared, so fields not set here are expected to keep their defaults. A
    // field newly filled by makeSnapshot needs its expected value added here.
    ProviderUsageSnapshot expected;
    expected.provider = LLMProviderKind::deepseek;
    expected.capturedAt = now;
    expected.status = ProviderStatus::active;
    expected.sourceSummary = "DeepSeek API";
    expected.balanceUSD = 1.5;
    expected.balanceCurrencyCode = "USD";
    expected.balanceDetail = "Topped up $1.00 \u00B7 Granted $0.50";
    expected.isBalanceAvailable = true;
    expected.isCostEstimated = false;
    expected.insights = insights;

    EXPECT_EQ(DeepSeekClient::makeSnapshot({true, {{"USD", 1.5, 0.5, 1}}}, {"deepseek-chat", "deepseek-reasoner"},
                                           history, now),
              expected);
}

}  // namespace
}  // namespace tallyglass
