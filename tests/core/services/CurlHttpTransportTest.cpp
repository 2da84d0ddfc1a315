#include "core/services/CurlHttpTransport.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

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

TEST(RedirectRule, EveryHopStaysOnHttpsOrOnTheLoopback)
{
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.example.com/v1/credits", "https://cdn.example.net/credits", true},
        {"https://api.example.com/v1/credits", "HTTPS://Other.Example.com/", true},
        {"https://api.example.com/v1/credits", "http://api.example.com/v1/credits", false},
        {"https://api.example.com/v1/credits", "http://127.0.0.2/credits", false},
        {"https://api.example.com/v1/credits", "http://localhost/credits", false},
        {"http://127.0.0.1:8080/v1/key", "http://localhost:9090/key", true},
        {"http://127.0.0.1:8080/v1/key", "http://LocalHost/key", true},
        {"http://127.0.0.1:8080/v1/key", "http://127.0.0.2/key", true},
        {"http://localhost/v1/key", "http://[::1]:9090/key", true},
        {"http://127.0.0.1:8080/v1/key", "https://api.example.com/key", true},
        {"http://127.0.0.1:8080/v1/key", "http://api.example.com/key", false},
        {"http://127.0.0.1:8080/v1/key", "http://192.0.2.2/key", false},
        {"http://127.0.0.1:8080/v1/key", "http://128.0.0.1/key", false},
        {"http://127.0.0.1:8080/v1/key", "http://127.0.0.1.example.com/key", false},
        {"http://127.0.0.1:8080/v1/key", "http://localhost.invalid/key", false},
        {"http://127.0.0.1:8080/v1/key", "ftp://127.0.0.1/key", false},
        {"http://127.0.0.1:8080/v1/key", "not a URL", false},
        {"http://api.example.com/v1/key", "http://127.0.0.1/key", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isAllowedRedirect(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
    }
}

TEST(CurlHttpTransport, RedirectFromTheLoopbackToTheLoopbackIsFollowed)
{
    LoopbackServer server;
    server.reply("/from", 302, "", {{"Location", "http://localhost:" + std::to_string(server.port()) + "/to"}});
    server.reply("/to", 200, "arrived");
    const CurlHttpTransport transport;
    HttpRequest request;
    request.url = server.origin() + "/from";
    const HttpResponse response = transport.get(request, {});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "arrived");
    EXPECT_EQ(server.requests().size(), 2U);
}

// An IPv4 address of this machine other than the loopback; empty when it has none.
std::string outwardAddress()
{
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) {
        return {};
    }
    std::string found;
    for (const ifaddrs* entry = all; entry != nullptr && found.empty(); entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0 ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        std::array<char, INET_ADDRSTRLEN> text{};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size()) != nullptr) {
            found = text.data();
        }
    }
    ::freeifaddrs(all);
    return found;
}

// A server on the loopback sends the request on to another host over plain
// http: the answer there must not be taken for the service's.
TEST(CurlHttpTransport, RedirectFromTheLoopbackToAnotherHostOverHttpIsRefused)
{
    const std::string address = outwardAddress();
    if (address.empty()) {
        GTEST_SKIP() << "this machine has no address besides the loopback";
    }
    httplib::Server elsewhere;
    std::atomic<int> reached{0};
    elsewhere.Get(".*", [&reached](const httplib::Request&, httplib::Response& response) {
        ++reached;
        response.set_content(R"({"data":{"total_credits":1000000}})", "application/json");
    });
    const int port = elsewhere.bind_to_any_port(address);
    if (port <= 0) {
        GTEST_SKIP() << "no server can listen on " << address;
    }
    std::thread thread{[&elsewhere] { elsewhere.listen_after_bind(); }};
    while (!elsewhere.is_running()) {
        std::this_thread::yield();
    }
    const std::string target = "http://" + address + ":" + std::to_string(port);
    const CurlHttpTransport transport;
    HttpRequest direct;
    direct.url = target + "/direct";
    direct.timeout = 2s;
    bool reachable = false;
    try {
        reachable = transport.get(direct, {}).status == 200;
    } catch (const HttpTransportError&) {
    }

    LoopbackServer server;
    server.reply("/credits", 302, "", {{"Location", target + "/credits"}});
    if (reachable) {
        HttpRequest request;
        request.url = server.origin() + "/credits";
        try {
            const HttpResponse response = transport.get(request, {});
            ADD_FAILURE() << "followed to " << target << ": " << response.status << " " << response.body;
        } catch (const HttpTransportError& error) {
            EXPECT_EQ(error.kind(), HttpTransportError::Kind::failed);
            EXPECT_EQ(error.errorDescription(), "The server redirected the request to an address that is not allowed.");
        }
        EXPECT_EQ(reached, 1) << "only the direct request arrived";
    }
    elsewhere.stop();
    thread.join();
    if (!reachable) {
        GTEST_SKIP() << "this machine cannot reach its own address " << address;
    }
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
