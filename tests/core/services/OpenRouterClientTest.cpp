/*
 * Exercises OpenRouterClient over a real CurlHttpTransport against HTTP servers inside the test
 * process: what each call sends, how statuses and bodies become errors, and how redirects,
 * time-outs and stops end a call. One test swaps in a transport of its own to time a stop exactly.
 * The key list gets the closest look, since one fetchKeys call makes several requests, drops
 * repeated keys and may be cut at its bounds. The recorded requests are as much a part of the
 * checks as the returned values. The usage snapshot at the end joins the key and credits calls
 * under a fixed clock.
 */
#include "core/services/OpenRouterClient.hpp"

#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/services/CurlHttpTransport.hpp"
#include "support/LoopbackServer.hpp"
#include "support/OpenRouterBodies.hpp"
#include "support/TestTime.hpp"

namespace tallyglass {
namespace {

using test::LoopbackServer;
using namespace std::chrono_literals;

class OpenRouterClientTest : public ::testing::Test {
protected:
    // The client keeps the time-out it was built with, so tests that need a short or long one pass
    // it here. The 5 seconds otherwise used leave room for a slow machine.
    [[nodiscard]] OpenRouterClient client(std::chrono::milliseconds timeout = 5s) const
    {
        // The clock is fixed, so the capture times in the snapshot test can be compared exactly.
        return OpenRouterClient{server.origin() + "/api/v1", std::make_shared<CurlHttpTransport>(), timeout,
                                [] { return test::at("2026-12-15T23:30:00Z"); }};
    }

    // Runs `call` and hands back the client error it raised.
    template <typename Call> static OpenRouterClientError errorOf(Call call)
    {
        // Other exception types pass through, so a CancellationError is not mistaken for a client
        // error.
        try {
            call();
        } catch (const OpenRouterClientError& error) {
            return error;
        }
        ADD_FAILURE() << "no OpenRouterClientError raised";
        return OpenRouterClientError::invalidResponse();
    }

