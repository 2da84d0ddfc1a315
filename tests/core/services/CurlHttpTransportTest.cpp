#include "core/services/CurlHttpTransport.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/LoopbackServer.hpp"

namespace tallyglass {
namespace {

using test::LoopbackServer;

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

}  // namespace
}  // namespace tallyglass
