/*
 * Checks LanternixClient in two parts: the static rules that turn typed text into a gateway
 * origin, and fetchUsage over a real CurlHttpTransport against an HTTP server in the test process.
 * The server tests set a reply, make the call, then look at the error and at the requests the
 * server recorded. A LanternixError becomes a value through the fixture's errorOf, whereas
 * transport failures and cancellation pass through it as their own exception types.
 */
#include "core/services/LanternixClient.hpp"

#include <future>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/services/CurlHttpTransport.hpp"
#include "support/LoopbackServer.hpp"

namespace tallyglass {
namespace {

using test::LoopbackServer;

// The error cases edit this text by exact match, so a change to its spacing or key order must be
// carried over to their search strings.
constexpr const char* validReport = R"({"schemaVersion":1,"source":"hub","scope":"client",
  "summary":{"requests":3,"totalTokens":1200,"estimatedCostUsd":0.42},
  "models":[{"model":"gpt-5","provider":"openai","requests":3,"totalTokens":1200,"unpricedRequests":0}],
  "providers":[{"provider":"openai","requests":3,"totalTokens":1200}],"historyTruncated":true})";

TEST(LanternixClient, OriginsAreCheckedAndNormalised)
{
    struct Case {
        const char* text;
        // No value means the text must be refused.
        std::optional<std::string> origin;
    };
    const Case cases[] = {
        {"https://gateway.example.com/", "https://gateway.example.com"},
        {"  https://gateway.example.com:8443\n", "https://gateway.example.com:8443"},
        {"HTTPS://Gateway.Example.COM:8443", "HTTPS://Gateway.Example.COM:8443"},
        {"http://localhost:10100", "http://localhost:10100"},
        {"HTTP://LOCALHOST:10100/", "HTTP://LOCALHOST:10100"},
        {"http://127.0.0.1:10100", "http://127.0.0.1:10100"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"http://[::1]", "http://[::1]"},
        {"http://127.0.0.1:10100", "http://127.0.0.1:10100"},
        {"https://gateway.example.com/v1", std::nullopt},
        {"https://gateway.example.com//", std::nullopt},
        {"https://gateway.example.com?x=1", std::nullopt},
        {"https://gateway.example.com/?", std::nullopt},
        {"https://gateway.example.com#", std::nullopt},
        {"https://user@gateway.example.com", std::nullopt},
        {"https://user:pw@gateway.example.com", std::nullopt},
        {"http://gateway.example.com", std::nullopt},
        {"http://127.0.0.2:10100", std::nullopt},
        {"http://localhost.evil.example", std::nullopt},
        {"ftp://localhost", std::nullopt},
        {"gateway.example.com", std::nullopt},
        {"https://", std::nullopt},
        {"https://:443", std::nullopt},
        {"https://gate way.example.com", std::nullopt},
        {"https://gateway.example.com:99999", std::nullopt},
        {"https://gateway.example.com:", std::nullopt},
        {"http://[::1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // Both ways out are checked: an origin returned for a text that should be refused fails
        // the comparison, and an error for a good text fails in the handler.
        try {
            const std::string origin = LanternixClient::origin(c.text);
            EXPECT_EQ(std::optional{origin}, c.origin) << c.text;
        } catch (const LanternixError& error) {
            EXPECT_EQ(error, LanternixError::invalidOrigin()) << c.text;
            EXPECT_FALSE(c.origin) << c.text;
        }
    }
    EXPECT_EQ(LanternixClient::defaultOrigin, "http://127.0.0.1:10100");
}

class LanternixClientServerTest : public ::testing::Test {
protected:
    // The error raised by fetchUsage, or none.
    std::optional<LanternixError> errorOf(const std::string& key = "lx-client-key", std::stop_token stop = {})
    {
        // The slash added to the origin makes these calls depend on its removal; kept, it would
        // give the path //v1/usage, for which no reply is set.
        try {
            (void)client.fetchUsage(server.origin() + "/", key, stop);
        } catch (const LanternixError& error) {
            return error;
        }
        return std::nullopt;
    }

    LoopbackServer server;
    LanternixClient client{std::make_shared<CurlHttpTransport>()};
};

TEST_F(LanternixClientServerTest, SendsTheKeyHeadersAndRangeAndReadsTheReport)
{
    server.reply("/v1/usage", 200, validReport);
    const LanternixUsage usage = client.fetchUsage(server.origin(), "lx-client-key", {});
    EXPECT_EQ(usage.summary.totalTokens, 1200);
    EXPECT_EQ(usage.summary.estimatedCostUsd, 0.42);
    EXPECT_EQ(usage.models.at(0).model, "gpt-5");
    // The report has no unpriced requests but says its history was truncated, and that has to show
    // as incomplete.
    EXPECT_TRUE(usage.isIncomplete());

    const auto request = server.requests().at(0);
    EXPECT_EQ(request.query, "range=30d");
    EXPECT_EQ(request.header("X-Lanternix-API-Key"), "lx-client-key");
    EXPECT_EQ(request.header("Cache-Control"), "no-store");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // The whole list is compared, so a header added by the client or by libcurl, such as a user
    // agent, fails the test.
    EXPECT_EQ(request.headerNames(),
              (std::vector<std::string>{"accept", "cache-control", "host", "x-lanternix-api-key"}));
}

TEST_F(LanternixClientServerTest, UnusableClientKeySendsNothing)
{
    // White space, non-ASCII letters and line breaks are refused wherever they stand in the key.
    // The last one would otherwise put a second header line into the request.
    for (const char* key : {"", "lx key", "lx\tkey", "lx-kéy", "lx\r\nX-Injected: 1"}) {
        EXPECT_EQ(errorOf(key), LanternixError::missingKey()) << key;
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(LanternixError::missingKey().errorDescription(),
              "Enter the Lanternix client key used by your coding app.");
}

TEST_F(LanternixClientServerTest, StatusesAndReportsMapToTheirErrors)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<LanternixError> expected;
    };
    // Replaces the first match only. The searched text must occur in validReport, or replace
    // throws std::out_of_range because find gave npos.
    const auto report = [](const std::string& from, const std::string& to) {
        std::string text = validReport;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    using E = LanternixError;
    // A few search strings carry extra characters to hit the right place: the opening brace before
    // "provider" picks the provider row over the model row, and the trailing "e picks the
    // summary's counts. A 404 means hubRequired only with its one known error code; any other 404
    // body, even one that isn't JSON, stays unavailable. A 204 is no success either, although it
    // is in the 2xx range.
    const Case cases[] = {
        {"valid", 200, validReport, std::nullopt},
        {"schema 2", 200, report(R"("schemaVersion":1)", R"("schemaVersion":2)"), E::invalidReport()},
        {"not a hub source", 200, report(R"("source":"hub")", R"("source":"gateway")"), E::invalidReport()},
        {"other scope", 200, report(R"("scope":"client")", R"("scope":"all")"), E::invalidReport()},
        {"model row without provider", 200, report(R"("model":"gpt-5","provider":"openai",)", R"("model":"gpt-5",)"),
         E::invalidReport()},
        {"provider row without provider", 200, report(R"({"provider":"openai","requests")", R"({"requests")"),
         E::invalidReport()},
        {"fractional count", 200,
         report(R"("requests":3,"totalTokens":1200,"e)", R"("requests":3.5,"totalTokens":1200,"e)"),
         E::invalidReport()},
        {"not json", 200, "<html>", E::invalidReport()},
        {"unauthorized", 401, "{}", E::rejectedKey()},
        {"forbidden", 403, "{}", E::rejectedKey()},
        {"standalone gateway", 404, R"({"error":{"code":"hub_usage_not_a_hub"}})", E::hubRequired()},
        {"other 404 code", 404, R"({"error":{"code":"nope"}})", E::unavailable(404)},
        {"404 not json", 404, "Not Found", E::unavailable(404)},
        {"no content", 204, "", E::unavailable(204)},
        {"server error", 502, "{}", E::unavailable(502)},
    };
    for (const Case& c : cases) {
        server.reply("/v1/usage", c.status, c.body);
        EXPECT_EQ(errorOf(), c.expected) << c.name;
    }
    EXPECT_EQ(E::unavailable(404).errorDescription(), "The Lanternix usage endpoint returned HTTP 404.");
    EXPECT_EQ(E::invalidReport().errorDescription(), "The gateway did not return a valid client-key usage report.");
}

TEST_F(LanternixClientServerTest, RedirectIsNeverFollowed)
{
    // The key travels in a custom header, and libcurl repeats such headers on a followed redirect,
    // so following one could carry the key to another host. Valid reports wait at both targets: if
    // a redirect were followed, the call would succeed and the test would fail.
    LoopbackServer elsewhere;
    elsewhere.reply("/v1/usage", 200, validReport);
    server.reply("/v1/usage", 302, "", {{"Location", elsewhere.origin() + "/v1/usage?range=30d"}});
    server.reply("/moved", 200, validReport);
    EXPECT_EQ(errorOf(), LanternixError::unavailable(302));
    server.reply("/v1/usage", 308, "", {{"Location", "/moved"}});
    EXPECT_EQ(errorOf(), LanternixError::unavailable(308));
    EXPECT_TRUE(elsewhere.requests().empty());
    // One request for each of the two calls, so the target on the same server was not asked for
    // either.
    EXPECT_EQ(server.requests().size(), 2U);
}

// A transport failure passes through as the transport's own plain words.
TEST_F(LanternixClientServerTest, UnreachableGatewayIsToldPlainly)
{
    const std::string origin = server.origin();
    server.stop();
    // The errorOf helper is no use here, because the failure is an HttpTransportError and not a
    // LanternixError.
    try {
        (void)client.fetchUsage(origin, "lx-client-key", {});
        ADD_FAILURE() << "no error";
    } catch (const HttpTransportError& error) {
        EXPECT_EQ(error.errorDescription(), "The server refused the connection.");
    }
}

TEST_F(LanternixClientServerTest, CancelledInFlightRaisesCancellation)
{
    server.hold("/v1/usage", 200, validReport);
    std::stop_source stop;
    auto call = std::async(std::launch::async, [&] { return errorOf("lx-client-key", stop.get_token()); });
    // The request must have reached the server before the stop, or the call could end without
    // having been in flight.
    ASSERT_TRUE(server.waitForRequests(1));
    stop.request_stop();
    // The exception crosses errorOf uncaught on the other thread, is stored in the future and is
    // raised again by get().
    EXPECT_THROW((void)call.get(), CancellationError);
}

}  // namespace
}  // namespace tallyglass