    LoopbackServer server;
};

TEST_F(OpenRouterClientTest, EachEndpointSendsItsPathHeadersAndQuery)
{
    server.reply("/api/v1/key", 200, test::keyBody);
    server.reply("/api/v1/credits", 200, test::creditsBody);
    server.reply("/api/v1/activity", 200, test::activityBody);
    server.reply("/api/v1/keys", 200, test::keysBody);
    server.reply("/api/v1/models", 200, test::modelsBody);
    const OpenRouterClient c = client();
    // White space around the key, as left by pasting, must be gone from the Authorization header
    // checked below.
    const std::string key = " \n sk-or-v1-secret\t\r\n";

    EXPECT_EQ(c.fetchKey(key, {}).data.label, "sk-or-v1-abc...xyz");
    EXPECT_EQ(c.fetchCredits(key, {}).data.totalUsage, 42.5);
    EXPECT_EQ(c.fetchActivity(key, {}).at(0).model, "openai/gpt-4o");
    // This one call makes two requests. The first page holds one key, so the next is asked at
    // offset 1; it brings the same key again, and a page with nothing new ends the list.
    EXPECT_TRUE(c.fetchKeys(key, {}).keys.at(0).disabled);
    EXPECT_EQ(c.fetchModels({}).at(0).id, "openai/gpt-4o");

    struct Expected {
        const char* path;
        const char* query;
        // The model list is fetched without a key, so its request must carry no Authorization
        // header.
        bool keyed;
    };
    const Expected expected[] = {
        {"/api/v1/key", "", true},
        {"/api/v1/credits", "", true},
        {"/api/v1/activity", "", true},
        {"/api/v1/keys", "include_disabled=true", true},
        // The next page, which the server here answers with the same key.
        {"/api/v1/keys", "include_disabled=true&offset=1", true},
        {"/api/v1/models", "", false},
    };
    const auto requests = server.requests();
    // The loop indexes both lists by the same number, so a different count has to end the test
    // here.
    ASSERT_EQ(requests.size(), std::size(expected));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        const auto& e = expected[i];
        EXPECT_EQ(r.method, "GET") << e.path;
        EXPECT_EQ(r.path, e.path);
        EXPECT_EQ(r.query, e.query) << e.path;
        EXPECT_EQ(r.header("Accept"), "application/json") << e.path;
        if (e.keyed) {
            EXPECT_EQ(r.header("Authorization"), "Bearer sk-or-v1-secret") << e.path;
            // Comparing all the names also shows that no other header, such as a user agent, is
            // sent.
            EXPECT_EQ(r.headerNames(), (std::vector<std::string>{"accept", "authorization", "host"})) << e.path;
        } else {
            EXPECT_EQ(r.headerNames(), (std::vector<std::string>{"accept", "host"})) << e.path;
        }
    }
}

TEST_F(OpenRouterClientTest, StatusesMapToTheirErrors)
{
    struct Case {
        int status;
        OpenRouterClientError expected;
        const char* text;
    };
    using E = OpenRouterClientError;
    // The server error range is 500 to 599 with both ends included, and the error keeps the
    // number. Outside it, a status without a meaning of its own, 600 as well as 304, falls back to
    // invalidResponse.
    const Case cases[] = {
        {401, E::unauthorized(), "OpenRouter rejected the API key."},
        {402, E::paymentRequired(), "OpenRouter reported insufficient account credits."},
        {403, E::forbidden(), "This key is not allowed to access the requested endpoint."},
        {429, E::rateLimited(), "OpenRouter rate limited the refresh request."},
        {404, E::invalidResponse(), "OpenRouter returned an invalid response."},
        {400, E::invalidResponse(), "OpenRouter returned an invalid response."},
        {304, E::invalidResponse(), "OpenRouter returned an invalid response."},
        {500, E::serverError(500), "OpenRouter returned server error 500."},
        {503, E::serverError(503), "OpenRouter returned server error 503."},
        {599, E::serverError(599), "OpenRouter returned server error 599."},
        {600, E::invalidResponse(), "OpenRouter returned an invalid response."},
    };
    const OpenRouterClient c = client();
    for (const Case& k : cases) {
        // The body of a failed response is never read, even when it is a valid record.
        server.reply("/api/v1/key", k.status, test::keyBody);
        const E error = errorOf([&] { (void)c.fetchKey("sk", {}); });
        EXPECT_EQ(error, k.expected) << k.status;
        EXPECT_EQ(error.errorDescription(), k.text) << k.status;
    }
}

TEST_F(OpenRouterClientTest, RedirectsAreFollowedButTheKeyStaysWithItsHost)
{
    // A 3xx without a target reaches the client as it is.
    server.reply("/api/v1/credits", 302, "{}");
    EXPECT_EQ(errorOf([&] { (void)client().fetchCredits("sk", {}); }), OpenRouterClientError::invalidResponse());

    // Within the same server the redirect is followed and the key goes along. The last recorded
    // request is the one for /moved/key.
    server.reply("/api/v1/key", 301, "", {{"Location", server.origin() + "/moved/key"}});
    server.reply("/moved/key", 200, test::keyBody);
    EXPECT_EQ(client().fetchKey("sk", {}).data.usage, 7.5);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sk");

    LoopbackServer elsewhere;
    elsewhere.reply("/key", 200, test::keyBody);
    // The target is a second server on its own port, addressed as localhost, so this redirect
    // leaves the first host. The call must still succeed there, but without the key.
    server.reply("/api/v1/key", 307, "",
                 {{"Location", "http://localhost:" + std::to_string(elsewhere.port()) + "/key"}});
    EXPECT_EQ(client().fetchKey("sk", {}).data.usage, 7.5);
    ASSERT_EQ(elsewhere.requests().size(), 1U);
    EXPECT_FALSE(elsewhere.requests()[0].header("Authorization"));
}

TEST_F(OpenRouterClientTest, OkBodyThatIsNotTheRecordIsADecodingError)
{
    // These fail at different depths: no JSON at all, JSON of the wrong shape, a missing field, a
    // text where a number belongs, and 1e400, which lies beyond the largest double of about
    // 1.8e308.
    const char* bodies[] = {"",
                            "not json",
                            "[]",
                            R"({"data":{}})",
                            R"({"data":{"total_credits":"1","total_usage":2}})",
                            R"({"data":{"total_credits":1e400,"total_usage":2}})"};
    const OpenRouterClient c = client();
    for (const char* body : bodies) {
        server.reply("/api/v1/credits", 200, body);
        const auto error = errorOf([&] { (void)c.fetchCredits("sk", {}); });
        EXPECT_EQ(error.errorCase(), OpenRouterClientError::Case::decoding) << body;
        EXPECT_TRUE(error.errorDescription().starts_with("Could not read OpenRouter response: ")) << body;
    }
}

// The text the user reads says what is wrong in plain words and stays short,
// however large the body that could not be read.
TEST_F(OpenRouterClientTest, DecodingTextsArePlainAndShort)
{
    const std::string filler(std::size_t{2} << 20, 'x');
    // The raw control character stands after 26 characters of opening and 2097152 of filler, at
    // index 2097178, so the error must name column 2097179 without quoting the text before it.
    const std::string hugeToken = R"({"data":{"total_credits":")" + filler + "\x01\"}}";
    struct Case {
        const char* name;
        std::string body;
        std::string text;
    };
    // Columns count from 1: in the first body the comma after null is character 51 and the surplus
    // one is 52. A bad value is named by its full path from the top of the document.
    const Case cases[] = {
        {"a comma too many", R"({"data":{"label":"CI key","usage":1.5,"limit":null,,}})",
         "The data isn't valid JSON (line 1, column 52)."},
        {"a key missing", R"({"data":{"total_credits":1}})", "The value of \"data.total_usage\" is missing."},
        {"a text for a number", R"({"data":{"total_credits":"1","total_usage":2}})",
         "The value of \"data.total_credits\" isn't a number."},
        {"a number too large", R"({"data":{"total_credits":1e400,"total_usage":2}})",
         "The data holds a number too large to read."},
        {"a huge broken text", hugeToken,
         "The data isn't valid JSON (line 1, column " + std::to_string(hugeToken.find('\x01') + 1) + ")."},
    };
    const OpenRouterClient c = client();
    for (const Case& k : cases) {
        server.reply("/api/v1/credits", 200, k.body);
        const auto error = errorOf([&] { (void)c.fetchCredits("sk", {}); });
        EXPECT_EQ(error.errorDescription(), "Could not read OpenRouter response: " + k.text) << k.name;
    }
}

