#include "core/services/CurlHttpTransport.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/LoopbackServer.hpp"

namespace tallyglass {
namespace {

using test::LoopbackServer;
using namespace std::chrono_literals;

// Ends a handler that waits on the test once the test is over, so the
// server's thread can stop.
struct HandlerRelease {
    std::shared_ptr<std::atomic<bool>> over = std::make_shared<std::atomic<bool>>(false);
    ~HandlerRelease() { *over = true; }
};

// A body of `chunks` pieces with `gap` between them; nothing after `chunks`
// until the test is over when `stallAfter` is set.
void serveSlowly(LoopbackServer& server, const std::string& path, int chunks, std::chrono::milliseconds gap,
                 bool stallAfter, const HandlerRelease& release)
{
    server.on(path, [chunks, gap, stallAfter, over = release.over](const httplib::Request&, httplib::Response& res) {
        auto sent = std::make_shared<int>(0);
        res.set_chunked_content_provider("text/plain", [=](std::size_t, httplib::DataSink& sink) {
            if (*sent < chunks) {
                ++*sent;
                std::this_thread::sleep_for(gap);
                return sink.write("drip;", 5);
            }
            if (stallAfter) {
                const auto limit = std::chrono::steady_clock::now() + 20s;
                while (!*over && std::chrono::steady_clock::now() < limit) {
                    std::this_thread::sleep_for(20ms);
                }
                return false;
            }
            sink.done();
            return true;
        });
    });
}

TEST(CurlHttpTransport, KeepsStatusHeadersAndBodyApartAndEncodesTheQuery)
{
    LoopbackServer server;
    server.reply("/v1/thing", 418, "short and stout", {{"X-Tea", "pot"}});
    const CurlHttpTransport transport;
    HttpRequest request;
    request.url = server.origin() + "/v1/thing?fixed=1";
    request.query = {{"range", "30d"}, {"a b&c", "x=y/ü"}};
    request.headers = {{"Accept", "text/plain"}};

    const HttpResponse response = transport.get(request, {});
    EXPECT_EQ(response.status, 418);
    EXPECT_EQ(response.body, "short and stout");
    EXPECT_EQ(response.header("x-tea"), "pot");
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    EXPECT_GE(response.elapsed.count(), 0);

    const auto recorded = server.requests().at(0);
    // libcurl writes percent escapes in lower case.
    EXPECT_EQ(recorded.query, "fixed=1&range=30d&a%20b%26c=x%3dy%2f%c3%bc");
    EXPECT_EQ(recorded.header("Accept"), "text/plain");
}

TEST(CurlHttpTransport, RefusedRedirectHandsBackTheRedirectItself)
{
    LoopbackServer server;
    server.reply("/from", 302, "", {{"Location", server.origin() + "/to"}});
    server.reply("/to", 200, "arrived");
    const CurlHttpTransport transport;
    HttpRequest request{server.origin() + "/from", {}, {}, std::chrono::seconds{5}, RedirectPolicy::refuse};

    const HttpResponse refused = transport.get(request, {});
    EXPECT_EQ(refused.status, 302);
    EXPECT_EQ(refused.header("Location"), server.origin() + "/to");
    EXPECT_EQ(server.requests().size(), 1U);

    request.redirects = RedirectPolicy::follow;
    const HttpResponse followed = transport.get(request, {});
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");
    // Only the final response's headers are kept.
    EXPECT_FALSE(followed.header("Location"));
}

TEST(CurlHttpTransport, HeaderThatWouldSplitIntoTwoLinesIsRefusedBeforeSending)
{
    LoopbackServer server;
    const CurlHttpTransport transport;
    const HttpField bad[] = {{"Authorization", "Bearer a\r\nX-Injected: 1"},
                             {"X-A", "a\nb"},
                             {"X-A", "a\x7F"},
                             {"Bad Name", "v"},
                             {"Bad:Name", "v"},
                             {"", "v"}};
    for (const HttpField& field : bad) {
        HttpRequest request;
        request.url = server.origin() + "/x";
        request.headers = {field};
        EXPECT_THROW((void)transport.get(request, {}), std::invalid_argument) << field.name;
    }
    EXPECT_TRUE(server.requests().empty());
}

// The time-out is one of idleness: a body that keeps coming is read to its end
// however long it takes in all.
TEST(CurlHttpTransport, SlowBodyThatKeepsArrivingOutlastsTheTimeOut)
{
    LoopbackServer server;
    const HandlerRelease release;
    // Gaps far below the time-out, which libcurl's once-a-second speed
    // reckoning needs on a busy machine.
    serveSlowly(server, "/drip", 12, 250ms, false, release);
    const CurlHttpTransport transport;
    HttpRequest request;
    request.url = server.origin() + "/drip";
    request.timeout = 2s;

    const HttpResponse response = transport.get(request, {});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body.size(), 12U * 5U);
    EXPECT_GT(response.elapsed, request.timeout) << "the body took longer than the time-out in all";
}

// A body that stops half-way, and a server that never answers at all.
TEST(CurlHttpTransport, TransferThatStopsReceivingTimesOut)
{
    LoopbackServer server;
    const HandlerRelease release;
    serveSlowly(server, "/stall", 1, 0ms, true, release);
    server.hold("/silent");
    const CurlHttpTransport transport;
    for (const char* path : {"/stall", "/silent"}) {
        HttpRequest request;
        request.url = server.origin() + path;
        request.timeout = 1s;
        try {
            (void)transport.get(request, {});
            ADD_FAILURE() << path << " answered";
        } catch (const HttpTransportError& error) {
            EXPECT_EQ(error.kind(), HttpTransportError::Kind::timedOut) << path << " " << error.errorDescription();
        }
    }
    server.release();
}

}  // namespace
}  // namespace tallyglass