// The figures the account's pages add up: one near the largest double makes
// a sum infinite, which no state file can hold, so the response is refused as
// one that cannot be read; a trillion dollars either way still reads.
TEST_F(OpenRouterClientTest, AmountsTooLargeToAddUpAreRefused)
{
    // The amounts are spliced in as bare JSON text, which lets a case pass null or a number in
    // exponent form.
    const auto keyBody = [](const std::string& usage, const std::string& limit) {
        return R"({"data":{"label":"CI","limit":)" + limit + R"(,"include_byok_in_limit":false,"usage":)" + usage +
               R"(,"usage_daily":0,"usage_weekly":0,"usage_monthly":0,"byok_usage":0,"byok_usage_daily":0,)"
               R"("byok_usage_weekly":0,"byok_usage_monthly":0,"is_free_tier":false}})";
    };
    const auto listedKey = [](const std::string& hash, const std::string& usage) {
        return R"({"hash":")" + hash + R"(","label":"k","disabled":false,"usage":)" + usage +
               R"(,"usage_daily":0,"usage_weekly":0,"usage_monthly":0,"byok_usage":0,"byok_usage_daily":0,)"
               R"("byok_usage_weekly":0,"byok_usage_monthly":0})";
    };
    const auto row = [](const std::string& usage, const std::string& byok) {
        return R"({"byok_usage_inference":)" + byok + R"(,"completion_tokens":1,"date":"2026-12-14","endpoint_id":"e",)"
               R"("model":"m/a","prompt_tokens":1,"provider_name":"P","reasoning_tokens":0,"requests":1,"usage":)" +
               usage + "}";
    };
    struct Case {
        const char* path;
        std::string body;
        std::string refusal;  // empty: read
    };
    // The bound is 1e12 in both directions and includes its ends: -1e12 and 1e12 read, while 2e12
    // and -1e13 are refused. Each amount is judged alone, so the last row passes although its two
    // figures add up to 2e12. When two rows are too large, the first is the one reported. Without
    // the bound, 1e308 + 1e308 would overflow to infinity.
    const Case cases[] = {
        {"key", keyBody("1e308", "null"), R"(The value of "data.usage" is out of range.)"},
        {"key", keyBody("1", "-1e13"), R"(The value of "data.limit" is out of range.)"},
        {"key", keyBody("-1e12", "1e12"), ""},
        {"credits", R"({"data":{"total_credits":1e308,"total_usage":1}})",
         R"(The value of "data.total_credits" is out of range.)"},
        {"keys", R"({"data":[)" + listedKey("h1", "1e308") + "," + listedKey("h2", "1e308") + "]}",
         R"(The value of "data[0].usage" is out of range.)"},
        {"keys", R"({"data":[)" + listedKey("h1", "1") + "," + listedKey("h2", "-1.5e308") + "]}",
         R"(The value of "data[1].usage" is out of range.)"},
        {"activity", R"({"data":[)" + row("1e308", "0") + "," + row("1e308", "0") + "]}",
         R"(The value of "data[0].usage" is out of range.)"},
        {"activity", R"({"data":[)" + row("1", "0") + "," + row("0", "2e12") + "]}",
         R"(The value of "data[1].byok_usage_inference" is out of range.)"},
        {"activity", R"({"data":[)" + row("1e12", "1e12") + "]}", ""},
    };
    const OpenRouterClient c = client();
    for (const Case& k : cases) {
        const std::string path = k.path;
        server.reply("/api/v1/" + path, 200, k.body);
        // Any path other than the first three goes to the activity call, so a case for a new
        // endpoint needs a branch here.
        const auto fetch = [&] {
            if (path == "key") {
                (void)c.fetchKey("sk", {});
            } else if (path == "credits") {
                (void)c.fetchCredits("sk", {});
            } else if (path == "keys") {
                (void)c.fetchKeys("sk", {});
            } else {
                (void)c.fetchActivity("sk", {});
            }
        };
        if (k.refusal.empty()) {
            EXPECT_NO_THROW(fetch()) << k.body;
        } else {
            const auto error = errorOf(fetch);
            // The number itself is readable; it is refused for its size and still counts as a
            // decoding error.
            EXPECT_EQ(error.errorCase(), OpenRouterClientError::Case::decoding) << k.body;
            EXPECT_EQ(error.errorDescription(), "Could not read OpenRouter response: " + k.refusal) << k.body;
        }
    }
}

TEST_F(OpenRouterClientTest, MissingOrUnsafeKeySendsNothing)
{
    server.reply("/api/v1/key", 200, test::keyBody);
    const OpenRouterClient c = client();
    // White space at the edges is trimmed, but a line break or control character inside the key is
    // refused, since it could split or spoil the header. Keys with nothing left after trimming
    // count as missing too.
    const char* keys[] = {"", "  \n\t ", "\u00A0", "sk-or\r\nX-Injected: 1", "sk-or\nv1", "sk\x01or", "sk\x7For"};
    for (const char* key : keys) {
        const auto error = errorOf([&] { (void)c.fetchKey(key, {}); });
        EXPECT_EQ(error, OpenRouterClientError::missingAPIKey()) << key;
        EXPECT_EQ(error.errorDescription(), "Add an OpenRouter API key in Settings.");
        EXPECT_EQ(errorOf([&] { (void)c.fetchKeys(key, {}); }), OpenRouterClientError::missingAPIKey());
        // The calls that make several requests must refuse the key as well, before the first of
        // them goes out.
        EXPECT_EQ(errorOf([&] { (void)c.fetchUsageSnapshot(key, true, {}); }), OpenRouterClientError::missingAPIKey());
    }
    // A reply is set for /api/v1/key, so the empty record comes from the client's refusal and not
    // from a server without an answer.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(OpenRouterClientTest, UnreachableServerAndBadBaseURL)
{
    // The port is read while the server still runs; afterwards nothing listens on it and a
    // connection is refused.
    const int port = server.port();
    server.stop();
    OpenRouterClient closed{"http://127.0.0.1:" + std::to_string(port) + "/api/v1",
                            std::make_shared<CurlHttpTransport>(), 5s};
    const auto error = errorOf([&] { (void)closed.fetchModels({}); });
    EXPECT_EQ(error, OpenRouterClientError::transport("The server refused the connection."));

    // A base that isn't an http or https URL is reported as invalidResponse, not as a transport
    // failure.
    for (const char* base : {"not a url", "ftp://127.0.0.1/api/v1", "file:///etc"}) {
        OpenRouterClient bad{base, std::make_shared<CurlHttpTransport>(), 5s};
        EXPECT_EQ(errorOf([&] { (void)bad.fetchModels({}); }), OpenRouterClientError::invalidResponse()) << base;
    }
}

TEST_F(OpenRouterClientTest, ServerSlowerThanTheTimeOutIsATransportFailure)
{
    server.hold("/api/v1/key");
    // The short time-out lets the held request expire quickly instead of after the fixture's 5
    // seconds.
    const auto error = errorOf([&] { (void)client(150ms).fetchKey("sk", {}); });
    EXPECT_EQ(error.errorCase(), OpenRouterClientError::Case::transport);
    EXPECT_EQ(error.errorDescription(), "The request timed out.");
}

TEST_F(OpenRouterClientTest, RequestCancelledInFlightRaisesCancellation)
{
    server.hold("/api/v1/activity");
    // The time-out is far longer than the test needs, so that the stop ends the call and not the
    // clock.
    const OpenRouterClient c = client(30s);
    std::stop_source stop;
    auto call = std::async(std::launch::async, [&] { return c.fetchActivity("sk", stop.get_token()); });
    // Without this wait the stop could come before the request was sent, which is the other case,
    // tested further down.
    ASSERT_TRUE(server.waitForRequests(1));
    stop.request_stop();
    EXPECT_THROW((void)call.get(), CancellationError);

    // A stop asked before the call sends nothing.
    std::stop_source early;
    early.request_stop();
    EXPECT_THROW((void)c.fetchModels(early.get_token()), CancellationError);
    // The count is still that of the first call, so the second one sent nothing.
    EXPECT_EQ(server.requests().size(), 1U);
}

// The answer comes in just as the refresh is stopped (the program quitting):
// its reading stops too, rather than decoding every row first.
TEST(OpenRouterClientDecoding, AStopThatComesWithTheAnswerEndsItsReading)
{
    // Stands in for the network to fix the moment of the stop: it comes after the request is made
    // and before the answer is returned.
    class AnswersAsItStops final : public HttpTransport {
    public:
        explicit AnswersAsItStops(std::stop_source& stop) : m_stop(stop) {}
        // The token is ignored and a complete, valid answer handed back, so the transport gives no
        // sign of the stop. The client has to notice it by itself while reading.
        HttpResponse get(const HttpRequest&, std::stop_token) const override
        {
            m_stop.request_stop();
            HttpResponse response;
            response.status = 200;
            response.body = test::activityBody;
            return response;
        }

    private:
        std::stop_source& m_stop;
    };
    std::stop_source stop;
    // Nothing is sent to this address, because the transport answers without opening a connection.
    const OpenRouterClient client{"https://openrouter.example/api/v1", std::make_shared<AnswersAsItStops>(stop)};
    EXPECT_THROW((void)client.fetchActivity("sk", stop.get_token()), CancellationError);
}

// A key-list body of keys with these hashes.
std::string keysPage(const std::vector<std::string>& hashes)
{
    std::string entries;
    for (const std::string& hash : hashes) {
        // The comma goes before each entry but the first. With no hashes the result is
        // {"data":[]}, the empty page that ends a list.
        entries += std::string{entries.empty() ? "" : ","} + R"({"hash":")" + hash + R"(","label":"sk-or-v1-)" + hash +
                   R"(","disabled":false,"usage":1,"usage_daily":0,"usage_weekly":0,"usage_monthly":1,)" +
                   R"("byok_usage":0,"byok_usage_daily":0,"byok_usage_weekly":0,"byok_usage_monthly":0})";
    }
    return R"({"data":[)" + entries + "]}";
}

// Answers the key list with the hashes `page` gives for the offset asked (0 when none).
void serveKeys(LoopbackServer& server, std::function<std::vector<std::string>(std::size_t)> page)
{
    // The handler takes ownership of `page`, so it stays usable for as long as the server keeps
    // the handler. Whatever `page` itself refers to must live as long.
    server.on("/api/v1/keys", [page = std::move(page)](const httplib::Request& request, httplib::Response& response) {
        const std::size_t offset = request.has_param("offset") ? std::stoul(request.get_param_value("offset")) : 0;
        response.set_content(keysPage(page(offset)), "application/json");
    });
}

std::vector<std::string> hashesOf(const OpenRouterAPIKeyList& list)
{
    // Keeps the order of the list, so comparisons also check that keys come in the order the pages
    // gave them.
    std::vector<std::string> hashes;
    for (const OpenRouterAPIKey& key : list.keys) {
        hashes.push_back(key.hash);
    }
    return hashes;
}

// The key list is read a page at a time until a page is empty; a key seen
// before, on an earlier page or the same one, is not counted twice, and a page
// with nothing new ends the list.
TEST_F(OpenRouterClientTest, KeyListIsReadPageByPage)
{
    using Pages = std::map<std::size_t, std::vector<std::string>>;
    const auto from = [](Pages pages) {
        // The returned function owns its map. An offset without an entry gives an empty page, so a
        // case that lists its pages needn't spell out the end.
        return [pages = std::move(pages)](std::size_t offset) {
            const auto it = pages.find(offset);
            return it == pages.end() ? std::vector<std::string>{} : it->second;
        };
    };
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(std::size_t)> page;
        std::vector<std::string> hashes;
        // The offsets the client must ask for, in order, with 0 for the first request, which
        // carries no offset.
        std::vector<std::size_t> offsets;
    };
    // The offset grows by the rows received, repeats included, not by the keys kept. In "a key
    // twice on one page" the first page has 3 rows but 2 keys, so the next offset is 3; its 2 rows
    // then lead to 5, where the page is empty. Counting kept keys would ask for 2 instead and read
    // a row again. In "offset ignored" the second page repeats the first, so the list ends after
    // offset 2.
    const Case cases[] = {
        {"pages, then an empty one",
         from(Pages{{0, {"h1", "h2"}}, {2, {"h3", "h4"}}, {4, {"h5"}}}),
         {"h1", "h2", "h3", "h4", "h5"},
         {0, 2, 4, 5}},
        {"one page", from(Pages{{0, {"h1"}}}), {"h1"}, {0, 1}},
        {"no keys", from(Pages{}), {}, {0}},
        {"offset ignored",
         [](std::size_t) {
             return std::vector<std::string>{"h1", "h2"};
         },
         {"h1", "h2"},
         {0, 2}},
        {"a key made between pages", from(Pages{{0, {"h1", "h2"}}, {2, {"h2", "h3"}}}), {"h1", "h2", "h3"}, {0, 2, 4}},
        {"a key twice on one page",
         from(Pages{{0, {"h1", "h2", "h1"}}, {3, {"h3", "h3"}}}),
         {"h1", "h2", "h3"},
         {0, 3, 5}},
        {"a page of one key repeated", from(Pages{{0, {"h1", "h1"}}}), {"h1"}, {0, 2}},
    };
    for (const Case& k : cases) {
        // Each case gets its own server, so its requests can be read from the start without those
        // of earlier cases.
        LoopbackServer pages;
        serveKeys(pages, k.page);
        const OpenRouterClient paged{pages.origin() + "/api/v1", std::make_shared<CurlHttpTransport>(), 5s};
        const OpenRouterAPIKeyList list = paged.fetchKeys("sk", {});
        EXPECT_EQ(hashesOf(list), k.hashes) << k.name;
        EXPECT_FALSE(list.isPartial) << k.name;
        std::vector<std::size_t> offsets;
        for (const auto& request : pages.requests()) {
            EXPECT_EQ(request.header("Authorization"), "Bearer sk") << k.name;
            const std::string disabled = "include_disabled=true";
            EXPECT_TRUE(request.query.starts_with(disabled)) << k.name << ": " << request.query;
            // The length is capped so that a query shorter than expected gives an empty rest
            // instead of making substr throw. From "include_disabled=true&offset=2" the rest is
            // "&offset=2", which yields 2.
            const std::string rest = request.query.substr(std::min(request.query.size(), disabled.size()));
            offsets.push_back(rest.empty() ? 0 : std::stoul(rest.substr(std::string{"&offset="}.size())));
        }
        EXPECT_EQ(offsets, k.offsets) << k.name;
    }
}

// Only a server that never ends its list meets the bounds; what was read up
// to them is the list, marked partial.
TEST_F(OpenRouterClientTest, KeyListCutAtItsBoundsIsMarkedPartial)
{
    // At most 5 pages and 12 keys, small enough for the cases to reach either bound within a few
    // requests.
    const OpenRouterKeyListBounds bounds{5, 12};
    // No page in these cases gets near this number, so the server never runs out of keys.
    constexpr std::size_t endless = std::numeric_limits<std::size_t>::max();
    struct Case {
        const char* name;
        std::size_t perPage;
        std::size_t onServer;
        std::size_t requests;
        std::size_t keys;
        bool partial;
    };
    // With 2 keys a page, 5 pages give 10 keys and the page bound cuts. With 7, the second page
    // would make 14 and the list is cut to 12. With 6, two pages fill the key bound exactly, and a
    // third request at offset 12 finds an empty page, which proves the list complete and so not
    // partial.
    const Case cases[] = {
        {"page bound", 2, endless, 5, 10, true},
        {"key bound", 7, endless, 2, 12, true},
        {"a list as long as the key bound", 6, 12, 3, 12, false},
    };
    for (const Case& k : cases) {
        LoopbackServer pages;
        // The case is captured by reference, which holds because it outlives the server made in
        // the same pass of the loop.
        serveKeys(pages, [&k](std::size_t offset) {
            std::vector<std::string> page;
            for (std::size_t i = offset; i < offset + k.perPage && i < k.onServer; ++i) {
                page.push_back("k" + std::to_string(i));
            }
            return page;
        });
        // The clock is passed just to reach the bounds, which come after it.
        const OpenRouterClient paged{pages.origin() + "/api/v1", std::make_shared<CurlHttpTransport>(), 5s,
                                     OpenRouterClient::systemNow, bounds};
        const OpenRouterAPIKeyList list = paged.fetchKeys("sk", {});
        EXPECT_EQ(list.isPartial, k.partial) << k.name;
        // Ends the test on a wrong count, because back() on an empty list is undefined.
        ASSERT_EQ(list.keys.size(), k.keys) << k.name;
        // Hashes are numbered from k0, so the last one shows that the cut keeps the front of the
        // list: k11 for 12 keys.
        EXPECT_EQ(list.keys.back().hash, "k" + std::to_string(k.keys - 1)) << k.name;
        EXPECT_EQ(pages.requests().size(), k.requests) << k.name;
    }
}

// A later page that fails fails the list: part of it would under-count the
// account without a word.
TEST_F(OpenRouterClientTest, KeyListPageThatFailsFailsTheList)
{
    struct Case {
        int status;
        const char* body;
        OpenRouterClientError::Case expected;
    };
    // The last case answers 200, but its key has a hash and nothing else, so the failure comes
    // from decoding and not from the status.
    const Case cases[] = {
        {503, "{}", OpenRouterClientError::Case::serverError},
        {429, "{}", OpenRouterClientError::Case::rateLimited},
        {200, R"({"data":[{"hash":"h3"}]})", OpenRouterClientError::Case::decoding},
    };
    for (const Case& k : cases) {
        LoopbackServer pages;
        pages.on("/api/v1/keys", [k](const httplib::Request& request, httplib::Response& response) {
            // The first request has no offset and gets a good page, so the failure strikes when
            // part of the list is already read.
            if (request.has_param("offset")) {
                response.status = k.status;
                response.set_content(k.body, "application/json");
            } else {
                response.set_content(keysPage({"h1", "h2"}), "application/json");
            }
        });
        const OpenRouterClient paged{pages.origin() + "/api/v1", std::make_shared<CurlHttpTransport>(), 5s};
        EXPECT_EQ(errorOf([&] { (void)paged.fetchKeys("sk", {}); }).errorCase(), k.expected) << k.status;
        // One good page and one failed one: the failed page is not asked for again.
        EXPECT_EQ(pages.requests().size(), 2U) << k.status;
    }
}

// A stop asked while a page is read ends the list; no later page is asked.
TEST_F(OpenRouterClientTest, KeyListStopsBetweenPagesWhenCancelled)
{
    std::stop_source stop;
    server.on("/api/v1/keys", [&stop](const httplib::Request&, httplib::Response& response) {
        // The stop is made while the request is being served. Whether the client notices during
        // the transfer or after it, the call must end in cancellation.
        stop.request_stop();
        response.set_content(keysPage({"h1"}), "application/json");
    });
    EXPECT_THROW((void)client().fetchKeys("sk", stop.get_token()), CancellationError);
    // The page holds a new key, so without the stop a second request at offset 1 would follow.
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(OpenRouterClientTest, UsageSnapshotWithAndWithoutCredits)
{
    server.reply("/api/v1/key", 200, test::keyBody);
    server.reply("/api/v1/credits", 200, test::creditsBody);
    const OpenRouterClient c = client();

    // The flag decides whether the credits are fetched besides the key.
    const UsageSnapshot withCredits = c.fetchUsageSnapshot("sk", true, {});
    EXPECT_EQ(withCredits.capturedAt, test::at("2026-12-15T23:30:00Z"));
    EXPECT_EQ(withCredits.totalCredits, 100.0);
    // The fetch time comes from the fixture's clock, like capturedAt.
    EXPECT_EQ(withCredits.creditsMetadata, (CreditsMetadata{test::at("2026-12-15T23:30:00Z"), false, std::nullopt}));

    const UsageSnapshot keyOnly = c.fetchUsageSnapshot("sk", false, {});
    EXPECT_FALSE(keyOnly.totalCredits);
    EXPECT_FALSE(keyOnly.creditsMetadata);
    // Two requests for the first snapshot and one for the second, so leaving out the credits saves
    // the request and not just the field.
    ASSERT_EQ(server.requests().size(), 3U);
    EXPECT_EQ(server.requests()[2].path, "/api/v1/key");

    server.reply("/api/v1/credits", 403, "{}");
    // A key that may not read credits fails the whole snapshot, even though its own record was
    // readable; the result is not quietly reduced to the key's part.
    EXPECT_EQ(errorOf([&] { (void)c.fetchUsageSnapshot("sk", true, {}); }), OpenRouterClientError::forbidden());
}

}  // namespace
}  // namespace tallyglass
